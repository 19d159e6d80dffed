// Playback thread: the configuration side.  No output path is built in
// yet, so Start reports that no device could be started; the output paths
// (wave API and audio client) come with the sound threads.
#include "engine/SoundOut.h"

#include "platform/sync.h"

CSoundOut::CSoundOut() {
    m_hStopEvent = CreateEvent(nullptr, FALSE, FALSE, L"QELM_SoundOut_StopEnd");
    SetFormat(48000, 16, 1);
}

CSoundOut::~CSoundOut() {
    Shutdown();
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

void CSoundOut::SetCallback(SOUNDDATAPROC pfnCallback, void* pUser) {
    m_pfnCallback = pfnCallback;
    m_pCallbackUser = pUser;
}

void CSoundOut::SetFormat(int nSampleRate, int nBitsPerSample, int nChannels) {
    m_wfx.wFormatTag = WAVE_FORMAT_PCM;
    m_wfx.nChannels = static_cast<WORD>(nChannels);
    m_wfx.nSamplesPerSec = static_cast<DWORD>(nSampleRate);
    m_wfx.wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    m_wfx.nBlockAlign = static_cast<WORD>(nChannels * nBitsPerSample / 8);
    m_wfx.nAvgBytesPerSec = m_wfx.nSamplesPerSec * m_wfx.nBlockAlign;
    m_wfx.cbSize = 0;
    m_nBufferBytes = m_wfx.nAvgBytesPerSec / 5;
}

BOOL CSoundOut::EnableCoreAudio() {
    m_bCoreAudio = TRUE;
    return FALSE;  // no audio-client path available
}

BOOL CSoundOut::Start() {
    m_bClosed = FALSE;
    return FALSE;  // no output path available
}

BOOL CSoundOut::Stop() { return TRUE; }  // nothing runs

BOOL CSoundOut::Pause() { return TRUE; }  // nothing runs: nothing to pause

BOOL CSoundOut::Resume() { return TRUE; }  // nothing runs: nothing to resume

void CSoundOut::StopFeeding() { m_bRunning = FALSE; }

void CSoundOut::Shutdown() { StopAndJoin(); }
