// The main window: owner of the engine, the display, the sliders, the
// settings and the file list; its commands, heartbeat and exit.
#pragma once

#include <memory>

#include "app/MixerFader.h"
#include "app/VisWnd.h"
#include "app/core/FileListModel.h"
#include "app/core/MainLogic.h"
#include "app/core/MenuCommands.h"
#include "app/core/OptionPages.h"
#include "app/core/OptionsFile.h"
#include "app/core/ScheduleEngine.h"
#include "app/core/ScheduleSettings.h"
#include "app/core/StartGate.h"
#include "app/core/TagWrites.h"
#include "engine/MediaManager.h"
#include "engine/MediaTimer.h"
#include "platform/wx/controls.h"
#include "platform/wx/dialog.h"
#include "platform/wx/menu.h"
#include "ui/controls/EasyCtrls.h"

#define IDD_VELTRISCORECORDER_DIALOG 102
#define IDC_RECORD 1000
#define IDC_STOP 1001
#define IDC_PAUSE 1002
#define IDC_PLAY 1004
#define IDC_POSITION 1008
#define IDC_RECWIZARD 1056
#define IDC_TOOLS 1055
#define IDC_RECOPTION 1061
#define IDC_FILELIST 1062
#define IDC_VOLUME 1133
#define IDC_DISPLAY_PLACE 1204
#define IDC_DISPLAY 104


#define TIMER_SHOW_PANEL 1
#define TIMER_PLAY_NEXT 3
#define TIMER_HOTKEY_DEBOUNCE 4
#define TIMER_SCHEDULE 5
// Drives a panel's slide in or out.
#define TIMER_PANEL_SLIDE 6

#define HOTKEY_RECORD 0xA001
#define HOTKEY_PLAY 0xA002
#define HOTKEY_PAUSE 0xA003
#define HOTKEY_STOP 0xA004
#ifndef WM_HOTKEY
#define WM_HOTKEY 0x0312
#endif

class CGlobalHotKeys;
class CVeltriscoRecorderApp;
class CDlgFileList;
class CDlgTagEditor;
class CDlgTagOption;
class CRecOptionPanel;
class CMainPanelView;
namespace paneldock {
class CPanelDock;
}

class CVeltriscoRecorderDlg : public CDialog, public IScheduleHost, public mainlogic::IAutomationHost {
public:
    explicit CVeltriscoRecorderDlg(CWnd* pParent = nullptr);
    ~CVeltriscoRecorderDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose() override { OnExit(); }
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Commands.
    // Record, the menu and the hot key (no path, no tag) record into the
    // selected row, else into a new entry; a start given a path (the
    // wizard's, the schedule's) records into that path whatever row is
    // selected, and a manual one with its tag.  Not begun while another
    // start waits on the user (its question or file chooser).
    void StartRecording(bool bAuto, const CString& path, TagRecord* pTag);
    void RecordNextFile(int index) override;
    BOOL PlayNext(BOOL bSameRow);
    // The window's bottom-left corner, where the panels dock.
    POINT GetDockPoint();
    bool PanelsSliding();
    // The Record Option panel (RecOptionPanel.h).
    CRecOptionPanel* RecOptionPanel() { return m_pRecOption.get(); }
    // The display shows the engine as it is now (the heartbeat does it
    // every tick).
    void RefreshDisplay();
    void MeasureInputLevel(BOOL bStart);
    // Releases one hot key and grabs it with new keys; the button's tooltip
    // follows.  False when the keys cannot be grabbed.
    bool ReRegisterHotKey(int id, UINT modifiers, UINT vk);
    // Exit.  bAsk false: the system asked the program to close (a signal);
    // nothing is asked and whatever runs is stopped.
    void OnExit(bool bAsk = true);
    // A close asked for by a signal: one step towards the exit.  A dialog,
    // box, chooser or menu open above the window is cancelled, the
    // innermost first, so that each returns to its caller; once none is
    // left, the exit sequence without its questions.  The heartbeat takes
    // the next step.
    void CloseStep();
    // What the menus' enable and check rules look at.
    MenuContext GetMenuContext();
    // Brings the window to the front (a second start asked for it).
    void Raise();

    // IScheduleHost
    bool StartScheduledRecord(const CString& path) override;
    void StopSession() override { StopSession(false); }
    int AskYesNo(const CString& text) override;
    void SetPowerOffAtExit() override { m_bPowerOffAtExit = TRUE; }
    void ShowMessage(const CString& text) override;

    // IAutomationHost
    int EngineState() override { return m_mediaManager.GetState(); }
    UINT SilentTime() override { return m_mediaManager.GetSilentTime(); }
    int ActiveRow() override { return m_fileList.m_nActiveRow; }
    void SetActiveSize(DWORD bytes) override { m_fileList.SetActiveSize(bytes); }
    void SetActiveDuration(UINT seconds) override { m_fileList.SetActiveDuration(seconds); }
    void KeepCaptureForNextFile() override { m_mediaManager.KeepCaptureForNextFile(); }
    bool ScheduleRunning() override { return m_schedule.m_nRecSchedStatus == SCHEDULE_RUNNING; }
    void StopScheduledRecording() override { m_scheduleEngine.StopScheduledRecording(); }

    // What the panels, the pages and the tests reach of the window.  The
    // option pages and the window's options are the settings' home: their
    // fields are read and set through them.
    CMediaManager& Engine() { return m_mediaManager; }
    CFileListModel& FileList() { return m_fileList; }
    RecordOptionPages& Pages() { return m_pages; }
    MainWindowOptions& Options() { return m_main; }
    const ScheduleSettings& Schedule() const { return m_schedule; }
    // The windows the main window owns; null until made.
    CDlgFileList* FileListPanel() { return m_pFileListDlg; }
    CDlgTagOption* TagOptionWindow() { return m_pTagOption; }
    CDlgTagEditor* TagEditorWindow() { return m_pTagEditor; }
    // Its controls.
    CMixerFader& VolumeFader() { return m_mixerFader; }
    CSliderCtrl& PositionSlider() { return m_posSlider; }
    CEasyButton& RecordButton() { return m_btnRecord; }
    CEasyButton& PlayButton() { return m_btnPlay; }
    const CVisWnd& Display() const { return m_visWnd; }
    // The file of the running or the last session.
    const CString& CurrentFilePath() const { return m_strCurFilePath; }
    // The length and the size the display shows, as of the last tick.
    UINT ShownLength() const { return m_nLength; }
    DWORD ShownFileSize() const { return m_dwFileSize; }
    bool WmaLoaded() const { return m_bWmaLoaded != FALSE; }
    bool SkinEnabled() const { return m_bSkinEnabled != FALSE; }
    // The audio cutter runs: the display stands still.
    bool DisplayFrozen() const { return m_bDisplayFrozen != 0; }
    bool PowerOffAtExit() const { return m_bPowerOffAtExit != FALSE; }
    void ClearPowerOffAtExit() { m_bPowerOffAtExit = FALSE; }
    // The monitor between recordings: the Record Option panel's switch.
    void SetMonitorEnabled(bool on) { m_bMonitorEnabled = on ? 1 : 0; }
    // The monitor that could not start is tried again.
    void ClearMonitorStartFailed() { m_bMonitorStartFailed = 0; }
    // The input level measure (MeasureInputLevel) and its loudest peak.
    bool MeasuringLevel() const { return m_bMeasureLevel != FALSE; }
    float MeasuredPeak() const { return m_fMeasuredPeak; }
    // The play list's next file waits for its timer.
    bool PlayNextPending() const { return m_bPlayNextPending != FALSE; }
    // A hot key was acted on; the next is ignored until the pause ends.
    bool HotKeyBusy() const { return m_bHotKeyBusy != FALSE; }
    // The exit sequence has run.
    bool Ended() const { return m_bEnded; }
    // What waits for the window to be on the screen (FinishStart) has run.
    bool StartFinished() const { return m_bStartFinished != FALSE; }

private:
    // Commands.
    // Says why path cannot take a recording (a pipe, a device, a socket, a
    // folder) and answers true; false for a regular file or a new name.
    bool RefuseRecordTarget(const CString& path);
    // The standard box of a recording that could not start into path: the
    // engine's own reports first, then "Recording failed!" with the file's
    // reason (GetFileError) and the capture device's message.
    void ShowRecordingFailed(const CString& path);
    void PlaySelected();
    // Play FileList: plays the rows in turn from the first selected one.
    void PlayFromSelection();
    void PauseContinue();
    int StopSession(bool bClosing);
    // tagWins: *pTag goes into the recording even while the tag settings
    // window exists (a start given its file and tag).
    void CopySettingsToEngine(TagRecord* pTag, bool tagWins = false);
    void SetCaptureSource();
    void UpdatePositionSlider();
    void OnStopButton(bool bDeselect);
    // The two panels docked under the window (DockedPanels.cpp): at most
    // one shows; they slide in and out and follow the window.
    void ToggleFileList();
    void ToggleRecordOption();
    void SlideFileList(BOOL bShow);
    void SlideRecordOption(BOOL bShow);
    void FollowMainWindow();
    // Whether the file list shows once the slides under way have run.
    bool IsFileListShown();
    // The audio cutter, run modally while the engine only monitors or is stopped.
    void OpenAudioCutter();
    // The tag settings window and the tag editor, made the first time one
    // is asked for, then shown.
    void ShowTagOption();
    void ShowTagEditor();

    // Heartbeat.
    void OnMediaTick();
    void CheckPlayListEnd();
    // Starts the play list's next-file timer unless it runs.
    void ArmPlayNext();
    static ULONGLONG GetFreeKB(LPCWSTR folder);
    // A capture that ended by itself: a recording stops with the message,
    // a monitor is tried again until the device is back.
    void CheckCaptureLost();
    // The file the tag windows must leave alone: the one being recorded or
    // still being finished.
    CString BusyFile();
    // The takes whose files were finished since the last tick: their rows
    // show the files as they are now, and what went wrong is said.
    void CheckFinishedTakes();

    // Hot keys.
    void RegisterHotKeys();
    void UnregisterHotKeys();
    void OnHotKey(int id);

    // Settings.
    void LoadConfig();
    void SaveConfig();
    void LoadSchedule();
    void SaveSchedule();
    void SetAlwaysOnTop(BOOL bToggle);
    // Menus (MainWindowMenu.cpp): the commands of the menus and the Tools
    // button.
    void MapMenuCommands();
    void ApplySkin(int index);
    void OnToolsButton();
    void EditSchedule();
    // The record wizard (MainWindowWizard.cpp): run modally; after Finish a
    // recording starts into its file with its settings and tag.
    void RunRecordWizard();
    void SetProgramIcon();
    // Tools menu: the desktop's sound settings (a SoundPanel); Help menu:
    // the program's help page.
    void OpenSoundSettings(int panel);
    void OpenHelp();
    // The desktop's browser opens the address; a box says where the page
    // is when none can be started.
    void OpenWebPage(const CString& address);

    CString m_strCurFileName;
    CMediaManager m_mediaManager;
    CMixerFader m_mixerFader;
    ScheduleSettings m_schedule;
    BOOL m_bWmaLoaded = 0;
    BOOL m_bSkinEnabled = 1;
    CString m_strCurFilePath;
    CEasyButton m_btnPlay, m_btnStop, m_btnPause, m_btnRecord, m_btnRecOption, m_btnFileList, m_btnTools;
    RecordOptionPages m_pages;
    MainWindowOptions m_main;
    BOOL m_bPowerOffAtExit = 0;
    BYTE m_bMonitorEnabled = 1;
    BYTE m_bMonitorStartFailed = 0;
    // The capture was lost (the sound server went away): the monitor is
    // tried again, quietly, on every restart tick until it runs.
    BOOL m_bMonitorLost = FALSE;
    // The device message of a monitor that could not start while the
    // window was made; shown once the window is on the screen.
    CString m_strStartMessage;
    // The file whose failed write (or failed making, after a split) was
    // told while it recorded: its finished report is not told again.
    CString m_strWriteFailureTold;
    BYTE m_bDisplayFrozen = 0;
    BOOL m_bMeasureLevel = 0;
    short m_nMeasureTicks = 0;
    float m_fMeasuredPeak = 0;
    CFileListModel m_fileList;  // the file list panel's rows
    // Tags written into files reach the rows and the tag windows of the file.
    CTagWrites m_tagWrites{&m_fileList};
    CDlgFileList* m_pFileListDlg = nullptr;
    // The tag settings window and the tag editor, each made the first time
    // it is asked for.
    CDlgTagOption* m_pTagOption = nullptr;
    CDlgTagEditor* m_pTagEditor = nullptr;
    CSliderCtrl m_posSlider;
    UINT m_nLength = 0;
    UINT m_nPosition = 0;
    DWORD m_dwFileSize = 0;
    UINT m_nEndTicks = 0;
    BOOL m_bTrackPosition = 0;
    BOOL m_bPlayNextPending = 0;
    CMediaTimer m_mediaTimer;
    CVisWnd m_visWnd;
    mainlogic::DisplayTexts m_displayTexts;  // the display's value texts
    int m_nMonitorTicks = 0;
    BOOL m_bHotKeyBusy = 0;
    bool m_bEnded = false;
    // The exit sequence runs (it waits for the takes' files, and a signal
    // that comes meanwhile must not start it again).
    bool m_bExiting = false;
    // One start of a recording at a time.
    CStartGate m_startGate;

    CSystemScheduleClock m_clock;
    CScheduleEngine m_scheduleEngine;
    CMenu m_menu;
    std::unique_ptr<CGlobalHotKeys> m_hotKeys;
    std::unique_ptr<CRecOptionPanel> m_pRecOption;
    std::unique_ptr<CMainPanelView> m_panelView;
    std::unique_ptr<paneldock::CPanelDock> m_panelDock;
    // The steps of OnInitDialog.
    void RestorePlaceAndSkin(CVeltriscoRecorderApp& app);
    void SetUpControls();
    void SetUpVolumeSlider(bool endpointVolume);
    void LoadWmaCodec();
    void CreateFileListPanel();
    void CreateDisplay(int skinIndex);
    // What needs the sound server: the engine's sound interface, the
    // Record Source page's devices, the capture source, the volume slider
    // and the monitor.  Runs once, when the window has been drawn, or
    // earlier at the first panel tick, or at the first command that needs
    // sound (a take, playing; startMonitor false: the command starts what
    // it needs itself).
    void FinishStart(bool startMonitor = true);
    BOOL m_bStartFinished = FALSE;
    // Runs the panel slides under way, with the timer that drives them.
    void RunPanelSlides();
    void MapPanelMessages();
    void HookPanelsToMinimize();
    void SetRowStatus(const wchar_t* text) { m_fileList.SetActiveStatus(text); }
    int ProgramMessage(const CString& text, int type);
    bool IsIdle() { return m_mediaManager.GetState() == MEDIA_MONITOR || m_mediaManager.GetState() == MEDIA_STOP; }
};
