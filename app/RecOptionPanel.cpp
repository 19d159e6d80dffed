/*
 * Builds the Record Option panel's pages over the main window's settings objects and answers what
 * the pages ask through IPrefsHost, each answer forwarded to the main window or the application
 * object. The constructor binds every page to its settings. Create then registers the pages with
 * the frame and settles every page except Record Source, which waits for SettleSources. The
 * frame's window is made only on demand by BuildFrame or BuildPage, and OnShown refreshes it once
 * it exists.
 */
#include "app/RecOptionPanel.h"

#include "app/GlobalHotKeys.h"
#include "app/RecSourcePage.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"

// Pages given this panel call back into it as their IPrefsHost; the pages built without it ask
// nothing of the main window.
CRecOptionPanel::CRecOptionPanel(CVeltriscoRecorderDlg& main)
    : m_main(main),
      m_recSource(std::make_unique<CPageRecSource>(main.Pages().recSource, this)),
      m_encoder(main.Pages().encoderWav, main.Pages().encoderMp3, main.Pages().encoderWma, main.Pages().encoderOgg),
      m_wav(main.Pages().encoderWav),
      m_mp3(main.Pages().encoderMp3),
      m_wma(main.Pages().encoderWma, this),
      m_ogg(main.Pages().encoderOgg),
      m_automation(main.Pages().silentDetector, main.Pages().fileLimitation, main.Pages().fileAppend),
      m_silent(main.Pages().silentDetector, this),
      m_limit(main.Pages().fileLimitation),
      m_append(main.Pages().fileAppend, this),
      m_hotkey(main.Pages().hotkey, this),
      m_advance(main.Pages().advance, this),
      m_frame(&main) {}

CRecOptionPanel::~CRecOptionPanel() = default;

void CRecOptionPanel::Create() {
    // A second call finds the pages already added and returns, so no page is ever added twice.
    if (m_frame.GetPageCount() > 0) return;
    m_frame.AddPage(*m_recSource, L"Record Source");
    m_frame.AddPage(m_encoder, L"Encoder");
    m_frame.AddPage(m_wav, L"WAV/APE/FLAC", &m_encoder);
    m_frame.AddPage(m_mp3, L"MP3", &m_encoder);
    m_frame.AddPage(m_wma, L"WMA", &m_encoder);
    m_frame.AddPage(m_ogg, L"OGG", &m_encoder);
    m_frame.AddPage(m_automation, L"Automatic Mode");
    m_frame.AddPage(m_silent, L"Silent Detector", &m_automation);
    m_frame.AddPage(m_limit, L"File Limitation", &m_automation);
    m_frame.AddPage(m_append, L"File Append", &m_automation);
    m_frame.AddPage(m_hotkey, L"HotKey");
    m_frame.AddPage(m_advance, L"Advance");
    m_frame.SetTitle(L"Record Option");
    m_frame.SetConstantText(L"Record Source");
    // Record Source is skipped because its settling lists the sound devices; the main window runs
    // that separately through SettleSources.
    for (int i = 0; i < m_frame.GetPageCount(); ++i)
        if (m_frame.GetPage(i) != m_recSource.get()) m_frame.GetPage(i)->Settle();
}

void CRecOptionPanel::SettleSources() { m_recSource->Settle(); }

CPrefsDialog& CRecOptionPanel::BuildFrame() {
    // Made once, with the main window as parent; every later call returns the same frame.
    if (!m_frame.HasWindow()) m_frame.Create(IDD_PREFS, &m_main);
    return m_frame;
}

CPrefsSubDlg* CRecOptionPanel::BuildPage(int index) {
    BuildFrame();
    // Makes the frame first if needed, so a page window never exists without the frame's.
    return m_frame.CreatePage(index) ? m_frame.GetPage(index) : nullptr;
}

void CRecOptionPanel::OnShown() {
    // Before the first BuildFrame there is no page window to refresh.
    if (!m_frame.HasWindow()) return;
    m_frame.RefreshPage();
    m_silent.UpdateControls();
}

void CRecOptionPanel::UpdateEncoderPages() {
    m_wav.UpdateControls();
    m_mp3.UpdateControls();
    m_wma.UpdateControls();
    m_ogg.UpdateControls();
}

bool CRecOptionPanel::IsVisible() const { return m_frame.HasWindow() && m_frame.IsWindowVisible(); }

int CRecOptionPanel::PrefsEngineState() { return m_main.Engine().GetState(); }

bool CRecOptionPanel::PrefsReRegisterHotKey(int id, UINT modifiers, UINT vk) {
    return m_main.ReRegisterHotKey(id, modifiers, vk);
}

void CRecOptionPanel::PrefsSetMonitorEnabled(bool on) { m_main.SetMonitorEnabled(on); }

void CRecOptionPanel::PrefsMeasureInputLevel(BOOL start) { m_main.MeasureInputLevel(start); }

bool CRecOptionPanel::PrefsMeasuring() { return m_main.MeasuringLevel(); }

float CRecOptionPanel::PrefsMeasuredPeak() { return m_main.MeasuredPeak(); }

CString CRecOptionPanel::PrefsMusicFolder() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    // Without an application object the folder is an empty string.
    return app ? app->m_strMyMusicFolder : CString();
}

CMediaManager* CRecOptionPanel::PrefsEngine() { return &m_main.Engine(); }

void CRecOptionPanel::PrefsClearMonitorFailed() { m_main.ClearMonitorStartFailed(); }

bool CRecOptionPanel::PrefsEndpointMode() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    // Endpoint mode follows the application's m_bVista flag; with no application object the pages
    // use mixer mode.
    return app && app->m_bVista;
}

bool CRecOptionPanel::PrefsWmaLoaded() { return m_main.WmaLoaded(); }

// Sent as the main window's own menu command, so it runs the same handler as the Record Control
// menu item.
void CRecOptionPanel::PrefsOpenRecordControl() { m_main.SendMessage(WM_COMMAND, ID_TOOLS_RECORDCONTROL, 0); }
