// The File Append rule that names new recordings: a folder, a main name,
// the date and time or a sequence number, and the extension of the chosen
// format.  A name is never one that is taken already, on disk or in the
// file list, so an automatic start never records over an earlier file.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/wintypes.h"

// The extension of a format code (MediaFormat); a value outside the list
// is taken as its first entry, as the File Append page shows it.
const wchar_t* ExtensionOfFileType(int fileType);

// The local time t as "%02d-%02d-%02d_%02d-%02d-%02d" of month, day,
// four-digit year, hour, minute, second (12-11-2026_03-45-07).
CString MakeDateTimeName(__int64 t);

// A main name can stand in a file name: none of  " / < > \ |  (what the
// name edit refuses when typed).
bool IsSafeMainName(const CString& name);
// A folder names its place plainly: no ".." part.
bool IsSafeFolder(const CString& folder);

struct NamingRuleInput {
    CString folder;   // Location of the File Append page
    int appendMode;   // 0 date and time, 1 sequence number
    int fileType;     // MediaFormat
    CString mainName; // may be empty
    __int64 now;      // for the date and time
};

// The path of the next new recording, or "" when the folder has fewer than
// 2 characters or the folder or main name is not safe.  *seqNumber is the
// last sequence number handed out; the sequence mode advances it past every
// number whose name is taken.  The date-time mode adds "_2", "_3", ... to a
// name that is taken.  isTaken tells whether a path is in use.
CString MakeNewRecordingPath(const NamingRuleInput& in, int* seqNumber,
                             const std::function<bool(const CString&)>& isTaken);
