// APE behind the codec seam: the encoder (CApeEncode, its tag written when
// it closes the file), the decoder (CApeDecode, which reads the tag) and
// the tag read and write of a closed file (CApeTag).
#pragma once

#include <memory>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"

std::unique_ptr<IAudioEncoder> CreateApeEncoder();
std::unique_ptr<IAudioDecoder> CreateApeDecoder();
// False when the file cannot be read.
bool ReadApeFileTag(const CString& strPath, TagRecord* pTag);
bool WriteApeFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions& options);
