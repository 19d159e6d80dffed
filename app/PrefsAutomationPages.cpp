// The automation pages: the summary, the silence detector, the file
// limits and the naming of automatically added files.
#include "app/PrefsPages.h"
#include "app/core/ProgramMessage.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaManager.h"
#include "platform/msgbox.h"
#include "ui/DlgMsg.h"
#include "ui/controls/VTFileDialog.h"

using vrwx::DlgKind;

namespace {

// Control ids of the summary page; the template and the handlers below address controls by these
// ids.
#define IDC_SUMA_SILENT 1107
#define IDC_SUMA_LIMIT_STATE 1104
#define IDC_SUMA_LIMIT 1105
#define IDC_SUMA_APPEND_STATE 1110
#define IDC_SUMA_APPEND 1111

// Control ids of the silence detector page.
#define IDC_SD_SKIP 1052
#define IDC_SD_STOP 1053
#define IDC_SD_NEW 1054
#define IDC_SD_ONLYHEADER 1058
#define IDC_SD_STOPTIME 1059
#define IDC_SD_NEWTIME 1061
#define IDC_SD_SLIDER 1086
#define IDC_SD_EASYSET 1205
#define IDC_SD_SENSITIVITY 1208

// Control ids of the file limitation page.
#define IDC_FL_ENABLE 1088
#define IDC_FL_SIZE 1090
#define IDC_FL_TIME 1091
#define IDC_FL_SIZE_EDIT 1092
#define IDC_FL_TIME_EDIT 1094
#define IDC_FL_STOP 1095
#define IDC_FL_NEW 1096

// Control ids of the file append page.
#define IDC_FA_TYPE 1137
#define IDC_FA_BROWSE 1138
#define IDC_FA_ENABLE 1178
#define IDC_FA_FOLDER 1180
#define IDC_FA_MAINNAME 1182
#define IDC_FA_DATETIME 1184
#define IDC_FA_SEQUENCE 1186

// The read-only edits show the summaries that OnShowPage writes. The labels all carry 0xFFFF and
// are not addressed by this file's code.
vrwx::DlgTemplate SummaryTemplate() {
    constexpr DWORD ro = ES_MULTILINE | ES_READONLY;
    return CPrefsSubDlg::PageTemplate(
        208, {{DlgKind::GroupBox, 0xFFFF, L"Current Settings", 2, 2, 184, 116},
              {DlgKind::Static, 0xFFFF, L"Silent Detector:", 8, 12, 80, 8},
              {DlgKind::Edit, IDC_SUMA_SILENT, L"", 8, 21, 172, 30, ro},
              {DlgKind::Static, 0xFFFF, L"File Limitation:", 8, 54, 60, 8},
              {DlgKind::Static, IDC_SUMA_LIMIT_STATE, L"", 70, 54, 60, 8},
              {DlgKind::Edit, IDC_SUMA_LIMIT, L"", 8, 63, 172, 24, ro},
              {DlgKind::Static, 0xFFFF, L"File Append:", 8, 90, 60, 8},
              {DlgKind::Static, IDC_SUMA_APPEND_STATE, L"", 70, 90, 60, 8},
              {DlgKind::Edit, IDC_SUMA_APPEND, L"", 8, 99, 172, 14, ro}});
}

// The slider and the sensitivity edit show the same value, and each time edit sits beside the
// check box that turns it on.
vrwx::DlgTemplate SilentTemplate() {
    return CPrefsSubDlg::PageTemplate(
        217, {{DlgKind::GroupBox, 0xFFFF, L"Silent Sensitivity", 2, 2, 184, 44},
              {DlgKind::Static, 0xFFFF, L"Low", 8, 16, 16, 8},
              {DlgKind::Slider, IDC_SD_SLIDER, L"", 24, 14, 100, 12},
              {DlgKind::Static, 0xFFFF, L"High", 124, 16, 18, 8},
              {DlgKind::Edit, IDC_SD_SENSITIVITY, L"", 146, 14, 34, 12, ES_NUMBER},
              {DlgKind::PushButton, IDC_SD_EASYSET, L"Easy Set", 130, 30, 50, 13},
              {DlgKind::CheckBox, IDC_SD_SKIP, L"Skip silent passages", 6, 54, 100, 10},
              {DlgKind::CheckBox, IDC_SD_ONLYHEADER, L"Only Header", 110, 54, 70, 10},
              {DlgKind::CheckBox, IDC_SD_STOP, L"Stop recording after", 6, 74, 100, 10},
              {DlgKind::Edit, IDC_SD_STOPTIME, L"", 110, 72, 30, 12, ES_NUMBER},
              {DlgKind::Static, 0xFFFF, L"s silence.", 144, 74, 40, 8},
              {DlgKind::CheckBox, IDC_SD_NEW, L"Record to a new file after", 6, 94, 100, 10},
              {DlgKind::Edit, IDC_SD_NEWTIME, L"", 110, 92, 30, 12, ES_NUMBER},
              {DlgKind::Static, 0xFFFF, L"s silence.", 144, 94, 40, 8}});
}

// WS_GROUP starts two radio groups: size or time, and stop or new file when the limit is reached.
vrwx::DlgTemplate LimitTemplate() {
    return CPrefsSubDlg::PageTemplate(
        218, {{DlgKind::CheckBox, IDC_FL_ENABLE, L"Enable File Length Limitation.", 6, 6, 170, 10},
              {DlgKind::GroupBox, 0xFFFF, L"Limitation Type", 6, 22, 176, 48},
              {DlgKind::RadioButton, IDC_FL_SIZE, L"Size:", 14, 36, 40, 10, WS_GROUP},
              {DlgKind::Edit, IDC_FL_SIZE_EDIT, L"", 60, 34, 70, 12, ES_NUMBER},
              {DlgKind::Static, 0xFFFF, L"KB", 134, 36, 30, 8},
              {DlgKind::RadioButton, IDC_FL_TIME, L"Time:", 14, 54, 40, 10},
              {DlgKind::Edit, IDC_FL_TIME_EDIT, L"", 60, 52, 70, 12, ES_NUMBER},
              {DlgKind::Static, 0xFFFF, L"Seconds", 134, 54, 40, 8},
              {DlgKind::RadioButton, IDC_FL_STOP, L"Stop recording when reach the limit.", 6, 80, 176, 10,
               WS_GROUP},
              {DlgKind::RadioButton, IDC_FL_NEW, L"Record to a new file when reach the limit.", 6, 96, 176, 10}});
}

// The two naming-mode radios form one group, and their click handlers also clear the other button.
// The folder edit is read-only and changes only through the browse button.
vrwx::DlgTemplate AppendTemplate() {
    return CPrefsSubDlg::PageTemplate(
        327, {{DlgKind::CheckBox, IDC_FA_ENABLE, L"Enable automatic adding files to File List", 6, 4, 176, 10},
              {DlgKind::Static, 0xFFFF, L"Folder:", 6, 22, 40, 8},
              {DlgKind::Edit, IDC_FA_FOLDER, L"", 50, 20, 110, 12, ES_READONLY | ES_AUTOHSCROLL},
              {DlgKind::PushButton, IDC_FA_BROWSE, L"...", 164, 20, 18, 12},
              {DlgKind::Static, 0xFFFF, L"Main Name:", 6, 40, 44, 8},
              {DlgKind::Edit, IDC_FA_MAINNAME, L"", 50, 38, 70, 12, ES_AUTOHSCROLL},
              {DlgKind::Static, 0xFFFF, L"Ext. Name:", 6, 58, 44, 8},
              {DlgKind::ComboBox, IDC_FA_TYPE, L"", 50, 56, 50, 80},
              {DlgKind::RadioButton, IDC_FA_DATETIME, L"Date_Time Mode", 6, 76, 90, 10, WS_GROUP},
              {DlgKind::Static, 0xFFFF, L"Sample:  TOQ_03-08-2004_18-50-32.wma", 16, 88, 170, 8},
              {DlgKind::RadioButton, IDC_FA_SEQUENCE, L"Sequence Number Mode", 6, 100, 100, 10},
              {DlgKind::Static, 0xFFFF, L"Sample:  TOQ_123.wma", 16, 112, 170, 8}});
}

// A control that is not on the page is skipped.
void Enable(CWnd* page, int id, bool on) {
    if (CWnd* w = page->GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

// Any nonzero value checks the button.
void Check(CWnd* page, int id, int on) { page->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }

// Only a full check counts; any other button state reads as false.
bool Checked(CWnd* page, int id) { return page->IsDlgButtonChecked(id) == BST_CHECKED; }

// Reads one number edit into *field: a refused text shows the class
// library's message and leaves the field as it was.  False when refused.
template <typename T>
bool ReadEdit(CWnd* page, int id, long long lo, long long hi, T* field) {
    long long v = 0;
    switch (prefs::ReadNumber(page->GetDlgItemText(id), lo, hi, &v)) {
        // Example: the text 0 read with lo 1 is OutOfRange, so the range message shows and the
        // field keeps its value.
        case prefs::NumberCheck::Ok: *field = static_cast<T>(v); return true;
        case prefs::NumberCheck::NotNumber: AfxMessageBox(prefs::NotNumberText().c_str(), MB_OK | MB_ICONEXCLAMATION); break;
        case prefs::NumberCheck::OutOfRange:
            AfxMessageBox(prefs::RangeText(lo, hi).c_str(), MB_OK | MB_ICONEXCLAMATION);
            break;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------
// Summary

CPageAutomation::CPageAutomation(const CRecOption_Automation_SilentDetector& sd,
                                 const CRecOption_Automation_FileLitmation& fl,
                                 const CRecOption_Automation_FileAppend& fa)
    : CPrefsSubDlg(SummaryTemplate()), m_sd(sd), m_fl(fl), m_fa(fa) {}

// Rebuilt from m_sd, m_fl and m_fa every time the page is shown; state and text are reused for the
// two summaries.
void CPageAutomation::OnShowPage() {
    SetDlgItemText(IDC_SUMA_SILENT, prefs::SilentDetectorSummary(m_sd).c_str());
    CString state, text;
    prefs::FileLimitationSummary(m_fl, &state, &text);
    SetDlgItemText(IDC_SUMA_LIMIT_STATE, state.c_str());
    SetDlgItemText(IDC_SUMA_LIMIT, text.c_str());
    prefs::FileAppendSummary(m_fa, &state, &text);
    SetDlgItemText(IDC_SUMA_APPEND_STATE, state.c_str());
    SetDlgItemText(IDC_SUMA_APPEND, text.c_str());
}

// ---------------------------------------------------------------------
// Silent Detector

CPageSilentDetector::CPageSilentDetector(CRecOption_Automation_SilentDetector& s, IPrefsHost* host)
    : CPrefsSubDlg(SilentTemplate()), m_s(s), m_host(host) {
    // Each check box writes its flag into m_s at once. Boxes that change which edits are enabled
    // also re-run ApplyEnabling.
    MapClicked(IDC_SD_SKIP, [this] {
        m_s.AutoSkipsilent = Checked(this, IDC_SD_SKIP) ? 1 : 0;
        ApplyEnabling();
    });
    MapClicked(IDC_SD_ONLYHEADER, [this] { m_s.AutoSkipOnlyHeader = Checked(this, IDC_SD_ONLYHEADER) ? 1 : 0; });
    MapClicked(IDC_SD_STOP, [this] {
        // prefs::SetStopRec may change AutoNewRec as well, so the other box is re-checked from
        // m_s. The SetNewRec handler below mirrors this.
        prefs::SetStopRec(m_s, Checked(this, IDC_SD_STOP));
        Check(this, IDC_SD_NEW, m_s.AutoNewRec);
        ApplyEnabling();
    });
    MapClicked(IDC_SD_NEW, [this] {
        prefs::SetNewRec(m_s, Checked(this, IDC_SD_NEW));
        Check(this, IDC_SD_STOP, m_s.AutoStopRec);
        ApplyEnabling();
    });
    MapClicked(IDC_SD_EASYSET, [this] { OnEasySet(); });
    // Programmatic writes set m_bSetting, so only the user's typing reaches ReadEdits and its
    // message boxes.
    for (UINT id : {IDC_SD_STOPTIME, IDC_SD_NEWTIME, IDC_SD_SENSITIVITY})
        MapCommand(id, EN_CHANGE, [this, id] {
            if (!m_bSetting) ReadEdits(id);
        });
    // lParam is the window of the scrolling control, so only the sensitivity slider is handled.
    // The edit is written under m_bSetting so its EN_CHANGE does not read the value back.
    MapMessage(WM_HSCROLL, [this](WPARAM, LPARAM l) -> LRESULT {
        if (reinterpret_cast<HWND>(l) == m_slSensitivity.GetSafeHwnd()) {
            m_s.Sensitivity = m_slSensitivity.GetPos();
            m_bSetting = true;
            SetDlgItemInt(IDC_SD_SENSITIVITY, static_cast<UINT>(m_s.Sensitivity));
            m_bSetting = false;
        }
        return 0;
    });
}

void CPageSilentDetector::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    // Binds the member controls to the page's windows; OnInitDialog and the handlers use them
    // afterwards.
    DDX_Control(pDX, IDC_SD_SLIDER, m_slSensitivity);
    DDX_Control(pDX, IDC_SD_SENSITIVITY, m_edSensitivity);
    DDX_Control(pDX, IDC_SD_EASYSET, m_btnEasySet);
}

BOOL CPageSilentDetector::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    // Slider range 0–1000, a tick every 25 and page steps of 50; the controls are filled from m_s
    // once this is set.
    m_slSensitivity.SetRange(0, 1000);
    m_slSensitivity.SetTicFreq(25);
    m_slSensitivity.SetPageSize(50);
    m_edSensitivity.SetToolTipText(L"High value means loud sound would be considered as silence");
    m_btnEasySet.SetToolTipText(L"Set silent sensitivity value by detecting environmental sound volume");
    UpdateControls();
    return TRUE;
}

void CPageSilentDetector::UpdateControls() {
    // Can be called before the page has a window; the values are then shown by OnInitDialog.
    if (!HasWindow()) return;
    // m_bSetting stays set while the controls are filled, so the EN_CHANGE each write raises does
    // not read the edits back.
    m_bSetting = true;
    m_slSensitivity.SetPos(m_s.Sensitivity);
    Check(this, IDC_SD_SKIP, m_s.AutoSkipsilent);
    Check(this, IDC_SD_ONLYHEADER, m_s.AutoSkipOnlyHeader);
    Check(this, IDC_SD_STOP, m_s.AutoStopRec);
    Check(this, IDC_SD_NEW, m_s.AutoNewRec);
    SetDlgItemInt(IDC_SD_SENSITIVITY, static_cast<UINT>(m_s.Sensitivity));
    SetDlgItemInt(IDC_SD_STOPTIME, m_s.AutoStopRecTime);
    SetDlgItemInt(IDC_SD_NEWTIME, m_s.AutoNewRecTime);
    m_bSetting = false;
    ApplyEnabling();
}

void CPageSilentDetector::ApplyEnabling() {
    // prefs::EnablingOf decides which controls follow from the current flags.
    const prefs::SilentDetectorEnabling e = prefs::EnablingOf(m_s);
    Enable(this, IDC_SD_ONLYHEADER, e.onlyHeader);
    Enable(this, IDC_SD_STOPTIME, e.stopTime);
    Enable(this, IDC_SD_NEWTIME, e.newTime);
}

void CPageSilentDetector::ReadEdits(UINT changedId) {
    // Only the edit that changed is read: a refused text elsewhere would
    // otherwise be reported again on every key.
    switch (changedId) {
        case IDC_SD_STOPTIME: ReadEdit(this, IDC_SD_STOPTIME, 0, prefs::kSilentTimeMax, &m_s.AutoStopRecTime); break;
        case IDC_SD_NEWTIME: ReadEdit(this, IDC_SD_NEWTIME, 0, prefs::kSilentTimeMax, &m_s.AutoNewRecTime); break;
        case IDC_SD_SENSITIVITY: {
            long long v = 0;
            // The upper bound is set far above kSensitivityMax, so a large number is clamped below
            // instead of being refused as out of range.
            const prefs::NumberCheck r = prefs::ReadNumber(GetDlgItemText(IDC_SD_SENSITIVITY), 0, 100000000000LL, &v);
            if (r == prefs::NumberCheck::NotNumber) {
                AfxMessageBox(prefs::NotNumberText().c_str(), MB_OK | MB_ICONEXCLAMATION);
                return;
            }
            // Example: a value above kSensitivityMax shows the range message, then the edit, m_s
            // and the slider all take kSensitivityMax.
            if (v > prefs::kSensitivityMax) {
                AfxMessageBox(prefs::RangeText(0, prefs::kSensitivityMax).c_str(), MB_OK | MB_ICONEXCLAMATION);
                v = prefs::kSensitivityMax;
                m_bSetting = true;
                SetDlgItemInt(IDC_SD_SENSITIVITY, static_cast<UINT>(v));
                m_bSetting = false;
            }
            m_s.Sensitivity = static_cast<int>(v);
            m_slSensitivity.SetPos(m_s.Sensitivity);
            break;
        }
        default: break;
    }
}

void CPageSilentDetector::OnEasySet() {
    // Without a host the engine counts as stopped; Easy Set runs only while stopped or monitoring.
    const int state = m_host ? m_host->PrefsEngineState() : MEDIA_STOP;
    if (state != MEDIA_MONITOR && state != MEDIA_STOP) {
        ShowProgramMessage(CString(L"Please stop recording/playing file before using this function!"), DLGMSG_OK,
                           CString(L"Veltrisco"));
        return;
    }
    CDlgEasySetSilentSV dlg(m_host, this);
    if (dlg.DoModal() != IDOK) return;
    // On OK the measured value goes into m_s, the edit and the slider; Cancel leaves all three.
    m_s.Sensitivity = dlg.m_nSensitivity;
    m_bSetting = true;
    SetDlgItemInt(IDC_SD_SENSITIVITY, static_cast<UINT>(m_s.Sensitivity));
    m_bSetting = false;
    m_slSensitivity.SetPos(m_s.Sensitivity);
}

// ---------------------------------------------------------------------
// File Limitation

CPageFileLimitation::CPageFileLimitation(CRecOption_Automation_FileLitmation& s)
    : CPrefsSubDlg(LimitTemplate()), m_s(s) {
    // The enable box writes its flag and re-runs the enabling, since the radios and edits depend
    // on it.
    MapClicked(IDC_FL_ENABLE, [this] {
        m_s.EnableLimitation = Checked(this, IDC_FL_ENABLE) ? 1 : 0;
        ApplyEnabling();
    });
    // Size and time are kept opposite in m_s, both radios are re-checked from it, and then the
    // edits' enabling is updated.
    auto type = [this](bool size) {
        m_s.TypeSize = size ? 1 : 0;
        m_s.TypeTime = size ? 0 : 1;
        Check(this, IDC_FL_SIZE, m_s.TypeSize);
        Check(this, IDC_FL_TIME, m_s.TypeTime);
        ApplyEnabling();
    };
    MapClicked(IDC_FL_SIZE, [type] { type(true); });
    MapClicked(IDC_FL_TIME, [type] { type(false); });
    // Stop and new file are kept opposite in the same way.
    auto action = [this](bool stop) {
        m_s.StopRec = stop ? 1 : 0;
        m_s.NewRec = stop ? 0 : 1;
        Check(this, IDC_FL_STOP, m_s.StopRec);
        Check(this, IDC_FL_NEW, m_s.NewRec);
    };
    MapClicked(IDC_FL_STOP, [action] { action(true); });
    MapClicked(IDC_FL_NEW, [action] { action(false); });
    // As on the silence page, edits are read only when the user types, not while UpdateControls
    // fills them.
    for (UINT id : {IDC_FL_SIZE_EDIT, IDC_FL_TIME_EDIT})
        MapCommand(id, EN_CHANGE, [this, id] {
            if (!m_bSetting) ReadEdits(id);
        });
}

BOOL CPageFileLimitation::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    // Runs after the base initialisation, so the controls it fills already exist.
    UpdateControls();
    return TRUE;
}

void CPageFileLimitation::UpdateControls() {
    if (!HasWindow()) return;
    // Every control is filled under m_bSetting, then the enabling is updated.
    m_bSetting = true;
    Check(this, IDC_FL_ENABLE, m_s.EnableLimitation);
    Check(this, IDC_FL_SIZE, m_s.TypeSize);
    Check(this, IDC_FL_TIME, m_s.TypeTime);
    Check(this, IDC_FL_STOP, m_s.StopRec);
    Check(this, IDC_FL_NEW, m_s.NewRec);
    SetDlgItemInt(IDC_FL_SIZE_EDIT, m_s.LimitaionSize);
    SetDlgItemInt(IDC_FL_TIME_EDIT, m_s.LimitaionTime);
    m_bSetting = false;
    ApplyEnabling();
}

void CPageFileLimitation::ApplyEnabling() {
    const prefs::FileLimitationEnabling e = prefs::EnablingOf(m_s);
    // The four radios share one enabled state; each edit has its own.
    for (int id : {IDC_FL_SIZE, IDC_FL_TIME, IDC_FL_STOP, IDC_FL_NEW}) Enable(this, id, e.radios);
    Enable(this, IDC_FL_SIZE_EDIT, e.sizeEdit);
    Enable(this, IDC_FL_TIME_EDIT, e.timeEdit);
}

void CPageFileLimitation::ReadEdits(UINT changedId) {
    // A limit of 0 would start a new file on every tick: refused.
    if (changedId == IDC_FL_SIZE_EDIT) ReadEdit(this, IDC_FL_SIZE_EDIT, 1, prefs::kLimitSizeMax, &m_s.LimitaionSize);
    if (changedId == IDC_FL_TIME_EDIT) ReadEdit(this, IDC_FL_TIME_EDIT, 1, prefs::kLimitTimeMax, &m_s.LimitaionTime);
}

// ---------------------------------------------------------------------
// File Append

CPageFileAppend::CPageFileAppend(CRecOption_Automation_FileAppend& s, IPrefsHost* host)
    : CPrefsSubDlg(AppendTemplate()), m_s(s), m_host(host) {
    MapClicked(IDC_FA_ENABLE, [this] {
        m_s.EnableFileAppend = Checked(this, IDC_FA_ENABLE) ? 1 : 0;
        ApplyEnabling();
    });
    MapClicked(IDC_FA_DATETIME, [this] {
        // Acts only when the click leaves the button checked: it sets the mode and clears the
        // other button. The sequence handler does the reverse with mode 1.
        if (!Checked(this, IDC_FA_DATETIME)) return;
        m_s.AppendMode = 0;
        Check(this, IDC_FA_SEQUENCE, 0);
    });
    MapClicked(IDC_FA_SEQUENCE, [this] {
        if (!Checked(this, IDC_FA_SEQUENCE)) return;
        m_s.AppendMode = 1;
        Check(this, IDC_FA_DATETIME, 0);
    });
    MapCommand(IDC_FA_TYPE, CBN_SELENDOK, [this] {
        // Rows are added in CodecTable order, so FileType is a CodecTable index. No selection (-1)
        // leaves it unchanged.
        if (const int i = m_cbType.GetCurSel(); i >= 0) m_s.FileType = i;
    });
    MapClicked(IDC_FA_BROWSE, [this] { OnBrowse(); });
    MapCommand(IDC_FA_MAINNAME, EN_CHANGE, [this] {
        // The name is kept to 256 characters, the same limit LimitText sets in OnInitDialog.
        if (!m_bSetting) m_s.MainName = m_edMainName.GetWindowText().Left(256);
    });
}

void CPageFileAppend::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FA_MAINNAME, m_edMainName);
    DDX_Control(pDX, IDC_FA_TYPE, m_cbType);
}

BOOL CPageFileAppend::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    if (m_host) {
        // With a host, the music folder is passed to FillEmptyLocation before the controls are
        // filled.
        const CString music = m_host->PrefsMusicFolder();
        m_s.FillEmptyLocation(music, music);
    }
    m_cbType.ResetContent();
    // The combo is rebuilt from CodecTable each time the dialog initialises, so its rows match the
    // indices FileType holds.
    for (const CodecEntry& row : CodecTable()) m_cbType.AddString(row.pszName);
    m_cbType.SetToolTipText(L"File Type");
    m_edMainName.LimitText(256);
    m_edMainName.SetFileNameFilter(TRUE);
    UpdateControls();
    return TRUE;
}

void CPageFileAppend::UpdateControls() {
    if (!HasWindow()) return;
    m_bSetting = true;
    Check(this, IDC_FA_ENABLE, m_s.EnableFileAppend);
    SetDlgItemText(IDC_FA_FOLDER, m_s.Location.c_str());
    // A FileType outside the list shows the first row, while m_s.FileType itself is left as it is.
    m_cbType.SetCurSel(m_s.FileType >= 0 && m_s.FileType < m_cbType.GetCount() ? m_s.FileType : 0);
    m_edMainName.SetWindowText(m_s.MainName.Left(256).c_str());
    // An AppendMode other than 0 or 1 checks neither radio.
    Check(this, IDC_FA_DATETIME, m_s.AppendMode == 0);
    Check(this, IDC_FA_SEQUENCE, m_s.AppendMode == 1);
    m_bSetting = false;
    ApplyEnabling();
}

void CPageFileAppend::ApplyEnabling() {
    // All six controls follow the enable box.
    const bool on = m_s.EnableFileAppend != 0;
    for (int id : {IDC_FA_DATETIME, IDC_FA_SEQUENCE, IDC_FA_FOLDER, IDC_FA_MAINNAME, IDC_FA_TYPE, IDC_FA_BROWSE})
        Enable(this, id, on);
}

void CPageFileAppend::OnBrowse() {
    CSelectFolderDialog dlg;
    // The dialog starts in Location when it holds more than two characters, otherwise in the last
    // folder browsed. For example, "C:" has two characters and falls back.
    const CString start = m_s.Location.GetLength() > 2 ? m_s.Location : m_s.m_strLastFolder;
    if (!dlg.Browse(L"Please select a destination folder", start.c_str(), TRUE, this)) return;
    // Cancel changes nothing. A chosen folder becomes both Location and the last folder, and the
    // read-only edit is updated.
    m_s.Location = dlg.GetPath();
    m_s.m_strLastFolder = m_s.Location;
    SetDlgItemText(IDC_FA_FOLDER, m_s.Location.c_str());
}
