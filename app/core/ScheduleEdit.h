// The checks the schedule dialog makes before it hands its values back:
// a stop time other than the start (an earlier one is on the next day), a
// duration above zero, and a specified file
// that can be recorded into (typed or chosen alike).
#pragma once

#include "app/core/ScheduleSettings.h"
#include "platform/cstring.h"

enum class ScheduleEditError {
    None,
    StopEqualsStart,
    ZeroDuration,
    NoFile,
    NotAbsolute,
    NameRefused,
    FolderUnusable,
    NotAFile,
};

struct ScheduleEditCheck {
    ScheduleEditError error = ScheduleEditError::None;
    CString message;  // for the user; empty when none
    bool ok() const { return error == ScheduleEditError::None; }
};

// Checks an enabled schedule's times and, with the specified-file rule, its
// file: an absolute path whose name has a main name the naming rules accept
// and the extension of a format the recorder writes, in a folder that
// exists or can be made (its nearest existing parent is a folder the user
// may write in).  A disabled schedule is not checked.
ScheduleEditCheck CheckScheduleEdit(const ScheduleSettings& s);
// The check of the specified file alone, which the schedule file's value
// gets too; the file must also be a regular file or not exist yet.
ScheduleEditCheck CheckScheduleFile(const CString& path);

// Makes the folder of a checked path when it is missing; false when it
// cannot be made.
bool MakeFolderOf(const CString& path);
