// waveIn against the harness's pipe source: what is written into the FIFO
// comes out of the buffers byte for byte.
#include <algorithm>
#include <map>
#include <memory>

#include "audio_test_util.h"
#include "platform/sync.h"

using namespace audiotest;

namespace {

// The wave id of a source, by its server name (wave ids follow the
// server's source order).
UINT SourceWaveId(const std::string& name) {
    // Parses `pactl list short sources`, whose lines begin with the server index and the name. It
    // sorts them by index and returns the position of the named source in that order. For example,
    // with indices 3, 7 and 12 and vr_test_mic8 at 12, the wave id is 2.
    std::string out = Pactl("list short sources");
    std::vector<std::pair<int, std::string>> v;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string line = out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // With no newline left, pos jumps to the end, so the last line is read once and the loop
        // stops.
        pos = nl == std::string::npos ? out.size() : nl + 1;
        int idx;
        char nm[256];
        // Lines that don't yield both fields, such as a trailing empty one, are skipped; %255s
        // keeps the name within nm's 256 bytes.
        if (std::sscanf(line.c_str(), "%d %255s", &idx, nm) == 2) v.emplace_back(idx, nm);
    }
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].second == name) return static_cast<UINT>(i);
    // The failure is recorded, but 0 is still returned, so the caller goes on with wave id 0.
    ADD_FAILURE() << "source " << name << " is missing";
    return 0;
}

// Owns n buffers of len bytes, each with its WAVEHDR. hdr(n) value-initialises every header to
// zero. The buffers are separate heap arrays, so lpData stays valid when the data vector
// reallocates.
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
    // Five buffers of a fifth of a second each. At 44100 Hz 16-bit stereo that is 176400 / 5 =
    // 35280 bytes, 200 ms per buffer and one second queued.
    Headers h(5, fmt.nAvgBytesPerSec / 5);
    for (auto& x : h.hdr) {
        EXPECT_EQ(waveInPrepareHeader(hwi, &x, sizeof x), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInAddBuffer(hwi, &x, sizeof x), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    bool resetting = false;
    int returned = 0;
    auto tailUntil = std::chrono::steady_clock::time_point::max();
    // Bounds the whole loop if MM_WIM_CLOSE never arrives.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool closed = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // feeding() is polled on every pass until it first returns false. Then a tail of tailMs
        // lets the last bytes reach the buffers before the single waveInReset.
        if (!resetting && tailUntil == std::chrono::steady_clock::time_point::max() && !feeding())
            tailUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(tailMs);
        if (!resetting && std::chrono::steady_clock::now() >= tailUntil) {
            resetting = true;
            EXPECT_EQ(waveInReset(hwi), MMSYSERR_NOERROR);
        }
        MSG msg;
        // The short 20 ms wait keeps feeding() polled and the tail and deadline checked even when
        // no buffer comes back.
        if (!CurrentThreadQueue().GetTimed(&msg, 20)) continue;
        if (msg.message == MM_WIM_DATA) {
            EXPECT_EQ(reinterpret_cast<HWAVEIN>(msg.wParam), hwi);
            auto* x = reinterpret_cast<WAVEHDR*>(msg.lParam);
            EXPECT_TRUE(x->dwFlags & WHDR_DONE);
            // Only dwBytesRecorded is taken, since buffers returned by the reset may be partly
            // filled.
            got.insert(got.end(), x->lpData, x->lpData + x->dwBytesRecorded);
            EXPECT_EQ(waveInUnprepareHeader(hwi, x, sizeof *x), MMSYSERR_NOERROR);
            // While recording, each buffer is requeued so all five keep circulating. After the
            // reset they are counted instead, and the fifth one closes the device.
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

}  // namespace

// The counting pattern through the default source (WAVE_MAPPER), 44100 Hz
// 16-bit stereo, fed at 8 times real time.
TEST(WaveIn, CountingPatternComesOutExactly44k16Stereo) {
    std::string fifo = Env("VR_PIPE_SOURCE_FIFO");
    ASSERT_FALSE(fifo.empty());
    const WAVEFORMATEX fmt = Pcm(44100, 16, 2);
    const auto pattern = Counting16Stereo(44100 * 60);  // 60 s
    std::unique_ptr<FifoWriter> w;
    auto got = RecordWhile(WAVE_MAPPER, fmt, [&] {
        // The writer is made on the first poll, which comes after waveInStart. At 8 times real
        // time the 60 s pattern takes about 7.5 s.
        if (!w) w = std::make_unique<FifoWriter>(fifo, pattern, fmt.nAvgBytesPerSec, 8.0);
        return !w->Done();
    });
    ASSERT_TRUE(w->Error().empty()) << w->Error();
    EXPECT_TRUE(HoldsExactly(got, pattern));
}

// 8000 Hz 8-bit mono from a pipe source of that format.
TEST(WaveIn, CountingPatternComesOutExactly8k8Mono) {
    std::string dir = Env("VR_HARNESS_DIR");
    ASSERT_FALSE(dir.empty());
    std::string fifo = dir + "/mic8.fifo";
    ScopedModule mod("module-pipe-source source_name=vr_test_mic8 file=" + fifo + " format=u8 rate=8000 channels=1");
    const WAVEFORMATEX fmt = Pcm(8000, 8, 1);
    const auto pattern = Counting8Mono(8000 * 60);  // 60 s
    std::unique_ptr<FifoWriter> w;
    auto got = RecordWhile(SourceWaveId("vr_test_mic8"), fmt, [&] {
        // At 30 times real time the 60 s pattern is written in about 2 s.
        if (!w) w = std::make_unique<FifoWriter>(fifo, pattern, fmt.nAvgBytesPerSec, 30.0);
        return !w->Done();
    });
    ASSERT_TRUE(w->Error().empty()) << w->Error();
    EXPECT_TRUE(HoldsExactly(got, pattern));
}
