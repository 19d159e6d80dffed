// The program's own message box (its CDlgMsg), which the main window and
// the dialogs use for their messages: text, type (0: one OK button),
// caption; returns the button pressed.  The application installs it; until
// then (and in programs without windows) the system's standard message
// box stands in.
#pragma once

#include <functional>

#include "platform/cstring.h"

using ProgramMessageBoxFn = std::function<int(const CString& text, int type, const CString& caption)>;
// Installs fn (an empty one restores the stand-in); returns the previous one.
ProgramMessageBoxFn SetProgramMessageBox(ProgramMessageBoxFn fn);
int ShowProgramMessage(const CString& text, int type, const CString& caption);
