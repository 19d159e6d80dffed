// Control ids of the program's windows against the toolkit's window ids.
//
// Windows and controls carry the program's own ids; the window layer
// keeps each control's id with its wrapper (CWnd::GetDlgCtrlID), so the
// toolkit's window id only needs to say what the toolkit itself acts on.
// IDOK and IDCANCEL become the toolkit's OK and Cancel ids, so Enter and
// Esc work as a dialog user expects.  An id the toolkit reserves for
// itself (4999..5999) or cannot hold (32767 and up) is never handed to it:
// such a control gets an id of the toolkit's choosing and keeps its own id
// in its wrapper.  Ordinary ids are the toolkit's ids as they are.
#pragma once

namespace vrwx {

inline constexpr int kWxIdAny = -1;        // wxID_ANY
inline constexpr int kWxIdLowest = 4999;   // wxID_LOWEST
inline constexpr int kWxIdHighest = 5999;  // wxID_HIGHEST
inline constexpr int kWxIdOk = 5100;       // wxID_OK
inline constexpr int kWxIdCancel = 5101;   // wxID_CANCEL
inline constexpr int kWxIdMax = 32766;     // the largest id a toolkit window may have

// The toolkit id a control of this program id is made with (kWxIdAny when
// the toolkit cannot take the id itself).
int WxIdFromCtrlId(unsigned id);
// The program id a toolkit id stands for; -1 when it stands for none (a
// toolkit-made id: look at the wrapper instead).
int CtrlIdFromWxId(int wxId);

// Menu commands: the toolkit takes menu ids below 32767 only, the
// program's commands are mostly above it.  Each command gets a toolkit id
// of its own, the same for the whole run.
int WxMenuIdFromCommand(unsigned command);
// 0 for a toolkit id that no command was given.
unsigned CommandFromWxMenuId(int wxId);

}  // namespace vrwx
