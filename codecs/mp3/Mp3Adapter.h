// MP3 behind the codec seam: the encoder (CMp3Encode, its ID3 tags written
// by CMp3TagLib once the file is closed), the decoder (CMp3Decode) and the
// tag read and write of a closed file.
#pragma once

#include <memory>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"

std::unique_ptr<IAudioEncoder> CreateMp3Encoder();
std::unique_ptr<IAudioDecoder> CreateMp3Decoder();
// ID3v1 and ID3v2 merged; false when the file cannot be opened.
bool ReadMp3FileTag(const CString& strPath, TagRecord* pTag);
// ID3v1 and ID3v2; false when either cannot be written.
bool WriteMp3FileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions& options);
