// The main window's menu commands, the Tools button and skins.
#include "app/MainMenu.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"
#include <wx/icon.h>
#include <wx/toplevel.h>

#include "app/AboutDlg.h"
#include "app/DlgRecSched.h"
#include "app/FileListPanel.h"
#include "app/core/SoundSettings.h"
#include "app/core/ProductStrings.h"
#include "platform/text.h"
#include "platform/wx/gdi.h"
#include "app/RecOptionPanel.h"
#include "ui/DlgMsg.h"
#include "ui/logic/shell.h"
#include "platform/wx/skinkit.h"

void CVeltriscoRecorderDlg::MapMenuCommands() {
    // Registered first, so the menu templates exist before commands and rules are attached to
    // them.
    mainmenu::Register();
    MapCommand(ID_FILE_EXIT, 0, [this] { OnExit(); });
    MapCommand(ID_ALWAYS_ON_TOP, 0, [this] { SetAlwaysOnTop(TRUE); });
    MapCommand(ID_SHOW_FILELIST, 0, [this] { ToggleFileList(); });
    MapCommand(ID_SHOW_RECOPTION, 0, [this] { ToggleRecordOption(); });
    // Only what is stored changes; the next start takes it.
    MapCommand(ID_SKIN_DISABLE, 0, [this] { m_bSkinEnabled = !m_bSkinEnabled; });
    for (const menucmd::SkinCommand& k : menucmd::SkinCommands()) {
        // The index is copied into a local so each lambda captures its own skin number by value.
        const int index = k.index;
        MapCommand(k.id, 0, [this, index] { ApplySkin(index); });
    }
    MapClicked(IDC_TOOLS, [this] { OnToolsButton(); });
    MapClicked(IDC_RECWIZARD, [this] { RunRecordWizard(); });
    MapCommand(ID_TOOLS_SCHEDULE, 0, [this] { EditSchedule(); });
    MapCommand(ID_TOOLS_AUDIOCUTTER, 0, [this] { OpenAudioCutter(); });
    MapCommand(ID_TOOLS_AUDIOPROPERTIES, 0, [this] { OpenSoundSettings(static_cast<int>(SoundPanel::Properties)); });
    MapCommand(ID_TOOLS_RECORDCONTROL, 0, [this] { OpenSoundSettings(static_cast<int>(SoundPanel::Recording)); });
    MapCommand(ID_TOOLS_PLAYBACKCONTROL, 0, [this] { OpenSoundSettings(static_cast<int>(SoundPanel::Playback)); });
    MapCommand(ID_HELP_TOPICS, 0, [this] { OpenHelp(); });
    // F1: the same page.
    MapMessage(WM_HELP, [this](WPARAM, LPARAM) -> LRESULT {
        OpenHelp();
        return TRUE;
    });
    MapCommand(ID_HELP_HOME, 0, [this] { OpenWebPage(CVersionSpecial().GetHomePage()); });
    MapCommand(ID_HELP_SUPPORT, 0, [this] { OpenWebPage(CVersionSpecial().GetSupportPage()); });
    MapCommand(ID_HELP_ABOUT, 0, [this] {
        CAboutDlg dlg(this);
        dlg.DoModal();
    });
    // Wired last, so every command mapped above also gets an update handler built on a fresh
    // GetMenuContext.
    mainmenu::WireRules(*this, [this] { return GetMenuContext(); });
}

// A snapshot of the window's state that menucmd::MenuRule evaluates for each command.
MenuContext CVeltriscoRecorderDlg::GetMenuContext() {
    MenuContext c;
    c.engineState = m_mediaManager.GetState();
    c.fileListRows = m_fileList.GetRowCount();
    c.fileListSelected = m_fileList.GetSelectedCount();
    c.fileListExists = m_pFileListDlg && m_pFileListDlg->HasWindow();
    // Visibility is asked only when the window exists, so a missing file list or option panel
    // reads as not visible instead of being dereferenced.
    c.fileListVisible = c.fileListExists && m_pFileListDlg->IsWindowVisible();
    c.recOptionExists = m_pRecOption != nullptr;
    c.recOptionVisible = c.recOptionExists && m_pRecOption->IsVisible();
    c.alwaysOnTop = m_main.m_bAlwaysOnTop != 0;
    c.skinEnabled = m_bSkinEnabled != 0;
    // Without an application object, skinActive and skinIndex keep MenuContext's defaults.
    if (CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get()) {
        c.skinActive = app->IsSkinActive();
        c.skinIndex = app->m_nSkinIndex;
    }
    return c;
}

void CVeltriscoRecorderDlg::ApplySkin(int index) {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    // Choosing the skin already in use does nothing, so no reload or redraw happens.
    if (!app || index == app->m_nSkinIndex) return;
    const int before = app->m_nSkinIndex;
    if (!app->LoadSkin(index)) {
        // The look did not change: neither does the index.
        app->m_nSkinIndex = before;
        return;
    }
    // Index 0 takes the skin off the main window and dialogs; any other index skins both.
    if (app->m_nSkinIndex != 0) {
        SkinKit_SkinWindow(GetSafeHwnd(), L"MainDialog");
        SkinKit_SetDialogSkin(L"Dialog");
    } else {
        SkinKit_UnskinWindow(GetSafeHwnd());
        SkinKit_ClearDialogSkin();
    }
    // The visualisation window takes the new index too, and the main window is then minimized and
    // restored.
    m_visWnd.SetSkin(app->m_nSkinIndex);
    ShowWindow(SW_MINIMIZE);
    ShowWindow(SW_RESTORE);
}

void CVeltriscoRecorderDlg::OnToolsButton() {
    CMenu source;
    // The popup comes from the kToolsMenuSource copy of the main menu, and kToolsSubmenu selects
    // its Tools entry.
    if (!source.LoadMenu(mainmenu::kToolsMenuSource)) return;
    CMenu* tools = source.GetSubMenu(mainmenu::kToolsSubmenu);
    CWnd* button = GetDlgItem(IDC_TOOLS);
    if (!tools || !button) return;
    RECT r;
    // GetWindowRect gives screen coordinates, so the popup opens under the button's bottom-left
    // corner.
    button->GetWindowRect(&r);
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    if (app && app->IsSkinActive())
        SkinKit_TrackPopupMenu(tools->GetSafeHmenu(), 2, r.left, r.bottom, GetSafeHwnd());
    else
        tools->TrackPopupMenu(TPM_RIGHTBUTTON, r.left, r.bottom, this);
    // The loaded menu is destroyed once tracking returns.
    source.DestroyMenu();
}

void CVeltriscoRecorderDlg::EditSchedule() {
    CDlgRecSched dlg(this);
    dlg.SetFields(m_schedule);
    if (dlg.DoModal() != IDOK) return;
    // Starting from the current schedule keeps any field the dialog does not write. Cancel leaves
    // everything unchanged, and the result goes through the schedule engine rather than straight
    // into m_schedule.
    ScheduleSettings edited = m_schedule;
    dlg.GetFields(edited);
    m_scheduleEngine.ApplyEdit(edited);
}

void CVeltriscoRecorderDlg::SetProgramIcon() {
    auto* tlw = dynamic_cast<wxTopLevelWindow*>(GetWxWindow());
    const wxImage image = vrwx::LoadProgramImage(L"ICON", IDR_PROGRAM_ICON);
    // No icon is set when the window is not top-level or the image failed to load.
    if (!tlw || !image.IsOk()) return;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    tlw->SetIcon(icon);
}

void CVeltriscoRecorderDlg::OpenSoundSettings(int panel) {
    const std::vector<std::string> argv = SoundSettingsCommand(static_cast<SoundPanel>(panel), IsProgramInstalled);
    // An empty command means no sound settings program was found. Otherwise argv[0], the program,
    // is named if starting it fails.
    if (argv.empty()) {
        ProgramMessage(kNoSoundSettingsText, DLGMSG_OK);
        return;
    }
    if (!StartProgram(argv))
        ProgramMessage(CString::FormatNew(L"The sound settings program \"%s\" could not be started.",
                                          Utf8ToWide(argv[0]).c_str()),
                       DLGMSG_OK);
}

void CVeltriscoRecorderDlg::OpenHelp() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    // Without an application object the page is the bare relative name help.html.
    const CString page = (app ? app->m_strProgramFolder : CString()) + L"help.html";
    if (!ShellOpen(page))
        ProgramMessage(CString::FormatNew(L"The help page could not be opened: no program to show it could be "
                                          L"started.\r\nIt is at %s",
                                          page.c_str()),
                       DLGMSG_OK);
}

void CVeltriscoRecorderDlg::OpenWebPage(const CString& address) {
    if (!ShellOpenLink(address))
        ProgramMessage(CString::FormatNew(L"The web page could not be opened: no web browser could be started.\r\n"
                                          L"It is at %s",
                                          address.c_str()),
                       DLGMSG_OK);
}
