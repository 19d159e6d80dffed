/*
 * Shows the audio cutter as a thin view over cutter::CCutterLogic. Each button handler calls one
 * logic method, then copies the logic's state back into the edits, position label, track bar and
 * progress bar. A 100 ms timer started in OnInitDialog polls the logic, which moves the play
 * position and cut progress and reports the end of a cut. Track-bar drags are bracketed by
 * BeginDrag on WM_HSCROLL and EndDrag on capture release. OnOK, OnCancel and OnClose all go
 * through EndCutter, which stops the timer, lets the logic close and ends the dialog once.
 */
#include "app/DlgAudioCutter.h"

#include "app/core/ErrorBoxes.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/msgbox.h"
#include "platform/wx/filedlg.h"
#include "ui/controls/VTFileDialog.h"
#include "ui/logic/shell.h"

namespace {

// Built once on first call as a function-local static and shared by every cutter window. The four
// numbered group boxes stack the steps top to bottom, and IDOK is the Exit button, so Enter and
// Exit both reach OnOK.
const vrwx::DlgTemplate& CutterTemplate() {
    using vrwx::DlgKind;
    static const vrwx::DlgTemplate t = {
        IDD_AUDIOCUTTER,
        L"Audio Cutter",
        300,
        232,
        {
            {DlgKind::GroupBox, IDC_CUT_SOURCE_GROUP, L"1. Select a file to cut", 7, 4, 286, 32},
            {DlgKind::Edit, IDC_CUT_SOURCE, L"", 14, 16, 250, 13, ES_AUTOHSCROLL | WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_BROWSE_SOURCE, L"...", 268, 16, 20, 13, WS_TABSTOP},
            {DlgKind::GroupBox, IDC_CUT_OUTPUT_GROUP, L"2. Specify output filename", 7, 38, 286, 32},
            {DlgKind::Edit, IDC_CUT_OUTPUT, L"", 14, 50, 250, 13, ES_AUTOHSCROLL | WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_BROWSE_OUTPUT, L"...", 268, 50, 20, 13, WS_TABSTOP},
            {DlgKind::GroupBox, IDC_CUT_TIME_GROUP, L"3. Specify start/end time", 7, 72, 286, 98},
            {DlgKind::Custom, IDC_CUT_TRACK, L"", 14, 83, 272, 20, WS_TABSTOP},
            {DlgKind::Static, IDC_CUT_POSITION, L"00:00/00:00:00", 14, 105, 140, 9},
            {DlgKind::PushButton, IDC_CUT_PLAY, L"Play", 14, 117, 44, 14, WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_PAUSE, L"Pause", 62, 117, 44, 14, WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_STOP_PLAY, L"Stop", 110, 117, 44, 14, WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_PLAY_SELECTION, L"Play Selection", 158, 117, 62, 14, WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_IN, L"In", 14, 144, 28, 14, WS_TABSTOP},
            {DlgKind::Edit, IDC_CUT_IN_EDIT, L"", 45, 144, 44, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {DlgKind::Static, IDC_CUT_IN_UNIT, L"s", 92, 147, 8, 9},
            {DlgKind::PushButton, IDC_CUT_APPLY_IN, L"Apply", 102, 144, 38, 14, WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_OUT, L"Out", 154, 144, 28, 14, WS_TABSTOP},
            {DlgKind::Edit, IDC_CUT_OUT_EDIT, L"", 185, 144, 44, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {DlgKind::Static, IDC_CUT_OUT_UNIT, L"s", 232, 147, 8, 9},
            {DlgKind::PushButton, IDC_CUT_APPLY_OUT, L"Apply", 242, 144, 38, 14, WS_TABSTOP},
            {DlgKind::GroupBox, IDC_CUT_CUT_GROUP, L"4. Cut", 7, 172, 286, 34},
            {DlgKind::PushButton, IDC_CUT_CUT, L"Cut", 14, 185, 44, 14, WS_TABSTOP},
            {DlgKind::PushButton, IDC_CUT_STOP_CUT, L"Stop", 62, 185, 44, 14, WS_TABSTOP},
            {DlgKind::Progress, IDC_CUT_PROGRESS, L"", 112, 187, 174, 10},
            {DlgKind::DefPushButton, IDOK, L"Exit", 243, 212, 50, 14, WS_TABSTOP},
        },
    };
    return t;
}

// The buttons that work only while no cut runs.
const UINT kIdleButtons[] = {IDC_CUT_BROWSE_SOURCE, IDC_CUT_BROWSE_OUTPUT, IDC_CUT_IN,  IDC_CUT_OUT,
                             IDC_CUT_PLAY,          IDC_CUT_PAUSE,         IDC_CUT_STOP_PLAY,
                             IDC_CUT_PLAY_SELECTION, IDC_CUT_CUT,          IDOK};

// Gives 0 when there is no main window.
int DefaultWmaCodec(CVeltriscoRecorderDlg* pMain) { return pMain ? pMain->Options().m_nDefaultWmaCodec : 0; }

}  // namespace

// m_player is declared before m_logic, so it is built first and the logic receives a finished
// player. The duration callback captures pMain by value and asks the main file list on every call.
CDlgAudioCutter::CDlgAudioCutter(CVeltriscoRecorderDlg* pMain)
    : CDialog(CutterTemplate(), pMain),
      m_pMain(pMain),
      m_player(pMain->Engine()),
      m_logic(
          m_player, [pMain](const CString& path) { return pMain->FileList().GetFileDuration(path, FALSE); },
          DefaultWmaCodec(pMain)) {
    MapClicked(IDC_CUT_BROWSE_SOURCE, [this] { OnChooseSource(); });
    MapClicked(IDC_CUT_BROWSE_OUTPUT, [this] { OnChooseOutput(); });
    MapClicked(IDC_CUT_PLAY, [this] { OnPlay(); });
    MapClicked(IDC_CUT_PAUSE, [this] { OnPause(); });
    MapClicked(IDC_CUT_STOP_PLAY, [this] { OnStopPlay(); });
    MapClicked(IDC_CUT_PLAY_SELECTION, [this] { OnPlaySelection(); });
    MapClicked(IDC_CUT_IN, [this] { OnIn(); });
    MapClicked(IDC_CUT_OUT, [this] { OnOut(); });
    MapClicked(IDC_CUT_APPLY_IN, [this] { OnApplyIn(); });
    MapClicked(IDC_CUT_APPLY_OUT, [this] { OnApplyOut(); });
    MapClicked(IDC_CUT_CUT, [this] { OnCut(); });
    MapClicked(IDC_CUT_STOP_CUT, [this] { OnStopCut(); });
    // On release the logic gets the thumb's final position. The thumb is then set to ThumbPos, so
    // it shows where the logic settled rather than where the mouse let go.
    MapNotify(IDC_CUT_TRACK, NM_RELEASEDCAPTURE, [this](NMHDR*, LRESULT*) {
        m_logic.EndDrag(m_track.GetPos());
        m_track.SetPos(m_logic.ThumbPos());
    });
    // WM_HSCROLL can come from any horizontal control; only the track bar's handle in lParam
    // starts a drag.
    MapMessage(WM_HSCROLL, [this](WPARAM, LPARAM l) -> LRESULT {
        // Dragging: the refresh leaves the thumb alone until it is let go.
        if (reinterpret_cast<HWND>(l) == m_track.GetSafeHwnd()) m_logic.BeginDrag();
        return 0;
    });
}

CDlgAudioCutter::~CDlgAudioCutter() = default;

void CDlgAudioCutter::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CUT_SOURCE, m_editSource);
    DDX_Control(pDX, IDC_CUT_OUTPUT, m_editOutput);
    DDX_Control(pDX, IDC_CUT_TRACK, m_track);
    DDX_Control(pDX, IDC_CUT_PROGRESS, m_progress);
}

BOOL CDlgAudioCutter::OnInitDialog() {
    CDialog::OnInitDialog();
    // The edits take no typing, so paths arrive only through the choosers. The track range stays
    // 0..0 until a source is set, and the progress bar counts percent. EnableForCutting runs
    // before the timer starts, so the buttons already match the logic's state.
    m_strInitialDir.Empty();
    m_editSource.EnableInput(FALSE);
    m_editOutput.EnableInput(FALSE);
    m_progress.SetRange(0, 100);
    m_track.SetRange(0, 0, TRUE);
    EnableForCutting();
    SetTimer(TIMER_CUTTER, 100);
    return TRUE;
}

// ---- files

void CDlgAudioCutter::OnChooseSource() {
    // The source is read, so it must exist: the chooser opens files (an
    // open chooser that takes new names would save instead).
    const DWORD flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // Uses the plain CFileDialog when the app flags Vista and CVTFileDialog otherwise; a missing
    // app object counts as not Vista. Both are held through the base pointer.
    const bool bVista = CVeltriscoRecorderApp::Get() && CVeltriscoRecorderApp::Get()->m_bVista;
    const wchar_t* const filter = AudioFileFilter().c_str();
    std::unique_ptr<CFileDialog> dlg = bVista ? std::make_unique<CFileDialog>(TRUE, nullptr, nullptr, flags, filter, this)
                                              : std::make_unique<CVTFileDialog>(TRUE, nullptr, nullptr, flags, filter, this);
    dlg->m_ofn.lpstrTitle = L"Open File";
    dlg->m_ofn.nFilterIndex = 7;
    dlg->m_ofn.lpstrInitialDir = m_strInitialDir.c_str();
    if (dlg->DoModal() != IDOK) return;
    m_logic.SetSource(dlg->GetPathName());
    ShowSource();
}

void CDlgAudioCutter::OnChooseOutput() {
    // Refuses with a message until the logic allows an output, and then opens the chooser at the
    // logic's own filter index.
    if (!m_logic.CanChooseOutput()) {
        AfxMessageBox(cutter::kSelectFileFirst, MB_OK);
        return;
    }
    const DWORD flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    const bool bVista = CVeltriscoRecorderApp::Get() && CVeltriscoRecorderApp::Get()->m_bVista;
    const wchar_t* const filter = AudioFileFilter().c_str();
    std::unique_ptr<CFileDialog> dlg = bVista ? std::make_unique<CFileDialog>(FALSE, nullptr, nullptr, flags, filter, this)
                                              : std::make_unique<CVTFileDialog>(FALSE, nullptr, nullptr, flags, filter, this);
    dlg->m_ofn.lpstrTitle = L"New/Open File";
    dlg->m_ofn.nFilterIndex = static_cast<DWORD>(m_logic.FilterIndex());
    dlg->m_ofn.lpstrInitialDir = m_strInitialDir.c_str();
    if (dlg->DoModal() != IDOK) return;
    // Both the path and the filter index the user ended on go back to the logic. The edit then
    // shows the logic's Output rather than the raw chosen path.
    m_logic.SetOutput(dlg->GetPathName(), static_cast<int>(dlg->m_ofn.nFilterIndex));
    m_editOutput.SetWindowText(m_logic.Output().c_str());
}

// Runs after a new source is set: the track range and page come from the logic, the thumb returns
// to 0, and the mark edits and selection are redrawn.
void CDlgAudioCutter::ShowSource() {
    m_editSource.SetWindowText(m_logic.Source().c_str());
    SetDlgItemText(IDC_CUT_POSITION, m_logic.PositionLabel().c_str());
    m_track.SetRange(0, m_logic.TrackMax());
    m_track.SetPageSize(m_logic.TrackPage());
    m_track.SetPos(0);
    ShowMarks();
}

void CDlgAudioCutter::ShowMarks() {
    SetDlgItemText(IDC_CUT_IN_EDIT, m_logic.InText().c_str());
    SetDlgItemText(IDC_CUT_OUT_EDIT, m_logic.OutText().c_str());
    ShowSelection();
}

void CDlgAudioCutter::ShowSelection() {
    if (m_logic.HasSelection()) m_track.SetSelection(m_logic.SelStart(), m_logic.SelEnd());
    // Repaints the track whether or not a selection was set.
    m_track.Invalidate();
}

// ---- playback

void CDlgAudioCutter::ShowPlayState() {
    SetDlgItemText(IDC_CUT_PAUSE, m_logic.PauseText().c_str());
    SetDlgItemText(IDC_CUT_POSITION, m_logic.PositionLabel().c_str());
    // The thumb is left alone while the user drags it, so timer refreshes never fight the mouse.
    if (!m_track.IsDragging()) m_track.SetPos(m_logic.ThumbPos());
}

void CDlgAudioCutter::OnPlay() {
    m_logic.Play();
    ShowPlayState();
}

void CDlgAudioCutter::OnPause() {
    m_logic.PauseContinue();
    ShowPlayState();
}

void CDlgAudioCutter::OnStopPlay() {
    m_logic.StopPlaying();
    ShowPlayState();
}

void CDlgAudioCutter::OnPlaySelection() {
    m_logic.PlaySelection();
    ShowPlayState();
}

// ---- marking

void CDlgAudioCutter::OnIn() {
    m_logic.MarkIn();
    SetDlgItemText(IDC_CUT_IN_EDIT, m_logic.InText().c_str());
    ShowSelection();
}

void CDlgAudioCutter::OnOut() {
    m_logic.MarkOut();
    SetDlgItemText(IDC_CUT_OUT_EDIT, m_logic.OutText().c_str());
    ShowSelection();
}

void CDlgAudioCutter::OnApplyIn() {
    // The typed text goes to the logic, and the edit is rewritten with the value the logic kept.
    m_logic.ApplyIn(GetDlgItemText(IDC_CUT_IN_EDIT));
    SetDlgItemText(IDC_CUT_IN_EDIT, m_logic.InText().c_str());
    ShowSelection();
}

void CDlgAudioCutter::OnApplyOut() {
    m_logic.ApplyOut(GetDlgItemText(IDC_CUT_OUT_EDIT));
    SetDlgItemText(IDC_CUT_OUT_EDIT, m_logic.OutText().c_str());
    ShowSelection();
}

// ---- cutting

void CDlgAudioCutter::EnableForCutting() {
    // Every id in kIdleButtons gets the same idle state. Stop Cut follows its own rule from the
    // logic, and the Apply buttons are in neither set, so they are left as they are.
    const bool idle = m_logic.IdleControlsEnabled();
    for (UINT id : kIdleButtons)
        if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(idle ? TRUE : FALSE);
    if (CWnd* w = GetDlgItem(IDC_CUT_STOP_CUT)) w->EnableWindow(m_logic.StopCutEnabled() ? TRUE : FALSE);
}

void CDlgAudioCutter::OnCut() {
    CString message;
    switch (m_logic.Cut(&message)) {
    // Refused shows the reason the logic wrote into message; Nothing changes no control.
    case cutter::CCutterLogic::CutStart::Refused:
        AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
        break;
    case cutter::CCutterLogic::CutStart::Started:
        m_progress.SetPos(0);
        ShowPlayState();
        EnableForCutting();
        break;
    case cutter::CCutterLogic::CutStart::Nothing:
        break;
    }
}

void CDlgAudioCutter::OnStopCut() {
    CString report;
    // False means there was no cut to stop, so nothing is reset or reported.
    if (!m_logic.StopCut(&report)) return;
    m_progress.SetPos(0);
    EnableForCutting();
    Report(report);
}

void CDlgAudioCutter::OnTimer(UINT_PTR id) {
    if (id != TIMER_CUTTER) {
        CDialog::OnTimer(id);
        return;
    }
    // Read before m_logic.OnTimer so that the tick on which the cut ends still writes the final
    // progress.
    const bool wasCutting = m_logic.IsCutting();
    CString report;
    const bool ended = m_logic.OnTimer(&report);
    if (m_logic.IsPlaying()) ShowPlayState();
    if (wasCutting) m_progress.SetPos(m_logic.Progress());
    // The end of a cut re-enables the idle buttons and asks about opening the output folder.
    if (ended) {
        EnableForCutting();
        Report(report);
    }
}

void CDlgAudioCutter::Report(const CString& text) {
    // An encoder that could not start says why first.
    ShowErrorBox(m_logic.Job().GetEncoderError());
    // Any answer but No opens the output folder through the shell.
    if (AfxMessageBox(text.c_str(), MB_YESNO) != IDNO) ShellOpen(m_logic.OutputFolder());
}

// ---- closing: the close box, Exit, Enter and Esc all stop what runs first

void CDlgAudioCutter::EndCutter(int result) {
    // The guard stops a second close request from running this twice. The timer is killed before
    // the report because its message boxes pump messages, and a tick could otherwise run during
    // closing. Close returns true when there is something to report.
    if (m_bClosing) return;
    m_bClosing = true;
    KillTimer(TIMER_CUTTER);
    CString report;
    if (m_logic.Close(&report)) Report(report);
    EndDialog(result);
}

void CDlgAudioCutter::OnOK() { EndCutter(IDOK); }
void CDlgAudioCutter::OnCancel() { EndCutter(IDCANCEL); }
void CDlgAudioCutter::OnClose() { EndCutter(IDCANCEL); }
