// The schedule file: the recording schedule between runs, one section
// [Schedule] of 20 keys, in the settings folder.
#pragma once

#include "app/core/ScheduleEdit.h"
#include "app/core/ScheduleSettings.h"
#include "platform/cstring.h"

class CScheduleFile {
public:
    // The file's name in the settings folder.
    static constexpr const wchar_t* kFileName = L"VODuvOdivu.ini";

    // Reads the file over the defaults already in s (ScheduleSettings::Reset).
    // A missing file or section keeps them; an empty key keeps its field; a
    // date or time group is taken only when all its parts are present and
    // in bounds.  A stored running status is read as idle: no recording of
    // this run belongs to it.  With the specified-file rule the file gets
    // checkFile, the schedule dialog's check; a refused one is taken as
    // unset: the File Append rule instead, the default name, and
    // m_strRefusedFileMessage says why.
    using FileCheck = ScheduleEditCheck (*)(const CString& path);
    static void Load(const CString& path, ScheduleSettings& s, FileCheck checkFile = CheckScheduleFile);
    // Writes every key in order; a time that cannot be converted writes 0s.
    // False when the file could not be written (said on stderr).
    static bool Save(const CString& path, const ScheduleSettings& s);
};
