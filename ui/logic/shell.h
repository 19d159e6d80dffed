// The desktop shell: opening documents, folders and addresses, and file
// operations on several files at once.
//
// Opening goes to the desktop's default application for a URI (GIO), with
// the target as one argument: nothing is ever run through a command shell.
// Deleting moves files to the desktop's trash (GIO); a file that cannot go
// to the trash stays where it is and the failure is reported, never turned
// into a plain unlink.  Moving and copying never replace an existing file.
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/message.h"

// ---------------------------------------------------------------------
// Opening
// The URI a target stands for: a target with a scheme ("http:", "mailto:")
// as it is; an absolute path as a file URI; anything else "" (not
// something the desktop can open).
CString ShellTargetToUri(const CString& target);
// Opens target with the desktop's default application; FALSE when there
// is nothing to open or the desktop refuses it.
BOOL ShellOpen(const CString& target);
// The label's link: the target; when that fails and it has no scheme
// ("www.example.com"), as a web address.
BOOL ShellOpenLink(const CString& target);
// For tests: while set, receives every URI ShellOpen would open (and
// decides the result) instead of the desktop.
using ShellOpenHook = std::function<bool(const CString& uri)>;
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);

// ---------------------------------------------------------------------
// File operations
#define FO_MOVE 0x0001u
#define FO_COPY 0x0002u
#define FO_DELETE 0x0003u
#define FO_RENAME 0x0004u

#define FOF_MULTIDESTFILES 0x0001u
#define FOF_SILENT 0x0004u
#define FOF_RENAMEONCOLLISION 0x0008u
#define FOF_NOCONFIRMATION 0x0010u
#define FOF_ALLOWUNDO 0x0040u
#define FOF_FILESONLY 0x0080u
#define FOF_SIMPLEPROGRESS 0x0100u
#define FOF_NOCONFIRMMKDIR 0x0200u
#define FOF_NOERRORUI 0x0400u

#define ERROR_CANCELLED 1223

struct SHFILEOPSTRUCTW {
    HWND hwnd = nullptr;
    UINT wFunc = 0;
    LPCWSTR pFrom = nullptr;  // paths, each ended by a NUL, then one more NUL
    LPCWSTR pTo = nullptr;    // the same, or null
    WORD fFlags = 0;
    BOOL fAnyOperationsAborted = FALSE;
    void* hNameMappings = nullptr;
    LPCWSTR lpszProgressTitle = nullptr;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

// 0 when every file was handled.  Without FOF_NOCONFIRMATION a delete asks
// first (the system message box); a No or a closed box ends it with
// ERROR_CANCELLED and fAnyOperationsAborted TRUE.  A failure is reported in
// a message box (unless FOF_NOERRORUI) and returned as a Windows error
// code; the other files are still handled.  FOF_ALLOWUNDO deletes into the
// trash; without it files are removed for good.  Moves, copies and renames
// take one destination per source (FOF_MULTIDESTFILES) or one destination
// (a folder, or the new name of a single source) and never replace what is
// there: a taken target is a failure.  No progress window is shown.
int SHFileOperationW(LPSHFILEOPSTRUCTW op);

// Splits a NUL-separated list ended by an empty string.
std::vector<CString> SplitDoubleNulList(LPCWSTR list);

// For tests: the trash itself, to make it fail.  Returns true when moved;
// else false with the reason.  An empty function restores GIO's trash.
using TrashFunction = std::function<bool(const CString& path, CString* reason)>;
TrashFunction SetTrashFunction(TrashFunction fn);
