/*
 * Maps the program's control ids to the toolkit's window ids and back, and assigns toolkit menu
 * ids to program commands. Menu ids come from one process-wide pair of maps kept in step under a
 * mutex, so a command must be given an id before that id can be turned back into it.
 */
#include "platform/wx/logic/ctrlid.h"

#include <map>
#include <mutex>

#include "platform/wintypes.h"

namespace vrwx {

namespace {

// True for 0..32766 outside the reserved 4999..5999: 5000 fails, 6000 passes, 32767 fails.
bool Representable(int v) { return v >= 0 && v <= kWxIdMax && (v < kWxIdLowest || v > kWxIdHighest); }

struct MenuIds {
    std::mutex mutex;
    std::map<unsigned, int> toWx;
    std::map<int, unsigned> toCommand;
    int next = 20000;
};

MenuIds& Menus() {
    static MenuIds m;
    return m;
}

}  // namespace

int WxIdFromCtrlId(unsigned id) {
    if (id == IDOK) return kWxIdOk;
    if (id == IDCANCEL) return kWxIdCancel;
    int v = static_cast<int>(id);
    return Representable(v) ? v : kWxIdAny;
}

int CtrlIdFromWxId(int wxId) {
    if (wxId == kWxIdOk) return IDOK;
    if (wxId == kWxIdCancel) return IDCANCEL;
    return Representable(wxId) ? wxId : -1;
}

int WxMenuIdFromCommand(unsigned command) {
    MenuIds& m = Menus();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto it = m.toWx.find(command);
    if (it != m.toWx.end()) return it->second;
    // A block of toolkit ids that belongs to menus alone.
    int id = m.next++;
    // Ids run 20000..32766, so 12767 commands get ids of their own; every later command gets
    // kWxIdAny.
    if (id > kWxIdMax) id = kWxIdAny;
    m.toWx[command] = id;
    m.toCommand[id] = command;
    return id;
}

unsigned CommandFromWxMenuId(int wxId) {
    MenuIds& m = Menus();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto it = m.toCommand.find(wxId);
    return it == m.toCommand.end() ? 0u : it->second;
}

}  // namespace vrwx
