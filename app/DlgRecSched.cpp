/*
 * Edits a ScheduleSettings copy in the Recording Schedule dialog. The caller loads it with
 * SetFields before the dialog opens, since OnInitDialog sets checks, radios and the weekly list
 * from the members, and reads it back with GetFields. Click handlers change the mode members at
 * once and switch the dependent controls, and ApplyEnablingRules recomputes every rule-driven
 * enable state from the members. The four pickers move their times through DDX. OnOK closes only
 * after CheckScheduleEdit passes and, for a specified file, its folder can be made.
 */
#include "app/DlgRecSched.h"

#include "app/core/ProgramMessage.h"
#include "app/core/ScheduleEdit.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaManager.h"
#include "platform/msgbox.h"
#include "ui/DlgMsg.h"
#include "ui/controls/VTFileDialog.h"

using vrwx::DlgKind;

namespace {

// Each WS_GROUP radio opens one group: Once/Daily/Weekly at, Stop at/Duration, and the two file
// choices. The two etched statics are separators.
const vrwx::DlgTemplate kTemplate = {
    IDD_RECSCHED,
    L"Recording Schedule",
    270,
    244,
    {
        {DlgKind::CheckBox, IDC_SCHED_ENABLE, L"Enable Schedule", 18, 9, 185, 12},
        {DlgKind::Static, 0xFFFF, L"", 9, 22, 251, 1, SS_ETCHEDHORZ},
        {DlgKind::GroupBox, IDC_SCHED_DATEGROUP, L"Date", 9, 25, 251, 55},
        {DlgKind::RadioButton, IDC_SCHED_ONCE, L"Once", 16, 35, 37, 12, WS_GROUP},
        {DlgKind::RadioButton, IDC_SCHED_DAILY, L"Daily", 16, 48, 39, 12},
        {DlgKind::RadioButton, IDC_SCHED_WEEKLY, L"Weekly at", 16, 61, 51, 12},
        {DlgKind::DateTime, IDC_SCHED_DATE, L"", 65, 35, 81, 13, DTS_SHORTDATEFORMAT | DTS_RIGHTALIGN},
        {DlgKind::ComboBox, IDC_SCHED_WEEKLYLIST, L"", 65, 60, 81, 100, CBS_DROPDOWNLIST},
        {DlgKind::GroupBox, IDC_SCHED_TIMEGROUP, L"Time", 9, 87, 250, 54},
        {DlgKind::Static, IDC_SCHED_STARTLABEL, L"Start at", 17, 110, 36, 8},
        {DlgKind::DateTime, IDC_SCHED_START, L"", 55, 108, 65, 13, DTS_TIMEFORMAT | DTS_UPDOWN},
        {DlgKind::RadioButton, IDC_SCHED_STOPAT, L"Stop at", 139, 100, 37, 12, WS_GROUP},
        {DlgKind::RadioButton, IDC_SCHED_DURATIONMODE, L"Duration", 139, 120, 39, 12},
        {DlgKind::DateTime, IDC_SCHED_STOP, L"", 184, 100, 66, 13, DTS_TIMEFORMAT | DTS_UPDOWN},
        {DlgKind::DateTime, IDC_SCHED_DURATION, L"", 184, 120, 66, 13, DTS_TIMEFORMAT | DTS_UPDOWN},
        {DlgKind::GroupBox, IDC_SCHED_FILEGROUP, L"File", 9, 147, 251, 42},
        {DlgKind::RadioButton, IDC_SCHED_FILERULE, L"Auto create by File Append Rule of Record Option", 13, 157, 195,
         12, WS_GROUP},
        {DlgKind::RadioButton, IDC_SCHED_SPECIFY, L"Specify", 13, 171, 39, 12},
        {DlgKind::Edit, IDC_SCHED_FILE, L"", 55, 171, 177, 12, ES_AUTOHSCROLL},
        {DlgKind::PushButton, IDC_SCHED_BROWSE, L"...", 238, 171, 17, 12},
        {DlgKind::CheckBox, IDC_SCHED_SHUTDOWN, L"Shutdown the compute when the task is finished.", 9, 198, 205, 12},
        {DlgKind::Static, 0xFFFF, L"", 9, 215, 251, 1, SS_ETCHEDHORZ},
        {DlgKind::DefPushButton, IDOK, L"OK", 71, 222, 50, 14},
        {DlgKind::PushButton, IDCANCEL, L"Cancel", 149, 222, 50, 14},
    },
};

// There are nine entries, so m_nDateWeekly is valid from 0 to 8, as OnInitDialog checks; the index
// is stored, not the text.
const wchar_t* const kWeekly[] = {L"weekdays", L"weekends", L"Sunday",   L"Monday",  L"Tuesday",
                                  L"Wednesday", L"Thursday", L"Friday", L"Saturday"};

}  // namespace

CDlgRecSched::CDlgRecSched(CWnd* pParent) : CDialog(kTemplate, pParent) {
    // Reads the box itself and reruns all enabling rules.
    MapClicked(IDC_SCHED_ENABLE, [this] {
        m_bEnableSched = Checked(IDC_SCHED_ENABLE);
        ApplyEnablingRules();
    });
    MapClicked(IDC_SCHED_SHUTDOWN, [this] { m_bAutoShutdown = Checked(IDC_SCHED_SHUTDOWN); });
    const int dateIds[3] = {IDC_SCHED_ONCE, IDC_SCHED_DAILY, IDC_SCHED_WEEKLY};
    // Modes 1, 2 and 3 stand for Once, Daily and Weekly at, and each handler captures its own id
    // and mode. A click that leaves the button unchecked changes nothing. Daily enables neither
    // the weekly list nor the date.
    for (int mode = 1; mode <= 3; ++mode) {
        const int id = dateIds[mode - 1];
        MapClicked(static_cast<UINT>(id), [this, id, mode] {
            if (!Checked(id)) return;
            m_nDateMode = mode;
            Enable(IDC_SCHED_WEEKLYLIST, mode == 3);
            Enable(IDC_SCHED_DATE, mode == 1);
        });
    }
    // File rule 1 is the automatic name and 2 the specified file, whose edit is enabled only then.
    MapClicked(IDC_SCHED_FILERULE, [this] {
        if (!Checked(IDC_SCHED_FILERULE)) return;
        m_nFileRule = 1;
        Enable(IDC_SCHED_FILE, false);
    });
    MapClicked(IDC_SCHED_SPECIFY, [this] {
        if (!Checked(IDC_SCHED_SPECIFY)) return;
        m_nFileRule = 2;
        Enable(IDC_SCHED_FILE, true);
    });
    // Stop mode 1 uses the stop time and 0 the duration; the other picker is disabled.
    MapClicked(IDC_SCHED_STOPAT, [this] {
        if (!Checked(IDC_SCHED_STOPAT)) return;
        m_nTimeStopMode = 1;
        Enable(IDC_SCHED_STOP, true);
        Enable(IDC_SCHED_DURATION, false);
    });
    MapClicked(IDC_SCHED_DURATIONMODE, [this] {
        if (!Checked(IDC_SCHED_DURATIONMODE)) return;
        m_nTimeStopMode = 0;
        Enable(IDC_SCHED_STOP, false);
        Enable(IDC_SCHED_DURATION, true);
    });
    MapCommand(IDC_SCHED_WEEKLYLIST, CBN_SELCHANGE, [this] { m_nDateWeekly = m_comboWeekly.GetCurSel(); });
    MapClicked(IDC_SCHED_BROWSE, [this] { OnBrowse(); });
}

// SetFields and GetFields copy the same eleven fields in opposite directions, so a field added to
// one must be added to the other.
void CDlgRecSched::SetFields(const ScheduleSettings& s) {
    m_bEnableSched = s.m_bEnableSched;
    m_nFileRule = s.m_nFileRule;
    m_strFileSpecifyName = s.m_strFileSpecifyName;
    m_nDateMode = s.m_nDateMode;
    m_nDateWeekly = s.m_nDateWeekly;
    m_tDateOnce = s.m_tDateOnce;
    m_tTimeStart = s.m_tTimeStart;
    m_tTimeStop = s.m_tTimeStop;
    m_tTimeDuration = s.m_tTimeDuration;
    m_bAutoShutdown = s.m_bAutoShutdown;
    m_nTimeStopMode = s.m_nTimeStopMode;
}

void CDlgRecSched::GetFields(ScheduleSettings& s) const {
    s.m_bEnableSched = m_bEnableSched;
    s.m_nFileRule = m_nFileRule;
    s.m_strFileSpecifyName = m_strFileSpecifyName;
    s.m_nDateMode = m_nDateMode;
    s.m_nDateWeekly = m_nDateWeekly;
    s.m_tDateOnce = m_tDateOnce;
    s.m_tTimeStart = m_tTimeStart;
    s.m_tTimeStop = m_tTimeStop;
    s.m_tTimeDuration = m_tTimeDuration;
    s.m_bAutoShutdown = m_bAutoShutdown;
    s.m_nTimeStopMode = m_nTimeStopMode;
}

void CDlgRecSched::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SCHED_FILE, m_editFile);
    DDX_Control(pDX, IDC_SCHED_WEEKLYLIST, m_comboWeekly);
    DDX_Control(pDX, IDC_SCHED_SHUTDOWN, m_checkShutdown);
    DDX_Control(pDX, IDC_SCHED_ENABLE, m_checkEnable);
    DDX_Control(pDX, IDC_SCHED_DATE, m_pickDate);
    DDX_Control(pDX, IDC_SCHED_START, m_pickStart);
    DDX_Control(pDX, IDC_SCHED_STOP, m_pickStop);
    DDX_Control(pDX, IDC_SCHED_DURATION, m_pickDuration);
    // The four times move between members and pickers in both directions; the edit, checks and
    // radios are set by hand.
    DDX_DateTimeCtrl(pDX, IDC_SCHED_DATE, m_tDateOnce);
    DDX_DateTimeCtrl(pDX, IDC_SCHED_START, m_tTimeStart);
    DDX_DateTimeCtrl(pDX, IDC_SCHED_STOP, m_tTimeStop);
    DDX_DateTimeCtrl(pDX, IDC_SCHED_DURATION, m_tTimeDuration);
}

BOOL CDlgRecSched::OnInitDialog() {
    CDialog::OnInitDialog();
    // HH gives 24-hour hours, so a duration reads as hours, minutes and seconds without AM/PM.
    m_pickDuration.SetFormat(L"HH:mm:ss");
    for (const wchar_t* w : kWeekly) m_comboWeekly.AddString(w);
    m_checkEnable.SetCheck(m_bEnableSched ? BST_CHECKED : BST_UNCHECKED);
    m_checkShutdown.SetCheck(m_bAutoShutdown ? BST_CHECKED : BST_UNCHECKED);
    // A date mode other than 2 or 3 shows Once, a file rule other than 1 shows Specify, and a stop
    // mode other than 1 shows Duration.
    CheckRadioButton(IDC_SCHED_ONCE, IDC_SCHED_WEEKLY,
                     m_nDateMode == 2 ? IDC_SCHED_DAILY : m_nDateMode == 3 ? IDC_SCHED_WEEKLY : IDC_SCHED_ONCE);
    CheckRadioButton(IDC_SCHED_FILERULE, IDC_SCHED_SPECIFY,
                     m_nFileRule == 1 ? IDC_SCHED_FILERULE : IDC_SCHED_SPECIFY);
    CheckRadioButton(IDC_SCHED_STOPAT, IDC_SCHED_DURATIONMODE,
                     m_nTimeStopMode == 1 ? IDC_SCHED_STOPAT : IDC_SCHED_DURATIONMODE);
    if (m_nDateWeekly < 0 || m_nDateWeekly > 8) m_nDateWeekly = 0;
    m_comboWeekly.SetCurSel(m_nDateWeekly);
    m_editFile.SetWindowText(m_strFileSpecifyName.c_str());
    // UpdateData(FALSE) puts the times into the pickers, and ApplyEnablingRules then sets the
    // enable states from the members.
    UpdateData(FALSE);
    ApplyEnablingRules();
    return TRUE;
}

void CDlgRecSched::Enable(int id, bool on) {
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

bool CDlgRecSched::Checked(int id) { return IsDlgButtonChecked(id) == BST_CHECKED; }

void CDlgRecSched::ApplyEnablingRules() {
    // The listed controls follow the Enable box alone. The dependent ones also need their mode;
    // for example, the weekly list is enabled only when the schedule is on with date mode 3.
    const bool on = m_bEnableSched != 0;
    for (int id : {IDC_SCHED_ONCE, IDC_SCHED_DAILY, IDC_SCHED_WEEKLY, IDC_SCHED_FILERULE, IDC_SCHED_SPECIFY,
                   IDC_SCHED_STOPAT, IDC_SCHED_DURATIONMODE, IDC_SCHED_SHUTDOWN, IDC_SCHED_START})
        Enable(id, on);
    Enable(IDC_SCHED_WEEKLYLIST, on && m_nDateMode == 3);
    Enable(IDC_SCHED_DATE, on && m_nDateMode == 1);
    Enable(IDC_SCHED_FILE, on && m_nFileRule == 2);
    Enable(IDC_SCHED_STOP, on && m_nTimeStopMode == 1);
    Enable(IDC_SCHED_DURATION, on && m_nTimeStopMode == 0);
}

void CDlgRecSched::OnBrowse() {
    CVTFileDialog dlg(TRUE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, AudioFileFilter().c_str(),
                      this);
    // Cancel keeps the previous name.
    if (dlg.DoModal() != IDOK) return;
    m_strFileSpecifyName = dlg.GetPathName();
    m_editFile.SetWindowText(m_strFileSpecifyName.c_str());
}

void CDlgRecSched::OnOK() {
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE)) return;
    // What the field shows is the file, whether typed or chosen.
    m_strFileSpecifyName = m_editFile.GetWindowText();
    m_strFileSpecifyName.Trim();
    ScheduleSettings edited;
    GetFields(edited);
    ScheduleEditCheck check = CheckScheduleEdit(edited);
    // The folder is made only when the other checks pass, the schedule is on and a specified file
    // is used. A failure replaces the check result, so the single message path below shows it.
    if (check.ok() && m_bEnableSched && m_nFileRule == SCHEDULE_FILE_SPECIFIED &&
        !MakeFolderOf(m_strFileSpecifyName))
        check = {ScheduleEditError::FolderUnusable, L"The folder of the file cannot be created."};
    if (!check.ok()) {
        // Any failure is shown and the dialog stays open for correction.
        ShowProgramMessage(check.message, DLGMSG_OK, CString(L"Veltrisco"));
        return;
    }
    CDialog::OnOK();
}
