// Colours and fonts of the window layer.
#pragma once

#include "platform/cstring.h"
#include "platform/wx/winconst.h"

class CWnd;
class wxColour;

// The system colour of an index (COLOR_...): the active skin's colour while
// dialogs are skinned (as the skin kit makes every dialog look), else the
// desktop's own.
COLORREF GetSysColor(int index);
// The colour a window shows for an index: the skin's when the window's
// top-level window is skinned, else the desktop's.  Owner-drawn controls
// read their colours through this when they paint.
COLORREF GetWindowSysColor(const CWnd* wnd, int index);
// The desktop's own colour, whatever the skin.
COLORREF GetDesktopSysColor(int index);

wxColour ToWxColour(COLORREF c);
COLORREF FromWxColour(const wxColour& c);

// Whether a font family is installed.
bool IsFontInstalled(LPCWSTR face);
// The face to use for one the program names: itself when installed; for
// "VeltriscoDigital" the seven-segment face of fonts-dseg ("DSEG7
// Classic") when that is installed; else an empty string (the caller falls
// back, e.g. to shapes or the default font).
CString ResolveFontFace(LPCWSTR face);
