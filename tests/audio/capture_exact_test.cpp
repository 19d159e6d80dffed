// waveIn against the harness's pipe source: what is written into the FIFO
// comes out of the buffers byte for byte.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "audio_test_util.h"
#include "platform/sync.h"

using namespace audiotest;

namespace {

// Polls a capture client on a thread of its own until told to stop.
class ClientRecorder {
public:
    ClientRecorder(const std::string& endpoint, const WAVEFORMATEX& fmt) {
        IMMDevice* dev = EndpointById(eCapture, endpoint);
        if (!dev) return;
        EXPECT_EQ(dev->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&m_client)), S_OK);
        dev->Release();
        if (!m_client) return;
        EXPECT_EQ(m_client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, &fmt, nullptr), S_OK);
        EXPECT_EQ(m_client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(&m_capture)), S_OK);
        m_block = fmt.nBlockAlign;
        EXPECT_EQ(m_client->Start(), S_OK);
        m_thread = std::thread([this] { Run(); });
    }
    ~ClientRecorder() {
        Stop();
        SafeRelease(&m_capture);
        SafeRelease(&m_client);
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_client) m_client->Stop();
    }
    std::vector<BYTE> data;
    int silentPackets = 0;
    int discontinuities = 0;
    HRESULT error = S_OK;

private:
    void Run() {
        while (!m_stop && m_capture) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            UINT32 next = 0;
            if (FAILED(error = m_capture->GetNextPacketSize(&next))) return;
            while (next) {
                BYTE* p = nullptr;
                UINT32 frames = 0;
                DWORD flags = 0;
                if (FAILED(error = m_capture->GetBuffer(&p, &frames, &flags, nullptr, nullptr))) return;
                if (flags & AUDCLNT_BUFFERFLAGS_SILENT) ++silentPackets;
                if (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) ++discontinuities;
                data.insert(data.end(), p, p + frames * m_block);
                m_capture->ReleaseBuffer(frames);
                if (FAILED(error = m_capture->GetNextPacketSize(&next))) return;
            }
        }
    }
    IAudioClient* m_client = nullptr;
    IAudioCaptureClient* m_capture = nullptr;
    UINT m_block = 1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct Headers {
    std::vector<std::unique_ptr<BYTE[]>> data;
    std::vector<WAVEHDR> hdr;
    Headers(int n, DWORD len) : hdr(static_cast<size_t>(n)) {
        for (auto& h : hdr) {
            data.emplace_back(new BYTE[len]);
            h.lpData = reinterpret_cast<LPSTR>(data.back().get());
            h.dwBufferLength = len;
        }
    }
};

// Records from `device` while `writer` feeds the source; returns every byte
// the buffers brought, in order.  Ends with waveInReset and waveInClose.
std::vector<BYTE> RecordWhile(UINT device, const WAVEFORMATEX& fmt, const std::function<bool()>& feeding,
                              int tailMs = 400) {
    std::vector<BYTE> got;
    HWAVEIN hwi = nullptr;
    CurrentThreadQueue();  // our queue exists before the first post
    MMRESULT r = waveInOpen(&hwi, device, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD);
    EXPECT_EQ(r, MMSYSERR_NOERROR);
    if (r) return got;
    Headers h(5, fmt.nAvgBytesPerSec / 5);
    for (auto& x : h.hdr) {
        EXPECT_EQ(waveInPrepareHeader(hwi, &x, sizeof x), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInAddBuffer(hwi, &x, sizeof x), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    bool resetting = false;
    int returned = 0;
    auto tailUntil = std::chrono::steady_clock::time_point::max();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool closed = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!resetting && tailUntil == std::chrono::steady_clock::time_point::max() && !feeding())
            tailUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(tailMs);
        if (!resetting && std::chrono::steady_clock::now() >= tailUntil) {
            resetting = true;
            EXPECT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
        }
        MSG msg;
        if (!CurrentThreadQueue().GetTimed(&msg, 20)) continue;
        if (msg.message == MM_WIM_DATA) {
            EXPECT_EQ(reinterpret_cast<HWAVEIN>(msg.wParam), hwi);
            auto* x = reinterpret_cast<WAVEHDR*>(msg.lParam);
            EXPECT_TRUE(x->dwFlags & WHDR_DONE);
            got.insert(got.end(), x->lpData, x->lpData + x->dwBytesRecorded);
            EXPECT_EQ(waveInUnprepareHeader(hwi, x, sizeof *x), MMSYSERR_NOERROR);
            if (!resetting) {
                EXPECT_EQ(waveInPrepareHeader(hwi, x, sizeof *x), MMSYSERR_NOERROR);
                EXPECT_EQ(waveInAddBuffer(hwi, x, sizeof *x), MMSYSERR_NOERROR);
            } else if (++returned == 5) {
                EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
            }
        } else if (msg.message == MM_WIM_CLOSE) {
            closed = true;
            break;
        }
    }
    EXPECT_TRUE(closed) << "MM_WIM_CLOSE did not arrive";
    return got;
}

// Feeds `pattern` into a pipe source's FIFO at `speed` times real time
// while waveIn (device `waveId`) and a capture client on `endpoint` both
// record it; checks that each holds it byte for byte.  Returns the capture
// client's last result.
HRESULT CheckBothWaysExactly(UINT waveId, const std::string& endpoint, const std::string& fifo,
                             const WAVEFORMATEX& fmt, const std::vector<BYTE>& pattern, double speed) {
    ClientRecorder client(endpoint, fmt);
    std::unique_ptr<FifoWriter> w;
    auto got = RecordWhile(waveId, fmt, [&] {
        if (!w) w = std::make_unique<FifoWriter>(fifo, pattern, fmt.nAvgBytesPerSec, speed);
        return !w->Done();
    });
    client.Stop();
    EXPECT_TRUE(w && w->Error().empty()) << (w ? w->Error() : "nothing was written");
    EXPECT_TRUE(HoldsExactly(got, pattern)) << "waveIn";
    EXPECT_TRUE(HoldsExactly(client.data, pattern)) << "capture client, discontinuities: " << client.discontinuities;
    EXPECT_EQ(client.silentPackets, 0);
    return client.error;
}

}  // namespace

// The counting pattern through the default source (WAVE_MAPPER) and,
// at the same time, through a capture client on the same source: 60 s of
// 44100 Hz 16-bit stereo fed faster than real time.
TEST(CaptureExact, CountingPatternThroughWaveInAndCaptureClient44k16Stereo) {
    std::string fifo = Env("VR_PIPE_SOURCE_FIFO");
    ASSERT_FALSE(fifo.empty());
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2);
    const auto pattern = CountingPattern(44100 * 60);
    EXPECT_EQ(CheckBothWaysExactly(WAVE_MAPPER, "vr_mic", fifo, fmt, pattern, 8.0), S_OK);
}

// 8000 Hz 8-bit mono from a pipe source of that format, both ways at once.
TEST(CaptureExact, CountingPatternThroughWaveInAndCaptureClient8k8Mono) {
    std::string dir = Env("VR_HARNESS_DIR");
    ASSERT_FALSE(dir.empty());
    std::string fifo = dir + "/mic8.fifo";
    ScopedModule mod("module-pipe-source source_name=vr_test_mic8 file=" + fifo + " format=u8 rate=8000 channels=1");
    const WAVEFORMATEX fmt = PcmWaveFormat(8000, 8, 1);
    const auto pattern = Counting8Mono(8000 * 60);
    CheckBothWaysExactly(WaveIdOf("sources", "vr_test_mic8"), "vr_test_mic8", fifo, fmt, pattern, 10.0);
}
