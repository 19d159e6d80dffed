/*
 * Builds the main window's menu trees from small item helpers, registers them, and connects each
 * command's enable and check rule to that window. The same tree is registered under both kMainMenu
 * and kToolsMenuSource. The skin entries come from menucmd::SkinCommands, so the menu and the skin
 * commands share ids. The update handlers ask the context function for a fresh MenuContext each
 * time they run.
 */
#include "app/MainMenu.h"

#include "platform/wx/menu.h"
#include "platform/wx/wnd.h"

namespace mainmenu {

namespace {

// A plain command entry with no children; separators and popups carry id 0.
MenuTemplateItem Item(UINT id, const wchar_t* text) { return {MF_STRING, id, text, {}}; }
MenuTemplateItem Separator() { return {MF_SEPARATOR, 0, L"", {}}; }
MenuTemplateItem Popup(const wchar_t* text, std::vector<MenuTemplateItem> children) {
    return {MF_POPUP, 0, text, std::move(children)};
}

// Top-level order is File, Record/Play, Options, Tools, Help, so Tools sits at index 3. That is
// the kToolsSubmenu the Tools button takes from the kToolsMenuSource copy.
std::vector<MenuTemplateItem> MainMenuItems() {
    std::vector<MenuTemplateItem> skins = {Item(ID_SKIN_DISABLE, L"Disable Skin (Restart Required)"), Separator()};
    for (const menucmd::SkinCommand& k : menucmd::SkinCommands()) skins.push_back(Item(k.id, k.text));
    return {
        Popup(L"File",
              {Item(ID_FILE_ADDFILES, L"Add File(s)..."), Item(ID_FILE_REMOVESELECTED, L"Remove Selected..."),
               Item(ID_FILE_DELETEFROMDISK, L"Delete from the Disk"), Item(ID_FILE_BATCHADD, L"Batch Add..."),
               Item(ID_FILE_CLEARLIST, L"Clear FileList"), Separator(), Item(ID_FILE_TAGSETTINGS, L"Tag Settings..."),
               Item(ID_FILE_MOVESELECTED, L"Move Selected Files to..."), Item(ID_FILE_GOTOFOLDER, L"Go to the Folder"),
               Separator(), Item(ID_FILE_EXIT, L"Exit")}),
        Popup(L"Record/Play",
              {Item(ID_RECORD, L"Record"), Item(ID_PLAY, L"Play"), Item(ID_PAUSE_CONTINUE, L"Pause/Continue"),
               Item(ID_STOP, L"Stop"), Separator(), Item(ID_PLAY_FILELIST, L"Play FileList")}),
        Popup(L"Options",
              {Popup(L"Skins", skins), Separator(), Item(ID_SHOW_FILELIST, L"Show FileList"),
               Item(ID_SHOW_RECOPTION, L"Show Record Option"), Item(ID_ALWAYS_ON_TOP, L"Always On Top")}),
        Popup(L"Tools",
              {Item(ID_TOOLS_TAGEDITOR, L"Tag Editor"), Item(ID_TOOLS_AUDIOCUTTER, L"Audio Cutter"), Separator(),
               Item(ID_TOOLS_AUDIOPROPERTIES, L"Adjust Audio Properties"),
               Item(ID_TOOLS_RECORDCONTROL, L"Open Record Device Control"),
               Item(ID_TOOLS_PLAYBACKCONTROL, L"Open Playback Device Control"), Separator(),
               Item(ID_TOOLS_SCHEDULE, L"Recording Schedule...")}),
        Popup(L"Help", {Item(ID_HELP_TOPICS, L"Help Topics"), Item(ID_HELP_SUPPORT, L"Feedback and Support"),
                        Item(ID_HELP_HOME, L"Veltrisco Home"), Separator(),
                        Item(ID_HELP_ABOUT, L"About Veltrisco Recorder")}),
    };
}

}  // namespace

void Register() {
    // A static flag guards against registering the templates again on repeated calls. Each
    // registration gets its own freshly built tree.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterMenuTemplate(kMainMenu, MainMenuItems());
    RegisterMenuTemplate(kToolsMenuSource, MainMenuItems());
}

void WireRules(CWnd& wnd, std::function<MenuContext()> context) {
    for (UINT id : menucmd::AllCommands()) {
        // Each handler holds its own copy of context and evaluates it when the item is updated,
        // not when it is wired. A check below 0 leaves the check mark untouched.
        wnd.MapUpdateUI(id, [id, context](CCmdUI* ui) {
            const MenuItemState s = menucmd::MenuRule(id, context());
            ui->Enable(s.enabled);
            if (s.check >= 0) ui->SetCheck(s.check);
        });
    }
    CWnd* w = &wnd;
    // wParam carries the popup's menu handle. When it cannot be attached nothing is updated, and
    // the message returns 0 either way.
    wnd.MapMessage(WM_INITMENUPOPUP, [w](WPARAM wParam, LPARAM) -> LRESULT {
        CMenu menu;
        if (menu.Attach(reinterpret_cast<HMENU>(wParam))) w->RunUpdateUI(&menu);
        return 0;
    });
}

void DisablePendingButtons(CWnd& wnd) {
    // Only disables: a button whose command is no longer pending is not enabled again here, and a
    // missing button is skipped.
    for (UINT id : {static_cast<UINT>(IDC_BTN_RECWIZARD), static_cast<UINT>(IDC_BTN_RECOPTION)})
        if (menucmd::IsPending(id))
            if (CWnd* b = wnd.GetDlgItem(static_cast<int>(id))) b->EnableWindow(FALSE);
}

}  // namespace mainmenu
