/*
 * Implements the Record Source page, which chooses what the recorder captures and at what level.
 * ListSources picks endpoint mode or mixer mode. Endpoint mode offers two fixed capture modes with
 * the endpoints as devices; mixer mode offers one entry per mixer device that has a recording
 * destination. UpdateControls clamps the stored indexes and opens the mixer. RefreshLines then
 * fills either the one-choice device combo or the multi-tick line list, and sets the volume
 * sliders. Each control change writes the settings at once, hands the new source to the engine and
 * restarts monitoring through RestartMonitor, which, when the page has a window, polls the engine
 * on a timer under a progress box.
 */
#include "app/RecSourcePage.h"

#include <algorithm>

#include "app/core/ProgramMessage.h"
#include "platform/msgbox.h"

using vrwx::DlgKind;

namespace {

#define IDC_RS_LABEL 1021
#define IDC_RS_DEVICE 1025
#define IDC_RS_CONTROL 1026
#define IDC_RS_L 1027
#define IDC_RS_LEFT 1028
#define IDC_RS_RIGHT 1029
#define IDC_RS_R 1030
#define IDC_RS_AUTO 1126
#define IDC_RS_LINES 1238
// Timer id for the restart polling; OnTimer passes every other id to the base class.
#define TIMER_RESTART_MONITOR 12

// The device combo and the lines list box share one rectangle; RefreshLines shows one and hides
// the other.
vrwx::DlgTemplate RecSourceTemplate() {
    return CPrefsSubDlg::PageTemplate(
        206, {{DlgKind::Static, 0xFFFF, L"Record Control:", 6, 6, 80, 8},
              {DlgKind::ComboBox, IDC_RS_CONTROL, L"", 6, 16, 176, 100},
              {DlgKind::Static, 0xFFFF, L"", 6, 34, 176, 1, SS_ETCHEDHORZ},
              {DlgKind::Static, IDC_RS_LABEL, L"Record Device:", 6, 40, 80, 8, SS_NOTIFY},
              {DlgKind::ComboBox, IDC_RS_DEVICE, L"", 6, 50, 176, 100},
              {DlgKind::ListBox, IDC_RS_LINES, L"", 6, 50, 176, 36, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL, 0,
               true},
              {DlgKind::Static, 0xFFFF, L"Volume Level:", 6, 90, 60, 8},
              {DlgKind::CheckBox, IDC_RS_AUTO, L"Autosetting", 6, 104, 60, 10},
              {DlgKind::Static, IDC_RS_L, L"L", 70, 92, 8, 8},
              {DlgKind::Slider, IDC_RS_LEFT, L"", 80, 90, 100, 12},
              {DlgKind::Static, IDC_RS_R, L"R", 70, 108, 8, 8},
              {DlgKind::Slider, IDC_RS_RIGHT, L"", 80, 106, 100, 12}});
}

// The last entry whose lower-cased name holds "you hear" or "mix", or -1.
int MixLikeEntry(const std::vector<CString>& names) {
    // A later match replaces an earlier one, so for names "Stereo Mix" and "What You Hear" the
    // result is 1. MakeLower makes the match case-insensitive.
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i) {
        CString n = names[i];
        n.MakeLower();
        if (n.Find(L"you hear") >= 0 || n.Find(L"mix") >= 0) found = static_cast<int>(i);
    }
    return found;
}

}  // namespace

// ---------------------------------------------------------------------
// Page

CPageRecSource::CPageRecSource(CRecOption_RecSource& s, IPrefsHost* host)
    : CPrefsSubDlg(RecSourceTemplate()), m_s(s), m_host(host) {
    MapCommand(IDC_RS_CONTROL, CBN_SELENDOK, [this] { OnRecordControlChange(); });
    MapCommand(IDC_RS_DEVICE, CBN_SELENDOK, [this] { OnRecordDeviceChange(); });
    MapCommand(IDC_RS_LINES, CLBN_CHKCHANGE, [this] { OnLineCheckChange(); });
    MapClicked(IDC_RS_AUTO, [this] { OnAutosetting(); });
    // The device label is drawn as a link (SetLink in OnInitDialog); a click asks the host to open
    // the desktop's recording control.
    MapNotify(IDC_RS_LABEL, NM_ADLABEL_CLICKED, [this](NMHDR*, LRESULT*) {
        if (m_host) m_host->PrefsOpenRecordControl();
    });
    // Both volume sliders report here with their window in lParam; OnHScroll ignores any other
    // sender.
    MapMessage(WM_HSCROLL, [this](WPARAM, LPARAM l) -> LRESULT {
        OnHScroll(reinterpret_cast<HWND>(l));
        return 0;
    });
    MapMessage(MM_MIXM_LINE_CHANGE, [this](WPARAM w, LPARAM) -> LRESULT {
        OnMixerLineChange(reinterpret_cast<HMIXER>(w));
        return 0;
    });
}

// Closes the mixer that UpdateControls or OnRecordControlChange opened.
CPageRecSource::~CPageRecSource() { m_mixer.CloseMixer(); }

void CPageRecSource::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RS_CONTROL, m_cbControl);
    DDX_Control(pDX, IDC_RS_DEVICE, m_cbDevice);
    DDX_Control(pDX, IDC_RS_LINES, m_lstLines);
    DDX_Control(pDX, IDC_RS_LEFT, m_slLeft);
    DDX_Control(pDX, IDC_RS_RIGHT, m_slRight);
    DDX_Control(pDX, IDC_RS_AUTO, m_chkAuto);
    DDX_Control(pDX, IDC_RS_LABEL, m_lblDevice);
}

void CPageRecSource::ListSources() {
    // Without a host the page always uses mixer mode.
    m_bEndpoints = m_host && m_host->PrefsEndpointMode();
    m_mixer.SetEndpointMode(m_bEndpoints ? TRUE : FALSE);
    // The three tables are rebuilt together and stay index-aligned: m_mixerIds[i] and
    // m_waveInLines[i] belong to m_controlNames[i]. In endpoint mode only the names are filled.
    m_controlNames.clear();
    m_mixerIds.clear();
    m_waveInLines.clear();
    if (m_bEndpoints) {
        // Index 0 captures from an input endpoint and 1 from a playback device; UpdateControls
        // clamps MixerControlIdx to this pair.
        m_controlNames = {L"Normal Mode - Record from Capture Device", L"Direct Mode - Record from Playback Device"};
        m_mixer.EnumEndpoints();
    } else if (m_mixer.EnumMixerDevices()) {
        // Every device with a recording destination (the tables grow with
        // the devices; none is cut off).
        for (const MixerDevInfo& d : m_mixer.m_arrMixerDevs) {
            // Skipped devices make a combo index differ from a mixer id; m_mixerIds maps it back.
            if (!d.bHasWaveIn) continue;
            m_controlNames.push_back(d.strWaveInName);
            m_mixerIds.push_back(d.uMixerId);
            m_waveInLines.push_back(d.dwWaveInLineId);
        }
    }
}

void CPageRecSource::Settle() {
    // With a window, OnInitDialog does this work; here the stored indexes are only settled before
    // the window exists.
    if (HasWindow()) return;
    ListSources();
    UpdateControls();
}

BOOL CPageRecSource::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    m_lblDevice.SetLink(TRUE, TRUE);
    m_chkAuto.SetToolTipText(L"Autosetting Volume");
    m_chkAuto.SetCheck(m_s.AutosettingVolume ? BST_CHECKED : BST_UNCHECKED);
    // The range 0..65535 is the volume range used for the sliders; a tick and page step of 6553
    // give ten steps across it.
    for (CSliderCtrl* sl : {&m_slLeft, &m_slRight}) {
        sl->SetRange(0, 65535);
        sl->SetTicFreq(6553);
        sl->SetPageSize(6553);
    }
    m_cbControl.ResetContent();
    ListSources();
    for (const CString& name : m_controlNames) m_cbControl.AddString(name.c_str());
    UpdateControls();
    return TRUE;
}

int CPageRecSource::GetDeviceCount() const { return static_cast<int>(m_controlNames.size()); }

// The controls' calls do nothing while the window does not exist.
void CPageRecSource::UpdateControls() {
    // With no devices listed, the stored indexes are left as they are and no mixer is opened.
    const int count = GetDeviceCount();
    if (count > 0) {
        if (m_bEndpoints) {
            // Endpoint mode has exactly two controls, so any other stored value, such as 3,
            // becomes 0.
            if (m_s.MixerControlIdx < 0 || m_s.MixerControlIdx > 1) m_s.MixerControlIdx = 0;
        } else {
            // An index past the listed devices, such as 2 with two devices, falls back to the
            // first device.
            if (m_s.MixerControlIdx < 0 || m_s.MixerControlIdx >= count) m_s.MixerControlIdx = 0;
            m_uMixerId = m_mixerIds[static_cast<size_t>(m_s.MixerControlIdx)];
            m_dwLineId = m_waveInLines[static_cast<size_t>(m_s.MixerControlIdx)];
            m_mixer.OpenMixer(GetSafeHwnd(), m_uMixerId);
        }
        m_cbControl.SetCurSel(m_s.MixerControlIdx);
        RefreshLines();
    }
    m_chkAuto.SetCheck(m_s.AutosettingVolume ? BST_CHECKED : BST_UNCHECKED);
}

void CPageRecSource::RefreshLines() {
    m_cbDevice.ResetContent();
    m_lstLines.ResetContent();
    // m_bLineList decides which control is shown and which path RefreshVolume and
    // ApplySliderVolume take. It is cleared first, so a failed enumeration leaves the single-line
    // path.
    m_bLineList = false;
    // In mixer mode a failed enumeration returns with both controls empty and the sliders
    // untouched.
    if (!m_bEndpoints && !m_mixer.EnumRecordLines()) return;
    std::vector<CString> names;
    if (m_bEndpoints)
        names = m_mixer.m_arrEndpointNames;
    else
        for (const RecLineInfo& l : m_mixer.m_arrRecLines) names.push_back(l.strName);
    const int count = static_cast<int>(names.size());
    // The line list is used only when the mixer selects by muting, which lets several lines record
    // together; endpoint mode and MUX mixers use the combo.
    m_bLineList = !m_bEndpoints && m_mixer.IsMuteSelect();
    m_cbDevice.ShowWindow(m_bLineList ? SW_HIDE : SW_SHOW);
    m_lstLines.ShowWindow(m_bLineList ? SW_SHOW : SW_HIDE);
    if (m_bLineList) {
        // The stored ticks reach the mixer before the list is filled, so the list shows the
        // mixer's marks after they are applied.
        ApplyStoredChecks();
        FillLineList();
        RefreshVolume(m_s.AutosettingVolume);
        return;
    }
    for (const CString& n : names) m_cbDevice.AddString(n.c_str());
    if (m_bEndpoints) {
        // An out-of-range stored device, such as -1, becomes the last mix-like endpoint, or
        // otherwise endpoint 0.
        if (m_s.RecordDeviceIdx < 0 || m_s.RecordDeviceIdx >= count) {
            const int def = MixLikeEntry(names);
            m_s.RecordDeviceIdx = def >= 0 ? def : 0;
        }
        m_cbDevice.SetCurSel(m_s.RecordDeviceIdx);
        // In Direct Mode (index 1) the device cannot be picked, yet its index is still passed to
        // the engine.
        m_cbDevice.EnableWindow(m_s.MixerControlIdx == 0);
        CMediaManager* mm = m_host ? m_host->PrefsEngine() : nullptr;
        // The engine is told only when its loopback flag or endpoint index differs from the
        // settings, so a refresh with no change leaves the monitor running.
        if (mm && ((m_s.MixerControlIdx == 1) != (mm->IsLoopback() != FALSE) ||
                   m_s.RecordDeviceIdx != mm->GetEndpointIndex())) {
            mm->SetCaptureEndpoint(m_s.MixerControlIdx == 1, m_s.RecordDeviceIdx);
            RestartMonitor();
        }
    } else {
        // One source at a time, through the MUX.
        if (m_s.RecordDeviceIdx < 0 || m_s.RecordDeviceIdx >= count) {
            int def = MixLikeEntry(names);
            if (def < 0)
                for (int i = 0; i < count; ++i)
                    if (m_mixer.m_arrRecLines[static_cast<size_t>(i)].bSelected) def = i;
            m_s.RecordDeviceIdx = def >= 0 ? def : 0;
        }
        m_cbDevice.SetCurSel(m_s.RecordDeviceIdx);
        // Skipped with no lines, because index 0 would not exist.
        if (count > 0) m_mixer.SelectSourceByMux(m_s.RecordDeviceIdx);
    }
    RefreshVolume(m_s.AutosettingVolume);
}

std::vector<CRecOption_RecSource::MixLine> CPageRecSource::Lines() const {
    std::vector<CRecOption_RecSource::MixLine> lines;
    // Pairs of source name and line name; OnMixerLineChange compares them, and the stored ticks
    // are kept by them.
    for (const RecLineInfo& l : m_mixer.m_arrRecLines) lines.push_back({l.strSourceName, l.strName});
    return lines;
}

void CPageRecSource::ApplyStoredChecks() {
    std::vector<int> flags;
    // Nothing is applied when LineChecksOf cannot map the stored text onto the current lines.
    if (!CRecOption_RecSource::LineChecksOf(m_s.RecordLineChecks, Lines(), flags)) return;
    m_mixer.SelectSourcesByMute(flags.data(), static_cast<int>(flags.size()), true);
}

void CPageRecSource::FillLineList() {
    // Several lines at once: the list shows which the mixer records.
    m_lstLines.ResetContent();
    for (size_t i = 0; i < m_mixer.m_arrRecLines.size(); ++i) {
        m_lstLines.AddString(m_mixer.m_arrRecLines[i].strName.c_str());
        m_lstLines.SetCheck(static_cast<int>(i), m_mixer.m_arrRecLines[i].bSelected ? 1 : 0);
    }
}

void CPageRecSource::OnMixerLineChange(HMIXER hMixer) {
    // Sent for each destination of the mixer: only a change of the
    // recording destination's lines is acted on.
    if (m_bEndpoints || !hMixer || hMixer != m_mixer.m_hMixer) return;
    // A notice that leaves the lines unchanged ends at the comparison below.
    const std::vector<CRecOption_RecSource::MixLine> before = Lines();
    m_mixer.EnumRecordLines();
    const std::vector<CRecOption_RecSource::MixLine> now = Lines();
    if (now == before) return;
    if (m_mixer.IsMuteSelect()) {
        // With no lines, or with the combo still shown although the mixer now selects by muting,
        // control falls through to RefreshLines, which rebuilds the page.
        if (m_bLineList && !now.empty()) {
            // The mixer holds its marks by source: a line still here keeps
            // its tick; a new one is ticked when its source is stored.
            std::vector<int> marks;
            for (const RecLineInfo& l : m_mixer.m_arrRecLines) marks.push_back(l.bSelected ? 1 : 0);
            std::vector<int> ticks =
                CRecOption_RecSource::LineChecksAfterChange(m_s.RecordLineChecks, before, now, marks);
            m_mixer.SelectSourcesByMute(ticks.data(), static_cast<int>(ticks.size()), true);
            FillLineList();
            RefreshVolume(m_s.AutosettingVolume);
            return;
        }
    } else {
        // One line at a time: the chosen source stays chosen at its new
        // place (the mixer's selection follows the source); when it went,
        // the line the mixer records now is shown (or, with none, the
        // page's rule for a first choice picks one).
        m_s.RecordDeviceIdx = -1;
        for (size_t i = 0; i < m_mixer.m_arrRecLines.size(); ++i)
            if (m_mixer.m_arrRecLines[i].bSelected) m_s.RecordDeviceIdx = static_cast<int>(i);
    }
    RefreshLines();
}

bool CPageRecSource::LineIsMono() const {
    const int i = m_s.RecordDeviceIdx;
    // An out-of-range index counts as stereo, so both sliders stay shown.
    if (i < 0 || i >= static_cast<int>(m_mixer.m_arrRecLines.size())) return false;
    return m_mixer.m_arrRecLines[static_cast<size_t>(i)].nChannels == 1;
}

void CPageRecSource::RefreshVolume(BOOL bAuto) {
    if (m_bEndpoints) {
        DWORD v = 0;
        // Autosetting writes kAutoVolume and shows it; otherwise the slider shows the endpoint's
        // volume, and stays where it was if the volume cannot be read.
        if (bAuto) {
            m_mixer.SetEndpointVolume(m_s.RecordDeviceIdx, CRecOption_RecSource::kAutoVolume);
            m_slLeft.SetPos(CRecOption_RecSource::kAutoVolume);
        } else if (m_mixer.GetEndpointVolume(m_s.RecordDeviceIdx, &v)) {
            // The endpoint's own range (0..65535) is the slider's.
            m_slLeft.SetPos(static_cast<int>(v));
        }
        // An endpoint has one volume, so only the left slider is used; the right slider and both
        // labels are hidden.
        m_slRight.EnableWindow(FALSE);
        m_slRight.ShowWindow(SW_HIDE);
        if (CWnd* w = GetDlgItem(IDC_RS_L)) w->ShowWindow(SW_HIDE);
        if (CWnd* w = GetDlgItem(IDC_RS_R)) w->ShowWindow(SW_HIDE);
        return;
    }
    DWORD l = 0, r = 0;
    if (m_bLineList) {
        // The destination's volume, set on every line.
        if (bAuto) {
            m_mixer.SetVolume(CRecOption_RecSource::kAutoVolume, CRecOption_RecSource::kAutoVolume);
            l = r = CRecOption_RecSource::kAutoVolume;
        }
        // With autosetting off and an unreadable volume, the sliders keep their positions.
        if (bAuto || m_mixer.GetVolume(&l, &r)) {
            m_slLeft.SetPos(static_cast<int>(l));
            m_slRight.SetPos(static_cast<int>(r));
        }
        // A single slider is shown when the destination has no volume of its own or has one
        // channel.
        ShowVolumeSliders(!m_mixer.m_bDestHasVolume || m_mixer.m_nDestChannels == 1);
        return;
    }
    const int line = m_s.RecordDeviceIdx;
    // Both sliders are disabled and ShowVolumeSliders is not reached, so they stay disabled until
    // a later refresh finds a valid line.
    if (line < 0 || line >= static_cast<int>(m_mixer.m_arrRecLines.size())) {
        m_slLeft.EnableWindow(FALSE);
        m_slRight.EnableWindow(FALSE);
        return;
    }
    // dest is TRUE exactly when the line has no volume of its own.
    const BOOL dest = m_mixer.m_arrRecLines[static_cast<size_t>(line)].bHasVolume ? FALSE : TRUE;
    if (bAuto) {
        m_mixer.SetLineVolume(dest, line, CRecOption_RecSource::kAutoVolume, CRecOption_RecSource::kAutoVolume);
        m_slLeft.SetPos(CRecOption_RecSource::kAutoVolume);
        m_slRight.SetPos(CRecOption_RecSource::kAutoVolume);
    } else if (m_mixer.GetLineVolume(dest, line, &l, &r)) {
        m_slLeft.SetPos(static_cast<int>(l));
        m_slRight.SetPos(static_cast<int>(r));
    }
    ShowVolumeSliders(LineIsMono());
}

void CPageRecSource::ShowVolumeSliders(bool mono) {
    // The left slider is always usable; in mono the right one is hidden and OnHScroll keeps it
    // equal to the left.
    m_slLeft.EnableWindow(TRUE);
    m_slRight.EnableWindow(!mono);
    m_slRight.ShowWindow(mono ? SW_HIDE : SW_SHOW);
    if (CWnd* w = GetDlgItem(IDC_RS_L)) w->ShowWindow(mono ? SW_HIDE : SW_SHOW);
    if (CWnd* w = GetDlgItem(IDC_RS_R)) w->ShowWindow(mono ? SW_HIDE : SW_SHOW);
}

void CPageRecSource::OnHScroll(HWND from) {
    if (from != m_slLeft.GetSafeHwnd() && from != m_slRight.GetSafeHwnd()) return;
    const int left = m_slLeft.GetPos();
    // Moving the left slider drags the right one along, as does any move while the right one is
    // disabled. For example, left at 30000 in mono sets both to 30000. Moving the right slider
    // alone changes only the right.
    if (from == m_slLeft.GetSafeHwnd() || !m_slRight.IsWindowEnabled()) m_slRight.SetPos(left);
    ApplySliderVolume(left, m_slRight.GetPos());
}

void CPageRecSource::ApplySliderVolume(int left, int right) {
    if (m_bEndpoints) {
        // An endpoint has one level, so the larger side is applied: 20000 and 40000 give 40000.
        m_mixer.SetEndpointVolume(m_cbDevice.GetCurSel(), static_cast<DWORD>(std::max(left, right)));
        return;
    }
    if (m_bLineList) {
        m_mixer.SetVolume(static_cast<DWORD>(left), static_cast<DWORD>(right));
        return;
    }
    // The line comes from the combo's current selection, not from the stored index.
    const int line = m_cbDevice.GetCurSel();
    if (line < 0 || line >= static_cast<int>(m_mixer.m_arrRecLines.size())) {
        m_slLeft.EnableWindow(FALSE);
        m_slRight.EnableWindow(FALSE);
        return;
    }
    const BOOL dest = m_mixer.m_arrRecLines[static_cast<size_t>(line)].bHasVolume ? FALSE : TRUE;
    m_mixer.SetLineVolume(dest, line, static_cast<DWORD>(left), static_cast<DWORD>(right));
}

void CPageRecSource::OnRecordControlChange() {
    const int sel = m_cbControl.GetCurSel();
    // Picking the control already stored does nothing except clear the monitor-failed flag below.
    if (sel >= 0 && sel != m_s.MixerControlIdx) {
        m_s.MixerControlIdx = sel;
        CMediaManager* mm = m_host ? m_host->PrefsEngine() : nullptr;
        if (m_bEndpoints) {
            // The engine hands these to its capture when it starts it next.
            if (mm) mm->SetCaptureEndpoint(sel == 1, m_s.RecordDeviceIdx);
        } else if (sel < static_cast<int>(m_mixerIds.size())) {
            m_uMixerId = m_mixerIds[static_cast<size_t>(sel)];
            m_dwLineId = m_waveInLines[static_cast<size_t>(sel)];
            // The old mixer is closed before the new one opens, so the page holds one mixer handle
            // at a time.
            m_mixer.CloseMixer();
            m_mixer.OpenMixer(GetSafeHwnd(), m_uMixerId);
            if (mm) mm->SetWaveInMixer(m_uMixerId, GetDeviceCount());
        }
        RefreshLines();
        RestartMonitor();
    }
    // This runs for every pick, changed or not, so the host's heartbeat may try the monitor again.
    if (m_host) m_host->PrefsClearMonitorFailed();
}

void CPageRecSource::OnRecordDeviceChange() {
    const int sel = m_cbDevice.GetCurSel();
    if (sel < 0) return;
    if (!m_bEndpoints) {
        // In mixer mode every pick, even of the same line, reselects through the MUX and restarts
        // the monitor.
        m_s.RecordDeviceIdx = sel;
        m_mixer.SelectSourceByMux(sel);
        RestartMonitor();
    } else if (sel != m_s.RecordDeviceIdx) {
        int state = 0;
        // When GetEndpointState returns false with state 2, the user is warned and the combo
        // returns to the stored device; the settings and the engine stay unchanged.
        if (!m_mixer.GetEndpointState(sel, &state) && state == 2) {
            const CString text = CString::FormatNew(
                L"The state of %s is UnPlugged Now!\r\nPlease check it and then try to select it.",
                m_cbDevice.GetLBText(sel).c_str());
            MessageBox(GetSafeHwnd(), text.c_str(), nullptr, MB_OK);
            m_cbDevice.SetCurSel(m_s.RecordDeviceIdx);
            return;
        }
        m_s.RecordDeviceIdx = sel;
        if (CMediaManager* mm = m_host ? m_host->PrefsEngine() : nullptr) {
            mm->SetCaptureEndpoint(m_s.MixerControlIdx == 1, sel);
        }
        RestartMonitor();
    }
    // This runs even when an endpoint pick is unchanged.
    RefreshVolume(m_s.AutosettingVolume);
    if (m_host) m_host->PrefsClearMonitorFailed();
}

void CPageRecSource::OnLineCheckChange() {
    if (m_host) m_host->PrefsClearMonitorFailed();
    const int n = m_lstLines.GetCount();
    // std::max keeps a negative count from becoming a huge size.
    std::vector<int> flags(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) flags[static_cast<size_t>(i)] = m_lstLines.GetCheck(i);
    // The lines ticked now, as they were before the mixer takes the ticks.
    std::vector<int> added(flags.size(), 0);
    // The comparison is against the mixer's marks before SelectSourcesByMute changes them; only
    // lines both listed and known to the mixer count.
    for (size_t i = 0; i < flags.size() && i < m_mixer.m_arrRecLines.size(); ++i)
        added[i] = flags[i] && !m_mixer.m_arrRecLines[i].bSelected;
    // A capture of the lines follows at once: no restart of the monitor.
    m_mixer.SelectSourcesByMute(flags.data(), n, true);
    const std::vector<CRecOption_RecSource::MixLine> lines = Lines();
    // The ticks are stored as text built from the line names.
    m_s.RecordLineChecks = CRecOption_RecSource::LineChecksText(lines, flags);
    RefreshVolume(m_s.AutosettingVolume);
    // A new tick that cannot be stored is told.
    std::vector<CString> unstored;
    // This call is made only for its unstored list: the newly ticked lines that the text form
    // cannot hold.
    CRecOption_RecSource::LineChecksText(lines, added, &unstored);
    if (!unstored.empty())
        ShowProgramMessage(CRecOption_RecSource::UnstoredTicksText(unstored), DLGMSG_OK, CString(L"Veltrisco"));
}

void CPageRecSource::OnAutosetting() {
    const int on = m_chkAuto.GetCheck() == BST_CHECKED ? 1 : 0;
    // An unchanged state returns without touching any volume.
    if (on == m_s.AutosettingVolume) return;
    m_s.AutosettingVolume = on;
    RefreshVolume(on);
}

void CPageRecSource::RestartMonitor() {
    CMediaManager* mm = m_host ? m_host->PrefsEngine() : nullptr;
    // With no page window there is no progress box: a running monitor is only stopped, and the
    // host's heartbeat starts it again.
    if (mm && !HasWindow()) {
        // No page to wait over: the heartbeat starts the monitor again.
        if (mm->GetState() != MEDIA_MONITOR) return;
        mm->StopMonitor();
        if (m_host) m_host->PrefsClearMonitorFailed();
        return;
    }
    // When m_restart.Begin declines, nothing is stopped and no timer starts.
    if (!mm || !m_restart.Begin(mm->GetState() == MEDIA_MONITOR)) return;
    // One box is kept and reused across restarts, rewound to 0 each time.
    if (!m_restartBox)
        m_restartBox = std::make_unique<CProgressBox>(this, prefs::MonitorRestart::kMaxTicks);
    else
        m_restartBox->SetPos(0);
    mm->StopMonitor();
    if (m_host) m_host->PrefsClearMonitorFailed();
    // Polls every 250 ms until m_restart.Tick returns false.
    SetTimer(TIMER_RESTART_MONITOR, 250);
}

void CPageRecSource::OnTimer(UINT_PTR id) {
    if (id != TIMER_RESTART_MONITOR) {
        CPrefsSubDlg::OnTimer(id);
        return;
    }
    CMediaManager* mm = m_host ? m_host->PrefsEngine() : nullptr;
    // While Tick returns true the box shows the tick count; once it returns false the timer is
    // killed and the box removed.
    if (m_restart.Tick(mm && mm->GetState() == MEDIA_MONITOR)) {
        if (m_restartBox) m_restartBox->SetPos(m_restart.Ticks());
        return;
    }
    KillTimer(TIMER_RESTART_MONITOR);
    m_restartBox.reset();
}
