// Format codes of audio files and the process-wide helper that derives
// them from a path.
#pragma once

#include <string>

#include "codecs/tagtext/TagRecord.h"
#include "platform/wintypes.h"

// The format of a file; the same order serves the settings, the batch-add
// type list and the file-naming rule.
enum MediaFormat : int {
    FMT_WMA = 0,
    FMT_MP3 = 1,
    FMT_OGG = 2,
    FMT_APE = 3,
    FMT_WAV = 4,  // also every unknown extension
    FMT_FLAC = 5,
};

// Stateless; safe from any thread.
class CMediaCenter {
public:
    CMediaCenter() = default;
    virtual ~CMediaCenter() = default;

    // The format by the text after the last '.' of the whole path, without
    // regard to case: "wav", "ape", "flac", "mp3", "ogg", "wma"; FMT_WAV for
    // anything else, for a path without '.' and for one shorter than 2
    // characters.  ("/my.folder/song" is FMT_WAV: its "extension" is
    // "folder/song".)
    int GetMediaFormat(const std::wstring& strPath) const;
    int GetMediaFormat(const wchar_t* strPath) const;

    // All 13 fields become empty.
    void ClearTagRecord(TagRecord* pTag) const;
};

extern CMediaCenter g_MediaCenter;
