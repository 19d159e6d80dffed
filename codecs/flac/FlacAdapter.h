// FLAC behind the codec seam: the encoder (CFlacEncode, the tag in its
// comment block), the decoder (CFlacDecode, which reads the comments with
// the file) and the comment read and rewrite of a closed file (CFlacTag).
#pragma once

#include <memory>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"

std::unique_ptr<IAudioEncoder> CreateFlacEncoder();
std::unique_ptr<IAudioDecoder> CreateFlacDecoder();
// The comments' 13 fields, with "Veltrisco Recorder" as the encoded-by
// text of a file that names none; false when the file's metadata cannot
// be read.
bool ReadFlacFileTag(const CString& strPath, TagRecord* pTag);
// Replaces the comment block with the 13 fields, keeping the comments no
// field takes; false when the file cannot be written.
bool WriteFlacFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions& options);
