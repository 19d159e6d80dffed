// The debugger's output channel.  Text written here is for a developer
// with a debugger attached; a user's run prints nothing, so the program's
// standard error stays quiet.
#pragma once

#include "platform/wintypes.h"

// TRUE while a debugger (any tracer) is attached to this process.
BOOL IsDebuggerPresent();

// Writes the text (UTF-8) to standard error while a debugger is attached;
// nothing otherwise.
void OutputDebugStringW(const wchar_t* text);
