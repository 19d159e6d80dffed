#include "app/RecOptionPanel.h"

#include "app/GlobalHotKeys.h"
#include "app/RecSourcePage.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/VeltriscoRecorderDlg.h"

CRecOptionPanel::CRecOptionPanel(CVeltriscoRecorderDlg& main)
    : m_main(main),
      m_recSource(std::make_unique<CPageRecSource>(main.m_pages.recSource, this)),
      m_encoder(main.m_pages.encoderWav, main.m_pages.encoderMp3, main.m_pages.encoderWma, main.m_pages.encoderOgg),
      m_wav(main.m_pages.encoderWav),
      m_mp3(main.m_pages.encoderMp3),
      m_wma(main.m_pages.encoderWma, this),
      m_ogg(main.m_pages.encoderOgg),
      m_automation(main.m_pages.silentDetector, main.m_pages.fileLimitation, main.m_pages.fileAppend),
      m_silent(main.m_pages.silentDetector, this),
      m_limit(main.m_pages.fileLimitation),
      m_append(main.m_pages.fileAppend, this),
      m_hotkey(main.m_pages.hotkey, this),
      m_advance(main.m_pages.advance, this),
      m_frame(&main) {}

CRecOptionPanel::~CRecOptionPanel() = default;

void CRecOptionPanel::Create() {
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
    for (int i = 0; i < m_frame.GetPageCount(); ++i) m_frame.GetPage(i)->Settle();
}

CPrefsDialog& CRecOptionPanel::BuildFrame() {
    if (!m_frame.HasWindow()) m_frame.Create(IDD_PREFS, &m_main);
    return m_frame;
}

CPrefsSubDlg* CRecOptionPanel::BuildPage(int index) {
    BuildFrame();
    return m_frame.CreatePage(index) ? m_frame.GetPage(index) : nullptr;
}

void CRecOptionPanel::OnShown() {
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

int CRecOptionPanel::PrefsEngineState() { return m_main.m_mediaManager.GetState(); }

bool CRecOptionPanel::PrefsReRegisterHotKey(int id, UINT modifiers, UINT vk) {
    return m_main.ReRegisterHotKey(id, modifiers, vk);
}

void CRecOptionPanel::PrefsSetMonitorEnabled(bool on) { m_main.m_bMonitorEnabled = on ? 1 : 0; }

void CRecOptionPanel::PrefsMeasureInputLevel(BOOL start) { m_main.MeasureInputLevel(start); }

bool CRecOptionPanel::PrefsMeasuring() { return m_main.m_bMeasureLevel != FALSE; }

float CRecOptionPanel::PrefsMeasuredPeak() { return m_main.m_fMeasuredPeak; }

CString CRecOptionPanel::PrefsMusicFolder() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    return app ? app->m_strMyMusicFolder : CString();
}

CMediaManager* CRecOptionPanel::PrefsEngine() { return &m_main.m_mediaManager; }

void CRecOptionPanel::PrefsClearMonitorFailed() { m_main.m_bMonitorStartFailed = 0; }

bool CRecOptionPanel::PrefsEndpointMode() {
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    return app && app->m_bVista;
}

bool CRecOptionPanel::PrefsWmaLoaded() { return m_main.m_bWmaLoaded != FALSE; }

void CRecOptionPanel::PrefsOpenRecordControl() { m_main.SendMessage(WM_COMMAND, ID_TOOLS_RECORDCONTROL, 0); }
