// WMA behind the codec seam, through the loaded WMA codec library
// (g_WMCodec).  The library has one encoder and one decoder for the whole
// process: an encoder object refuses to open while another holds the
// library's encoder, and a decoder object that finds the library's decoder
// held by another reads only the file's information (format, duration),
// so the file list never takes the file the engine plays.
#pragma once

#include <memory>

#include "codecs/seam/AudioCodec.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"

std::unique_ptr<IAudioEncoder> CreateWmaEncoder();
std::unique_ptr<IAudioDecoder> CreateWmaDecoder();
// The 13 tags through the library's tag editor; false when no library is
// loaded or the file cannot be opened.
bool ReadWmaFileTag(const CString& strPath, TagRecord* pTag);
bool WriteWmaFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions& options);
