// The process-wide helper that derives the format code of a path (the
// codes and the rule are the format registry's).
#pragma once

#include <string>

#include "codecs/registry/FormatRegistry.h"
#include "platform/tagrecord.h"
#include "platform/wintypes.h"

// Stateless; safe from any thread.
class CMediaCenter {
public:
    CMediaCenter() = default;
    virtual ~CMediaCenter() = default;

    // The format of a path by the registry's rule (FormatOfPath).
    int GetMediaFormat(const std::wstring& strPath) const;
    int GetMediaFormat(const wchar_t* strPath) const;

    // All 13 fields become empty.
    void ClearTagRecord(TagRecord* pTag) const;
};

extern CMediaCenter g_MediaCenter;
