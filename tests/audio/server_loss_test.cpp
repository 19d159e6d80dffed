// Without a sound server, and when the server goes away and comes back:
// every call fails with its code within a bounded time, nothing crashes,
// and calls work again once the server is back.  The test runs a private
// daemon of its own (not the harness's), so it can stop and restart it.
#include "audio_test_util.h"
#include "tests/harness/private_daemon.h"

using namespace audiotest;

namespace {

using vr::harness::PrivateDaemon;

// Runs fn and checks it returned within a bound.
template <class F>
auto Timed(F fn, int maxMs = 5000) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = fn();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, maxMs) << "a call waited too long";
    return r;
}

}  // namespace

TEST(ServerLoss, CallsFailWhileGoneAndWorkAgainAfter) {
    char tmpl[] = "/tmp/vr-audio-loss.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    PrivateDaemon daemon(tmpl);
    // This process's sound layer talks to the private daemon only.
    setenv("PULSE_SERVER", daemon.Server().c_str(), 1);
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);

    // No server yet.
    EXPECT_EQ(Timed([] { return waveOutGetNumDevs(); }), 0u);
    EXPECT_EQ(Timed([] { return mixerGetNumDevs(); }), 0u);
    HWAVEOUT hwo = nullptr;
    EXPECT_EQ(Timed([&] { return waveOutOpen(&hwo, WAVE_MAPPER, &fmt, 0, 0, CALLBACK_NULL); }),
              static_cast<MMRESULT>(MMSYSERR_NODRIVER));
    IMMDeviceEnumerator* en = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void**>(&en)),
              S_OK);
    IMMDevice* dev = nullptr;
    EXPECT_EQ(Timed([&] { return en->GetDefaultAudioEndpoint(eRender, eConsole, &dev); }), AUDCLNT_E_SERVICE_NOT_RUNNING);

    // The server comes: the next calls work.
    ASSERT_TRUE(daemon.Start()) << "could not start a private pulseaudio";
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    ASSERT_EQ(en->GetDefaultAudioEndpoint(eRender, eConsole, &dev), S_OK);
    IAudioEndpointVolume* vol = nullptr;
    ASSERT_EQ(dev->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&vol)), S_OK);
    IAudioClient* client = nullptr;
    ASSERT_EQ(dev->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 2000000, 0, &fmt, nullptr), S_OK);
    IAudioCaptureClient* cap = nullptr;
    ASSERT_EQ(client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&cap)), S_OK);
    ASSERT_EQ(client->Start(), S_OK);
    CurrentThreadQueue();
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    std::vector<BYTE> data(176400 * 5, 1);  // 5 s, longer than the test
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(data.data());
    h.dwBufferLength = static_cast<DWORD>(data.size());
    ASSERT_EQ(waveOutPrepareHeader(hwo, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(hwo, &h, sizeof h), MMSYSERR_NOERROR);

    // The server goes away.
    daemon.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    float level = 0;
    EXPECT_EQ(Timed([&] { return vol->GetMasterVolumeLevelScalar(&level); }), AUDCLNT_E_SERVICE_NOT_RUNNING);
    UINT32 next = 0;
    EXPECT_EQ(Timed([&] { return cap->GetNextPacketSize(&next); }), AUDCLNT_E_SERVICE_NOT_RUNNING);
    WAVEHDR h2 = h;
    h2.dwFlags = 0;
    ASSERT_EQ(waveOutPrepareHeader(hwo, &h2, sizeof h2), MMSYSERR_NOERROR);
    EXPECT_EQ(Timed([&] { return waveOutWrite(hwo, &h2, sizeof h2); }), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
    EXPECT_EQ(Timed([&] { return waveOutPause(hwo); }), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
    // The queued buffer still comes back, and the device closes.
    EXPECT_EQ(Timed([&] { return waveOutReset(hwo); }), MMSYSERR_NOERROR);
    MSG msg;
    EXPECT_TRUE(WaitMessage(&msg, MM_WOM_DONE, 1000));
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(Timed([] { return waveOutGetNumDevs(); }), 0u);
    EXPECT_EQ(Timed([&] { return client->Stop(); }), S_OK);
    cap->Release();
    client->Release();

    // Back again: a new call works, and so does the kept volume interface.
    ASSERT_TRUE(daemon.Start());
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &fmt, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(vol->GetMasterVolumeLevelScalar(&level), S_OK);
    EXPECT_FLOAT_EQ(level, 1.0f);
    vol->Release();
    dev->Release();
    en->Release();
    daemon.Stop();
    audiotest::Run(std::string("rm -rf ") + tmpl);
}
