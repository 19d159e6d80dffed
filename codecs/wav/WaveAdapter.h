// WAV behind the codec seam: the writer and the reader are CWaveFile; the
// files carry no tag.
#pragma once

#include <memory>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"

std::unique_ptr<IAudioEncoder> CreateWaveEncoder();
std::unique_ptr<IAudioDecoder> CreateWaveDecoder();
// A WAV file shows no tag: the record is cleared and the answer is true.
bool ReadWaveFileTag(const CString& strPath, TagRecord* pTag);
