// Reads the duration and tag of an audio file for the file list.
//
// Every read opens a reader object of its own, made for that read and
// closed before it returns, so the file list never touches the codec
// objects the engine records or plays through.
#pragma once

#include "platform/tagrecord.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CFileInfoReader {
public:
    // The duration in whole seconds (0 when the file cannot be opened or
    // its format cannot be read yet) and, into *pTag when given, its tag
    // (cleared first; a WAV file carries none).
    static UINT ReadFileInfo(const CString& path, TagRecord* pTag);
    // The duration in seconds (bSeconds) or milliseconds, without the tag;
    // 0 when the file cannot be opened.
    static __int64 GetFileDuration(const CString& path, BOOL bSeconds);
    // Whether a reader of the program opens the file (its format by the
    // path's extension); *ms its duration then.
    static bool ReadDurationMs(const CString& path, UINT64* ms);
};
