// The pages of the Record Option panel.  Each page binds to its settings
// object (app/core/OptionPages.h), which the main window owns; the page
// writes a setting as soon as its control changes.  What a page needs of
// the main window goes through IPrefsHost.
#pragma once

#include "app/PrefsDialog.h"
#include "app/core/OptionPages.h"
#include "engine/MediaManager.h"
#include "platform/wx/controls.h"
#include "ui/controls/AdLabel.h"
#include "ui/controls/EasyCtrls.h"

// What the pages ask of the window that owns them.
class IPrefsHost {
public:
    virtual ~IPrefsHost() = default;
    // The engine's state (MEDIA_MONITOR, MEDIA_STOP, ...).
    virtual int PrefsEngineState() = 0;
    // Releases the hot key id and grabs it with the new keys; on success the
    // matching button's tooltip names the new keys.
    virtual bool PrefsReRegisterHotKey(int id, UINT modifiers, UINT vk) = 0;
    virtual void PrefsSetMonitorEnabled(bool on) = 0;
    // The level measurement of the sensitivity dialog.
    virtual void PrefsMeasureInputLevel(BOOL start) = 0;
    virtual bool PrefsMeasuring() = 0;
    virtual float PrefsMeasuredPeak() = 0;
    // The application's "My Music" folder.
    virtual CString PrefsMusicFolder() = 0;
    // The engine (null where there is none, as in tests).
    virtual CMediaManager* PrefsEngine() = 0;
    // Lets the main window's heartbeat try the monitor again.
    virtual void PrefsClearMonitorFailed() = 0;
    // Capture endpoints (true) or the mixer's devices and lines.
    virtual bool PrefsEndpointMode() = 0;
    // Whether the WMA library was loaded at start.
    virtual bool PrefsWmaLoaded() = 0;
    // Opens the desktop's recording control ("Open Record Device Control").
    virtual void PrefsOpenRecordControl() {}
};

// ---- encoder pages

class CPageEncoder : public CPrefsSubDlg {
public:
    CPageEncoder(const CRecOption_Encoder_WAV& wav, const CRecOption_Encoder_MP3& mp3,
                 const CRecOption_Encoder_WMA& wma, const CRecOption_Encoder_OGG& ogg);
    void OnShowPage() override;

private:
    const CRecOption_Encoder_WAV& m_wav;
    const CRecOption_Encoder_MP3& m_mp3;
    const CRecOption_Encoder_WMA& m_wma;
    const CRecOption_Encoder_OGG& m_ogg;
};

class CPageEncoderWAV : public CPrefsSubDlg {
public:
    explicit CPageEncoderWAV(CRecOption_Encoder_WAV& s);
    BOOL OnInitDialog() override;
    void UpdateControls();
    void DoDataExchange(CDataExchange* pDX) override;

    CComboBox m_cbRate, m_cbBits, m_cbChannels;
    CEasyComboBox m_cbApe, m_cbFlac;

private:
    CRecOption_Encoder_WAV& m_s;
};

class CPageEncoderMP3 : public CPrefsSubDlg {
public:
    explicit CPageEncoderMP3(CRecOption_Encoder_MP3& s);
    BOOL OnInitDialog() override;
    void Settle() override;
    // Without its window it only settles the settings.
    void UpdateControls();
    void DoDataExchange(CDataExchange* pDX) override;

    CComboBox m_cbRate, m_cbChannels;
    CEasyComboBox m_cbMin, m_cbMax;
    CSliderCtrl m_slQuality;
    CEasyButton m_chkVbr, m_chkUnicode;

private:
    void ShowLists();
    void ShowVbr();
    CRecOption_Encoder_MP3& m_s;
    prefs::Mp3Lists m_lists;
};

class CPageEncoderOGG : public CPrefsSubDlg {
public:
    explicit CPageEncoderOGG(CRecOption_Encoder_OGG& s);
    BOOL OnInitDialog() override;
    void Settle() override;
    // Without its window it only settles the settings.
    void UpdateControls();
    void DoDataExchange(CDataExchange* pDX) override;

    CComboBox m_cbChannels;
    CEasyComboBox m_cbRate, m_cbMin, m_cbNom, m_cbMax;
    CSliderCtrl m_slQuality;
    CEasyButton m_rbVbr, m_rbCbr, m_rbAbr;

private:
    void ShowLists();
    void ShowMethod();
    void ShowQuality();
    CRecOption_Encoder_OGG& m_s;
    prefs::OggLists m_lists;
};

// The lists come from the WMA library's catalogue (g_WMCodec).  Without a
// library the page keeps its settings but offers nothing: every control
// disabled and the download link shown.
class CPageEncoderWMA : public CPrefsSubDlg {
public:
    CPageEncoderWMA(CRecOption_Encoder_WMA& s, IPrefsHost* host);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void Settle() override;
    // Without its window it only settles the settings.
    void UpdateControls();

    CEasyButton m_chkVbr;
    CComboBox m_cbRate, m_cbChannels, m_cbList;
    CAdLabel m_link;

private:
    void ShowLists();
    CRecOption_Encoder_WMA& m_s;
    IPrefsHost* m_host;
    prefs::WmaLists m_lists;
};

// ---- automation pages

class CPageAutomation : public CPrefsSubDlg {
public:
    CPageAutomation(const CRecOption_Automation_SilentDetector& sd, const CRecOption_Automation_FileLitmation& fl,
                    const CRecOption_Automation_FileAppend& fa);
    void OnShowPage() override;

private:
    const CRecOption_Automation_SilentDetector& m_sd;
    const CRecOption_Automation_FileLitmation& m_fl;
    const CRecOption_Automation_FileAppend& m_fa;
};

class CPageSilentDetector : public CPrefsSubDlg {
public:
    CPageSilentDetector(CRecOption_Automation_SilentDetector& s, IPrefsHost* host);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void UpdateControls();
    void OnEasySet();

    CSliderCtrl m_slSensitivity;
    CEasyEdit m_edSensitivity;
    CEasyButton m_btnEasySet;

private:
    void ApplyEnabling();
    void ReadEdits(UINT changedId);
    CRecOption_Automation_SilentDetector& m_s;
    IPrefsHost* m_host;
    bool m_bSetting = false;
};

class CPageFileLimitation : public CPrefsSubDlg {
public:
    explicit CPageFileLimitation(CRecOption_Automation_FileLitmation& s);
    BOOL OnInitDialog() override;
    void UpdateControls();

private:
    void ApplyEnabling();
    void ReadEdits(UINT changedId);
    CRecOption_Automation_FileLitmation& m_s;
    bool m_bSetting = false;
};

class CPageFileAppend : public CPrefsSubDlg {
public:
    CPageFileAppend(CRecOption_Automation_FileAppend& s, IPrefsHost* host);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void UpdateControls();

    CEasyEdit m_edMainName;
    CEasyComboBox m_cbType;

private:
    void ApplyEnabling();
    void OnBrowse();
    CRecOption_Automation_FileAppend& m_s;
    IPrefsHost* m_host;
    bool m_bSetting = false;
};

// ---- hot keys and advanced switches

class CPageHotkey : public CPrefsSubDlg {
public:
    CPageHotkey(CRecOption_Hotkey& s, IPrefsHost* host);
    BOOL OnInitDialog() override;
    void UpdateControls();
    // "Change" of one key: runs the chooser, then re-registers.
    void OnChange(int hotkeyId);
    // The re-registration after a key was chosen (what OnChange does after
    // the chooser's OK).
    bool ApplyKey(int hotkeyId, UINT modifiers, UINT vk);

private:
    CRecOption_Hotkey& m_s;
    IPrefsHost* m_host;
};

class CPageAdvance : public CPrefsSubDlg {
public:
    CPageAdvance(CRecOption_Advance& s, IPrefsHost* host);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void UpdateControls();

    CSpinButtonCtrl m_spinHigh, m_spinLow;

private:
    void ApplyEnabling();
    CRecOption_Advance& m_s;
    IPrefsHost* m_host;
};

// ---- the two small dialogs the pages open

class CDlgHotKeySettings : public CDialog {
public:
    CDlgHotKeySettings(const CRecOption_Hotkey& keys, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    BOOL IsKeyFree() const;

    UINT m_nModifiers = 0;
    UINT m_nVirtualKey = 0;
    int m_nHotKeyId = 0;
    CEasyComboBox m_cbKey, m_cbModifier;

private:
    const CRecOption_Hotkey& m_keys;
};

class CDlgEasySetSilentSV : public CDialog {
public:
    CDlgEasySetSilentSV(IPrefsHost* host, CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTimer(UINT_PTR id) override;
    void OnStart();
    // Every way out ends a running measurement.
    void OnCancel() override;
    void OnDestroy() override;

    CProgressCtrl m_progress;
    CEdit m_note;
    short m_nTicks = 0;
    int m_nSensitivity = 0;

private:
    void StopMeasuring();
    IPrefsHost* m_host;
    bool m_bMeasuring = false;
};

// The shared drag handler: a press on the dialog's body moves the dialog.
void MapDragByBody(CDialog& dlg);
