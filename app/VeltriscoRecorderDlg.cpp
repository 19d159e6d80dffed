#include "app/VeltriscoRecorderDlg.h"

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "app/DlgAudioCutter.h"
#include "app/DlgRenTemplate.h"
#include "app/DlgTagEditor.h"
#include "app/core/ErrorBoxes.h"
#include "app/DlgTagOption.h"
#include "app/DlgWMAC.h"
#include "app/DockedPanels.h"
#include "app/FileListPanel.h"
#include "app/core/FileListCommands.h"
#include "app/GlobalHotKeys.h"
#include "app/RecOptionPanel.h"
#include "app/RecSourcePage.h"
#include "app/MainMenu.h"
#include "app/SplashWnd.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/core/CloseSignals.h"
#include "app/core/ErrorTexts.h"
#include "app/core/ProgramMessage.h"
#include "app/core/ScheduleFile.h"
#include "app/core/TakeLoss.h"
#include "app/core/WriteTarget.h"
#include "codecs/wma/WMCodec.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/wxlayer.h"
#include "ui/DlgMsg.h"

using vrwx::DlgKind;

namespace {

const vrwx::DlgTemplate kMainTemplate = {
    IDD_VELTRISCORECORDER_DIALOG,
    L"Veltrisco Recorder",
    265,
    94,
    {
        {DlgKind::Static, IDC_DISPLAY_PLACE, L"", 0, 0, 265, 50},
        {DlgKind::Slider, IDC_POSITION, L"", 4, 51, 257, 11},
        {DlgKind::PushButton, IDC_RECORD, L"R", 6, 63, 22, 16},
        {DlgKind::PushButton, IDC_PLAY, L"P", 30, 63, 22, 16},
        {DlgKind::PushButton, IDC_PAUSE, L"U", 54, 63, 22, 16},
        {DlgKind::PushButton, IDC_STOP, L"S", 78, 63, 22, 16},
        {DlgKind::Slider, IDC_VOLUME, L"", 106, 65, 80, 12},
        {DlgKind::PushButton, IDC_RECWIZARD, L"Record Wizard", 190, 63, 70, 14},
        {DlgKind::PushButton, IDC_FILELIST, L"FileList", 6, 80, 60, 12},
        {DlgKind::PushButton, IDC_RECOPTION, L"Rec Option", 70, 80, 60, 12},
        {DlgKind::PushButton, IDC_TOOLS, L"Tools", 134, 80, 60, 12},
    },
    8,
    false,
    true,
    false,
};

CString NameOfPath(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

}  // namespace

CVeltriscoRecorderDlg::CVeltriscoRecorderDlg(CWnd* pParent)
    : CDialog(kMainTemplate, pParent), m_scheduleEngine(m_schedule, *this, m_clock) {
    MapMenuCommands();
    MapPanelMessages();
    MapClicked(IDC_RECORD, [this] { StartRecording(false, CString(), nullptr); });
    MapClicked(IDC_PLAY, [this] { PlaySelected(); });
    MapClicked(IDC_PAUSE, [this] { PauseContinue(); });
    MapClicked(IDC_STOP, [this] { OnStopButton(true); });
    MapClicked(IDC_FILELIST, [this] { ToggleFileList(); });
    MapClicked(IDC_RECOPTION, [this] { ToggleRecordOption(); });
    MapCommand(ID_RECORD, 0, [this] { StartRecording(false, CString(), nullptr); });
    MapCommand(ID_PLAY, 0, [this] { PlaySelected(); });
    MapCommand(ID_PAUSE_CONTINUE, 0, [this] { PauseContinue(); });
    MapCommand(ID_STOP, 0, [this] {
        StopSession(false);
        m_scheduleEngine.OnRecordingStoppedByUser();
    });
    MapCommand(ID_MEDIATIMER_TICK, 0, [this] { OnMediaTick(); });
    // The file list's commands of the menus.
    for (UINT id : {ID_FILELIST_ADD_FILES, ID_FILELIST_BATCH_ADD, ID_FILELIST_REMOVE, ID_FILELIST_CLEAR,
                    ID_FILELIST_DELETE_FROM_DISK, ID_FILELIST_GO_TO_FOLDER, ID_FILELIST_MOVE_TO})
        MapCommand(id, 0, [this, id] {
            if (m_pFileListDlg) m_pFileListDlg->OnFileListCommand(id);
        });
    MapCommand(ID_FILELIST_PLAY_LIST, 0, [this] { PlayFromSelection(); });
    MapCommand(ID_FILELIST_TAG_SETTINGS, 0, [this] { ShowTagOption(); });
    MapCommand(ID_TAG_EDITOR, 0, [this] { ShowTagEditor(); });
    MapNotify(IDC_POSITION, NM_RELEASEDCAPTURE, [this](NMHDR*, LRESULT*) {
        const int state = m_mediaManager.GetState();
        if (state == MEDIA_PLAY) {
            const int pos = m_posSlider.GetPos();
            m_bTrackPosition = FALSE;
            m_mediaManager.SeekPlay(static_cast<UINT>(pos), 100);
            Sleep(100);
            m_bTrackPosition = TRUE;
        } else if (state != MEDIA_PLAY_PAUSE) {
            m_posSlider.SetPos(0);
        }
    });
    MapMessage(WM_HSCROLL, [this](WPARAM w, LPARAM l) -> LRESULT {
        const HWND from = reinterpret_cast<HWND>(l);
        if (from && from == m_mixerFader.GetSafeHwnd())
            m_mixerFader.OnScrollReflect(LOWORD(w));
        else if (from && from == m_posSlider.GetSafeHwnd() && m_mediaManager.GetState() == MEDIA_PLAY)
            m_bTrackPosition = FALSE;
        return 0;
    });
    // The window is dragged by its body.
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return Default();
    });
    MapMessage(WM_HOTKEY, [this](WPARAM w, LPARAM) -> LRESULT {
        OnHotKey(static_cast<int>(w));
        return 0;
    });
}

CVeltriscoRecorderDlg::~CVeltriscoRecorderDlg() {
    m_mediaTimer.Stop();
    m_pRecOption.reset();
    if (m_pFileListDlg) {
        m_pFileListDlg->DestroyWindow();
        delete m_pFileListDlg;
        m_pFileListDlg = nullptr;
    }
    if (m_pTagEditor) {
        m_pTagEditor->DestroyWindow();
        delete m_pTagEditor;
        m_pTagEditor = nullptr;
    }
    if (m_pTagOption) {
        m_pTagOption->DestroyWindow();
        delete m_pTagOption;
        m_pTagOption = nullptr;
    }
    if (m_hotKeys) m_hotKeys->UnregisterAll();
}

void CVeltriscoRecorderDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PLAY, m_btnPlay);
    DDX_Control(pDX, IDC_STOP, m_btnStop);
    DDX_Control(pDX, IDC_PAUSE, m_btnPause);
    DDX_Control(pDX, IDC_RECORD, m_btnRecord);
    DDX_Control(pDX, IDC_RECOPTION, m_btnRecOption);
    DDX_Control(pDX, IDC_FILELIST, m_btnFileList);
    DDX_Control(pDX, IDC_TOOLS, m_btnTools);
    DDX_Control(pDX, IDC_POSITION, m_posSlider);
    DDX_Control(pDX, IDC_VOLUME, m_mixerFader);
}

BOOL CVeltriscoRecorderDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();

    m_menu.LoadMenu(mainmenu::kMainMenu);
    SetMenu(&m_menu);
    HookPanelsToMinimize();
    mainmenu::DisablePendingButtons(*this);
    if (app) RestorePlaceAndSkin(*app);

    const CString myMusic = app ? app->m_strMyMusicFolder : CString();
    m_schedule.Reset(m_clock.Now(), myMusic);
    SetWindowText(L"Veltrisco Recorder");
    SetProgramIcon();
    CSplashWnd::ShowSplash(1000, IDB_SPLASH, this);
    SetUpControls();
    LoadWmaCodec();
    CreateFileListPanel();

    // Settings, then the file list's rows.
    LoadConfig();
    LoadSchedule();
    m_fileList.SetFileAppendPage(&m_pages.fileAppend);
    m_fileList.InitList(myMusic);

    // The Record Option panel, made once over the loaded settings and
    // hidden until shown.
    m_pRecOption = std::make_unique<CRecOptionPanel>(*this);
    m_pRecOption->Create();

    CreateDisplay(app ? app->m_nSkinIndex : 0);
    m_mediaManager.InitLocks();
    // The window shows without waiting for the sound server: what needs it
    // runs once the window is drawn, or at the first command that needs it.
    vrwx::RunAfterFirstPaint(GetWxWindow(), [h = GetSafeHwnd()] {
        if (auto* dlg = dynamic_cast<CVeltriscoRecorderDlg*>(CWnd::FromHandle(h))) dlg->FinishStart();
    });

    SetAlwaysOnTop(FALSE);
    m_mediaTimer.Start(GetSafeHwnd(), 200, 10);
    SetTimer(TIMER_SHOW_PANEL, 200);
    m_scheduleEngine.CheckSchedule(FALSE);
    SetTimer(TIMER_SCHEDULE, CScheduleEngine::kIdleCheckPeriodMs);
    RegisterHotKeys();

    // Without WMA the notice says where to get it, unless switched off.
    if (!m_bWmaLoaded && m_main.m_bDispWMAC) {
        CDlgWMAC notice(this);
        notice.DoModal();
        m_main.m_bDispWMAC = notice.m_bDontShow ? 0 : 1;
    }
    return TRUE;
}

void CVeltriscoRecorderDlg::RestorePlaceAndSkin(CVeltriscoRecorderApp& app) {
    std::vector<mainlogic::ScreenRect> screens;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxRect r = wxDisplay(i).GetGeometry();
        screens.push_back({r.x, r.y, r.width, r.height});
    }
    m_bSkinEnabled = app.m_bEnableSkin;
    if (app.IsSkinActive()) {
        SkinKit_SkinWindow(GetSafeHwnd(), L"MainDialog");
        SkinKit_SetDialogSkin(L"Dialog");
    }
    RECT r;
    GetWindowRect(&r);
    if (r.right <= r.left) r = {0, 0, 400, 200};
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    if (mainlogic::IsStoredPlaceUsable(app.m_nPosX, app.m_nPosY, cx, cy, screens))
        MoveWindow(app.m_nPosX, app.m_nPosY, cx, cy);
}

void CVeltriscoRecorderDlg::SetUpControls() {
    m_btnPlay.SetSymbolText(L"B");
    m_btnStop.SetSymbolText(L"C");
    m_btnPause.SetSymbolText(L"D");
    m_btnRecord.SetSymbolText(L"A");
    m_btnPlay.SetToolTipText(L"Play");
    m_btnStop.SetToolTipText(L"Stop");
    m_btnPause.SetToolTipText(L"Pause/Continue");
    m_btnRecord.SetToolTipText(L"Record");
    m_btnRecOption.SetToolTipText(L"Show/Hide Record Option");
    m_btnFileList.SetToolTipText(L"Show/Hide File List");
    m_btnTools.SetToolTipText(L"Tools");
    m_posSlider.SetRange(0, 100);
    m_posSlider.SetPageSize(10);
}

void CVeltriscoRecorderDlg::SetUpVolumeSlider(bool endpointVolume) {
    if (endpointVolume)
        m_mixerFader.InitEndpoint();
    else
        m_mixerFader.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME, 2, 0);
}

// The WMA codec library, bound once for the run.
void CVeltriscoRecorderDlg::LoadWmaCodec() {
    m_bWmaLoaded = g_WMCodec.Load();
    if (m_bWmaLoaded) {
        m_main.m_nDefaultWmaCodec = -1;
        for (const WMCodecIdxInfo& c : g_WMCodec.m_arrCodecIdx)
            if (c.nCodecType == WMA_CODECTYPE_STANDARD) {
                m_main.m_nDefaultWmaCodec = c.nCodecIdx;
                break;
            }
    }
}

// The file list panel, made once and hidden until shown.
void CVeltriscoRecorderDlg::CreateFileListPanel() {
    // Its window is made (hidden, with the rows) the first time it is needed.
    m_pFileListDlg = new CDlgFileList(m_fileList, &m_main);
    m_pFileListDlg->SetOwner(this);
    m_pFileListDlg->SetEngineProbe([this] { return static_cast<int>(m_mediaManager.GetState()); },
                                   [this] { return m_strCurFilePath; });
    m_pFileListDlg->SetShowTagHandler([this](int row, const CString& path, const TagRecord& tag) {
        if (m_pTagOption) m_pTagOption->SetFromFileList(row, path, tag);
    });
    // The tag settings window never holds on to a row that is gone.
    m_pFileListDlg->SetRowsGoneHandler([this] {
        if (m_pTagOption) m_pTagOption->FollowFileList();
    });
}

// The display, over its placeholder.
void CVeltriscoRecorderDlg::CreateDisplay(int skinIndex) {
    if (CWnd* place = GetDlgItem(IDC_DISPLAY_PLACE)) {
        // The placeholder's rectangle from the template (the window is not
        // on the screen yet).
        RECT r = {0, 0, 265, 50};
        for (const auto& c : GetTemplate().controls)
            if (c.id == IDC_DISPLAY_PLACE) r = {c.x, c.y, c.x + c.cx, c.y + c.cy};
        MapDialogRect(&r);
        place->ShowWindow(SW_HIDE);
        m_visWnd.Create(WS_CHILD | WS_VISIBLE, r, this, IDC_DISPLAY);
        m_visWnd.SetSkin(skinIndex);
    }
}

void CVeltriscoRecorderDlg::FinishStart(bool startMonitor) {
    if (m_bStartFinished || m_bEnded) return;
    m_bStartFinished = TRUE;
    // The sound server is first reached here, after the signals were
    // settled at start: the connection sets up its shared memory at once,
    // which a file-size limit must not end the program for.
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    m_mediaManager.InitAudioApi();
    if (m_pRecOption) m_pRecOption->SettleSources();
    SetCaptureSource();
    SetUpVolumeSlider(app && app->m_bVista);
    // Unless the user started something.  Quiet: its message follows with
    // the panel tick (TIMER_SHOW_PANEL).
    if (startMonitor && m_bMonitorEnabled && m_mediaManager.GetState() == MEDIA_STOP &&
        !m_mediaManager.StartMonitor(TRUE)) {
        m_bMonitorStartFailed = 1;
        m_strStartMessage = errortexts::Text(m_mediaManager.GetStartDeviceError());
    }
}

// ---------------------------------------------------------------------
// Settings

void CVeltriscoRecorderDlg::LoadConfig() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    if (!app) return;
    COptionsFile::Load(app->m_strAppDataFolder + COptionsFile::kFileName, m_pages, m_main, &m_fileList);
    m_pages.fileAppend.FillEmptyLocation(app->m_strMyMusicFolder, app->m_strMyMusicFolder);
    m_bMonitorEnabled = m_pages.advance.EnablePreRec;
}

void CVeltriscoRecorderDlg::SaveConfig() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    if (!app) return;
    m_pages.advance.EnablePreRec = m_bMonitorEnabled;
    if (m_pTagEditor) m_main.m_strTagEditorFolder = m_pTagEditor->m_strStartFolder;
    COptionsFile::Save(app->m_strAppDataFolder + COptionsFile::kFileName, m_pages, m_main, &m_fileList);
}

void CVeltriscoRecorderDlg::LoadSchedule() {
    if (CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get())
        CScheduleFile::Load(app->m_strAppDataFolder + CScheduleFile::kFileName, m_schedule);
}

void CVeltriscoRecorderDlg::SaveSchedule() {
    if (CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get())
        CScheduleFile::Save(app->m_strAppDataFolder + CScheduleFile::kFileName, m_schedule);
}

void CVeltriscoRecorderDlg::SetAlwaysOnTop(BOOL bToggle) {
    if (bToggle) m_main.m_bAlwaysOnTop = !m_main.m_bAlwaysOnTop;
    if (wxWindow* w = GetWxWindow()) {
        long style = w->GetWindowStyleFlag();
        style = m_main.m_bAlwaysOnTop ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP);
        w->SetWindowStyleFlag(style);
    }
}

void CVeltriscoRecorderDlg::Raise() {
    if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(GetWxWindow())) {
        if (tlw->IsIconized()) tlw->Iconize(false);
        tlw->Show(true);
        tlw->Raise();
    }
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
}

int CVeltriscoRecorderDlg::ProgramMessage(const CString& text, int type) {
    return ShowProgramMessage(text, type, CString(L"Veltrisco"));
}

int CVeltriscoRecorderDlg::AskYesNo(const CString& text) { return ProgramMessage(text, DLGMSG_YESNO); }
void CVeltriscoRecorderDlg::ShowMessage(const CString& text) { ProgramMessage(text, DLGMSG_OK); }

// ---------------------------------------------------------------------
// Commands

void CVeltriscoRecorderDlg::SetCaptureSource() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    if (!app) return;
    if (app->m_bVista) {
        m_mediaManager.SetCaptureEndpoint(m_pages.recSource.MixerControlIdx == 1, m_pages.recSource.RecordDeviceIdx);
    } else {
        // The wave-in device of the Record Source page's mixer device, as
        // the devices are at each start; with a single device the engine
        // records the source chosen on its lines.
        if (m_pRecOption)
            m_mediaManager.SetWaveInMixer(m_pRecOption->RecSourcePage().ChosenMixerId(),
                                          m_pRecOption->RecSourcePage().GetDeviceCount());
        else
            m_mediaManager.SetWaveInDevice(0, 1);
    }
}

void CVeltriscoRecorderDlg::CopySettingsToEngine(TagRecord* pTag, bool tagWins) {
    EncoderSettings enc = m_mediaManager.GetEncoderSettings();
    SilenceSettings silence = m_mediaManager.GetSilenceSettings();
    FilterSettings filters = m_mediaManager.GetFilterSettings();
    mainlogic::CopyPagesToEngine(m_pages, enc, silence, filters);
    m_mediaManager.SetEncoderSettings(enc);
    m_mediaManager.SetSilenceSettings(silence);
    m_mediaManager.SetFilterSettings(filters);
    m_mediaManager.SetMonitorBetweenRecordings(m_bMonitorEnabled);
    if (pTag) m_mediaManager.SetTag(*pTag);
    // The tag settings window's texts win, over all but a tag given with
    // its file.
    if (m_pTagOption && !(pTag && tagWins)) m_mediaManager.SetTag(m_pTagOption->GetTag());
}

CString CVeltriscoRecorderDlg::BusyFile() {
    // A stopped take is busy until its file is finished.
    return IsIdle() && !m_mediaManager.HasPendingTakes() ? CString() : m_strCurFilePath;
}

void CVeltriscoRecorderDlg::ShowTagEditor() {
    if (!m_pTagEditor) {
        TagEditorHost host;
        host.list = &m_fileList;
        host.renameTemplate = [this] { return renamerule::FromOptions(m_main); };
        host.unicodeId3 = [this] { return m_pages.encoderMp3.UnicodeTag != 0; };
        host.busyFile = [this] { return BusyFile(); };
        host.tagOption = [this] { return m_pTagOption; };
        host.tagWrites = &m_tagWrites;
        host.editTemplate = [this] { EditRenameTemplate(this, m_main); };
        host.advanced = m_pages.advance.EnableAdTagEditor != 0;
        CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
        host.myMusic = app ? app->m_strMyMusicFolder : CString();
        m_pTagEditor = new CDlgTagEditor(this, std::move(host));
        // It browses from the folder it had last time (My Music when none).
        m_pTagEditor->m_strStartFolder = m_main.m_strTagEditorFolder;
        m_pTagEditor->Create(IDD_TAGEDITOR, this);
    }
    m_pTagEditor->Refresh();
    m_pTagEditor->CenterWindow(this);
    m_pTagEditor->ShowWindow(SW_SHOW);
}

void CVeltriscoRecorderDlg::ShowTagOption() {
    if (!m_pTagOption) {
        TagWindowHost host;
        host.list = &m_fileList;
        host.renameTemplate = [this] { return renamerule::FromOptions(m_main); };
        host.unicodeId3 = [this] { return m_pages.encoderMp3.UnicodeTag != 0; };
        host.busyFile = [this] { return BusyFile(); };
        host.tagWrites = &m_tagWrites;
        m_pTagOption = new CDlgTagOption(this, std::move(host));
        m_pTagOption->Create(IDD_TAGOPTION, this);
    }
    m_pTagOption->CenterWindow(this);
    m_pTagOption->ShowWindow(SW_SHOW);
}

void CVeltriscoRecorderDlg::StartRecording(bool bAuto, const CString& pathIn, TagRecord* pTag) {
    // Another start waits on the user: this one is not begun.
    const CStartGate::Pass pass = m_startGate.Enter();
    if (!pass) return;
    FinishStart(false);
    if (!IsIdle()) {
        if (!bAuto) return;
        StopSession(false);
    }
    // The file the user named (the wizard's) is the one recorded into: its
    // row is added or selected, whatever row was selected before.
    const bool givenFile = !bAuto && pathIn.GetLength() >= 3;
    bool usable = false;
    if (!givenFile && m_fileList.GetRowCount() > 0) usable = m_fileList.GetSelectedPath(TRUE).GetLength() >= 3;
    // The row this start adds, if any: a start that fails leaves none.
    int addedRow = -1;
    if (bAuto || givenFile || !usable) {
        const BOOL useRule = m_pages.fileAppend.EnableFileAppend != 0 || bAuto;
        const int rows = m_fileList.GetRowCount();
        if (!m_fileList.AddNewEntry(useRule, pathIn, pTag)) return;
        if (m_fileList.GetRowCount() == rows + 1) addedRow = rows;
        if (!IsFileListShown()) ToggleFileList();
    }
    m_fileList.m_bPlayList = FALSE;
    const CString path = m_fileList.GetSelectedPath(TRUE);
    if (path.GetLength() < 3) {
        if (!bAuto) ProgramMessage(L"No file is selected in File List!", DLGMSG_OK);
        return;
    }
    // The row's tag goes to the recording, but for a file given with its
    // own tag; whether the file holds a take is asked of the file itself:
    // the row's whole seconds are 0 for a take shorter than one.
    if (!givenFile) m_fileList.GetSelectedDuration(pTag);
    // Only a regular file or a new name takes a recording: opening a pipe
    // would wait for a reader, and a device or a folder is no take's file.
    if (RefuseRecordTarget(path)) {
        if (addedRow >= 0) m_fileList.RemoveRow(addedRow);
        return;
    }
    if (mainlogic::OverwriteNeedsQuestion(path, bAuto, m_pages.advance.NoPrompt != 0)) {
        CString q = CString::FormatNew(L"The file \"%s\" already exist.\r\n", path.c_str());
        q += L"Do you want to overwrite it?";
        // Only an explicit Yes overwrites; a box closed otherwise keeps the file.
        if (ProgramMessage(q, DLGMSG_YESNO) != IDYES) {
            m_schedule.m_bScheduleBusy = 0;
            return;
        }
        // Not deleted here: the encoder replaces the file once the capture
        // runs, and a start that fails leaves it as it was.
    }
    // What the user started while the question was open (a playback) stays.
    if (!IsIdle()) {
        if (addedRow >= 0) m_fileList.RemoveRow(addedRow);
        return;
    }
    m_strCurFilePath = path;
    m_strCurFileName = NameOfPath(path);
    m_nLength = 0;
    CopySettingsToEngine(pTag, givenFile);
    if (m_mediaManager.StartRecord(path)) {
        SetRowStatus(L"Recording");
        // The rows of the file and a tag window showing it take its tag.
        if (givenFile && pTag) m_tagWrites.Written(path, *pTag, nullptr);
    } else {
        if (addedRow >= 0) m_fileList.RemoveRow(addedRow);
        ShowRecordingFailed(path);
    }
}

void CVeltriscoRecorderDlg::ShowRecordingFailed(const CString& path) {
    // An encoder that could not start says why first.
    ShowEngineErrors(m_mediaManager);
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    CString msg = mainlogic::RecordingFailedText(path, m_mediaManager.GetFileError(), app && app->m_bVista);
    // The capture's own message, in the same box.
    const CString device = errortexts::Text(m_mediaManager.GetStartDeviceError());
    if (!device.IsEmpty()) msg += L"\r\n" + device;
    AfxMessageBox(msg.c_str());
}

bool CVeltriscoRecorderDlg::RefuseRecordTarget(const CString& path) {
    const CString why = WriteTargetRefusedText(path);
    if (why.IsEmpty()) return false;
    AfxMessageBox((L"Recording failed!\r\n" + why).c_str());
    return true;
}

// A next file that cannot be recorded into ends the take that split: its
// file before is finished whole, the capture kept for the next one is
// stopped, a schedule no longer owns the recording, and the user is told
// at once.  A next file that the take's writer cannot make shows on a
// later tick (OnMediaTick) with the same box.
void CVeltriscoRecorderDlg::RecordNextFile(int index) {
    if (!IsIdle()) return;
    TagRecord tag;
    const int row = mainlogic::FindNextRecordRow(m_fileList, index, &tag);
    if (row < 0) {
        m_mediaManager.StopMonitor();  // the capture a split kept running
        m_scheduleEngine.OnRecordingStoppedByUser();
        AfxMessageBox(L"Recording failed!\r\nNo name could be made for the next file.");
        return;
    }
    const CString path = m_fileList.GetItemPath(row);
    if (RefuseRecordTarget(path)) {
        m_mediaManager.StopMonitor();  // the capture a split kept running
        m_scheduleEngine.OnRecordingStoppedByUser();
        return;
    }
    m_strCurFilePath = path;
    m_strCurFileName = NameOfPath(path);
    m_fileList.m_nActiveRow = row;
    m_nLength = 0;
    CopySettingsToEngine(&tag);
    if (m_mediaManager.StartRecord(path)) {
        SetRowStatus(L"Recording");
        return;
    }
    SetRowStatus(L"Stop");
    m_scheduleEngine.OnRecordingStoppedByUser();
    ShowRecordingFailed(path);
}

void CVeltriscoRecorderDlg::PlaySelected() {
    FinishStart(false);
    if (!IsIdle()) return;
    if (m_fileList.GetRowCount() == 0) {
        if (!m_fileList.AddNewEntry(FALSE, CString(), nullptr)) return;
        if (!IsFileListShown()) ToggleFileList();
    }
    const CString path = m_fileList.GetSelectedPath(TRUE);
    if (path.GetLength() < 3) {
        ProgramMessage(L"No file is selected in File List!", DLGMSG_OK);
        return;
    }
    if (m_fileList.GetSelectedDuration(nullptr) == 0) return;
    m_strCurFilePath = path;
    m_strCurFileName = NameOfPath(path);
    if (m_mediaManager.Play(path, 0, 0)) {
        SetRowStatus(L"Playing");
        m_bTrackPosition = TRUE;
        UpdatePositionSlider();
    } else {
        ShowEngineErrors(m_mediaManager);
        m_mediaManager.StopPlay();
    }
}

BOOL CVeltriscoRecorderDlg::PlayNext(BOOL bSameRow) {
    FinishStart(false);
    m_mediaManager.EndPlay();
    m_nPosition = 0;
    UpdatePositionSlider();
    SetRowStatus(L"Stop");
    m_bTrackPosition = FALSE;
    if (m_fileList.GetRowCount() < 2 || !IsIdle() || !m_fileList.m_bPlayList) return FALSE;
    const int row = m_fileList.m_nActiveRow + (bSameRow ? 0 : 1);
    m_fileList.m_nActiveRow = row;
    if (row >= m_fileList.GetRowCount()) {
        m_fileList.m_bPlayList = FALSE;
        return FALSE;
    }
    const CString path = m_fileList.GetItemPath(row);
    if (path.GetLength() < 3 || m_fileList.GetItemDuration(row, nullptr) == 0) return FALSE;
    m_strCurFilePath = path;
    m_strCurFileName = NameOfPath(path);
    if (m_mediaManager.Play(path, 0, 0))
        SetRowStatus(L"Playing");
    else
        ShowEngineErrors(m_mediaManager);
    UpdatePositionSlider();
    m_bTrackPosition = TRUE;
    return TRUE;
}

void CVeltriscoRecorderDlg::PlayFromSelection() {
    if (m_fileList.GetRowCount() < 2 || !IsIdle()) return;
    m_fileList.m_bPlayList = TRUE;
    m_fileList.m_nActiveRow = m_fileList.GetFirstSelected();
    m_fileList.RedrawActiveRow();
    BOOL started = PlayNext(TRUE);
    while (!started && m_fileList.m_bPlayList) started = PlayNext(FALSE);
}

void CVeltriscoRecorderDlg::PauseContinue() {
    const mainlogic::PauseAction a =
        mainlogic::PauseContinueAction(m_mediaManager.GetState(), m_mediaManager.IsEndOfData() != FALSE);
    switch (a.op) {
        case mainlogic::PauseAction::NONE: return;
        case mainlogic::PauseAction::PAUSE_PLAY: m_mediaManager.PausePlay(); break;
        case mainlogic::PauseAction::PAUSE_RECORD: m_mediaManager.PauseRecord(); break;
        case mainlogic::PauseAction::RESUME_PLAY: m_mediaManager.ResumePlay(); break;
        case mainlogic::PauseAction::RESUME_RECORD: m_mediaManager.ResumeRecord(); break;
    }
    SetRowStatus(a.status);
    m_btnPause.SetSymbolText(a.glyph);
    m_menu.ModifyMenu(ID_PAUSE_CONTINUE, MF_BYCOMMAND | MF_STRING, ID_PAUSE_CONTINUE, a.menuText);
}

int CVeltriscoRecorderDlg::StopSession(bool bClosing) {
    m_fileList.m_bPlayList = FALSE;
    const mainlogic::StopAction a = mainlogic::StopSessionAction(m_mediaManager.GetState(), bClosing);
    int result = a.result;
    switch (a.op) {
        case mainlogic::StopAction::STOP_MONITOR: result = m_mediaManager.StopMonitor(); break;
        case mainlogic::StopAction::STOP_RECORD:
            // The file is finished in the background; its row shows it once
            // it is complete (CheckFinishedTakes).
            m_mediaManager.StopRecord();
            break;
        case mainlogic::StopAction::STOP_PLAY:
            m_mediaManager.StopPlay();
            m_nPosition = 0;
            UpdatePositionSlider();
            m_bTrackPosition = FALSE;
            break;
        case mainlogic::StopAction::NONE: break;
    }
    if (a.rowStop) SetRowStatus(L"Stop");
    m_btnPause.SetSymbolText(L"D");
    m_menu.ModifyMenu(ID_PAUSE_CONTINUE, MF_BYCOMMAND | MF_STRING, ID_PAUSE_CONTINUE, L"Pause/Continue");
    if (bClosing) {
        m_mediaManager.Close();
        // No take is left half-written, however slow the disk.
        m_mediaManager.WaitForWriters(INFINITE);
    }
    return result;
}

void CVeltriscoRecorderDlg::OnStopButton(bool bDeselect) {
    StopSession(false);
    m_scheduleEngine.OnRecordingStoppedByUser();
    if (bDeselect) m_fileList.DeselectAll();
}

void CVeltriscoRecorderDlg::OpenAudioCutter() {
    if (!IsIdle()) {
        AfxMessageBox(L"Please stop recording or playing first!", MB_OK);
        return;
    }
    m_bDisplayFrozen = TRUE;
    {
        CDlgAudioCutter dlg(this);
        dlg.DoModal();
    }
    m_mediaManager.ClearLevels();
    m_bDisplayFrozen = FALSE;
}

void CVeltriscoRecorderDlg::UpdatePositionSlider() {
    if (m_nLength != 0) m_posSlider.SetPos(static_cast<int>(m_nPosition * 100 / m_nLength));
}

bool CVeltriscoRecorderDlg::StartScheduledRecord(const CString& path) {
    if (m_startGate.Busy()) return false;
    StartRecording(true, path, nullptr);
    return true;
}

// ---------------------------------------------------------------------
// Heartbeat

ULONGLONG CVeltriscoRecorderDlg::GetFreeKB(LPCWSTR folder) {
    ULONGLONG avail = 0, total = 0, freeBytes = 0;
    if (!GetDiskFreeSpaceExW(folder, &avail, &total, &freeBytes)) return ~0ULL;
    return avail >> 10;
}

void CVeltriscoRecorderDlg::CheckPlayListEnd() {
    if (m_fileList.m_bPlayList && m_mediaManager.IsPlayEnded()) ArmPlayNext();
}

void CVeltriscoRecorderDlg::ArmPlayNext() {
    if (!m_fileList.m_bPlayList || m_bPlayNextPending) return;
    SetTimer(TIMER_PLAY_NEXT, 3000);
    m_bPlayNextPending = TRUE;
}

void CVeltriscoRecorderDlg::OnMediaTick() {
    // A close asked for by the system (SIGTERM, SIGINT): the signal took the
    // first step at once; each tick takes the next.
    if (closesignals::Requested()) {
        CloseStep();
        return;
    }
    if (CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get()) app->PollRaiseRequests();
    CheckPlayListEnd();
    CheckCaptureLost();
    CheckFinishedTakes();
    // What the engine met on its own (a playback device failing, an
    // encoder of a split's next file that could not start).
    ShowEngineErrors(m_mediaManager);
    int ticks = m_nMonitorTicks;
    if (mainlogic::MonitorRestartDue(m_bMonitorEnabled != 0, m_bMeasureLevel != FALSE, m_mediaManager.GetState(),
                                     m_bMonitorStartFailed != 0 && !m_bMonitorLost, ticks)) {
        m_bMonitorStartFailed = !m_mediaManager.StartMonitor(m_bMonitorLost);
        ShowEngineErrors(m_mediaManager);
        if (!m_bMonitorStartFailed) m_bMonitorLost = FALSE;
    }
    m_nMonitorTicks = ticks;
    if (!m_bDisplayFrozen) {
        RefreshDisplay();
        if (m_mediaManager.GetState() == MEDIA_PLAY && m_bTrackPosition) UpdatePositionSlider();
    }
    mainlogic::ApplyAutomation(*this, m_pages, m_nLength, m_nPosition, m_dwFileSize, m_nEndTicks);
    m_visWnd.Draw();
    if (m_schedule.m_bEnableSched && m_scheduleEngine.NeedsTickCheck()) m_scheduleEngine.CheckSchedule(TRUE);
    // A write that failed (a full disk, a device error, a quota, a
    // file-size limit): the engine finished the file at the failure; the
    // recording stops and the user is told where and why.  A split's next
    // file that could not be made stops it too, told as a recording that
    // cannot start (the file before it is whole).  Looked at before the
    // free space, which a full disk also lacks.
    const int state = m_mediaManager.GetState();
    if ((state == MEDIA_RECORD || state == MEDIA_RECORD_PAUSE) && m_mediaManager.IsEncodeFailed()) {
        // After a split the writer may still be at the file before the one
        // the window shows.
        const CString path = m_mediaManager.GetTakeFilePath();
        const int error = m_mediaManager.GetFileError();
        const bool notMade = m_mediaManager.IsNextFileFailed() != FALSE;
        const UINT64 kept = m_mediaManager.GetKeptFrames();
        const int rate = m_mediaManager.GetSampleRate();
        StopSession(false);
        m_scheduleEngine.OnRecordingStoppedByUser();
        m_strWriteFailureTold = path;
        if (notMade)
            ShowRecordingFailed(path);
        else
            ProgramMessage(mainlogic::WriteFailedText(path, error, kept, rate), DLGMSG_OK);
    }
    if (m_mediaManager.GetState() == MEDIA_RECORD && !m_mediaManager.GetFolder().IsEmpty() &&
        mainlogic::FreeSpaceTooLow(GetFreeKB(m_mediaManager.GetFolder().c_str()))) {
        const CString folder = m_mediaManager.GetFolder();
        StopSession(false);
        m_scheduleEngine.OnRecordingStoppedByUser();
        ProgramMessage(CString::FormatNew(L"Free space on \"%s\" is not enough!", folder.c_str()), DLGMSG_OK);
    }
}

void CVeltriscoRecorderDlg::CloseStep() {
    if (m_bEnded || m_bExiting) return;
    if (!CDialog::EndInnermostModalAbove(this)) OnExit(false);
}

void CVeltriscoRecorderDlg::CheckCaptureLost() {
    if (!m_mediaManager.IsCaptureLost()) return;
    m_bMonitorLost = TRUE;
    const int state = m_mediaManager.GetState();
    if (state == MEDIA_MONITOR || state == MEDIA_STOP) {
        m_mediaManager.StopMonitor();
        return;
    }
    // A recording: the file is finished with what was captured.
    StopSession(false);
    m_scheduleEngine.OnRecordingStoppedByUser();
    ProgramMessage(errortexts::Text(ErrorReport(ErrorKind::NoRecordingDevice)), DLGMSG_OK);
}

void CVeltriscoRecorderDlg::CheckFinishedTakes() {
    std::vector<CRecordWriter::Report> reports;
    m_mediaManager.CollectFinishedTakes(&reports);
    for (const CRecordWriter::Report& r : reports) {
        // The row shows the finished file, not the last tick's values.
        m_fileList.RefreshFromFile(r.strPath);
        for (const CString& m : takeloss::FinishedTakeMessages(r, &m_strWriteFailureTold)) ProgramMessage(m, DLGMSG_OK);
    }
}

void CVeltriscoRecorderDlg::RefreshDisplay() {
    CMediaManager& mm = m_mediaManager;
    m_dwFileSize = mm.GetFileSize();
    m_nLength = mm.GetLength();
    m_nPosition = mm.GetPosition();
    m_displayTexts.Update({.size = m_dwFileSize,
                           .length = m_nLength,
                           .position = m_nPosition,
                           .formatName = mm.GetFormatName(),
                           .bitrateMode = mm.GetBitrateMode(),
                           .sampleRate = mm.GetSampleRate(),
                           .channels = mm.GetChannels(),
                           .bits = mm.GetBitsPerSample(),
                           .kbps = mm.GetKbps(),
                           .idle = IsIdle()});
    // Copies into the strings' own buffers: nothing is allocated while the
    // texts stand still.
    m_visWnd.m_strSize = m_displayTexts.Size();
    m_visWnd.m_strLength = m_displayTexts.Length();
    m_visWnd.m_strPosition = m_displayTexts.Position();
    m_visWnd.m_strFormat = m_displayTexts.Format();
    m_visWnd.m_strRate = m_displayTexts.Rate();
    m_visWnd.m_strBits = m_displayTexts.Bits();
    // The playback may have ended since CheckPlayListEnd looked, earlier in
    // this tick: once the state is back at stop no later tick sees the end,
    // so the play list's next file is armed here too.
    if (mm.EndPlay()) {
        SetRowStatus(L"Stop");
        m_posSlider.SetPos(100);
        ArmPlayNext();
    }
    m_visWnd.m_nChannels = mm.GetChannels();
    m_visWnd.m_nState = mm.GetState();
    const mainlogic::DisplayState ds = mainlogic::DisplayStateOf(mm.GetState());
    m_visWnd.m_nMode = ds.mode;
    m_visWnd.m_strState = ds.text;
    const int state = mm.GetState();
    if (state == MEDIA_RECORD || state == MEDIA_RECORD_PAUSE)
        m_visWnd.m_strState =
            takeloss::StatusText(ds.text, mm.GetLostFrames(), mm.GetSampleRate(), mm.GetTakeFileState());
    float peakL = 0, peakR = 0;
    float levelL[CMediaManager::kLevelPoints], levelR[CMediaManager::kLevelPoints];
    mm.GetLevels(levelL, levelR);
    for (int i = 0; i < 100; ++i) {
        m_visWnd.m_fLevelL[i] = levelL[i];
        m_visWnd.m_fLevelR[i] = levelR[i];
        peakL = std::max(peakL, levelL[i]);
        peakR = std::max(peakR, levelR[i]);
    }
    m_visWnd.m_fPeakL = peakL;
    m_visWnd.m_fPeakR = peakR;
    if (m_bMeasureLevel) {
        if (++m_nMeasureTicks > 25) {
            m_nMeasureTicks = 0;
            m_bMeasureLevel = FALSE;
        } else {
            m_fMeasuredPeak = std::max(m_fMeasuredPeak, std::max(peakL, peakR));
        }
    }
    m_visWnd.m_strFileName = m_strCurFileName;
    if (!IsIdle() && !m_strCurFileName.IsEmpty())
        m_visWnd.m_strInfo = m_strCurFileName + mainlogic::TagSummary(mm.GetTag());
    else
        m_visWnd.m_strInfo.Empty();
}

void CVeltriscoRecorderDlg::MeasureInputLevel(BOOL bStart) {
    FinishStart();
    m_fMeasuredPeak = 0;
    m_nMeasureTicks = 0;
    if (!m_bMonitorEnabled) {
        if (bStart) {
            if (!m_mediaManager.StartMonitor()) ShowEngineErrors(m_mediaManager);
        } else
            m_mediaManager.StopMonitor();
    }
    m_bMeasureLevel = bStart;
}

void CVeltriscoRecorderDlg::OnTimer(UINT_PTR id) {
    switch (id) {
        case TIMER_SHOW_PANEL:
            // Once the window shows: the panel open at the last exit slides
            // in, and the window is activated.
            if (IsWindowVisible()) {
                FinishStart();
                KillTimer(TIMER_SHOW_PANEL);
                if (m_main.m_nShowPanel == MainWindowOptions::PANEL_REC_OPTION) SlideRecordOption(TRUE);
                if (m_main.m_nShowPanel == MainWindowOptions::PANEL_FILE_LIST) SlideFileList(TRUE);
                SetForegroundWindow();
                if (!m_strStartMessage.IsEmpty()) {
                    const CString text = m_strStartMessage;
                    m_strStartMessage.Empty();
                    ::MessageBox(GetSafeHwnd(), text.c_str(), nullptr, MB_OK);
                }
            }
            break;
        case TIMER_PLAY_NEXT:
            PlayNext(FALSE);
            KillTimer(TIMER_PLAY_NEXT);
            m_bPlayNextPending = FALSE;
            break;
        case TIMER_HOTKEY_DEBOUNCE:
            KillTimer(TIMER_HOTKEY_DEBOUNCE);
            m_bHotKeyBusy = FALSE;
            break;
        case TIMER_PANEL_SLIDE: RunPanelSlides(); break;
        case TIMER_SCHEDULE:
            if (m_schedule.m_bEnableSched && m_scheduleEngine.NeedsIdleCheck()) m_scheduleEngine.CheckSchedule(FALSE);
            break;
        default: CDialog::OnTimer(id); break;
    }
}

// ---------------------------------------------------------------------
// Hot keys

void CVeltriscoRecorderDlg::RegisterHotKeys() {
    const CRecOption_Hotkey& hk = m_pages.hotkey;
    if (!hk.EnableHotKey) return;
    if (!m_hotKeys) m_hotKeys = std::make_unique<CGlobalHotKeys>(GetSafeHwnd());
    struct Key {
        int id, mod, vk;
        CEasyButton* btn;
        const wchar_t* tip;
    } keys[4] = {
        {HOTKEY_RECORD, hk.ModKeyRecord, hk.VirKeyRecord, &m_btnRecord, L"Record"},
        {HOTKEY_PAUSE, hk.ModKeyPauCon, hk.VirKeyPauCon, &m_btnPause, L"Pause/Continue"},
        {HOTKEY_PLAY, hk.ModKeyPlay, hk.VirKeyPlay, &m_btnPlay, L"Play"},
        {HOTKEY_STOP, hk.ModKeyStop, hk.VirKeyStop, &m_btnStop, L"Stop"},
    };
    CString failed[4];
    for (int i = 0; i < 4; ++i) {
        const Key& k = keys[i];
        // Registered as the page shows it: a stored modifier other than
        // Alt or Ctrl is Ctrl+Alt, never the bare key.
        const UINT mod = prefs::EffectiveModifiers(k.mod);
        const CString text = CRecOption_Hotkey::FormatHotKey(mod, static_cast<UINT>(k.vk), TRUE);
        if (m_hotKeys->Register(k.id, mod, static_cast<UINT>(k.vk))) {
            k.btn->SetToolTipText(CString::FormatNew(L"%s (%s)", k.tip, text.c_str()).c_str());
        } else {
            k.btn->SetToolTipText(k.tip);
            failed[i] = text;
        }
    }
    const CString conflict = mainlogic::HotkeyConflictText(failed);
    if (!conflict.IsEmpty()) ShowProgramMessage(conflict, DLGMSG_OK, CString(L"System Hotkey Conflict"));
}

bool CVeltriscoRecorderDlg::ReRegisterHotKey(int id, UINT modifiers, UINT vk) {
    if (!m_hotKeys) m_hotKeys = std::make_unique<CGlobalHotKeys>(GetSafeHwnd());
    m_hotKeys->Unregister(id);
    modifiers = prefs::EffectiveModifiers(static_cast<int>(modifiers));
    if (!m_hotKeys->Register(id, modifiers, vk)) return false;
    const CString text = CRecOption_Hotkey::FormatHotKey(modifiers, vk, TRUE);
    struct Button {
        int id;
        CEasyButton* btn;
        const wchar_t* tip;
    } const buttons[4] = {{HOTKEY_RECORD, &m_btnRecord, L"Record"},
                          {HOTKEY_PAUSE, &m_btnPause, L"Pause/Continue"},
                          {HOTKEY_PLAY, &m_btnPlay, L"Play"},
                          {HOTKEY_STOP, &m_btnStop, L"Stop"}};
    for (const Button& b : buttons)
        if (b.id == id) b.btn->SetToolTipText(CString::FormatNew(L"%s (%s)", b.tip, text.c_str()).c_str());
    return true;
}

void CVeltriscoRecorderDlg::UnregisterHotKeys() {
    if (m_hotKeys) m_hotKeys->UnregisterAll();
}

void CVeltriscoRecorderDlg::OnHotKey(int id) {
    if (m_bHotKeyBusy) return;
    switch (id) {
        case HOTKEY_RECORD: StartRecording(false, CString(), nullptr); break;
        case HOTKEY_PLAY: PlaySelected(); break;
        case HOTKEY_PAUSE: PauseContinue(); break;
        // The Stop button's command: the list is left as the button leaves it.
        case HOTKEY_STOP: OnStopButton(true); break;
        default: break;
    }
    SetTimer(TIMER_HOTKEY_DEBOUNCE, 1000);
    m_bHotKeyBusy = TRUE;
}

// ---------------------------------------------------------------------
// Exit

LRESULT CVeltriscoRecorderDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && wParam == SIZE_MAXIMIZED) return 0;
    // The file list's double click stops (a WM_COMMAND without a control)
    // and then posts Play or Record for the row it was on: that row stays
    // selected.
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_STOP && HIWORD(wParam) == BN_CLICKED && lParam == 0) {
        OnStopButton(false);
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CVeltriscoRecorderDlg::OnExit(bool bAsk) {
    if (m_bEnded || m_bExiting) return;
    const int state = m_mediaManager.GetState();
    const bool recording = state == MEDIA_RECORD || state == MEDIA_RECORD_PAUSE;
    if (!m_scheduleEngine.ConfirmExit(recording, bAsk)) return;
    m_bExiting = true;
    KillTimer(TIMER_SCHEDULE);
    KillTimer(TIMER_PANEL_SLIDE);
    m_mediaTimer.Stop();
    SaveConfig();
    SaveSchedule();
    StopSession(true);
    // No scheduler program to notify on this system.
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    UnregisterHotKeys();
    if (app) {
        app->m_bEnableSkin = m_bSkinEnabled;
        RECT r;
        GetWindowRect(&r);
        app->m_nPosX = r.left;
        app->m_nPosY = r.top;
        // The power-off is asked for by the application once baseinfo.ini is written.
        app->m_bPowerOffAtExit = m_bPowerOffAtExit;
    }
    m_bEnded = true;
    CSplashWnd::HideSplash();
    EndDialog(IDCANCEL);
}
