// No take loses its start: the counting pattern played into the null sink
// runs on in the loopback, so where a recording begins and ends in it says
// what was lost.  The player keeps two seconds queued (paplay's default), so
// that the server renders that far ahead of what is heard: a capture opened
// anew gets its first sound only after that.
#include "e2e_util.h"

using namespace e2e;

namespace {

class ContinuityTest : public EngineTest {
protected:
    // The engine monitoring the loopback (as the main window does by
    // default) while `seconds` of the counting pattern play into the null
    // sink; once the monitor has its sound.
    std::unique_ptr<enginetest::TestableMediaManager> MonitorThePattern(int seconds,
                                                                       std::unique_ptr<SinkPlayer>* player) {
        auto mm = MakeEngine();
        UseLoopback(*mm);
        mm->SetMonitorBetweenRecordings(TRUE);
        const std::string raw = dir.Path("count.raw");
        WriteRaw(raw, CountingPattern(44100 * seconds));
        *player = std::make_unique<SinkPlayer>(raw, vr::harness::kNullSink, 2000);
        EXPECT_TRUE(mm->StartMonitor());
        EXPECT_TRUE(WaitForSound(*mm));
        return mm;
    }
};

constexpr double kRate = 44100.0;

std::vector<Segment> FileSegments(const std::string& path) { return Segments(ReadWavPcm(path)); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A take's runs of the pattern, its start taken as it may be on the wave
// path: a take started from the running loopback monitor begins with the
// tail of the buffer in hand, and the switch may cost the monitor one
// fragment after it. One gap of at most 50 ms within the take's first tenth
// of a second counts as lost at the start (the bound for a take's start);
// the take's first run then spans it.
std::vector<Segment> TakeRuns(const std::string& path) {
    std::vector<Segment> s = FileSegments(path);
    if (!IsVistaOrLater() && s.size() == 2 && s[0].count < kRate / 10 && s[1].first > s[0].first + s[0].count &&
        s[1].first - (s[0].first + s[0].count) <= kRate * 0.05) {
        s[0].count = s[1].first + s[1].count - s[0].first;
        s.pop_back();
    }
    return s;
}

}  // namespace

// Record, Stop, Record again after 0.5, 1 and 2 s (the main window's
// monitor on, as it is by default): the second take starts with the frame
// that was playing when Record was pressed, within 50 ms, and holds the
// pattern unbroken.
TEST_F(ContinuityTest, ATakeSoonAfterAStopLosesNothingAtItsStart) {
    SCOPED_TRACE(PathName());
    std::unique_ptr<SinkPlayer> player;
    auto mm = MonitorThePattern(24, &player);
    ASSERT_FALSE(HasFailure());
    for (double gap : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "a gap of " << gap << " s");
        ASSERT_TRUE(mm->StartRecord(dir.WPath("first.wav")));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(mm->StopRecord());
        const auto stopped = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(gap));
        const auto started = Clock::now();
        ASSERT_TRUE(mm->StartRecord(dir.WPath("second.wav")));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(mm->StopRecord());
        ASSERT_TRUE(mm->WaitForWriters(30000));  // the files are complete
        ASSERT_FALSE(player->Done()) << "the pattern ended before the takes did";

        const auto first = TakeRuns(dir.Path("first.wav"));
        const auto second = TakeRuns(dir.Path("second.wav"));
        ASSERT_EQ(first.size(), 1u) << Describe(first);
        ASSERT_EQ(second.size(), 1u) << Describe(second);
        // Where the second take should begin: the first one's end plus the
        // time from its Stop to the next Record.
        const double expected = static_cast<double>(first[0].first + first[0].count) + Seconds(started - stopped) * kRate;
        const double lostMs = (static_cast<double>(second[0].first) - expected) / kRate * 1000;
        EXPECT_LT(lostMs, 50) << Describe(first) << Describe(second);
        EXPECT_GT(second[0].count, 1.4 * kRate) << "the second take is short";
    }
    Stop(*mm);
    player->Stop();
}

// The same into MP3 (whose frames do not keep the pattern): the second
// take's sound reaches the encoder at once, not only once the server has
// played out what it rendered before the capture was there, and the file
// holds as much sound as the take ran.
TEST_F(ContinuityTest, AnMp3TakeSoonAfterAStopGetsItsSoundAtOnce) {
    SCOPED_TRACE(PathName());
    auto mm = MakeEngine();
    UseLoopback(*mm);
    mm->SetMonitorBetweenRecordings(TRUE);
    const std::string raw = dir.Path("tone.raw");
    WriteRaw(raw, Sine(1000, 0.5, 14.0));
    SinkPlayer player(raw, vr::harness::kNullSink, 2000);
    ASSERT_TRUE(mm->StartMonitor());
    ASSERT_TRUE(WaitForSound(*mm));
    ASSERT_TRUE(mm->StartRecord(dir.WPath("first.mp3")));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(mm->StopRecord());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    const auto started = Clock::now();
    ASSERT_TRUE(mm->StartRecord(dir.WPath("second.mp3")));
    // Within a second the encoder has had a quarter of a second of sound
    // (a capture opened anew would get none for about the player's two
    // seconds; the capture hands sound over in whole buffers of 200 ms,
    // which a loaded machine may deliver late).
    EXPECT_TRUE(WaitUntil([&] { return RecordedBytes(*mm) >= kBytesPerSecond / 4; }, std::chrono::milliseconds(1000)))
        << RecordedBytes(*mm) << " bytes after a second";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(mm->StopRecord());
    // From Record to Stop; not the file's finishing after it.
    const double ran = Seconds(Clock::now() - started);
    ASSERT_TRUE(mm->WaitForWriters(30000));  // the files are complete
    ASSERT_FALSE(player.Done());
    Stop(*mm);
    player.Stop();

    // The sound as ffmpeg decodes it (the encoder's delay and padding are
    // in the stream's header, so the length is the take's).
    const std::string decoded = dir.Path("second.wav");
    int rc = 0;
    const std::string out = e2e::Run("ffmpeg -v error -y -i " + dir.Path("second.mp3") + " " + decoded, &rc);
    ASSERT_EQ(rc, 0) << out;
    const SoxStat st = SoxStats(decoded);
    EXPECT_NEAR(st.frequency, 1000, 20);
    // Nothing missing; on the wave path the take may begin up to one
    // buffer (200 ms) before Record.
    EXPECT_GT(st.seconds, ran - 0.1) << "the take ran " << ran << " s";
    EXPECT_LT(st.seconds, ran + 0.25) << "the take ran " << ran << " s";
}

namespace {

// The latency the sound server runs a source at (what its clients asked
// for, the lowest of them), in microseconds; -1 when the source is not
// listed.
long long ConfiguredLatencyUs(const std::string& source) {
    std::istringstream in(Pactl("list sources"));
    std::string line;
    bool inSource = false;
    while (std::getline(in, line)) {
        if (line.find("Name: ") != std::string::npos) inSource = line.substr(line.find("Name: ") + 6) == source;
        const auto at = line.find("configured ");
        if (inSource && at != std::string::npos) return std::stoll(line.substr(at + 11));
    }
    return -1;
}

}  // namespace

namespace {

Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Another program recording the loopback at the same time: parecord,
// writing the raw sound to a file until it is stopped.
class OtherRecorder {
public:
    explicit OtherRecorder(const std::string& rawFile) {
        const std::vector<std::string> args = {"parecord", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                               std::string("--device=") + vr::harness::kLoopbackSource, rawFile};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "parecord", nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
    }
    ~OtherRecorder() { Stop(); }
    OtherRecorder(const OtherRecorder&) = delete;
    OtherRecorder& operator=(const OtherRecorder&) = delete;
    bool Running() const { return m_pid > 0; }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

}  // namespace

// A take recorded from the running monitor while another program records
// the same loopback: the sound server is not re-timed at Record, so
// neither stream jumps there; each holds the pattern unbroken.
TEST_F(ContinuityTest, ATakeBesideAnotherRecorderLeavesBothStreamsUnbroken) {
    SCOPED_TRACE(PathName());
    std::unique_ptr<SinkPlayer> player;
    auto mm = MonitorThePattern(20, &player);
    ASSERT_FALSE(HasFailure());
    const std::string other = dir.Path("other.raw");
    OtherRecorder peer(other);
    ASSERT_TRUE(peer.Running());
    // The peer has the pattern (its stream opened anew: the player's two
    // seconds come first).
    ASSERT_TRUE(WaitUntil([&] { return !Segments(ReadBytes(other)).empty(); }, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(mm->StartRecord(dir.WPath("take.wav")));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(mm->StopRecord());
    ASSERT_TRUE(mm->WaitForWriters(30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    peer.Stop();
    ASSERT_FALSE(player->Done()) << "the pattern ended before the take did";
    Stop(*mm);
    player->Stop();

    const auto take = TakeRuns(dir.Path("take.wav"));
    const auto beside = Segments(ReadBytes(other));
    ASSERT_EQ(take.size(), 1u) << Describe(take);
    ASSERT_EQ(beside.size(), 1u) << "the other recorder's stream jumped: " << Describe(beside);
    // The take lies within what the other recorder had the whole time.
    EXPECT_GE(take[0].first, beside[0].first) << Describe(take) << Describe(beside);
    EXPECT_LE(take[0].first + take[0].count, beside[0].first + beside[0].count) << Describe(take) << Describe(beside);
}

// Recording the loopback asks the sound server for no shorter hand-overs
// than monitoring it: the source's latency does not drop when Record is
// pressed on the running monitor, and a take started without a monitor
// runs at that latency too (at least 40 ms), for as long as its first
// second of sound takes to arrive.
TEST_F(ContinuityTest, RecordingKeepsTheMonitorsLatency) {
    SCOPED_TRACE(PathName());
    const std::string monitor = vr::harness::kLoopbackSource;
    const std::string raw = dir.Path("tone.raw");
    WriteRaw(raw, Sine(1000, 0.5, 8.0));
    SinkPlayer player(raw, vr::harness::kNullSink);
    long long monitoring = 40000;
    for (bool fromMonitor : {true, false}) {
        SCOPED_TRACE(fromMonitor ? "Record on the running monitor" : "Record without a monitor");
        auto mm = MakeEngine();
        UseLoopback(*mm);
        if (fromMonitor) {
            ASSERT_TRUE(mm->StartMonitor());
            ASSERT_TRUE(WaitForSound(*mm));
            monitoring = ConfiguredLatencyUs(monitor);
            ASSERT_GE(monitoring, 40000) << "the monitor's latency";
        }
        ASSERT_TRUE(mm->StartRecord(dir.WPath(fromMonitor ? "after-monitor.wav" : "fresh.wav")));
        long long lowest = ConfiguredLatencyUs(monitor);
        EXPECT_TRUE(WaitUntil(
            [&] {
                lowest = std::min(lowest, ConfiguredLatencyUs(monitor));
                return RecordedBytes(*mm) >= kBytesPerSecond;
            },
            std::chrono::seconds(10)))
            << RecordedBytes(*mm) << " bytes recorded";
        EXPECT_GE(lowest, monitoring) << "the source's latency while recording, in microseconds";
        Stop(*mm);
        ASSERT_FALSE(player.Done()) << "the tone ended before the takes did";
    }
    player.Join();
}
