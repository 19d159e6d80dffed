// Control ids of the program's windows against the toolkit's window ids.
//
// Windows and controls carry the program's own ids as window ids.  Two of
// them mean something to the toolkit and are mapped explicitly: IDOK and
// IDCANCEL become the toolkit's OK and Cancel ids, so Enter and Esc work as
// a dialog user expects.  Ids that fall into the toolkit's reserved range
// (4999..5999) are moved above the 16-bit range of control ids, so no
// program id can ever be taken for a toolkit id.  The mapping is one to
// one: CtrlIdFromWxId(WxIdFromCtrlId(id)) == id for every id.
#pragma once

namespace vrwx {

inline constexpr int kWxIdLowest = 4999;   // wxID_LOWEST
inline constexpr int kWxIdHighest = 5999;  // wxID_HIGHEST
inline constexpr int kWxIdOk = 5100;       // wxID_OK
inline constexpr int kWxIdCancel = 5101;   // wxID_CANCEL
inline constexpr int kReservedShift = 0x10000;

int WxIdFromCtrlId(unsigned id);
// -1 for a toolkit id that no program id maps to (a toolkit-made window).
int CtrlIdFromWxId(int wxId);

}  // namespace vrwx
