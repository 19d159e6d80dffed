/*
 * Works out each main-window command's enabled state and tick from a MenuContext. CommandRule
 * holds the rules for each command, and skin items are matched through the SkinCommands table.
 * MenuRule then disables any id that PendingCommands lists. The tables are function-local statics:
 * each is built on its first call and handed out by reference after that.
 */
#include "app/core/MenuCommands.h"

#include <algorithm>

#include "engine/MediaManager.h"

namespace menucmd {

const std::vector<SkinCommand>& SkinCommands() {
    static const std::vector<SkinCommand> skins = {
        {ID_SKIN_COFFEE, 14, L"Coffee"},           {ID_SKIN_LIGHTBLUE, 6, L"Light Blue"},
        {ID_SKIN_DEVIOR, 2, L"Devior"},            {ID_SKIN_PURPLEOCEAN, 5, L"Purple Ocean"},
        {ID_SKIN_DARKAREA, 7, L"Dark Area"},       {ID_SKIN_METALWORLD, 13, L"Metal World"},
    };
    return skins;
}

const std::vector<UINT>& AllCommands() {
    static const std::vector<UINT> all = {
        ID_FILE_ADDFILES,       ID_FILE_REMOVESELECTED,  ID_FILE_DELETEFROMDISK,   ID_FILE_BATCHADD,
        ID_FILE_CLEARLIST,      ID_FILE_TAGSETTINGS,     ID_FILE_MOVESELECTED,     ID_FILE_GOTOFOLDER,
        ID_FILE_EXIT,           ID_RECORD,               ID_PLAY,                  ID_PAUSE_CONTINUE,
        ID_STOP,                ID_PLAY_FILELIST,        ID_SKIN_DISABLE,          ID_SKIN_COFFEE,
        ID_SKIN_LIGHTBLUE,      ID_SKIN_DEVIOR,          ID_SKIN_PURPLEOCEAN,      ID_SKIN_DARKAREA,
        ID_SKIN_METALWORLD,     ID_SHOW_FILELIST,        ID_SHOW_RECOPTION,        ID_ALWAYS_ON_TOP,
        ID_TOOLS_TAGEDITOR,     ID_TOOLS_AUDIOCUTTER,    ID_TOOLS_AUDIOPROPERTIES, ID_TOOLS_RECORDCONTROL,
        ID_TOOLS_PLAYBACKCONTROL, ID_TOOLS_SCHEDULE,     ID_HELP_TOPICS,           ID_HELP_SUPPORT,
        ID_HELP_HOME,           ID_HELP_ABOUT,
    };
    return all;
}

// idle covers monitor and stop. busy also leaves out MEDIA_CLOSING, so while closing, Record and
// Play are disabled and so are Pause/Continue and Stop.
MenuItemState CommandRule(UINT id, const MenuContext& c) {
    const bool idle = c.engineState == MEDIA_MONITOR || c.engineState == MEDIA_STOP;
    const bool busy = !idle && c.engineState != MEDIA_CLOSING;
    MenuItemState s;
    switch (id) {
        case ID_FILE_REMOVESELECTED:
        case ID_FILE_DELETEFROMDISK:
        // Any selection enables these, but Go to Folder needs exactly one selected row.
        case ID_FILE_MOVESELECTED: s.enabled = c.fileListSelected > 0; break;
        case ID_FILE_GOTOFOLDER: s.enabled = c.fileListSelected == 1; break;
        case ID_FILE_CLEARLIST: s.enabled = c.fileListRows > 0 && idle; break;
        case ID_RECORD:
        case ID_PLAY: s.enabled = idle; break;
        case ID_PAUSE_CONTINUE:
        case ID_STOP: s.enabled = busy; break;
        // Playing the list needs at least two rows and an idle engine.
        case ID_PLAY_FILELIST: s.enabled = c.fileListRows >= 2 && idle; break;
        // The tick is inverted: Disable Skin is ticked when skinning is off.
        case ID_SKIN_DISABLE: s.check = c.skinEnabled ? 0 : 1; break;
        // A panel that has not been created counts as hidden, whatever fileListVisible says.
        case ID_SHOW_FILELIST: s.check = c.fileListExists && c.fileListVisible ? 1 : 0; break;
        case ID_SHOW_RECOPTION: s.check = c.recOptionExists && c.recOptionVisible ? 1 : 0; break;
        case ID_ALWAYS_ON_TOP: s.check = c.alwaysOnTop ? 1 : 0; break;
        // Ids not in the skin table keep the defaults: enabled, with no tick (-1).
        default:
            for (const SkinCommand& k : SkinCommands())
                if (k.id == id) {
                    // A skin item is ticked when its index is the current one, e.g. Devior when
                    // skinIndex is 2, and it is usable only while skinning is both active and
                    // enabled.
                    s.check = c.skinIndex == k.index ? 1 : 0;
                    s.enabled = c.skinActive && c.skinEnabled;
                }
            break;
    }
    return s;
}

const std::vector<UINT>& PendingCommands() {
    // One entry per command whose window is still to come; the window's
    // author removes the entry when wiring it.
    static const std::vector<UINT> pending = {};
    // With the list empty, IsPending is false for every id and MenuRule returns CommandRule's
    // result unchanged.
    return pending;
}

bool IsPending(UINT id) {
    const auto& p = PendingCommands();
    return std::find(p.begin(), p.end(), id) != p.end();
}

MenuItemState MenuRule(UINT id, const MenuContext& ctx) {
    MenuItemState s = CommandRule(id, ctx);
    // A pending command loses only its enabled state; its tick from CommandRule stays.
    if (IsPending(id)) s.enabled = false;
    return s;
}

}  // namespace menucmd
