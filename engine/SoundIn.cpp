// Capture thread: the configuration side.  No capture path is built in
// yet, so Start reports that no device could be started; the capture paths
// (wave API and audio client) come with the sound threads.
#include "engine/SoundIn.h"

#include "platform/sync.h"

CSoundIn::CSoundIn() {
    m_hStopEvent = CreateEvent(nullptr, FALSE, FALSE, L"TOQ_SoundIn_StopEnd");
    SetFormat(44100, 16, 1);
}

CSoundIn::~CSoundIn() {
    Shutdown();
    if (m_hStopEvent) CloseHandle(m_hStopEvent);
}

void CSoundIn::SetCallback(SOUNDDATAPROC pfnCallback, void* pUser) {
    m_pfnCallback = pfnCallback;
    m_pCallbackUser = pUser;
}

void CSoundIn::SetFormat(int nSampleRate, int nBitsPerSample, int nChannels) {
    m_wfx.wFormatTag = WAVE_FORMAT_PCM;
    m_wfx.nChannels = static_cast<WORD>(nChannels);
    m_wfx.nSamplesPerSec = static_cast<DWORD>(nSampleRate);
    m_wfx.wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    m_wfx.nBlockAlign = static_cast<WORD>(nChannels * nBitsPerSample / 8);
    m_wfx.nAvgBytesPerSec = m_wfx.nSamplesPerSec * m_wfx.nBlockAlign;
    m_wfx.cbSize = 0;
    m_nBufferBytes = m_wfx.nAvgBytesPerSec / 5;
}

void CSoundIn::SetDevice(UINT uDeviceId, int nDeviceCount) {
    m_uDeviceId = uDeviceId;
    m_nDeviceCount = nDeviceCount;
}

void CSoundIn::SetEndpoint(BOOL bLoopback, int nEndpointIndex) {
    m_bLoopback = bLoopback;
    m_nEndpointIndex = nEndpointIndex;
}

BOOL CSoundIn::EnableCoreAudio() {
    m_bCoreAudio = TRUE;
    return FALSE;  // no audio-client path available
}

BOOL CSoundIn::Start() { return FALSE; }  // no capture path available

BOOL CSoundIn::Stop() { return TRUE; }  // nothing runs

BOOL CSoundIn::Pause() { return TRUE; }  // nothing runs: nothing to pause

BOOL CSoundIn::Resume() { return TRUE; }  // nothing runs: nothing to resume

void CSoundIn::Shutdown() { StopAndJoin(); }
