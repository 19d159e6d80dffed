// Helpers for the engine's end-to-end tests against the harness's private
// PulseAudio daemon: device indexes, the default sink, a tone played into
// the null sink, the counting pattern, and the peer tools that check our
// files (sox, ffmpeg).
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codecs/wma/WMCodec.h"
#include "engine/MediaManager.h"
#include "tests/engine/testable_engine.h"
#include "codecs/wav/WaveFile.h"
#include "platform/audio/coreaudio.h"
#include "platform/version.h"
#include "tests/engine_e2e/e2e_base.h"
#include "tests/harness/harness.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

inline constexpr size_t kBytesPerSecond = 176400;  // 44.1 kHz 16-bit stereo
inline constexpr size_t kBlockBytes = 3520;         // one 20 ms block of it

// Which device path this run takes (CI runs the suite once per path).
inline const char* PathName() { return IsVistaOrLater() ? "audio client" : "wave API"; }

using vr::harness::CountingPattern;
using vr::harness::Run;
using vr::harness::ServerDevices;

inline std::string Pactl(const std::string& args) {
    int rc = 0;
    std::string out = Run("pactl " + args, &rc);
    EXPECT_EQ(rc, 0) << "pactl " << args << ": " << out;
    return out;
}

// The wave-API device id of a source (sources in server order, monitors
// included) and how many there are.
inline bool WaveInDevice(const std::string& source, UINT* id, int* count) {
    const auto names = ServerDevices("sources");
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == source) {
            *id = static_cast<UINT>(i);
            *count = static_cast<int>(names.size());
            return true;
        }
    ADD_FAILURE() << "source " << source << " is missing from the harness daemon";
    return false;
}

// The audio-client capture endpoint index of a source; a failure when it
// is missing.
inline int CaptureEndpointIndex(const std::string& source) {
    const int found = FindCaptureEndpoint(source);
    if (found < 0) ADD_FAILURE() << "capture endpoint " << source << " is missing";
    return found;
}

// Points the engine at a source: the capture endpoint (audio client) or the
// wave-API device.
inline void UseCaptureSource(enginetest::TestableMediaManager& mm, const std::string& source) {
    if (mm.IsCoreAudio()) {
        mm.SetCaptureEndpoint(FALSE, CaptureEndpointIndex(source));
    } else {
        UINT device = mm.GetWaveInDevice();
        int devices = mm.GetWaveInDevices();
        WaveInDevice(source, &device, &devices);
        mm.SetWaveInDevice(device, devices);
    }
}

// Points the engine at the loopback of the null sink (the default sink).
inline void UseLoopback(enginetest::TestableMediaManager& mm) {
    if (mm.IsCoreAudio()) {
        mm.SetCaptureEndpoint(TRUE, -1);
    } else {
        UINT device = mm.GetWaveInDevice();
        int devices = mm.GetWaveInDevices();
        WaveInDevice(vr::harness::kLoopbackSource, &device, &devices);
        mm.SetWaveInDevice(device, devices);
    }
}

// Makes a sink the default for the life of the object (the engine plays to
// the default sink), then goes back to the null sink.
class ScopedDefaultSink {
public:
    explicit ScopedDefaultSink(const std::string& sink) { Pactl("set-default-sink " + sink); }
    ~ScopedDefaultSink() { Pactl(std::string("set-default-sink ") + vr::harness::kNullSink); }
    ScopedDefaultSink(const ScopedDefaultSink&) = delete;
    ScopedDefaultSink& operator=(const ScopedDefaultSink&) = delete;
};

// A folder for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = vr::harness::Env("VR_HARNESS_DIR") + "/engine-e2e-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (char* made = mkdtemp(buf.data())) m_path = made;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    CString WPath(const std::string& name) const {
        const std::string p = Path(name);
        return CString(std::wstring(p.begin(), p.end()));
    }

private:
    std::string m_path;
};

// 16-bit stereo sine, the same on both channels.
inline Bytes Sine(double freq, double amp, double seconds, int rate = 44100) {
    const auto frames = static_cast<size_t>(seconds * rate);
    Bytes out(frames * 4);
    for (size_t n = 0; n < frames; ++n) {
        const auto s = static_cast<int16_t>(std::lround(amp * 32767.0 * std::sin(2.0 * M_PI * freq * n / rate)));
        const auto u = static_cast<uint16_t>(s);
        for (int c = 0; c < 2; ++c) {
            out[n * 4 + 2 * c] = static_cast<uint8_t>(u & 0xFF);
            out[n * 4 + 2 * c + 1] = static_cast<uint8_t>(u >> 8);
        }
    }
    return out;
}

// A run of consecutive frames of the counting pattern: it starts at frame
// `first` (0-based) and holds `count` frames.
struct Segment {
    size_t first = 0;
    size_t count = 0;
};

// Splits what a sink played into runs of the counting pattern; silent
// (all-zero) frames between them are skipped.  *foreign counts frames that
// belong to no pattern.
// The counting pattern's number (from 1) of the frame at byte i of pcm; 0
// for a silent frame, -1 for one that belongs to no pattern.
inline long long PatternNumber(const Bytes& pcm, size_t i) {
    uint16_t l, r;
    std::memcpy(&l, &pcm[i], 2);
    std::memcpy(&r, &pcm[i + 2], 2);
    if (l == 0 && r == 0) return 0;
    if (!(r & 0x8000)) return -1;
    const long long k = static_cast<long long>(r & 0x7FFF) << 16 | l;
    return k == 0 ? -1 : k;
}

inline std::vector<Segment> Segments(const Bytes& played, size_t* foreign = nullptr) {
    std::vector<Segment> out;
    size_t bad = 0;
    for (size_t i = 0; i + 4 <= played.size(); i += 4) {
        const long long k = PatternNumber(played, i);
        if (k == 0) continue;
        if (k < 0) {
            ++bad;
            continue;
        }
        const size_t frame = static_cast<size_t>(k) - 1;
        if (!out.empty() && out.back().first + out.back().count == frame)
            ++out.back().count;
        else
            out.push_back({frame, 1});
    }
    if (foreign) *foreign = bad;
    return out;
}

inline std::string Describe(const std::vector<Segment>& segs) {
    std::ostringstream s;
    for (const auto& g : segs) s << "[" << g.first << " +" << g.count << "] ";
    return s.str();
}

// Writes a WAV file with our own writer.
inline void WriteWav(const std::string& path, const Bytes& pcm, int rate = 44100, int bits = 16, int channels = 2) {
    CWaveFile w;
    const std::wstring wpath(path.begin(), path.end());
    ASSERT_TRUE(w.Open(wpath.c_str(), false, rate, bits, channels));
    ASSERT_TRUE(w.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
    ASSERT_TRUE(w.Close());
}

// The PCM of a WAV file (read back with our reader).
inline Bytes ReadWavPcm(const std::string& path) {
    CWaveFile w;
    Bytes out;
    const std::wstring wpath(path.begin(), path.end());
    if (!w.Open(wpath.c_str(), true, 44100, 16, 2)) {
        ADD_FAILURE() << path << " does not open as a WAV file";
        return out;
    }
    Bytes buf(65536);
    for (UINT n; (n = w.ReadPcm(buf.data(), static_cast<UINT>(buf.size()))) != 0;)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    return out;
}

// What `sox FILE -n remix 1 stat` says of a file's first channel: its
// rough frequency and RMS amplitude (0..1) and its length in seconds.
struct SoxStat {
    double frequency = 0;
    double rms = 0;
    double seconds = 0;
    bool ok = false;
};

// What ffprobe prints for `entries` (e.g. "stream=sample_rate") of path,
// values only, the last line end cut off.
inline std::string FfprobeValue(const std::string& path, const std::string& entries) {
    int rc = 0;
    std::string out = Run("ffprobe -v error -of default=noprint_wrappers=1:nokey=1 -show_entries " + entries + " " + path, &rc);
    EXPECT_EQ(rc, 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

inline SoxStat SoxStats(const std::string& soxInput) {
    SoxStat st;
    int rc = 0;
    const std::string out = Run("sox " + soxInput + " -n remix 1 stat", &rc);
    if (rc != 0) {
        ADD_FAILURE() << "sox " << soxInput << " failed: " << out;
        return st;
    }
    auto value = [&](const char* label) {
        const size_t at = out.find(label);
        if (at == std::string::npos) return -1.0;
        const size_t colon = out.find(':', at);
        return std::atof(out.c_str() + colon + 1);
    };
    st.frequency = value("Rough   frequency");
    st.rms = value("RMS     amplitude");
    st.seconds = value("Length (seconds)");
    st.ok = st.frequency >= 0 && st.rms >= 0 && st.seconds >= 0;
    if (!st.ok) ADD_FAILURE() << "unexpected sox output: " << out;
    return st;
}

// Plays raw 44.1 kHz 16-bit stereo into a sink through paplay, in the
// background; Join waits for the end.  150 ms of latency: paplay's default
// buffers 2 s before it starts, and 30 ms underruns on a loaded machine,
// which puts gaps of silence into whatever records the sink's monitor.
class SinkPlayer {
public:
    // latencyMs: the player's buffer; the server renders that far ahead of
    // what is heard, and a capture of the loopback opened meanwhile gets
    // its first sound only after it.
    SinkPlayer(const std::string& rawFile, const std::string& sink, int latencyMs = 150) {
        m_thread = std::thread([this, rawFile, sink, latencyMs] {
            const std::vector<std::string> args = {"paplay", "--latency-msec=" + std::to_string(latencyMs), "--raw",
                                                   "--format=s16le", "--rate=44100", "--channels=2",
                                                   "--device=" + sink, rawFile};
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            int out[2];
            if (pipe2(out, O_CLOEXEC) != 0) {
                Finish(127);
                return;
            }
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_adddup2(&actions, out[1], 2);
            pid_t pid = -1;
            const int err = posix_spawnp(&pid, "paplay", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            close(out[1]);
            if (err == 0) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_pid = pid;
                if (m_stopping) kill(pid, SIGTERM);
            }
            char buf[512];
            ssize_t n;
            while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) m_output.append(buf, static_cast<size_t>(n));
            close(out[0]);
            int status = 0;
            if (err != 0) {
                m_output = std::string("paplay: ") + std::strerror(err);
                Finish(127);
                return;
            }
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_pid = -1;
            }
            Finish(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        });
    }
    ~SinkPlayer() { Stop(); }
    SinkPlayer(const SinkPlayer&) = delete;
    SinkPlayer& operator=(const SinkPlayer&) = delete;
    // Waits until the whole file has played.
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Ends the playing now, when the rest of the file is no longer needed.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stopping = true;
            if (m_pid > 0) kill(m_pid, SIGTERM);
        }
        Join();
    }
    bool Done() const { return m_done; }
    int Rc() const { return m_rc; }
    const std::string& Output() const { return m_output; }

private:
    void Finish(int rc) {
        m_rc = rc;
        m_done = true;
    }
    std::mutex m_lock;
    pid_t m_pid = -1;
    bool m_stopping = false;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_rc{0};
    std::string m_output;
    std::thread m_thread;
};

// The WMA library loaded for a runtime version for the life of the object
// (nothing for a null version: the other formats).
class ScopedWmaLibrary {
public:
    explicit ScopedWmaLibrary(const char* version) : m_bLoaded(version != nullptr) {
        if (!m_bLoaded) return;
        setenv("VELTRISCO_WMFVER", version, 1);
        EXPECT_EQ(g_WMCodec.Load(), TRUE);
    }
    ~ScopedWmaLibrary() {
        if (!m_bLoaded) return;
        g_WMCodec.Unload();
        unsetenv("VELTRISCO_WMFVER");
    }
    ScopedWmaLibrary(const ScopedWmaLibrary&) = delete;
    ScopedWmaLibrary& operator=(const ScopedWmaLibrary&) = delete;

private:
    bool m_bLoaded;
};

inline void WriteRaw(const std::string& path, const Bytes& pcm) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
}

// Waits (polling every 20 ms) until pred holds; false after timeout.
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (!pred()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline ULONGLONG RecordedBytes(enginetest::TestableMediaManager& mm) {
    const ULONGLONG n = mm.GetRecordedBytes();
    return n;
}

// The mean of the engine's left level values.
inline double MeanLevel(enginetest::TestableMediaManager& mm) {
    float left[CMediaManager::kLevelPoints];
    mm.GetLevels(left, nullptr);
    double sum = 0;
    for (float v : left) sum += v;
    return sum / CMediaManager::kLevelPoints;
}

// Waits until the running monitor shows sound (a tone started with
// SinkPlayer reaches the loopback only once paplay has connected).
inline bool WaitForSound(enginetest::TestableMediaManager& mm) {
    return WaitUntil([&] { return MeanLevel(mm) > 0.01; }, std::chrono::seconds(5));
}

// Everything the pipe sink played after `offset`, once the frame of the
// counting pattern that ends playback has come out (the sink writes in
// real time) and a little more, so that anything played after it shows.
inline Bytes PlayedThrough(uint64_t offset, size_t lastFrame) {
    auto reached = [&] {
        for (const auto& g : Segments(vr::harness::ReadPipeSink(offset)))
            if (g.first + g.count == lastFrame + 1) return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil(reached, std::chrono::seconds(10))) << "frame " << lastFrame << " never came out";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return vr::harness::ReadPipeSink(offset);
}

// Everything the pipe sink played after `offset`, once it stopped growing
// (it is written in real time).
inline Bytes SettledPipeSink(uint64_t offset, std::chrono::milliseconds quiet = std::chrono::milliseconds(600)) {
    Bytes last = vr::harness::ReadPipeSink(offset);
    auto stableSince = Clock::now();
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Bytes now = vr::harness::ReadPipeSink(offset);
        size_t nonSilentNow = 0, nonSilentLast = 0;
        for (size_t i = 0; i + 4 <= now.size(); i += 4)
            if (now[i] | now[i + 1] | now[i + 2] | now[i + 3]) nonSilentNow = i + 4;
        for (size_t i = 0; i + 4 <= last.size(); i += 4)
            if (last[i] | last[i + 1] | last[i + 2] | last[i + 3]) nonSilentLast = i + 4;
        if (nonSilentNow != nonSilentLast) stableSince = Clock::now();
        last.swap(now);
        if (Clock::now() - stableSince >= quiet) break;
    }
    return last;
}

// The engine under test, set up for the path of this run (the audio
// client, or the wave API with VELTRISCO_WINVER=5.1).  The capture filters
// are off, so that what is recorded is what was captured.
class EngineTest : public testing::Test {
protected:
    void SetUp() override {
        // The harness must be there: these fail the test when it is not.
        vr::harness::Env("PULSE_SERVER");
        vr::harness::Env("VR_HARNESS_DIR");
    }

    std::unique_ptr<enginetest::TestableMediaManager> MakeEngine() {
        auto mm = std::make_unique<enginetest::TestableMediaManager>();
        mm->InitLocks();
        mm->InitAudioApi();
        enginetest::EditFilters(*mm, [&](FilterSettings& e) { e.bAuto = 0; });
        EXPECT_EQ(mm->IsCoreAudio() != 0, IsVistaOrLater());
        return mm;
    }

    // StopRecord as the main window calls it.
    static void Stop(enginetest::TestableMediaManager& mm) {
        if (mm.GetState() == MEDIA_RECORD || mm.GetState() == MEDIA_RECORD_PAUSE) {
            EXPECT_TRUE(mm.StopRecord());
            EXPECT_TRUE(mm.WaitForWriters(30000));
        }
        if (mm.GetState() == MEDIA_PLAY || mm.GetState() == MEDIA_PLAY_PAUSE) {
            EXPECT_TRUE(mm.StopPlay());
        }
        if (mm.GetState() == MEDIA_MONITOR) {
            EXPECT_TRUE(mm.StopMonitor());
        }
    }

    ScratchDir dir;
};

#ifdef VR_RECORD_TOOL_PATH
// engine_record_tool recording `source` into `path` (with the extra
// arguments and environment given), started with its output on a pipe;
// Started waits for its "recording" line, Kill ends it as a crash would,
// Terminate as a logout would (it then finishes its file and reports).
class RecordTool {
public:
    RecordTool(const std::string& path, const std::string& source, const std::vector<std::string>& extraArgs = {},
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
        std::vector<std::string> args{VR_RECORD_TOOL_PATH, path, source};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execv(VR_RECORD_TOOL_PATH, argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_out = fdopen(fds[0], "r");
    }
    ~RecordTool() {
        Kill();
        if (m_out) fclose(m_out);
    }
    RecordTool(const RecordTool&) = delete;
    RecordTool& operator=(const RecordTool&) = delete;

    bool Started() {
        char line[64];
        return m_out && fgets(line, sizeof line, m_out) && std::string(line) == "recording\n";
    }
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        int st = 0;
        waitpid(m_pid, &st, 0);
        m_pid = -1;
    }
    // SIGTERM, then everything it prints until it ends (within dwMs, else
    // it is killed); its exit status in *pStatus (-1 when it did not end
    // by itself).
    std::string Terminate(int* pStatus, int ms = 60000) {
        *pStatus = -1;
        if (m_pid <= 0 || !m_out) return {};
        kill(m_pid, SIGTERM);
        std::string out;
        const int fd = fileno(m_out);
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        char buf[256];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
                Kill();
                return out;
            }
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        int st = 0;
        if (waitpid(m_pid, &st, 0) == m_pid && WIFEXITED(st)) *pStatus = WEXITSTATUS(st);
        m_pid = -1;
        return out;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};
#endif

}  // namespace e2e
