// OGG Vorbis behind the codec seam: the encoder (COggEncode, the tag in
// its comment header), the decoder (COggDecode, which reads the comments
// with the file) and the comment read and rewrite of a closed file
// (COggIDTag).
#pragma once

#include <memory>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"

std::unique_ptr<IAudioEncoder> CreateOggEncoder();
std::unique_ptr<IAudioDecoder> CreateOggDecoder();
// The comments' 13 fields; false when the file holds no Vorbis stream.
bool ReadOggFileTag(const CString& strPath, TagRecord* pTag);
// Rewrites the comment header with the 13 fields, keeping the comments no
// field takes; false (the file as it was) when that fails.
bool WriteOggFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions& options);
