// waveOut and the render client against the harness's sinks: what is
// played comes out of the pipe sink byte for byte; a tone played into the
// null sink comes back through loopback.
#include <cmath>
#include <atomic>
#include <memory>
#include <thread>

#include "audio_test_util.h"
#include "platform/audio/monitorpace.h"

using namespace audiotest;

namespace {

// Waits until the pipe sink's capture file holds the pattern (it is
// written in real time), then checks it with the silence between buffers
// taken out.
void ExpectPipeSinkPlayed(const std::string& capture, size_t offset, const std::vector<BYTE>& pattern) {
    std::vector<BYTE> got;
    for (int i = 0; i < 40; ++i) {
        got = DropSilentFrames(ReadFrom(capture, offset & ~size_t(3)), 4);
        if (FindStart(got, pattern) != std::string::npos &&
            got.size() >= FindStart(got, pattern) + pattern.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(HoldsExactly(got, pattern));
}

struct Buffers {
    std::vector<WAVEHDR> hdr;
    explicit Buffers(int n) : hdr(static_cast<size_t>(n)) {}
};

}  // namespace

// Five buffers of a fifth of a second, refilled as they come back, with a
// pause in the middle: the pipe sink gets every byte once, in order.
TEST(WaveOut, PlaysExactlyAcrossPauseAndRestart) {
    std::string capture = Env("VR_PIPE_SINK_CAPTURE");
    ASSERT_FALSE(capture.empty());
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    const auto pattern = CountingPattern(44100 * 3 / 2);  // 1.5 s
    const size_t offset = FileSize(capture);
    CurrentThreadQueue();
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WaveIdOf("sinks", "vr_pipe_out"), &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD),
              MMSYSERR_NOERROR);
    const DWORD block = fmt.nAvgBytesPerSec / 5;
    size_t next = 0;
    Buffers b(5);
    int queued = 0;
    auto feed = [&](WAVEHDR* h) {
        if (next >= pattern.size()) return false;
        DWORD n = static_cast<DWORD>(std::min<size_t>(block, pattern.size() - next));
        h->lpData = reinterpret_cast<LPSTR>(const_cast<BYTE*>(pattern.data() + next));
        h->dwBufferLength = n;
        h->dwFlags = 0;
        next += n;
        EXPECT_EQ(waveOutPrepareHeader(hwo, h, sizeof *h), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutWrite(hwo, h, sizeof *h), MMSYSERR_NOERROR);
        ++queued;
        return true;
    };
    for (auto& h : b.hdr) feed(&h);
    EXPECT_EQ(waveOutClose(hwo), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    bool paused = false, restarted = false, closed = false;
    auto t0 = std::chrono::steady_clock::now();
    auto deadline = t0 + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && !closed) {
        auto now = std::chrono::steady_clock::now();
        if (!paused && now - t0 > std::chrono::milliseconds(400)) {
            EXPECT_EQ(waveOutPause(hwo), MMSYSERR_NOERROR);
            paused = true;
        } else if (paused && !restarted && now - t0 > std::chrono::milliseconds(800)) {
            EXPECT_EQ(waveOutRestart(hwo), MMSYSERR_NOERROR);
            restarted = true;
        }
        MSG msg;
        if (!CurrentThreadQueue().GetTimed(&msg, 20)) continue;
        if (msg.message == MM_WOM_DONE) {
            auto* h = reinterpret_cast<WAVEHDR*>(msg.lParam);
            EXPECT_TRUE(h->dwFlags & WHDR_DONE);
            EXPECT_FALSE(h->dwFlags & WHDR_INQUEUE);
            EXPECT_EQ(waveOutUnprepareHeader(hwo, h, sizeof *h), MMSYSERR_NOERROR);
            --queued;
            if (!feed(h) && queued == 0) {
                EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
            }
        } else if (msg.message == MM_WOM_CLOSE) {
            closed = true;
        }
    }
    EXPECT_TRUE(paused && restarted);
    ASSERT_TRUE(closed) << "MM_WOM_CLOSE did not arrive";
    ExpectPipeSinkPlayed(capture, offset, pattern);
}

// waveOutReset hands back every queued buffer, played or not, and the
// device closes with MM_WOM_CLOSE.
TEST(WaveOut, ResetReturnsEveryBuffer) {
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    const auto pattern = CountingPattern(44100);
    CurrentThreadQueue();
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    Buffers b(5);
    const DWORD block = fmt.nAvgBytesPerSec / 5;
    for (size_t i = 0; i < 5; ++i) {
        auto& h = b.hdr[i];
        h.lpData = reinterpret_cast<LPSTR>(const_cast<BYTE*>(pattern.data() + i * block));
        h.dwBufferLength = block;
        ASSERT_EQ(waveOutPrepareHeader(hwo, &h, sizeof h), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &h, sizeof h), MMSYSERR_NOERROR);
    }
    MSG msg;
    ASSERT_TRUE(WaitMessage(&msg, MM_WOM_DONE, 5000));  // the first one played (the sink may render ahead)
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    int done = 1;
    while (done < 5 && WaitMessage(&msg, MM_WOM_DONE, 1000)) ++done;
    EXPECT_EQ(done, 5);
    for (auto& h : b.hdr) {
        EXPECT_TRUE(h.dwFlags & WHDR_DONE);
        EXPECT_FALSE(h.dwFlags & WHDR_INQUEUE);
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &h, sizeof h), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitMessage(&msg, MM_WOM_CLOSE, 1000));
    EXPECT_EQ(waveOutClose(hwo), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

// The render client as the playback worker uses it: prefill, start, top
// up every few milliseconds, until the data runs out and the padding is 0.
TEST(RenderClient, PlaysExactly) {
    std::string capture = Env("VR_PIPE_SINK_CAPTURE");
    ASSERT_FALSE(capture.empty());
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    const auto pattern = CountingPattern(44100);  // 1 s
    const size_t offset = FileSize(capture);
    IMMDevice* dev = EndpointById(eRender, "vr_pipe_out");
    ASSERT_NE(dev, nullptr);
    IAudioClient* client = nullptr;
    ASSERT_EQ(dev->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    dev->Release();
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, &fmt, nullptr), S_OK);
    UINT32 frames = 0;
    ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
    EXPECT_EQ(frames, 8820u);
    IAudioRenderClient* render = nullptr;
    ASSERT_EQ(client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&render)), S_OK);
    size_t next = 0;
    auto fill = [&](UINT32 want) {
        BYTE* p = nullptr;
        UINT32 n = static_cast<UINT32>(std::min<size_t>(want, (pattern.size() - next) / 4));
        if (n == 0) return;
        ASSERT_EQ(render->GetBuffer(n, &p), S_OK);
        std::memcpy(p, pattern.data() + next, n * 4);
        ASSERT_EQ(render->ReleaseBuffer(n, 0), S_OK);
        next += n * 4;
    };
    fill(frames);
    BYTE* tooMuch = nullptr;
    EXPECT_EQ(render->GetBuffer(frames, &tooMuch), AUDCLNT_E_BUFFER_TOO_LARGE);
    ASSERT_EQ(client->Start(), S_OK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    UINT32 padding = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(client->GetCurrentPadding(&padding), S_OK);
        ASSERT_LE(padding, frames);
        if (next < pattern.size())
            fill(frames - padding);
        else if (padding == 0)
            break;
    }
    EXPECT_EQ(padding, 0u);
    EXPECT_EQ(client->Stop(), S_OK);
    render->Release();
    client->Release();
    ExpectPipeSinkPlayed(capture, offset, pattern);
}

// A 1 kHz tone at half scale played into the default sink (the null sink)
// is captured through loopback of the default render endpoint at the same
// frequency and level.
TEST(Loopback, CapturesToneAtFrequencyAndLevel) {
    Pactl("set-sink-volume vr_null 100%");
    Pactl("set-sink-mute vr_null 0");
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    IMMDeviceEnumerator* en = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void**>(&en)),
              S_OK);
    IMMDevice* dev = nullptr;
    ASSERT_EQ(en->GetDefaultAudioEndpoint(eRender, eConsole, &dev), S_OK);
    en->Release();
    IAudioClient* client = nullptr;
    ASSERT_EQ(dev->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    dev->Release();
    WAVEFORMATEX* closest = nullptr;
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &fmt, &closest), S_OK);
    EXPECT_EQ(closest, nullptr);
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 2000000, 0, &fmt, nullptr), S_OK);
    IAudioCaptureClient* cap = nullptr;
    ASSERT_EQ(client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&cap)), S_OK);
    ASSERT_EQ(client->Start(), S_OK);

    // The tone, 1 s.
    std::vector<BYTE> tone(44100 * 4);
    for (size_t i = 0; i < 44100; ++i) {
        auto s = static_cast<int16_t>(std::lround(16384.0 * std::sin(2 * M_PI * 1000.0 * i / 44100.0)));
        std::memcpy(&tone[i * 4], &s, 2);
        std::memcpy(&tone[i * 4 + 2], &s, 2);
    }
    CurrentThreadQueue();
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(tone.data());
    h.dwBufferLength = static_cast<DWORD>(tone.size());
    ASSERT_EQ(waveOutPrepareHeader(hwo, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(hwo, &h, sizeof h), MMSYSERR_NOERROR);

    // A sink may have rendered ahead before the tone came (the null sink
    // does, up to its latency), so the tone can start late: record until it
    // has been played and a little after.
    std::vector<int16_t> left;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    bool played = false;
    auto playedAt = deadline;
    while (std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        if (!played && CurrentThreadQueue().GetTimed(&msg, 20) && msg.message == MM_WOM_DONE) {
            played = true;
            playedAt = std::chrono::steady_clock::now();
        }
        if (played) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        UINT32 next = 0;
        ASSERT_EQ(cap->GetNextPacketSize(&next), S_OK);
        while (next) {
            BYTE* p;
            UINT32 n;
            DWORD flags;
            ASSERT_EQ(cap->GetBuffer(&p, &n, &flags, nullptr, nullptr), S_OK);
            for (UINT32 i = 0; i < n; ++i) {
                int16_t s = 0;
                if (!(flags & AUDCLNT_BUFFERFLAGS_SILENT)) std::memcpy(&s, p + i * 4, 2);
                left.push_back(s);
            }
            cap->ReleaseBuffer(n);
            ASSERT_EQ(cap->GetNextPacketSize(&next), S_OK);
        }
        if (played && std::chrono::steady_clock::now() - playedAt > std::chrono::milliseconds(400)) break;
    }
    EXPECT_TRUE(played);
    client->Stop();
    cap->Release();
    client->Release();
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);

    // The loud part: from the first to the last sample above a tenth of scale.
    size_t a = 0, b = left.size();
    while (a < b && std::abs(left[a]) < 3000) ++a;
    while (b > a && std::abs(left[b - 1]) < 3000) --b;
    ASSERT_GT(b - a, 44100u * 9 / 10) << "the tone did not come back whole";
    // Trim the edges, then measure.
    a += 2205;
    b -= 2205;
    int peak = 0;
    double sumSq = 0;
    int crossings = 0;
    for (size_t i = a; i < b; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(left[i])));
        sumSq += static_cast<double>(left[i]) * left[i];
        if (i > a && (left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    }
    const double seconds = static_cast<double>(b - a) / 44100.0;
    const double freq = crossings / 2.0 / seconds;
    const double rms = std::sqrt(sumSq / static_cast<double>(b - a));
    EXPECT_NEAR(freq, 1000.0, 10.0);
    EXPECT_NEAR(peak, 16384, 200);
    EXPECT_NEAR(rms, 16384 / std::sqrt(2.0), 200);
}

// A loopback capture switched between its prompt and its relaxed pace over
// and over while the counting pattern plays: every frame comes once, in
// order, across all the switches.  A capture of anything but a monitor has
// no pace to switch.
TEST(Loopback, PaceSwitchesLoseAndRepeatNothing) {
    Pactl("set-sink-volume vr_null 100%");
    Pactl("set-sink-mute vr_null 0");
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    IMMDevice* dev = EndpointById(eRender, vr::harness::kNullSink);
    ASSERT_NE(dev, nullptr);
    IAudioClient* client = nullptr;
    ASSERT_EQ(dev->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client)), S_OK);
    dev->Release();
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 2000000, 0, &fmt, nullptr), S_OK);
    IAudioCaptureClient* cap = nullptr;
    ASSERT_EQ(client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&cap)), S_OK);
    ASSERT_EQ(client->Start(), S_OK);

    const std::string raw = std::string(std::getenv("VR_HARNESS_DIR")) + "/pace-pattern.raw";
    {
        const auto pattern = CountingPattern(44100 * 4);
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(pattern.data()),
                                                    static_cast<std::streamsize>(pattern.size()));
    }
    std::atomic<bool> played{false};
    std::thread player([&] {
        vr::harness::Run("paplay --latency-msec=150 --raw --format=s16le --rate=44100 --channels=2 --device=" +
                         std::string(vr::harness::kNullSink) + " " + raw);
        played = true;
    });
    std::vector<BYTE> got;
    bool relaxed = false;
    int switches = 0;
    const auto start = std::chrono::steady_clock::now();
    auto nextSwitch = start;
    // Until the player is done and a little after (the monitor gets the
    // sound up to a hand-over later), ten seconds at most.
    auto until = start + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (played && until - std::chrono::steady_clock::now() > std::chrono::milliseconds(600))
            until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        if (std::chrono::steady_clock::now() >= nextSwitch) {
            relaxed = !relaxed;
            ASSERT_EQ(vraudio::SetLoopbackRelaxed(client, relaxed), S_OK);
            ++switches;
            nextSwitch += std::chrono::milliseconds(230);
        }
        UINT32 next = 0;
        ASSERT_EQ(cap->GetNextPacketSize(&next), S_OK);
        while (next) {
            BYTE* p = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            ASSERT_EQ(cap->GetBuffer(&p, &frames, &flags, nullptr, nullptr), S_OK);
            EXPECT_EQ(flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY, 0u);
            got.insert(got.end(), p, p + frames * 4);
            cap->ReleaseBuffer(frames);
            ASSERT_EQ(cap->GetNextPacketSize(&next), S_OK);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    player.join();
    client->Stop();
    cap->Release();
    client->Release();
    std::remove(raw.c_str());

    // The frames of the pattern, by the number each holds.
    const std::vector<BYTE> frames = DropSilentFrames(got, 4);
    size_t breaks = 0, count = 0;
    uint32_t last = 0;
    for (size_t i = 0; i + 4 <= frames.size(); i += 4) {
        const uint32_t lo = frames[i] | (frames[i + 1] << 8);
        const uint32_t hi = (frames[i + 2] | (frames[i + 3] << 8)) & 0x7FFF;
        const uint32_t k = lo | (hi << 16);
        if (count && k != last + 1) ++breaks;
        last = k;
        ++count;
    }
    EXPECT_GE(switches, 20);
    EXPECT_EQ(breaks, 0u) << count << " frames of the pattern";
    // All of it but a late start.
    EXPECT_GT(count, 44100u * 3) << "frames of the pattern";
    EXPECT_EQ(last, 44100u * 4) << "the pattern's end";

    // A capture device has no pace of its own to switch.
    IMMDevice* mic = EndpointById(eCapture, vr::harness::kPipeSource);
    ASSERT_NE(mic, nullptr);
    IAudioClient* micClient = nullptr;
    ASSERT_EQ(mic->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&micClient)), S_OK);
    mic->Release();
    EXPECT_EQ(vraudio::SetLoopbackRelaxed(micClient, true), AUDCLNT_E_NOT_INITIALIZED);
    ASSERT_EQ(micClient->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, &fmt, nullptr), S_OK);
    EXPECT_EQ(vraudio::SetLoopbackRelaxed(micClient, true), S_FALSE);
    micClient->Release();
}

// The wave API's side: a wave input on the null sink's monitor has a pace
// to switch (open or running), one on a capture device has none; a closed
// handle is refused.
TEST(Loopback, WaveInputsOfMonitorsAloneHaveAPace) {
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    const struct {
        const char* source;
        bool monitor;
    } cases[] = {{"vr_null.monitor", true}, {vr::harness::kPipeSource, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        HWAVEIN hwi = nullptr;
        ASSERT_EQ(waveInOpen(&hwi, WaveIdOf("sources", c.source), &fmt, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        for (bool relaxed : {true, false, true}) {
            bool applies = !c.monitor;
            EXPECT_EQ(vraudio::SetWaveInRelaxed(hwi, relaxed, &applies), MMSYSERR_NOERROR);
            EXPECT_EQ(applies, c.monitor);
            if (relaxed) {
                EXPECT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
            } else {
                EXPECT_EQ(waveInStop(hwi), MMSYSERR_NOERROR);
            }
        }
        EXPECT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
        bool applies = true;
        EXPECT_EQ(vraudio::SetWaveInRelaxed(hwi, true, &applies), MMSYSERR_INVALHANDLE);
        EXPECT_FALSE(applies);
    }
}
