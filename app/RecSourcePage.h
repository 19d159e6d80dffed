// The Record Source page: what is recorded (a capture endpoint or the
// playback device's loopback; or, on the mixer path, a mixer device and
// its source line) and at which recording volume.
#pragma once

#include <memory>
#include <vector>

#include "app/PrefsPages.h"
#include "engine/AdMixer.h"
#include "ui/DlgMsg.h"

class CPageRecSource : public CPrefsSubDlg {
public:
    CPageRecSource(CRecOption_RecSource& s, IPrefsHost* host);
    ~CPageRecSource() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTimer(UINT_PTR id) override;

    // Without its window: the sources are listed and the stored choice is
    // settled and handed on (the engine, the mixer, the automatic volume)
    // as the page's start does.
    void Settle() override;
    // Without its window it acts on the choice as with it, controls aside.
    void UpdateControls();
    // Entries of the Record Control list (0 before the sources are listed).
    int GetDeviceCount() const;
    // The mixer device of the chosen Record Control entry.
    UINT ChosenMixerId() const { return m_uMixerId; }
    const prefs::MonitorRestart& Restart() const { return m_restart; }

    void OnRecordControlChange();
    void OnRecordDeviceChange();
    // A tick of the list of lines recorded together.
    void OnLineCheckChange();
    void OnAutosetting();
    void RefreshLines();
    void RefreshVolume(BOOL bAuto);
    void RestartMonitor();

    CEasyComboBox m_cbControl, m_cbDevice;
    // In place of the Record Device combo when the mixer records several
    // lines at once.
    CCheckListBox m_lstLines;
    CSliderCtrl m_slLeft, m_slRight;
    CEasyButton m_chkAuto;
    // "Record Device:": a click opens the desktop's recording control.
    CAdLabel m_lblDevice;
    CAdMixer m_mixer;

private:
    // The Record Control entries: the two modes, or the mixer devices with
    // a recording destination.
    void ListSources();
    void OnHScroll(HWND from);
    void ApplySliderVolume(int left, int right);
    bool LineIsMono() const;
    // The stored ticks (RecordLineChecks) made the mixer's.
    void ApplyStoredChecks();
    // The list of lines to tick, each ticked as the mixer records it.
    void FillLineList();
    // The mixer's lines changed (a server source came or went): the lines
    // are listed again, the ticks or the chosen line staying with their
    // sources.
    void OnMixerLineChange(HMIXER hMixer);
    // The mixer's source lines, in the list's order.
    std::vector<CRecOption_RecSource::MixLine> Lines() const;
    void ShowVolumeSliders(bool mono);
    CRecOption_RecSource& m_s;
    IPrefsHost* m_host;
    bool m_bEndpoints = false;
    // The mixer's lines are chosen by muting, several at once (the list).
    bool m_bLineList = false;
    UINT m_uMixerId = 0;
    DWORD m_dwLineId = static_cast<DWORD>(-1);
    // One row per Record Control entry (as many as there are devices).
    std::vector<CString> m_controlNames;
    std::vector<UINT> m_mixerIds;
    std::vector<DWORD> m_waveInLines;
    prefs::MonitorRestart m_restart;
    // Shown while the monitor restarts.
    std::unique_ptr<CProgressBox> m_restartBox;
};
