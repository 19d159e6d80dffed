// The main window's Record Option panel: the option frame with its twelve
// pages, docked under the main window.  The pages bind to the main
// window's settings; this class answers what they ask of the main window.
#pragma once

#include <memory>

#include "app/PrefsPages.h"

class CVeltriscoRecorderDlg;
class CPageRecSource;

class CRecOptionPanel : public IPrefsHost {
public:
    explicit CRecOptionPanel(CVeltriscoRecorderDlg& main);
    ~CRecOptionPanel() override;

    // Adds the pages and settles what their start does to the loaded
    // settings; no window is made yet.  The Record Source page, which asks
    // the sound server for its devices, settles in SettleSources.
    void Create();
    void SettleSources();
    // The frame's window, made (hidden, with its current page) when it does
    // not exist yet: the first time the panel is shown.
    CPrefsDialog& BuildFrame();
    // Page index with its window, made (hidden) with the frame's when they
    // do not exist yet; null for an index outside the pages.
    CPrefsSubDlg* BuildPage(int index);
    bool IsVisible() const;
    // The frame has slid in under the main window: its page shows the
    // current settings.
    void OnShown();

    // The frame and the pages as they are (their windows may not exist).
    CPrefsDialog& Frame() { return m_frame; }
    CPageHotkey& HotkeyPage() { return m_hotkey; }
    CPageSilentDetector& SilentPage() { return m_silent; }

    // IPrefsHost
    int PrefsEngineState() override;
    bool PrefsReRegisterHotKey(int id, UINT modifiers, UINT vk) override;
    void PrefsSetMonitorEnabled(bool on) override;
    void PrefsMeasureInputLevel(BOOL start) override;
    bool PrefsMeasuring() override;
    float PrefsMeasuredPeak() override;
    CString PrefsMusicFolder() override;
    CMediaManager* PrefsEngine() override;
    void PrefsClearMonitorFailed() override;
    bool PrefsEndpointMode() override;
    bool PrefsWmaLoaded() override;
    void PrefsOpenRecordControl() override;

    CPageRecSource& RecSourcePage() { return *m_recSource; }
    // The four encoder pages show their settings again (changed elsewhere).
    void UpdateEncoderPages();

private:
    CVeltriscoRecorderDlg& m_main;
    std::unique_ptr<CPageRecSource> m_recSource;
    CPageEncoder m_encoder;
    CPageEncoderWAV m_wav;
    CPageEncoderMP3 m_mp3;
    CPageEncoderWMA m_wma;
    CPageEncoderOGG m_ogg;
    CPageAutomation m_automation;
    CPageSilentDetector m_silent;
    CPageFileLimitation m_limit;
    CPageFileAppend m_append;
    CPageHotkey m_hotkey;
    CPageAdvance m_advance;
    // Last, so that it goes first: it takes the pages' windows with it.
    CPrefsDialog m_frame;
};
