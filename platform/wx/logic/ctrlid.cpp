#include "platform/wx/logic/ctrlid.h"

#include "platform/wintypes.h"

namespace vrwx {

int WxIdFromCtrlId(unsigned id) {
    if (id == IDOK) return kWxIdOk;
    if (id == IDCANCEL) return kWxIdCancel;
    int v = static_cast<int>(id);
    if (v >= kWxIdLowest && v <= kWxIdHighest) return v + kReservedShift;
    return v;
}

int CtrlIdFromWxId(int wxId) {
    if (wxId == kWxIdOk) return IDOK;
    if (wxId == kWxIdCancel) return IDCANCEL;
    if (wxId >= kWxIdLowest && wxId <= kWxIdHighest) return -1;
    if (wxId >= kWxIdLowest + kReservedShift && wxId <= kWxIdHighest + kReservedShift) return wxId - kReservedShift;
    if (wxId < 0) return -1;
    return wxId;
}

}  // namespace vrwx
