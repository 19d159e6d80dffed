// What the fake backend injects comes back as the codes the callers test
// for; CAdMixer's edge cases on mixers of shapes the server never has.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio_test_util.h"
#include "engine/AdMixer.h"
#include "platform/sync.h"
#include "tests/fakes/audio/fakeaudio.h"

using namespace audiotest;

namespace {

// Builds one endpoint; the wide name widens each char of the id on its own, so only an ASCII id
// gives a matching name. The format defaults to 44.1 kHz 16-bit stereo.
FakeAudioDevice Dev(const std::string& id, bool capture, WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2)) {
    FakeAudioDevice d;
    d.id = id;
    d.name = std::wstring(id.begin(), id.end());
    d.capture = capture;
    d.format = fmt;
    return d;
}

// Installs a fake backend for one test.
struct Fake {
    // The backend goes in when the object is made and is removed by passing nullptr when it goes
    // out of scope. So a test that stops early on a failed ASSERT still leaves no fake backend
    // behind.
    explicit Fake(FakeAudioConfig cfg) { AudioUseFakeBackend(&cfg); }
    ~Fake() { AudioUseFakeBackend(nullptr); }
};

// Tests index devices by position: [0] speakers (render), [1] mic, [2] line, [3] the speakers'
// monitor. Reordering these breaks the indexes and the capture endpoint numbers.
FakeAudioConfig Basic() {
    FakeAudioConfig c;
    c.devices = {Dev("speakers", false), Dev("mic", true), Dev("line", true)};
    auto mon = Dev("speakers.monitor", true);
    mon.monitor = true;
    mon.monitorOf = "speakers";
    c.devices.push_back(mon);
    // Tests that depend on real-time pacing, or want a different pace, set their own speed after
    // calling Basic.
    c.speed = 8.0;
    return c;
}

// The caller owns the returned enumerator reference and must Release it.
IMMDeviceEnumerator* Enumerator() {
    IMMDeviceEnumerator* en = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void**>(&en)),
              S_OK);
    return en;
}

// The index counts only capture endpoints whose state is in the mask. The default mask takes
// unplugged ones too, so index 0 stays the mic even when the mic is unplugged. The enumerator and
// collection are released here; the device reference goes to the caller.
IMMDevice* Capture(UINT index, DWORD mask = DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED) {
    IMMDeviceEnumerator* en = Enumerator();
    IMMDeviceCollection* col = nullptr;
    EXPECT_EQ(en->EnumAudioEndpoints(eCapture, mask, &col), S_OK);
    en->Release();
    IMMDevice* d = nullptr;
    EXPECT_EQ(col->Item(index, &d), S_OK);
    col->Release();
    return d;
}

// Takes over the device reference and releases it whether or not Activate succeeds. A test passes
// an injected error as expect, and then gets nullptr back.
IAudioClient* Client(IMMDevice* d, HRESULT expect = S_OK) {
    IAudioClient* c = nullptr;
    EXPECT_EQ(d->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&c)), expect);
    d->Release();
    return c;
}

// The first capture endpoint's client and capture client, started in fmt.
void StartCapture(const WAVEFORMATEX& fmt, IAudioClient** ppClient, IAudioCaptureClient** ppCapture) {
    // ASSERTs here return only from this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. The client is handed out before Initialize so that the caller can
    // still release it after a later failure.
    IAudioClient* c = Client(Capture(0));
    ASSERT_NE(c, nullptr);
    *ppClient = c;
    // The buffer duration is in 100 ns units, so 2000000 is 0.2 s. At 44100 Hz that is the 8820
    // frames EventModeSignalsWholeBuffers checks for.
    ASSERT_EQ(c->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, &fmt, nullptr), S_OK);
    ASSERT_EQ(c->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(ppCapture)), S_OK);
    ASSERT_EQ(c->Start(), S_OK);
}

}  // namespace

// The wave API's open errors, as the playback and capture threads see them.
TEST(FakeWave, OpenErrorsComeBackAsTheirCodes) {
    // Each case puts the same open error and accepted-format list on every device, then opens
    // through WAVE_MAPPER in both directions and expects the same code. An empty format list
    // accepts any format, as the "anything" case shows with 22050 Hz 8-bit mono.
    struct Case {
        const char* what;
        MMRESULT inject;
        std::vector<WAVEFORMATEX> formats;
        WAVEFORMATEX open;
        MMRESULT expect;
    } cases[] = {
        {"busy device", MMSYSERR_ALLOCATED, {}, PcmWaveFormat(44100, 16, 2), MMSYSERR_ALLOCATED},
        {"refused format", MMSYSERR_NOERROR, {PcmWaveFormat(48000, 16, 2)}, PcmWaveFormat(44100, 16, 2),
         WAVERR_BADFORMAT},
        {"accepted format", MMSYSERR_NOERROR, {PcmWaveFormat(48000, 16, 2)}, PcmWaveFormat(48000, 16, 2),
         MMSYSERR_NOERROR},
        {"anything", MMSYSERR_NOERROR, {}, PcmWaveFormat(22050, 8, 1), MMSYSERR_NOERROR},
    };
    for (const auto& c : cases) {
        // The config is rebuilt and the Fake is made inside the loop, so each case gets a fresh
        // backend and no injection carries over.
        FakeAudioConfig cfg = Basic();
        for (auto& d : cfg.devices) {
            d.waveOpenError = c.inject;
            d.waveFormats = c.formats;
        }
        Fake fake(cfg);
        HWAVEOUT hwo = nullptr;
        EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &c.open, 0, 0, CALLBACK_NULL), c.expect) << c.what;
        // Only a successful open fills the handle, which starts as nullptr. Failed opens are
        // therefore not closed.
        if (hwo) {
            EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        }
        HWAVEIN hwi = nullptr;
        EXPECT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &c.open, 0, 0, CALLBACK_NULL), c.expect) << c.what;
        if (hwi) {
            EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        }
    }
    WCHAR text[100];
    // A known code gives a non-empty text. The unknown 12345 gives MMSYSERR_BADERRNUM instead of
    // text.
    EXPECT_EQ(waveOutGetErrorText(MMSYSERR_ALLOCATED, text, 100), MMSYSERR_NOERROR);
    EXPECT_GT(std::wcslen(text), 0u);
    EXPECT_EQ(waveOutGetErrorText(12345, text, 100), static_cast<MMRESULT>(MMSYSERR_BADERRNUM));
}

// After a refused format the playback thread retries with 48 kHz 16-bit
// stereo: what it writes is played as written.
TEST(FakeWave, PlaysIntoTheFakeSink) {
    FakeAudioConfig cfg = Basic();
    // Only the speakers are limited to 48 kHz 16-bit stereo, and the open below asks for exactly
    // that, so it must succeed.
    cfg.devices[0].waveFormats = {PcmWaveFormat(48000, 16, 2)};
    Fake fake(cfg);
    const WAVEFORMATEX fmt = PcmWaveFormat(48000, 16, 2);
    // Set up before the open, because CALLBACK_THREAD delivers MM_WOM_DONE and MM_WOM_CLOSE as
    // messages posted to this thread's id.
    CurrentThreadQueue();
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    // 48000 Hz × 4 bytes a frame = 192000 bytes a second, so each 38400-byte header holds 200 ms.
    // There are two headers back to back.
    std::vector<BYTE> data(38400 * 2);
    // A byte pattern that changes every byte (i*7+1) makes a dropped, repeated or reordered span
    // show up in the comparison below.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 1);
    WAVEHDR h[2] = {};
    for (int i = 0; i < 2; ++i) {
        h[i].lpData = reinterpret_cast<LPSTR>(data.data() + i * 38400);
        h[i].dwBufferLength = 38400;
        ASSERT_EQ(waveOutPrepareHeader(hwo, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
    }
    MSG msg;
    ASSERT_TRUE(WaitMessage(&msg, MM_WOM_DONE, 2000));
    // Completions arrive in write order, and lParam carries the header that finished.
    EXPECT_EQ(reinterpret_cast<WAVEHDR*>(msg.lParam), &h[0]);
    ASSERT_TRUE(WaitMessage(&msg, MM_WOM_DONE, 2000));
    EXPECT_EQ(reinterpret_cast<WAVEHDR*>(msg.lParam), &h[1]);
    // The sink must hold both buffers, concatenated, byte for byte.
    EXPECT_EQ(AudioFakeRendered("speakers"), data);
    // Headers are unprepared before the close; the results are not checked.
    for (auto& x : h) waveOutUnprepareHeader(hwo, &x, sizeof x);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitMessage(&msg, MM_WOM_CLOSE, 1000));
}

// The audio client's errors and format answers.
TEST(FakeAudioClient, InjectedErrorsAndFormatAnswers) {
    FakeAudioConfig cfg = Basic();
    // Capture endpoint 0 is the mic and endpoint 1 the line, so the activation error and the
    // Initialize error land on different endpoints.
    cfg.devices[1].activateError = AUDCLNT_E_DEVICE_INVALIDATED;  // mic
    cfg.devices[2].initializeError = AUDCLNT_E_DEVICE_IN_USE;     // line
    Fake fake(cfg);
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    EXPECT_EQ(Client(Capture(0), AUDCLNT_E_DEVICE_INVALIDATED), nullptr);
    IAudioClient* c = Client(Capture(1));
    ASSERT_NE(c, nullptr);
    // The injected Initialize error comes back from Initialize itself, after Activate has
    // succeeded.
    EXPECT_EQ(c->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_CROSSPROCESS, 2000000, 0, &fmt, nullptr),
              AUDCLNT_E_DEVICE_IN_USE);
    c->Release();

    // S_FALSE with the device's format as the closest match, or a refusal.
    for (int mode : {0, 1, 2}) {
        // Each mode installs its config directly over the current one. The outer Fake still passes
        // nullptr when the test ends.
        FakeAudioConfig cfg2 = Basic();
        cfg2.devices[1].format = PcmWaveFormat(48000, 16, 2);
        // Mode 0 accepts the asked format, mode 1 answers S_FALSE with the device format as the
        // closest match, and mode 2 refuses, as the branches below expect.
        cfg2.devices[1].otherFormats = mode;
        AudioUseFakeBackend(&cfg2);
        IAudioClient* cl = Client(Capture(0));
        ASSERT_NE(cl, nullptr);
        WAVEFORMATEX* closest = nullptr;
        HRESULT hr = cl->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &fmt, &closest);
        if (mode == 0) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(closest, nullptr);
        } else if (mode == 1) {
            EXPECT_EQ(hr, S_FALSE);
            ASSERT_NE(closest, nullptr);
            EXPECT_EQ(closest->nSamplesPerSec, 48000u);
            EXPECT_EQ(closest->nChannels, 2);
            EXPECT_EQ(closest->wBitsPerSample, 16);
            // The closest-match format comes back in COM task memory, so the caller frees it with
            // CoTaskMemFree; the same holds for the mix format below.
            CoTaskMemFree(closest);
        } else {
            EXPECT_EQ(hr, AUDCLNT_E_UNSUPPORTED_FORMAT);
            EXPECT_EQ(closest, nullptr);
        }
        WAVEFORMATEX* mix = nullptr;
        // The mix format is the device's 48 kHz format in all three modes, whatever
        // IsFormatSupported answered.
        ASSERT_EQ(cl->GetMixFormat(&mix), S_OK);
        EXPECT_EQ(mix->nSamplesPerSec, 48000u);
        CoTaskMemFree(mix);
        cl->Release();
    }
}

// Unplugged endpoints are listed with their state and cannot be started.
TEST(FakeAudioClient, UnpluggedEndpoints) {
    FakeAudioConfig cfg = Basic();
    // Only the mic is unplugged, so the line stays the only active capture endpoint.
    cfg.devices[1].state = DEVICE_STATE_UNPLUGGED;  // mic
    Fake fake(cfg);
    IMMDeviceEnumerator* en = Enumerator();
    IMMDeviceCollection* all = nullptr;
    IMMDeviceCollection* active = nullptr;
    ASSERT_EQ(en->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED, &all), S_OK);
    ASSERT_EQ(en->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &active), S_OK);
    en->Release();
    UINT n = 0, m = 0;
    all->GetCount(&n);
    active->GetCount(&m);
    // Two means the mic and the line. With the unplugged state filtered out, m below counts just
    // the line.
    EXPECT_EQ(n, 2u);  // the monitor is not a capture endpoint
    EXPECT_EQ(m, 1u);
    all->Release();
    active->Release();
    // With the default mask, endpoint 0 is the unplugged mic, and activating it gives
    // AUDCLNT_E_DEVICE_INVALIDATED.
    EXPECT_EQ(Client(Capture(0), AUDCLNT_E_DEVICE_INVALIDATED), nullptr);

    CAdMixer mixer;
    // In endpoint mode CAdMixer lists the unplugged mic first. GetEndpointState returns FALSE with
    // state 2 for it and TRUE with state 0 for the active line.
    mixer.SetEndpointMode(TRUE);
    ASSERT_EQ(mixer.m_arrEndpointNames.size(), 2u);
    EXPECT_EQ(mixer.m_arrEndpointNames[0], L"mic");
    int state = -1;
    EXPECT_FALSE(mixer.GetEndpointState(0, &state));
    EXPECT_EQ(state, 2);
    EXPECT_TRUE(mixer.GetEndpointState(1, &state));
    EXPECT_EQ(state, 0);
}

// Holes in the source come out as silent packets of the capture client and
// as silence in waveIn's buffers (128 for 8-bit), keeping the timing.
TEST(FakeCapture, HolesBecomeSilentPackets) {
    FakeAudioConfig cfg = Basic();
    // The loud/silent ratio of about 2 checked below means one packet in three comes out silent.
    cfg.devices[1].holeEvery = 3;
    // At 8 kHz 8-bit mono one byte is one frame, so 8000 frames are one second of device time.
    cfg.devices[1].format = PcmWaveFormat(8000, 8, 1);
    cfg.defaultSource = "mic";
    Fake fake(cfg);
    const WAVEFORMATEX fmt = PcmWaveFormat(8000, 8, 1);
    IAudioClient* c = nullptr;
    IAudioCaptureClient* cap = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartCapture(fmt, &c, &cap));
    int silent = 0, loud = 0;
    size_t frames = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Polls every 10 ms until a second of frames has arrived, giving up after 3 s of wall time.
    while (frames < 8000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        UINT32 next = 0;
        ASSERT_EQ(cap->GetNextPacketSize(&next), S_OK);
        // Drains every packet that is ready before sleeping again.
        while (next) {
            BYTE* p;
            UINT32 n;
            DWORD flags;
            ASSERT_EQ(cap->GetBuffer(&p, &n, &flags, nullptr, nullptr), S_OK);
            if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
                ++silent;
                // 8-bit PCM is unsigned and centred on 128, so a silent packet holds 0x80 and not
                // 0.
                for (UINT32 i = 0; i < n; ++i) EXPECT_EQ(p[i], 0x80);
            } else {
                ++loud;
            }
            frames += n;
            cap->ReleaseBuffer(n);
            ASSERT_EQ(cap->GetNextPacketSize(&next), S_OK);
        }
    }
    EXPECT_GE(frames, 8000u);
    EXPECT_GT(silent, 0);
    // 2.0 ± 0.5 allows for the run ending partway through a three-packet cycle.
    EXPECT_NEAR(static_cast<double>(loud) / silent, 2.0, 0.5);
    c->Stop();
    cap->Release();
    c->Release();

    // The same holes through waveIn: runs of 80 bytes (10 ms) of 0x80.
    CurrentThreadQueue();
    HWAVEIN hwi = nullptr;
    ASSERT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    // 1600 bytes at 8000 bytes a second is 200 ms. 160 bytes of 0x80 is two 10 ms runs of 80
    // bytes.
    std::vector<BYTE> buf(1600);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(buf.data());
    h.dwBufferLength = 1600;
    ASSERT_EQ(waveInPrepareHeader(hwi, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(hwi, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    MSG msg;
    ASSERT_TRUE(WaitMessage(&msg, MM_WIM_DATA, 2000));
    EXPECT_EQ(h.dwBytesRecorded, 1600u);
    size_t silence = 0;
    for (BYTE b : buf) silence += b == 0x80;
    EXPECT_GE(silence, 160u);  // at least 2 of the 6 chunks
    // Reset returns the buffer before it is unprepared and the device is closed.
    waveInReset(hwi);
    waveInUnprepareHeader(hwi, &h, sizeof h);
    EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
}

// Sound that nobody fetches for longer than the capture client holds is
// dropped: the first packet after the drop is marked, and its device
// position leaves a gap of exactly the frames that were dropped.
TEST(FakeCapture, DroppedSoundLeavesItsGapInTheDevicePosition) {
    FakeAudioConfig cfg = Basic();
    // A faster pace, so that eight seconds of device time pass quickly.
    cfg.speed = 20.0;
    // 16-bit stereo is 4 bytes a frame, so 8000 Hz gives 32000 bytes a second, and 8u * 32000
    // below is eight seconds.
    const WAVEFORMATEX fmt = PcmWaveFormat(8000, 16, 2);
    cfg.devices[1].format = fmt;
    cfg.defaultSource = "mic";
    // Every frame holds its own number (from 0) in its 32 bits.
    std::atomic<uint64_t> produced{0};
    // Byte `at` is byte at % 4, little-endian, of frame number at / 4. Example: frame 258 gives
    // bytes 0x02, 0x01, 0, 0. `produced` tracks how far the source has written.
    cfg.fill = [&](const std::string&, BYTE* dst, size_t n, uint64_t offset) {
        for (size_t i = 0; i < n; ++i) {
            const uint64_t at = offset + i;
            dst[i] = static_cast<BYTE>((at / 4) >> (8 * (at % 4)));
        }
        produced = offset + n;
    };
    Fake fake(cfg);
    IAudioClient* c = nullptr;
    IAudioCaptureClient* cap = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartCapture(fmt, &c, &cap));
    // Eight seconds of device time go by unfetched: more than it holds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (produced < 8u * 32000 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // Only after eight seconds have been produced is the client's hold certain to have overflowed.
    ASSERT_GE(produced, 8u * 32000);
    struct Packet {
        UINT64 position;
        UINT32 frames;
        DWORD flags;
        uint32_t first, last;  // the numbers of its first and last frame
    };
    std::vector<Packet> got;
    // Everything held, then on until the first packet after the drop.
    const auto fetchUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Fetches until the first packet flagged DATA_DISCONTINUITY, or until 10 s pass. At most one
    // flagged packet ever lands in got.
    while ((got.empty() || !(got.back().flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY)) &&
           std::chrono::steady_clock::now() < fetchUntil) {
        UINT32 next = 0;
        ASSERT_EQ(cap->GetNextPacketSize(&next), S_OK);
        // No packet ready yet: yield and ask again instead of calling GetBuffer.
        if (next == 0) {
            std::this_thread::yield();
            continue;
        }
        BYTE* p = nullptr;
        UINT32 n = 0;
        DWORD flags = 0;
        UINT64 position = 0;
        // `position` receives the device position, in frames, of the packet's first frame.
        ASSERT_EQ(cap->GetBuffer(&p, &n, &flags, &position, nullptr), S_OK);
        ASSERT_GT(n, 0u);
        Packet k{position, n, flags, 0, 0};
        // The first 4 bytes and the last frame's 4 bytes, at (n - 1) * 4, give the frame numbers
        // the fill wrote.
        std::memcpy(&k.first, p, 4);
        std::memcpy(&k.last, p + (n - 1) * 4, 4);
        got.push_back(k);
        cap->ReleaseBuffer(n);
    }
    c->Stop();
    cap->Release();
    c->Release();
    int marked = 0;
    for (size_t i = 1; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        // `expected` is where this packet would start if nothing had been dropped in between.
        const UINT64 expected = got[i - 1].position + got[i - 1].frames;
        // The position follows the frames' own numbers, gap or not.
        EXPECT_EQ(got[i].position - expected, got[i].first - got[i - 1].last - 1);
        if (got[i].flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) {
            ++marked;
            EXPECT_GT(got[i].position, expected);
        } else {
            EXPECT_EQ(got[i].position, expected);
        }
    }
    // Exactly one flagged packet shows the drop was reached before the time ran out.
    EXPECT_EQ(marked, 1);
}

// waveInStop returns the partly filled buffer; waveInReset every queued one.
TEST(FakeCapture, StopReturnsPartialBufferResetReturnsAll) {
    FakeAudioConfig cfg = Basic();
    // Real-time pace, so 200 ms of waiting fills only part of the first 1 s buffer.
    cfg.speed = 1.0;
    Fake fake(cfg);
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    CurrentThreadQueue();
    HWAVEIN hwi = nullptr;
    ASSERT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    // 44100 Hz × 4 bytes = 176400 bytes, which is one second per buffer.
    std::vector<std::vector<BYTE>> bufs(3, std::vector<BYTE>(176400));  // 1 s each
    std::vector<WAVEHDR> h(3);
    for (size_t i = 0; i < 3; ++i) {
        h[i].lpData = reinterpret_cast<LPSTR>(bufs[i].data());
        h[i].dwBufferLength = 176400;
        ASSERT_EQ(waveInPrepareHeader(hwi, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(hwi, &h[i], sizeof h[i]), MMSYSERR_NOERROR);
    }
    // A header still queued to the device cannot be unprepared.
    EXPECT_EQ(waveInUnprepareHeader(hwi, &h[0], sizeof h[0]), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(waveInStop(hwi), MMSYSERR_NOERROR);
    MSG msg;
    ASSERT_TRUE(WaitMessage(&msg, MM_WIM_DATA, 1000));
    auto* first = reinterpret_cast<WAVEHDR*>(msg.lParam);
    EXPECT_EQ(first, &h[0]);
    EXPECT_GT(first->dwBytesRecorded, 0u);
    EXPECT_LT(first->dwBytesRecorded, 176400u);
    // A multiple of 4 means the partial buffer ends on a whole frame.
    EXPECT_EQ(first->dwBytesRecorded % 4, 0u);
    // The counting bytes of the fake source, without a gap.
    for (DWORD i = 0; i < first->dwBytesRecorded; ++i) ASSERT_EQ(bufs[0][i], static_cast<BYTE>((i + 1) & 0xFF)) << i;
    // Close is refused while two buffers are still queued.
    EXPECT_EQ(waveInClose(hwi), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    // Reset hands back the two untouched buffers, each with its own MM_WIM_DATA.
    ASSERT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
    int back = 0;
    while (WaitMessage(&msg, MM_WIM_DATA, 500)) ++back;
    EXPECT_EQ(back, 2);
    for (auto& x : h) {
        // Every header, the partial one included, carries WHDR_DONE after the stop and the reset.
        EXPECT_TRUE(x.dwFlags & WHDR_DONE);
        EXPECT_EQ(waveInUnprepareHeader(hwi, &x, sizeof x), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitMessage(&msg, MM_WIM_CLOSE, 1000));
}

// In event mode a capture client sets its event once a whole buffer of
// sound waits, however finely the device cuts it (the fake hands over 10 ms
// at a time), and once more when the device goes away; the
// sound read after each wake runs on without a gap or a repeat.  The event
// is taken only by a client initialised for it, before it starts.
TEST(FakeAudioClient, EventModeSignalsWholeBuffers) {
    Fake fake(Basic());
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    // Auto-reset event (bManualReset FALSE), so each wait consumes one signal.
    HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    IAudioClient* polled = Client(Capture(0));
    // The handle is refused before Initialize, and again by a client initialised without
    // AUDCLNT_STREAMFLAGS_EVENTCALLBACK.
    EXPECT_EQ(polled->SetEventHandle(ev), AUDCLNT_E_NOT_INITIALIZED);
    ASSERT_EQ(polled->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, &fmt, nullptr), S_OK);
    EXPECT_EQ(polled->SetEventHandle(ev), AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED);
    polled->Release();

    IAudioClient* c = Client(Capture(0));
    ASSERT_EQ(c->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 2000000, 0, &fmt, nullptr),
              S_OK);
    // An event-mode client will not start until a non-null handle is set.
    EXPECT_EQ(c->Start(), AUDCLNT_E_EVENTHANDLE_NOT_SET);
    EXPECT_EQ(c->SetEventHandle(nullptr), E_INVALIDARG);
    ASSERT_EQ(c->SetEventHandle(ev), S_OK);
    UINT32 bufferFrames = 0;
    ASSERT_EQ(c->GetBufferSize(&bufferFrames), S_OK);
    // 0.2 s at 44100 Hz, from the 2000000 duration passed to Initialize.
    ASSERT_EQ(bufferFrames, 8820u);
    IAudioCaptureClient* cap = nullptr;
    ASSERT_EQ(c->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&cap)), S_OK);
    ASSERT_EQ(c->Start(), S_OK);

    std::vector<BYTE> got;
    unsigned wakes = 0;
    // Reads until five buffers' worth: 5 × 8820 frames × 4 bytes = 176400 bytes.
    while (got.size() < 5u * bufferFrames * 4) {
        ASSERT_EQ(WaitForSingleObject(ev, 3000), WAIT_OBJECT_0) << "after " << got.size() << " bytes";
        ++wakes;
        // Drains what is ready after each wake, with a frame size of 4, appending to got.
        ASSERT_TRUE(TakePackets(cap, 4, &got));
    }
    // The fake's counting bytes.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<BYTE>((i + 1) & 0xFF)) << "byte " << i;
    // A wake for each whole buffer (one more when sound came in while the
    // last buffer was being read), not one for each piece.
    EXPECT_LE(wakes, got.size() / (bufferFrames * 4) + 1) << got.size() << " bytes";

    // Removing the mic must set the event again. Up to 20 wakes are allowed before
    // GetNextPacketSize stops answering S_OK.
    AudioFakeRemoveDevice("mic");
    HRESULT hr = S_OK;
    for (int i = 0; i < 20 && hr == S_OK; ++i) {
        ASSERT_EQ(WaitForSingleObject(ev, 3000), WAIT_OBJECT_0) << "the device's loss was not signalled";
        UINT32 next = 0;
        hr = cap->GetNextPacketSize(&next);
    }
    EXPECT_EQ(hr, AUDCLNT_E_DEVICE_INVALIDATED);
    cap->Release();
    c->Release();
    CloseHandle(ev);
}

// A device that goes away under a running client: the calls answer
// AUDCLNT_E_DEVICE_INVALIDATED, and a kept endpoint volume fails to read
// (CAdMixer then reports FALSE, not a volume of 0).
TEST(FakeAudioClient, DeviceGoneIsInvalidated) {
    Fake fake(Basic());
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    IAudioClient* c = nullptr;
    IAudioCaptureClient* cap = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartCapture(fmt, &c, &cap));

    CAdMixer mixer;
    mixer.SetEndpointMode(TRUE);
    DWORD v = 1;
    // The mic, endpoint 0, reads full scale, 65535, while it is present.
    ASSERT_TRUE(mixer.GetEndpointVolume(0, &v));
    EXPECT_EQ(v, 65535u);

    AudioFakeRemoveDevice("mic");
    UINT32 next = 0;
    HRESULT hr = S_OK;
    // Polls for up to 100 × 10 ms, one second, for the loss to reach the running client.
    for (int i = 0; i < 100 && hr == S_OK; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        hr = cap->GetNextPacketSize(&next);
    }
    EXPECT_EQ(hr, AUDCLNT_E_DEVICE_INVALIDATED);
    v = 1;
    // After the loss the read fails and writes 0 to v, so a caller must go by the return value and
    // not by v.
    EXPECT_FALSE(mixer.GetEndpointVolume(0, &v));
    EXPECT_EQ(v, 0u);
    cap->Release();
    c->Release();
}

// Without a sound server every call fails with its code, at once.
TEST(FakeNoServer, EveryCallFails) {
    FakeAudioConfig cfg = Basic();
    // With no server, device counts are 0 and every open or enumeration fails. Creating the
    // enumerator itself still succeeds, as Enumerator expects S_OK.
    cfg.noServer = true;
    Fake fake(cfg);
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    EXPECT_EQ(waveInGetNumDevs(), 0u);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    HWAVEIN hwi;
    HWAVEOUT hwo;
    HMIXER hmx;
    EXPECT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &fmt, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &fmt, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
    // Only a failure is required from mixerOpen, not a particular code.
    EXPECT_NE(mixerOpen(&hmx, 0, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    IMMDeviceEnumerator* en = Enumerator();
    IMMDeviceCollection* col = nullptr;
    IMMDevice* dev = nullptr;
    EXPECT_EQ(en->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &col), AUDCLNT_E_SERVICE_NOT_RUNNING);
    EXPECT_EQ(en->GetDefaultAudioEndpoint(eRender, eConsole, &dev), AUDCLNT_E_SERVICE_NOT_RUNNING);
    en->Release();
    CAdMixer mixer;
    // Both kinds of CAdMixer enumeration report FALSE.
    EXPECT_FALSE(mixer.EnumEndpoints());
    EXPECT_FALSE(mixer.EnumMixerDevices());
}

// Volume changes made elsewhere reach a registered callback with GUID_NULL.
TEST(FakeEndpointVolume, ExternalChangeNotifies) {
    Fake fake(Basic());
    IMMDeviceEnumerator* en = Enumerator();
    IMMDevice* dev = nullptr;
    ASSERT_EQ(en->GetDefaultAudioEndpoint(eRender, eMultimedia, &dev), S_OK);
    en->Release();
    IAudioEndpointVolume* vol = nullptr;
    ASSERT_EQ(dev->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&vol)), S_OK);
    dev->Release();
    CQueueTarget slider;
    CAudioEndpointVolumeCallback cb;
    GUID ctx;
    // A fresh GUID serves as this side's own context for volume changes.
    CoCreateGuid(&ctx);
    cb.SetNotifyWindow(ctx, slider.GetSafeHwnd());
    ASSERT_EQ(vol->RegisterControlChangeNotify(&cb), S_OK);
    auto count = [&] {
        int n = 0;
        for (const auto& m : slider.Received()) n += m.message == WM_ENDPOINT_VOLUME_NOTIFY;
        return n;
    };
    // A change made with the callback's own context brings no notification within 300 ms.
    ASSERT_EQ(vol->SetMasterVolumeLevelScalar(0.25f, &ctx), S_OK);
    slider.PumpUntil([&] { return count() > 0; }, 300);
    EXPECT_EQ(count(), 0);
    // A change from outside the process reaches the callback and is posted to the window.
    AudioFakeSetVolume("speakers", 0.5f, true);
    ASSERT_TRUE(slider.PumpUntil([&] { return count() > 0; }, 2000));
    auto msgs = slider.Received();
    auto it = std::find_if(msgs.begin(), msgs.end(), [](const MSG& m) { return m.message == WM_ENDPOINT_VOLUME_NOTIFY; });
    // wParam is 1 and lParam is the level scaled to 0..65535.
    EXPECT_EQ(it->wParam, 1u);
    EXPECT_EQ(it->lParam, 32768);  // 0.5 x 65535 + 0.5
    EXPECT_EQ(vol->UnregisterControlChangeNotify(&cb), S_OK);
    vol->Release();
}

// ---------------------------------------------------------------------
// CAdMixer on mixers of other shapes.

namespace {

// The volume vector holds one entry per channel; mute is optional.
FakeMixerLine Line(const wchar_t* name, DWORD channels, std::vector<DWORD> vol, bool mute = false) {
    FakeMixerLine l;
    l.name = name;
    l.channels = channels;
    l.volume = std::move(vol);
    l.hasMute = mute;
    return l;
}

// A mixer with speakers first and a recording destination of three lines
// selected through a MUX (or through their MUTE controls).
FakeAudioConfig MixerConfig(int muxItems = -1, bool muteSelect = false) {
    // muxItems of -1 is the default. MixerConfig(4) gives a MUX of four items for three lines.
    FakeAudioConfig c = Basic();
    FakeMixerDevice m;
    m.name = L"Card Mixer";
    FakeMixerDestination spk;
    spk.line = Line(L"Speakers", 2, {40000, 40000}, true);
    spk.line.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    FakeMixerDestination rec;
    rec.line = Line(L"Recording Control", 2, {50000, 50000}, false);
    rec.line.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    rec.sources = {Line(L"Microphone", 1, {1000}, muteSelect), Line(L"Line In", 2, {1000, 3000}, muteSelect),
                   Line(L"Stereo Mix", 2, {2000, 500}, muteSelect)};
    if (muteSelect) {
        rec.line.hasMute = true;
        rec.line.muted = true;
        rec.sources[0].muted = false;
        rec.sources[1].muted = true;
        rec.sources[2].muted = false;
    } else {
        rec.hasMux = true;
        rec.muxItems = muxItems;
        rec.muxSelected = 1;  // items [0, 1, 0]: line 1
    }
    // A later wave-in destination is never used.
    FakeMixerDestination later = rec;
    // The later destination keeps its wave-in component type under another name and has one
    // source. The name checks below therefore show that CAdMixer took the first recording
    // destination.
    later.line.name = L"Second Recording";
    later.sources.resize(1);
    m.destinations = {spk, rec, later};
    c.mixers = {m};
    return c;
}

}  // namespace

TEST(AdMixerMux, SelectionRunsInReverseOrderOfTheLines) {
    Fake fake(MixerConfig());
    CAdMixer mixer;
    ASSERT_TRUE(mixer.EnumMixerDevices());
    ASSERT_EQ(mixer.m_arrMixerDevs.size(), 1u);
    EXPECT_EQ(mixer.m_arrMixerDevs[0].strName, L"Card Mixer");
    EXPECT_EQ(mixer.m_arrMixerDevs[0].strWaveInName, L"Recording Control");
    EXPECT_EQ(mixer.m_arrMixerDevs[0].strSpeakerName, L"Speakers");
    // Opens mixer 0 with no notify window.
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 0));
    ASSERT_TRUE(mixer.EnumRecordLines());
    ASSERT_EQ(mixer.m_arrRecLines.size(), 3u);
    EXPECT_EQ(mixer.m_strDestName, L"Recording Control");
    EXPECT_FALSE(mixer.IsMuteSelect());
    // Items [0, 1, 0] mark line 1.
    EXPECT_FALSE(mixer.m_arrRecLines[0].bSelected);
    EXPECT_TRUE(mixer.m_arrRecLines[1].bSelected);
    EXPECT_FALSE(mixer.m_arrRecLines[2].bSelected);
    // Line 0 is item 2; a line beyond the list means line 0.
    for (int line : {0, 7}) {
        ASSERT_TRUE(mixer.SelectSourceByMux(line));
        EXPECT_EQ(AudioFakeMixer(0).destinations[1].muxSelected, 2) << line;
    }
    ASSERT_TRUE(mixer.SelectSourceByMux(2));
    EXPECT_EQ(AudioFakeMixer(0).destinations[1].muxSelected, 0);
}

TEST(AdMixerMux, MuxWithMoreItemsThanLinesIsNotRead) {
    // Four MUX items against three lines cannot be mapped, so ReadSelection fails and leaves every
    // bSelected flag as it was.
    Fake fake(MixerConfig(4));
    CAdMixer mixer;
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 0));
    ASSERT_TRUE(mixer.EnumRecordLines());
    mixer.m_arrRecLines[2].bSelected = TRUE;
    EXPECT_FALSE(mixer.ReadSelection());
    EXPECT_FALSE(mixer.m_arrRecLines[0].bSelected);
    EXPECT_FALSE(mixer.m_arrRecLines[1].bSelected);
    EXPECT_TRUE(mixer.m_arrRecLines[2].bSelected);  // as it was
}

TEST(AdMixerVolume, LinesAndDestination) {
    FakeAudioConfig cfg = MixerConfig();
    // The destination volume is made unreadable so that GetVolume has to fall back on the lines.
    cfg.mixers[0].destinations[1].line.volumeReadable = false;
    Fake fake(cfg);
    CAdMixer mixer;
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 0));
    ASSERT_TRUE(mixer.EnumRecordLines());
    DWORD l = 1, r = 1;
    // A mono line reads right = 0.
    ASSERT_TRUE(mixer.GetLineVolume(FALSE, 0, &l, &r));
    EXPECT_EQ(l, 1000u);
    EXPECT_EQ(r, 0u);
    // The destination's volume cannot be read: the loudest channel of the
    // lines with a volume becomes everybody's.
    mixer.m_arrRecLines[0].bHasVolume = FALSE;
    ASSERT_TRUE(mixer.GetVolume(&l, &r));
    EXPECT_EQ(l, 3000u);
    EXPECT_EQ(r, 3000u);
    auto m = AudioFakeMixer(0);
    EXPECT_EQ(m.destinations[1].sources[1].volume, (std::vector<DWORD>{3000, 3000}));
    EXPECT_EQ(m.destinations[1].sources[2].volume, (std::vector<DWORD>{3000, 3000}));
    EXPECT_EQ(m.destinations[1].sources[0].volume, (std::vector<DWORD>{1000}));
    // Setting through a line keeps the other channel's place.
    ASSERT_TRUE(mixer.SetLineVolume(FALSE, 1, 111, 222));
    ASSERT_TRUE(mixer.GetLineVolume(FALSE, 1, &l, &r));
    EXPECT_EQ(l, 111u);
    EXPECT_EQ(r, 222u);
}

TEST(AdMixerVolume, ReadableDestinationIsCopiedToTheLines) {
    Fake fake(MixerConfig());
    CAdMixer mixer;
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 0));
    ASSERT_TRUE(mixer.EnumRecordLines());
    DWORD l = 0, r = 0;
    // The readable destination gives 50000 on both channels and is copied to each line.
    ASSERT_TRUE(mixer.GetVolume(&l, &r));
    EXPECT_EQ(l, 50000u);
    EXPECT_EQ(r, 50000u);
    EXPECT_EQ(AudioFakeMixer(0).destinations[1].sources[2].volume, (std::vector<DWORD>{50000, 50000}));
    ASSERT_TRUE(mixer.SetVolume(7, 8));
    auto m = AudioFakeMixer(0);
    EXPECT_EQ(m.destinations[1].line.volume, (std::vector<DWORD>{7, 8}));
    EXPECT_EQ(m.destinations[1].sources[0].volume, (std::vector<DWORD>{7}));
}

TEST(AdMixerMute, SeveralSourcesThroughTheirMuteControls) {
    // Selection is by mute: sources 0 and 2 are unmuted, so they count as selected, while the
    // destination itself is muted.
    Fake fake(MixerConfig(-1, true));
    CAdMixer mixer;
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 0));
    ASSERT_TRUE(mixer.EnumRecordLines());
    EXPECT_TRUE(mixer.IsMuteSelect());
    EXPECT_FALSE(mixer.m_bDestSelected);  // the destination is muted
    EXPECT_TRUE(mixer.m_arrRecLines[0].bSelected);
    EXPECT_FALSE(mixer.m_arrRecLines[1].bSelected);
    EXPECT_TRUE(mixer.m_arrRecLines[2].bSelected);
    // A mixer the backend carries itself: its lines stand for no server source.
    EXPECT_TRUE(mixer.m_arrRecLines[0].strSourceName.IsEmpty());
    const int pick[] = {0, 1, 1};
    // pick {0, 1, 1} leaves source 0 muted, unmutes sources 1 and 2, and unmutes the destination.
    ASSERT_TRUE(mixer.SelectSourcesByMute(pick, 3, true));
    auto m = AudioFakeMixer(0);
    EXPECT_FALSE(m.destinations[1].line.muted);
    EXPECT_TRUE(m.destinations[1].sources[0].muted);
    EXPECT_FALSE(m.destinations[1].sources[1].muted);
    EXPECT_FALSE(m.destinations[1].sources[2].muted);
    EXPECT_TRUE(mixer.m_bDestSelected);
    // An empty pick list returns FALSE when the last argument is false and TRUE when it is true.
    EXPECT_FALSE(mixer.SelectSourcesByMute(nullptr, 0, false));
    EXPECT_TRUE(mixer.SelectSourcesByMute(nullptr, 0, true));
}

// The mixer built from the devices: selecting a source on its MUX makes
// WAVE_MAPPER record from it.
TEST(FakeMixer, MuxSelectsTheMapperSource) {
    FakeAudioConfig cfg = Basic();
    cfg.speed = 4.0;
    // The line source writes 0x22 and every other source 0x11, so the first recorded byte shows
    // which source WAVE_MAPPER used.
    cfg.fill = [](const std::string& id, BYTE* dst, size_t n, uint64_t) {
        std::memset(dst, id == "line" ? 0x22 : 0x11, n);
    };
    Fake fake(cfg);
    CAdMixer mixer;
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 0));
    ASSERT_TRUE(mixer.EnumRecordLines());
    // The mixer built from the devices lists mic, line and the speakers' monitor, in that order.
    ASSERT_EQ(mixer.m_arrRecLines.size(), 3u);  // mic, line, speakers.monitor
    EXPECT_TRUE(mixer.m_arrRecLines[0].bSelected);
    ASSERT_TRUE(mixer.SelectSourceByMux(1));
    const WAVEFORMATEX fmt = PcmWaveFormat(8000, 8, 1);
    CurrentThreadQueue();
    HWAVEIN hwi = nullptr;
    ASSERT_EQ(waveInOpen(&hwi, WAVE_MAPPER, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    // 400 bytes at 8000 bytes a second is 50 ms.
    std::vector<BYTE> buf(400);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(buf.data());
    h.dwBufferLength = 400;
    waveInPrepareHeader(hwi, &h, sizeof h);
    waveInAddBuffer(hwi, &h, sizeof h);
    ASSERT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    MSG msg;
    ASSERT_TRUE(WaitMessage(&msg, MM_WIM_DATA, 2000));
    EXPECT_EQ(buf[0], 0x22);
    waveInReset(hwi);
    waveInUnprepareHeader(hwi, &h, sizeof h);
    waveInClose(hwi);
    ASSERT_TRUE(mixer.SelectSourceByMux(0));
}
