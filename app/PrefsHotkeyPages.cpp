// The Hot Key and Advance pages, the hot-key chooser, the sensitivity
// measurement and the drag handler the small dialogs share.
#include "app/PrefsPages.h"
#include "app/core/ProgramMessage.h"
#include "engine/MediaManager.h"
#include "ui/DlgMsg.h"

using vrwx::DlgKind;

namespace {

// Builds two preference pages, one for hot keys and one for advanced recording options, plus a
// modal hot-key chooser and a dialog that derives a silent sensitivity from a timed input-level
// measurement. Each page edits its referenced settings struct in place as controls are clicked,
// and UpdateControls copies the struct back into the controls whenever a window exists. A hot-key
// change goes through OnChange, which seeds the chooser. The chooser only closes with OK when
// prefs::IsKeyFree accepts the pair, and ApplyKey stores the pair only after the host re-registers
// it. The measurement dialog drives the host's level metering from a 500 ms timer and ends with
// IDOK once the host reports it has finished.
#define IDC_HK_RECORD 1188
#define IDC_HK_RECORD_CHANGE 1189
#define IDC_HK_PAUSE 1191
#define IDC_HK_PAUSE_CHANGE 1192
#define IDC_HK_PLAY 1194
#define IDC_HK_PLAY_CHANGE 1195
#define IDC_HK_STOP 1197
#define IDC_HK_STOP_CHANGE 1198
#define IDC_HK_ENABLE 1226

#define IDC_ADV_HIGH_EDIT 1035
#define IDC_ADV_HIGH_SPIN 1036
#define IDC_ADV_LOW 1038
#define IDC_ADV_LOW_EDIT 1039
#define IDC_ADV_LOW_SPIN 1040
#define IDC_ADV_HIGH 1048
#define IDC_ADV_AUTO 1049
#define IDC_ADV_NOPROMPT 1203
#define IDC_ADV_PREREC 1204
#define IDC_ADV_TAGEDITOR 1205
#define IDC_ADV_HIGHSPEED 1206

#define IDC_HKS_MODIFIER 1200
#define IDC_HKS_KEY 1202
#define IDC_SV_PROGRESS 1211
#define IDC_SV_NOTE 1212
#define TIMER_MEASURE 11

// Hot-key ids shared by kRows, the chooser's m_nHotKeyId and the host's PrefsReRegisterHotKey, so
// all three must agree on them.
constexpr int kHotkeyRecord = 0xA001;
constexpr int kHotkeyPlay = 0xA002;
constexpr int kHotkeyPause = 0xA003;
constexpr int kHotkeyStop = 0xA004;

// Ties one hot key to its edit box, its Change button and pointers to the struct's modifier and
// virtual-key fields, so a single loop or lookup serves all four keys.
struct KeyRow {
    int id;
    int edit, button;
    int CRecOption_Hotkey::*mod;
    int CRecOption_Hotkey::*vk;
};
const KeyRow kRows[] = {
    {kHotkeyRecord, IDC_HK_RECORD, IDC_HK_RECORD_CHANGE, &CRecOption_Hotkey::ModKeyRecord,
     &CRecOption_Hotkey::VirKeyRecord},
    {kHotkeyPlay, IDC_HK_PLAY, IDC_HK_PLAY_CHANGE, &CRecOption_Hotkey::ModKeyPlay, &CRecOption_Hotkey::VirKeyPlay},
    {kHotkeyPause, IDC_HK_PAUSE, IDC_HK_PAUSE_CHANGE, &CRecOption_Hotkey::ModKeyPauCon,
     &CRecOption_Hotkey::VirKeyPauCon},
    {kHotkeyStop, IDC_HK_STOP, IDC_HK_STOP_CHANGE, &CRecOption_Hotkey::ModKeyStop, &CRecOption_Hotkey::VirKeyStop},
};

// Linear search by hot-key id; an unknown id yields nullptr, and every caller then returns without
// touching settings.
const KeyRow* RowOf(int id) {
    for (const KeyRow& r : kRows)
        if (r.id == id) return &r;
    return nullptr;
}

// The edits are read-only, so a key's text changes only through the chooser and ApplyKey; statics
// that are never addressed share the id 0xFFFF.
vrwx::DlgTemplate HotkeyTemplate() {
    return CPrefsSubDlg::PageTemplate(
        328, {{DlgKind::CheckBox, IDC_HK_ENABLE, L"Enable HotKey (Restart Required)", 6, 6, 170, 10},
              {DlgKind::Static, 0xFFFF, L"Record:", 6, 28, 60, 8},
              {DlgKind::Edit, IDC_HK_RECORD, L"", 70, 26, 70, 12, ES_READONLY},
              {DlgKind::PushButton, IDC_HK_RECORD_CHANGE, L"Change", 144, 26, 38, 12},
              {DlgKind::Static, 0xFFFF, L"Play:", 6, 48, 60, 8},
              {DlgKind::Edit, IDC_HK_PLAY, L"", 70, 46, 70, 12, ES_READONLY},
              {DlgKind::PushButton, IDC_HK_PLAY_CHANGE, L"Change", 144, 46, 38, 12},
              {DlgKind::Static, 0xFFFF, L"Pause/Continue:", 6, 68, 60, 8},
              {DlgKind::Edit, IDC_HK_PAUSE, L"", 70, 66, 70, 12, ES_READONLY},
              {DlgKind::PushButton, IDC_HK_PAUSE_CHANGE, L"Change", 144, 66, 38, 12},
              {DlgKind::Static, 0xFFFF, L"Stop:", 6, 88, 60, 8},
              {DlgKind::Edit, IDC_HK_STOP, L"", 70, 86, 70, 12, ES_READONLY},
              {DlgKind::PushButton, IDC_HK_STOP_CHANGE, L"Change", 144, 86, 38, 12}});
}

vrwx::DlgTemplate AdvanceTemplate() {
    return CPrefsSubDlg::PageTemplate(
        213, {{DlgKind::GroupBox, 0xFFFF, L"Filters Setting ", 2, 2, 184, 54},
              {DlgKind::CheckBox, IDC_ADV_AUTO, L"Autosetting", 8, 14, 70, 10},
              {DlgKind::CheckBox, IDC_ADV_HIGH, L"HighPass", 8, 28, 50, 10},
              {DlgKind::Edit, IDC_ADV_HIGH_EDIT, L"", 60, 26, 40, 12, ES_READONLY},
              {DlgKind::Spin, IDC_ADV_HIGH_SPIN, L"", 102, 26, 30, 12},
              {DlgKind::Static, 0xFFFF, L"Hz", 136, 28, 14, 8},
              {DlgKind::CheckBox, IDC_ADV_LOW, L"LowPass", 8, 42, 50, 10},
              {DlgKind::Edit, IDC_ADV_LOW_EDIT, L"", 60, 40, 40, 12, ES_READONLY},
              {DlgKind::Spin, IDC_ADV_LOW_SPIN, L"", 102, 40, 30, 12},
              {DlgKind::Static, 0xFFFF, L"Hz", 136, 42, 14, 8},
              {DlgKind::Static, 0xFFFF, L"", 4, 58, 182, 1, SS_ETCHEDHORZ},
              {DlgKind::CheckBox, IDC_ADV_NOPROMPT, L"No prompt when overwrite the existing files", 4, 60, 182, 10},
              {DlgKind::CheckBox, IDC_ADV_PREREC, L"Enable Real-time sound monitor before recording*", 4, 72, 182,
               10},
              {DlgKind::CheckBox, IDC_ADV_TAGEDITOR, L"Enable advanced feature in TagEditor", 4, 84, 182, 10},
              {DlgKind::CheckBox, IDC_ADV_HIGHSPEED, L"Encode file with high speed mode", 4, 96, 182, 10},
              {DlgKind::Static, 0xFFFF, L"* Restart Required", 4, 109, 100, 8}});
}

const vrwx::DlgTemplate kHotKeySettingsTemplate = {
    331,
    L"HotKey Settings",
    143,
    50,
    {{DlgKind::ComboBox, IDC_HKS_MODIFIER, L"", 22, 5, 52, 62},
     {DlgKind::Static, 0xFFFF, L"+", 81, 7, 8, 8},
     {DlgKind::ComboBox, IDC_HKS_KEY, L"", 92, 5, 29, 162},
     {DlgKind::DefPushButton, IDOK, L"OK", 26, 30, 40, 13},
     {DlgKind::PushButton, IDCANCEL, L"Cancel", 76, 30, 40, 13}},
};

const vrwx::DlgTemplate kEasySetTemplate = {
    351,
    L"Easy Set Silent Sensitivity Value.",
    290,
    134,
    {{DlgKind::Edit, IDC_SV_NOTE, L"", 7, 7, 276, 73, ES_MULTILINE | ES_READONLY},
     {DlgKind::Progress, IDC_SV_PROGRESS, L"", 7, 89, 276, 8},
     {DlgKind::DefPushButton, IDOK, L"Start Detecting", 61, 113, 65, 14},
     {DlgKind::PushButton, IDCANCEL, L"Exit", 165, 113, 64, 14}},
};

// Any nonzero setting value shows as checked, not just 1.
void Check(CWnd* page, int id, int on) { page->CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(CWnd* page, int id) { return page->IsDlgButtonChecked(id) == BST_CHECKED; }
// A control id that has no window is silently skipped.
void Enable(CWnd* page, int id, bool on) {
    if (CWnd* w = page->GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

}  // namespace

// Clicking anywhere on the dialog body posts a caption button-down, so the system starts a window
// move exactly as if the title bar were dragged. Default still gives the click its normal
// handling.
void MapDragByBody(CDialog& dlg) {
    CDialog* d = &dlg;
    dlg.MapMessage(WM_LBUTTONDOWN, [d](WPARAM, LPARAM lParam) -> LRESULT {
        d->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return d->Default();
    });
}

// ---------------------------------------------------------------------
// Hot Key page

CPageHotkey::CPageHotkey(CRecOption_Hotkey& s, IPrefsHost* host)
    : CPrefsSubDlg(HotkeyTemplate()), m_s(s), m_host(host) {
    MapClicked(IDC_HK_ENABLE, [this] {
        // Registered or released at the next start only.
        m_s.EnableHotKey = Checked(this, IDC_HK_ENABLE) ? 1 : 0;
        // The Change buttons follow the checkbox at once, so no key can be edited while hot keys
        // are off.
        for (const KeyRow& r : kRows) Enable(this, r.button, m_s.EnableHotKey != 0);
    });
    for (const KeyRow& r : kRows) {
        // Copied into a local so each lambda captures its own row's id rather than the loop
        // variable.
        const int id = r.id;
        MapClicked(static_cast<UINT>(r.button), [this, id] { OnChange(id); });
    }
}

BOOL CPageHotkey::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    UpdateControls();
    return TRUE;
}

// Safe to call before the page window exists; in that case the struct is left as the only copy of
// the state.
void CPageHotkey::UpdateControls() {
    if (!HasWindow()) return;
    Check(this, IDC_HK_ENABLE, m_s.EnableHotKey);
    for (const KeyRow& r : kRows) {
        SetDlgItemText(r.edit, CRecOption_Hotkey::FormatHotKey(static_cast<UINT>(m_s.*r.mod),
                                                                static_cast<UINT>(m_s.*r.vk), FALSE)
                                   .c_str());
        Enable(this, r.button, m_s.EnableHotKey != 0);
    }
}

// The chooser starts from the stored key. The modifier passes through prefs::EffectiveModifiers
// first, and the id is passed so the free-key check knows which row is being edited. Cancelling
// changes nothing.
void CPageHotkey::OnChange(int hotkeyId) {
    const KeyRow* r = RowOf(hotkeyId);
    if (!r) return;
    CDlgHotKeySettings dlg(m_s, this);
    dlg.m_nModifiers = prefs::EffectiveModifiers(m_s.*r->mod);
    dlg.m_nVirtualKey = static_cast<UINT>(m_s.*r->vk);
    dlg.m_nHotKeyId = hotkeyId;
    if (dlg.DoModal() != IDOK) return;
    ApplyKey(hotkeyId, dlg.m_nModifiers, dlg.m_nVirtualKey);
}

// The host registers the new pair first, and only on success are the struct and edit updated.
// Without a host or with an unknown id it returns false and nothing is touched.
bool CPageHotkey::ApplyKey(int hotkeyId, UINT modifiers, UINT vk) {
    const KeyRow* r = RowOf(hotkeyId);
    if (!r || !m_host) return false;
    if (m_host->PrefsReRegisterHotKey(hotkeyId, modifiers, vk)) {
        m_s.*r->mod = static_cast<int>(modifiers);
        m_s.*r->vk = static_cast<int>(vk);
        if (HasWindow()) SetDlgItemText(r->edit, CRecOption_Hotkey::FormatHotKey(modifiers, vk, FALSE).c_str());
        return true;
    }
    // On failure the struct still holds the previous key, so the message names that key.
    const CString old = CRecOption_Hotkey::FormatHotKey(prefs::EffectiveModifiers(m_s.*r->mod),
                                                        static_cast<UINT>(m_s.*r->vk), TRUE);
    ShowProgramMessage(CString::FormatNew(L"The system hotkey %s register failed!\r\n", old.c_str()), DLGMSG_OK,
                       CString(L"System Hotkey Conflict"));
    // Tries to put the previous registration back; its result is ignored and false is returned
    // either way.
    m_host->PrefsReRegisterHotKey(hotkeyId, prefs::EffectiveModifiers(m_s.*r->mod), static_cast<UINT>(m_s.*r->vk));
    return false;
}

// ---------------------------------------------------------------------
// Advance page

CPageAdvance::CPageAdvance(CRecOption_Advance& s, IPrefsHost* host)
    : CPrefsSubDlg(AdvanceTemplate()), m_s(s), m_host(host) {
    // Each filter checkbox recomputes enabling because prefs::EnablingOf reads the whole struct,
    // so one box can change which other controls are usable.
    MapClicked(IDC_ADV_AUTO, [this] {
        m_s.FilterAutoSettings = Checked(this, IDC_ADV_AUTO) ? 1 : 0;
        ApplyEnabling();
    });
    MapClicked(IDC_ADV_HIGH, [this] {
        m_s.FilterHighPass = Checked(this, IDC_ADV_HIGH) ? 1 : 0;
        ApplyEnabling();
    });
    MapClicked(IDC_ADV_LOW, [this] {
        m_s.FilterLowPass = Checked(this, IDC_ADV_LOW) ? 1 : 0;
        ApplyEnabling();
    });
    MapClicked(IDC_ADV_NOPROMPT, [this] { m_s.NoPrompt = Checked(this, IDC_ADV_NOPROMPT) ? 1 : 0; });
    MapClicked(IDC_ADV_PREREC, [this] {
        m_s.EnablePreRec = Checked(this, IDC_ADV_PREREC) ? 1 : 0;
        // Unlike the other options, this one is also pushed to the host immediately rather than
        // only stored.
        if (m_host) m_host->PrefsSetMonitorEnabled(m_s.EnablePreRec != 0);
    });
    MapClicked(IDC_ADV_TAGEDITOR, [this] { m_s.EnableAdTagEditor = Checked(this, IDC_ADV_TAGEDITOR) ? 1 : 0; });
    MapClicked(IDC_ADV_HIGHSPEED, [this] { m_s.EncodeHighSpeedMode = Checked(this, IDC_ADV_HIGHSPEED) ? 1 : 0; });
    // Makes a spin handler bound to one frequency field and its edit. UDN_DELTAPOS arrives before
    // the spin moves, and prefs' StepFrequency turns the current value and delta into the new
    // value shown in the edit. A result of 0 lets the spin change go ahead.
    auto step = [this](UINT* freq, int edit) {
        return [this, freq, edit](NMHDR* h, LRESULT* result) {
            const auto* nm = reinterpret_cast<NMUPDOWN*>(h);
            *freq = CRecOption_Advance::StepFrequency(*freq, nm->iDelta);
            SetDlgItemInt(edit, *freq, FALSE);
            *result = 0;
        };
    };
    MapNotify(IDC_ADV_HIGH_SPIN, UDN_DELTAPOS, step(&m_s.FilterHighPassNum, IDC_ADV_HIGH_EDIT));
    MapNotify(IDC_ADV_LOW_SPIN, UDN_DELTAPOS, step(&m_s.FilterLowPassNum, IDC_ADV_LOW_EDIT));
}

// Binds the spin members that OnInitDialog configures; the base OnInitDialog triggers this
// exchange, so it must run before those calls.
void CPageAdvance::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ADV_HIGH_SPIN, m_spinHigh);
    DDX_Control(pDX, IDC_ADV_LOW_SPIN, m_spinLow);
}

BOOL CPageAdvance::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    // Set only after the base init, because only then are the members attached to controls.
    m_spinHigh.SetRange32(1, 48);
    m_spinLow.SetRange32(1, 48);
    UpdateControls();
    return TRUE;
}

// Writes every control from the struct, then enabling, so reopening the page reflects changes made
// while it was hidden.
void CPageAdvance::UpdateControls() {
    if (!HasWindow()) return;
    Check(this, IDC_ADV_AUTO, m_s.FilterAutoSettings);
    Check(this, IDC_ADV_HIGH, m_s.FilterHighPass);
    Check(this, IDC_ADV_LOW, m_s.FilterLowPass);
    Check(this, IDC_ADV_NOPROMPT, m_s.NoPrompt);
    Check(this, IDC_ADV_PREREC, m_s.EnablePreRec);
    Check(this, IDC_ADV_TAGEDITOR, m_s.EnableAdTagEditor);
    Check(this, IDC_ADV_HIGHSPEED, m_s.EncodeHighSpeedMode);
    SetDlgItemInt(IDC_ADV_HIGH_EDIT, m_s.FilterHighPassNum, FALSE);
    SetDlgItemInt(IDC_ADV_LOW_EDIT, m_s.FilterLowPassNum, FALSE);
    ApplyEnabling();
}

// Each edit and its spin share one flag, so a frequency is either fully adjustable or fully
// locked.
void CPageAdvance::ApplyEnabling() {
    const prefs::AdvanceEnabling e = prefs::EnablingOf(m_s);
    Enable(this, IDC_ADV_HIGH, e.highBox);
    Enable(this, IDC_ADV_LOW, e.lowBox);
    Enable(this, IDC_ADV_HIGH_EDIT, e.highPair);
    Enable(this, IDC_ADV_HIGH_SPIN, e.highPair);
    Enable(this, IDC_ADV_LOW_EDIT, e.lowPair);
    Enable(this, IDC_ADV_LOW_SPIN, e.lowPair);
}

// ---------------------------------------------------------------------
// Hot-key chooser

CDlgHotKeySettings::CDlgHotKeySettings(const CRecOption_Hotkey& keys, CWnd* pParent)
    : CDialog(kHotKeySettingsTemplate, pParent), m_keys(keys) {
    // Each selection is turned straight back into values. prefs::KeyOfEntry also receives the
    // current key alongside the new index.
    MapCommand(IDC_HKS_MODIFIER, CBN_SELCHANGE,
               [this] { m_nModifiers = prefs::ModifiersOfEntry(m_cbModifier.GetCurSel()); });
    MapCommand(IDC_HKS_KEY, CBN_SELCHANGE,
               [this] { m_nVirtualKey = prefs::KeyOfEntry(m_cbKey.GetCurSel(), m_nVirtualKey); });
    MapDragByBody(*this);
}

void CDlgHotKeySettings::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HKS_KEY, m_cbKey);
    DDX_Control(pDX, IDC_HKS_MODIFIER, m_cbModifier);
}

// The lists are cleared and refilled each time the dialog opens, so repeated openings don't
// duplicate entries. Selections are set only after filling, from the seeded m_nModifiers and
// m_nVirtualKey. The modifier strings' order must match the indexes prefs::ModifiersOfEntry and
// prefs::ModifierEntry use.
BOOL CDlgHotKeySettings::OnInitDialog() {
    CDialog::OnInitDialog();
    m_cbModifier.ResetContent();
    for (const wchar_t* t : {L"Alt", L"Ctrl", L"Ctrl + Alt"}) m_cbModifier.AddString(t);
    m_cbKey.ResetContent();
    for (const CString& k : prefs::KeyNames()) m_cbKey.AddString(k.c_str());
    m_cbModifier.SetCurSel(prefs::ModifierEntry(m_nModifiers));
    m_cbKey.SetCurSel(prefs::KeyEntry(m_nVirtualKey));
    return TRUE;
}

// Checks the pending pair against the key set passed to the constructor, passing this row's id
// along.
BOOL CDlgHotKeySettings::IsKeyFree() const {
    return prefs::IsKeyFree(m_keys, m_nHotKeyId, m_nModifiers, m_nVirtualKey) ? TRUE : FALSE;
}

// When the pair is rejected the dialog stays open after the message, so another combination can be
// picked.
void CDlgHotKeySettings::OnOK() {
    if (IsKeyFree()) {
        CDialog::OnOK();
        return;
    }
    ShowProgramMessage(CString(L"The Hot Key has been registered!"), DLGMSG_OK, CString(L"Veltrisco"));
}

// ---------------------------------------------------------------------
// Sensitivity measurement

CDlgEasySetSilentSV::CDlgEasySetSilentSV(IPrefsHost* host, CWnd* pParent)
    : CDialog(kEasySetTemplate, pParent), m_host(host) {
    // "Start Detecting" is the dialog's OK.
    MapClicked(IDOK, [this] { OnStart(); });
    MapDragByBody(*this);
}

void CDlgEasySetSilentSV::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SV_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_SV_NOTE, m_note);
}

// The progress range of 0 to 16 matches the cap on m_nTicks in OnTimer.
BOOL CDlgEasySetSilentSV::OnInitDialog() {
    CDialog::OnInitDialog();
    m_note.SetWindowText(
        L"This set will get a silent sensitivity value by detecting environmental sound volume.\r\n\r\nNote: "
        L"\r\n.Please make sure that you have selected the record device you want to record through.\r\n.High "
        L"value of silent sensitivity means loud sound would be considered as silence. If this sensitivity value "
        L"cannot work well, you may adjust it in the \"Silent Detector\" panel.");
    m_progress.SetRange(0, 16);
    return TRUE;
}

// Only starts the 500 ms timer; the actual measuring begins on the second tick.
void CDlgEasySetSilentSV::OnStart() { SetTimer(TIMER_MEASURE, 500); }

// Trace: tick 1 at 0.5 s; tick 2 at 1 s starts host metering. From tick 3 (1.5 s), each tick
// checks whether the host has stopped, and once it has, the peak is converted and the dialog ends
// with IDOK. Ticks stop at 16, so the bar stays full while waiting. With no host it finishes on
// tick 3 using a peak of 0.0f.
void CDlgEasySetSilentSV::OnTimer(UINT_PTR id) {
    if (id != TIMER_MEASURE) {
        CDialog::OnTimer(id);
        return;
    }
    if (m_nTicks < 16) ++m_nTicks;
    m_progress.SetPos(m_nTicks);
    if (m_nTicks == 2 && !m_bMeasuring) {
        if (m_host) m_host->PrefsMeasureInputLevel(TRUE);
        m_bMeasuring = true;
    } else if (m_nTicks >= 3 && m_bMeasuring && (!m_host || !m_host->PrefsMeasuring())) {
        m_nSensitivity = prefs::SensitivityOfPeak(m_host ? m_host->PrefsMeasuredPeak() : 0.0f);
        KillTimer(TIMER_MEASURE);
        // Forces a full bar even when metering finished early.
        m_nTicks = 16;
        m_progress.SetPos(16);
        // m_bMeasuring is still true here, so the host is told to stop metering before the dialog
        // closes.
        StopMeasuring();
        EndDialog(IDOK);
    }
}

// After one call the flag is false, so later calls from OnCancel or OnDestroy never send a second
// stop to the host.
void CDlgEasySetSilentSV::StopMeasuring() {
    KillTimer(TIMER_MEASURE);
    if (m_bMeasuring && m_host) m_host->PrefsMeasureInputLevel(FALSE);
    m_bMeasuring = false;
}

void CDlgEasySetSilentSV::OnCancel() {
    StopMeasuring();
    CDialog::OnCancel();
}

// Covers closing paths other than Cancel, so host metering never outlives the dialog.
void CDlgEasySetSilentSV::OnDestroy() {
    StopMeasuring();
    CDialog::OnDestroy();
}
