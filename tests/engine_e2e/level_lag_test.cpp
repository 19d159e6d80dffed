// How soon the monitor's levels show a sound that begins to play: a player
// of our own connects to the null sink, and from the moment it writes a
// tone the engine's level arrays (what the main window's display draws at
// its next heartbeat) are polled until they rise.
//
// The levels are taken from whole capture buffers of a fifth of a second:
// a tone shows once a buffer holding part of it is complete, so the lag is
// up to one buffer (200 ms), plus the server's own latency: the capture's
// hand-over, a tenth of a second, and what a sink's monitor that only
// feeds levels misses of a new sound's start, about one hand-over more.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "e2e_util.h"

using namespace e2e;

namespace {

using LevelLagTest = EngineTest;

int Millis(Clock::duration d) { return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

constexpr int kBufferMs = 200;          // one capture buffer
constexpr int kServerAllowanceMs = 200;  // hand-over and a monitor's missed start
constexpr int kRuns = 12;

// A playback stream on a sink, as a player opens one: connected before it
// plays, asking for a latency of latencyMs.
class Player {
public:
    Player(const char* sink, int latencyMs) {
        pa_sample_spec ss{PA_SAMPLE_S16LE, 44100, 2};
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(latencyMs) * 1000, &ss));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        int err = 0;
        m_s = pa_simple_new(nullptr, "level lag test", PA_STREAM_PLAYBACK, sink, "tone", &ss, nullptr, &attr, &err);
        if (!m_s) m_error = pa_strerror(err);
    }
    ~Player() {
        if (m_s) pa_simple_free(m_s);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    const std::string& Error() const { return m_error; }
    // Blocks while the server's buffer is full, as a player's writes do.
    bool Play(const Bytes& pcm) {
        int err = 0;
        return pa_simple_write(m_s, pcm.data(), pcm.size(), &err) == 0 && pa_simple_drain(m_s, &err) == 0;
    }

private:
    pa_simple* m_s = nullptr;
    std::string m_error;
};

}  // namespace

// A tone started on the null sink raises the loopback monitor's levels
// within one buffer plus the server's allowance.  Measured over a dozen
// tones; a loaded machine, or the server's late start of a new stream on a
// sink that has had streams before (see the harness README), may delay one
// of them, so the test fails on a clear miss only: more than a quarter of
// the tones late.
TEST_F(LevelLagTest, MonitorLevelsRiseSoonAfterAToneStartsInTheLoopback) {
    SCOPED_TRACE(PathName());
    auto mm = MakeEngine();
    UseLoopback(*mm);
    ASSERT_TRUE(mm->StartMonitor());
    const Bytes tone = Sine(1013, 0.5, 0.6);
    const double threshold = 0.03;  // about a tenth of the tone's level
    const int bound = kBufferMs + kServerAllowanceMs;
    {
        // The first sound after the capture opened is not measured: the
        // sink, with nothing playing, may have rendered up to a second
        // ahead, and the monitor gets only what it renders after that (the
        // capture's late start, whatever its pace).
        Player first(vr::harness::kNullSink, 150);
        ASSERT_TRUE(first.Error().empty()) << first.Error();
        ASSERT_TRUE(first.Play(tone));
        ASSERT_TRUE(WaitForSound(*mm));
    }

    std::vector<int> lags;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(testing::Message() << "tone " << run);
        ASSERT_TRUE(WaitUntil([&] { return MeanLevel(*mm) < threshold / 3; }, std::chrono::seconds(3)))
            << "the levels did not fall back after the last tone";
        Player player(vr::harness::kNullSink, 150);
        ASSERT_TRUE(player.Error().empty()) << player.Error();
        // Somewhere within a buffer, a different place each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(37 * run % kBufferMs));
        const auto started = Clock::now();
        std::thread writer([&] { player.Play(tone); });
        int lag = -1;
        while (Clock::now() - started < std::chrono::seconds(3)) {
            if (MeanLevel(*mm) > threshold) {
                lag = Millis(Clock::now() - started);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        writer.join();
        lags.push_back(lag < 0 ? 3000 : lag);  // never seen: late
    }
    Stop(*mm);

    std::ostringstream all;
    for (int l : lags) all << l << " ";
    const auto late = std::count_if(lags.begin(), lags.end(), [&](int l) { return l > bound; });
    EXPECT_LE(late, kRuns / 4) << "lags in ms: " << all.str() << "(bound " << bound << " ms)";
    std::sort(lags.begin(), lags.end());
    std::cout << "[ lags ms ] " << all.str() << " median " << lags[lags.size() / 2] << "\n";
}
