// The capture and playback threads against the sound layer's fake backend:
// the device messages with their exact texts (Start FALSE, nothing left
// open), the 48 kHz fallback, silent packets, conversion of another
// endpoint format, an empty source, stops from inside the callback and
// while every buffer is out.  No test here reaches a real sound server:
// the whole program runs on a fake backend without a server unless a test
// installs devices of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/SoundIn.h"
#include "engine/SoundOut.h"
#include "tests/fakes/audio/fakeaudio.h"
#include "platform/msgbox.h"
#include "platform/sync.h"

namespace {

FakeAudioConfig NoServer() {
    FakeAudioConfig c;
    c.noServer = true;
    return c;
}

// Every test of this program runs on the fake backend (without a server by
// default), so none of them plays or records on a real device.
class FakeSoundEnvironment : public testing::Environment {
public:
    void SetUp() override {
        const FakeAudioConfig c = NoServer();
        AudioUseFakeBackend(&c);
    }
    void TearDown() override { AudioUseFakeBackend(nullptr); }
};
testing::Environment* const g_fakeSound = testing::AddGlobalTestEnvironment(new FakeSoundEnvironment);

// Devices for one test; back to "no server" afterwards.
struct FakeDevices {
    explicit FakeDevices(const FakeAudioConfig& c) { AudioUseFakeBackend(&c); }
    ~FakeDevices() {
        const FakeAudioConfig c = NoServer();
        AudioUseFakeBackend(&c);
    }
};

FakeAudioDevice Dev(const std::string& id, bool capture, WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 2)) {
    FakeAudioDevice d;
    d.id = id;
    d.name = std::wstring(id.begin(), id.end());
    d.capture = capture;
    d.format = fmt;
    return d;
}

// A speaker with its monitor and a microphone, at 8 times real time.
FakeAudioConfig Basic() {
    FakeAudioConfig c;
    c.devices = {Dev("spk", false), Dev("mic", true)};
    auto mon = Dev("spk.monitor", true);
    mon.monitor = true;
    mon.monitorOf = "spk";
    c.devices.push_back(mon);
    c.speed = 8.0;
    return c;
}

// What a capture thread delivered.
struct Collector {
    std::mutex m;
    std::vector<BYTE> data;
    std::vector<DWORD> sizes;
    std::function<void()> onData;

    static void Proc(BYTE* p, DWORD* n, void* user) {
        auto* self = static_cast<Collector*>(user);
        {
            std::lock_guard<std::mutex> lk(self->m);
            self->data.insert(self->data.end(), p, p + *n);
            self->sizes.push_back(*n);
        }
        if (self->onData) self->onData();
    }
    size_t Bytes() {
        std::lock_guard<std::mutex> lk(m);
        return data.size();
    }
};

// A playback source: the given bytes, then nothing (and StopFeeding).
struct Source {
    std::vector<BYTE> pcm;
    size_t at = 0;
    CSoundOut* out = nullptr;

    static void Proc(BYTE* p, DWORD* n, void* user) {
        auto* self = static_cast<Source*>(user);
        const size_t k = std::min<size_t>(*n, self->pcm.size() - self->at);
        if (k) std::memcpy(p, self->pcm.data() + self->at, k);
        self->at += k;
        *n = static_cast<DWORD>(k);
        if (k == 0 && self->out) self->out->StopFeeding();
    }
};

bool WaitFor(const std::function<bool()>& pred, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<BYTE> Sine16(int rate, int channels, double freq, double seconds, double amp = 0.5) {
    const int frames = static_cast<int>(rate * seconds);
    std::vector<BYTE> v(static_cast<size_t>(frames) * channels * 2);
    for (int n = 0; n < frames; ++n) {
        const auto s = static_cast<int16_t>(std::lround(amp * 32767 * std::sin(2 * M_PI * freq * n / rate)));
        for (int c = 0; c < channels; ++c) std::memcpy(&v[(static_cast<size_t>(n) * channels + c) * 2], &s, 2);
    }
    return v;
}

// Crossings from below zero to zero or above per second, on channel 0.
double Frequency(const std::vector<BYTE>& pcm, int rate, int channels) {
    const size_t frames = pcm.size() / 2 / channels;
    int crossings = 0;
    int16_t prev = 0;
    for (size_t i = 0; i < frames; ++i) {
        int16_t s;
        std::memcpy(&s, &pcm[i * channels * 2], 2);
        if (i > 0 && prev < 0 && s >= 0) ++crossings;
        prev = s;
    }
    return frames ? crossings * static_cast<double>(rate) / frames : 0;
}

}  // namespace

// ---------------------------------------------------------------------
// Device messages

// Each audio-client failure of a capture start says what it was (the
// main window shows it; the capture shows nothing itself); Start is FALSE
// and nothing stays open (the same object starts fine afterwards).
TEST(SoundInMessages, AudioClientFailuresReportTheirErrors) {
    struct Case {
        const char* what;
        BOOL loopback;
        int endpoint;
        std::function<void(FakeAudioConfig&)> setup;
        ErrorKind kind;
        HRESULT code;  // 0: any failure code
    } cases[] = {
        {"no playback device", TRUE, -1, [](FakeAudioConfig& c) { c.devices = {Dev("mic", true)}; },
         ErrorKind::NoRecordingDevice, 0},
        {"no capture device for an endpoint past the list", FALSE, 5,
         [](FakeAudioConfig& c) { c.devices = {Dev("spk", false)}; }, ErrorKind::NoCaptureEndpoint, 0},
        {"device invalidated", FALSE, 0, [](FakeAudioConfig& c) { c.devices[1].activateError = AUDCLNT_E_DEVICE_INVALIDATED; },
         ErrorKind::CaptureConnectFailed, AUDCLNT_E_DEVICE_INVALIDATED},
        {"unplugged", FALSE, 0, [](FakeAudioConfig& c) { c.devices[1].state = DEVICE_STATE_UNPLUGGED; },
         ErrorKind::CaptureConnectFailed, AUDCLNT_E_DEVICE_INVALIDATED},
        {"exclusive use", FALSE, 0, [](FakeAudioConfig& c) { c.devices[1].initializeError = AUDCLNT_E_DEVICE_IN_USE; },
         ErrorKind::CaptureExclusiveInUse, AUDCLNT_E_DEVICE_IN_USE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudioConfig cfg = Basic();
        c.setup(cfg);
        FakeDevices fake(cfg);
        CMessageBoxRecorder boxes;
        Collector got;
        CSoundIn in;
        in.SetCallback(Collector::Proc, &got);
        ASSERT_TRUE(in.EnableCoreAudio());
        in.SetFormat(44100, 16, 2);
        in.SetEndpoint(c.loopback, c.endpoint);
        EXPECT_FALSE(in.Start());
        EXPECT_FALSE(in.IsRecording());
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(in.LastError().kind, c.kind);
        if (c.code != 0)
            EXPECT_EQ(in.LastError().systemError, static_cast<unsigned long>(c.code));
        else
            EXPECT_TRUE(FAILED(static_cast<HRESULT>(in.LastError().systemError)));
        EXPECT_TRUE(in.Stop());
    }
    // Refused formats fail the start without a message.
    FakeAudioConfig cfg = Basic();
    cfg.devices[1].otherFormats = 2;
    FakeDevices fake(cfg);
    CMessageBoxRecorder boxes;
    Collector got;
    CSoundIn in;
    in.SetCallback(Collector::Proc, &got);
    in.EnableCoreAudio();
    in.SetFormat(22050, 8, 1);
    in.SetEndpoint(FALSE, 0);
    EXPECT_FALSE(in.Start());
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(in.LastError());
    // ... and the same object records once the format is right.
    in.SetFormat(44100, 16, 2);
    ASSERT_TRUE(in.Start());
    EXPECT_FALSE(in.Start());  // while running
    EXPECT_TRUE(WaitFor([&] { return got.Bytes() > 0; }, 2000));
    EXPECT_TRUE(in.Stop());
    EXPECT_EQ(WaitForSingleObject(in.GetStopEvent(), 2000), WAIT_OBJECT_0);
    EXPECT_FALSE(in.IsRecording());
}

// A capture endpoint index outside the list (none chosen, or more than there
// are devices) records from the default capture device.
TEST(SoundInCore, EndpointOutsideTheListTakesTheDefaultCaptureDevice) {
    for (int endpoint : {-1, 3, 5, 2147483647}) {
        SCOPED_TRACE(endpoint);
        FakeAudioConfig cfg = Basic();
        cfg.devices.push_back(Dev("line", true));
        cfg.defaultSource = "line";
        cfg.fill = [](const std::string& id, BYTE* dst, size_t n, uint64_t) {
            std::memset(dst, id == "line" ? 0x55 : 0x11, n);
        };
        FakeDevices fake(cfg);
        CMessageBoxRecorder boxes;
        Collector got;
        CSoundIn in;
        in.SetCallback(Collector::Proc, &got);
        ASSERT_TRUE(in.EnableCoreAudio());
        in.SetFormat(44100, 16, 2);
        in.SetEndpoint(FALSE, endpoint);
        ASSERT_TRUE(in.Start());
        EXPECT_TRUE(WaitFor([&] { return got.Bytes() > 0; }, 2000));
        EXPECT_TRUE(in.Stop());
        EXPECT_EQ(WaitForSingleObject(in.GetStopEvent(), 2000), WAIT_OBJECT_0);
        EXPECT_EQ(boxes.Count(), 0u);
        std::lock_guard<std::mutex> lk(got.m);
        ASSERT_FALSE(got.data.empty());
        EXPECT_EQ(std::count(got.data.begin(), got.data.end(), 0x55), static_cast<long>(got.data.size()));
    }
}

// The wave-API open failures of the playback thread say what they were
// (the device's code and the format it refused) and show nothing
// themselves; Start is FALSE and no device stays open.
TEST(SoundOutMessages, WaveOpenFailuresReportTheirErrors) {
    struct Case {
        const char* what;
        std::function<void(FakeAudioConfig&)> setup;
        ErrorKind kind;
        unsigned long code;
        long rate, bits, channels;
    } cases[] = {
        {"busy", [](FakeAudioConfig& c) { c.devices[0].waveOpenError = MMSYSERR_ALLOCATED; }, ErrorKind::PlaybackBusy,
         MMSYSERR_ALLOCATED, 0, 0, 0},
        {"other error", [](FakeAudioConfig& c) { c.devices[0].waveOpenError = MMSYSERR_NOMEM; },
         ErrorKind::PlaybackOpenFailed, 7, 44100, 16, 2},
        {"no 48 kHz either", [](FakeAudioConfig& c) { c.devices[0].waveFormats = {PcmWaveFormat(22050, 8, 1)}; },
         ErrorKind::PlaybackResampleFailed, 0x20, 48000, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudioConfig cfg = Basic();
        c.setup(cfg);
        FakeDevices fake(cfg);
        CMessageBoxRecorder boxes;
        Source src;
        src.pcm = Sine16(44100, 2, 440, 0.5);
        CSoundOut out;
        src.out = &out;
        out.SetCallback(Source::Proc, &src);
        out.SetFormat(44100, 16, 2);
        EXPECT_FALSE(out.Start());
        EXPECT_EQ(boxes.Count(), 0u);
        const ErrorReport& e = out.LastError();
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.systemError, c.code);
        EXPECT_EQ(e.rate, c.rate);
        EXPECT_EQ(e.bits, c.bits);
        EXPECT_EQ(e.channels, c.channels);
        EXPECT_TRUE(out.Stop());
        EXPECT_TRUE(AudioFakeRendered("spk").empty());
    }
    // Without a server at all: the general error with the layer's code.
    CMessageBoxRecorder boxes;
    Source src;
    CSoundOut out;
    out.SetCallback(Source::Proc, &src);
    out.SetFormat(48000, 24, 6);
    EXPECT_FALSE(out.Start());
    EXPECT_EQ(boxes.Count(), 0u);
    const ErrorReport& e = out.LastError();
    EXPECT_EQ(e.kind, ErrorKind::PlaybackOpenFailed);
    EXPECT_EQ(e.systemError, 6u);
    EXPECT_EQ(e.rate, 48000);
    EXPECT_EQ(e.bits, 24);
    EXPECT_EQ(e.channels, 6);
}

// The wave format: plain PCM up to 44.1 kHz, 16 bits and 2 channels,
// WAVE_FORMAT_EXTENSIBLE with the channel mask of the table beyond.
TEST(SoundOutFormat, ExtensibleBeyondCdFormats) {
    struct Case {
        DWORD rate;
        WORD bits, channels;
        BOOL extensible;
        DWORD mask;
    } cases[] = {{44100, 16, 2, FALSE, 0},  {22050, 8, 1, FALSE, 0},    {48000, 16, 2, TRUE, 0x3},
                 {44100, 24, 2, TRUE, 0x3}, {44100, 16, 6, TRUE, 0x3F}, {96000, 32, 1, TRUE, 0x4},
                 {44100, 16, 3, TRUE, 0x7}, {44100, 16, 4, TRUE, 0x33}, {44100, 16, 5, TRUE, 0x37},
                 {44100, 16, 7, TRUE, 0x637}, {44100, 16, 8, TRUE, 0xFF}, {44100, 16, 9, TRUE, 0}};
    for (const Case& c : cases) {
        WAVEFORMATEXTENSIBLE f;
        EXPECT_EQ(CSoundOut::MakeWaveOutFormat(PcmWaveFormat(c.rate, c.bits, c.channels), &f), c.extensible);
        if (c.extensible) {
            EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
            EXPECT_EQ(f.Format.cbSize, 22);
            EXPECT_EQ(f.Samples.wValidBitsPerSample, c.bits);
            EXPECT_EQ(f.dwChannelMask, c.mask) << c.channels << " channels";
            EXPECT_TRUE(f.SubFormat == KSDATAFORMAT_SUBTYPE_PCM);
        } else {
            EXPECT_EQ(f.Format.wFormatTag, WAVE_FORMAT_PCM);
            EXPECT_EQ(f.Format.cbSize, 0);
        }
        EXPECT_EQ(f.Format.nSamplesPerSec, c.rate);
    }
}

// ---------------------------------------------------------------------
// Playback

// A device that only takes 48 kHz 16-bit stereo plays the file converted,
// with buffers of 38400 bytes, and closes once it played out.
TEST(SoundOutWave, FallsBackTo48kHz) {
    FakeAudioConfig cfg = Basic();
    cfg.devices[0].waveFormats = {PcmWaveFormat(48000, 16, 2)};
    FakeDevices fake(cfg);
    Source src;
    src.pcm = Sine16(44100, 2, 1000, 1.0);
    CSoundOut out;
    src.out = &out;
    out.SetCallback(Source::Proc, &src);
    out.SetFormat(44100, 16, 2);
    ASSERT_TRUE(out.Start());
    EXPECT_TRUE(out.IsResampling());
    EXPECT_EQ(out.GetOpenedFormat().Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(out.GetOpenedFormat().Format.nAvgBytesPerSec / 5, 38400u);
    ASSERT_TRUE(WaitFor([&] { return out.IsClosed() == TRUE; }, 3000));
    EXPECT_EQ(WaitForSingleObject(out.GetStopEvent(), 1000), WAIT_OBJECT_0);
    const std::vector<BYTE> played = AudioFakeRendered("spk");
    // The whole second, tail of the converter included.
    EXPECT_NEAR(static_cast<double>(played.size()), 192000.0, 192000.0 * 0.01);
    EXPECT_NEAR(Frequency(played, 48000, 2), 1000, 5);
}

// A source that delivers nothing closes the device at once, on both paths.
TEST(SoundOutBothPaths, EmptySourceClosesAtOnce) {
    for (bool core : {false, true}) {
        SCOPED_TRACE(core ? "audio client" : "wave API");
        FakeDevices fake(Basic());
        Source src;
        CSoundOut out;
        src.out = &out;
        out.SetCallback(Source::Proc, &src);
        if (core) {
            ASSERT_TRUE(out.EnableCoreAudio());
        }
        out.SetFormat(44100, 16, 2);
        ASSERT_TRUE(out.Start());
        EXPECT_TRUE(out.IsClosed());
        EXPECT_TRUE(out.Pause());  // nothing to pause
        EXPECT_TRUE(out.Stop());
        // And it starts again.
        src.pcm = Sine16(44100, 2, 440, 0.3);
        src.at = 0;
        ASSERT_TRUE(out.Start());
        EXPECT_FALSE(out.Start());  // while open
        EXPECT_TRUE(WaitFor([&] { return out.IsClosed() == TRUE; }, 3000));
        // Every byte; the audio client fills its last buffer up with silence.
        const std::vector<BYTE> played = AudioFakeRendered("spk");
        ASSERT_GE(played.size(), src.pcm.size());
        EXPECT_LE(played.size(), src.pcm.size() + 35280);
        EXPECT_TRUE(std::equal(src.pcm.begin(), src.pcm.end(), played.begin()));
    }
}

// The audio client plays every byte, the last buffer included, before it
// reports the end; a pause holds it (no end while paused).
TEST(SoundOutCore, PlaysToTheEndAndHoldsWhilePaused) {
    FakeAudioConfig cfg = Basic();
    cfg.speed = 2.0;
    FakeDevices fake(cfg);
    Source src;
    src.pcm = Sine16(44100, 2, 440, 1.0);
    CSoundOut out;
    src.out = &out;
    out.SetCallback(Source::Proc, &src);
    ASSERT_TRUE(out.EnableCoreAudio());
    out.SetFormat(44100, 16, 2);
    ASSERT_TRUE(out.Start());
    ASSERT_TRUE(out.Pause());
    const size_t held = AudioFakeRendered("spk").size();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // the whole file, twice as fast
    EXPECT_FALSE(out.IsClosed());
    EXPECT_LE(AudioFakeRendered("spk").size(), held + 4410 * 4);
    ASSERT_TRUE(out.Resume());
    ASSERT_TRUE(WaitFor([&] { return out.IsClosed() == TRUE; }, 3000));
    const std::vector<BYTE> played = AudioFakeRendered("spk");
    // Every byte of the source, then at most the silence that filled the
    // last device buffer.
    ASSERT_GE(played.size(), src.pcm.size());
    EXPECT_TRUE(std::equal(src.pcm.begin(), src.pcm.end(), played.begin()));
}

// ---------------------------------------------------------------------
// Capture

// Wave API: a stop while every buffer is out (none queued in the device
// when the reset comes) still closes the device and sets the stop event;
// the next start works.
TEST(SoundInWave, StopWithNoBufferQueuedStillCloses) {
    FakeAudioConfig cfg = Basic();
    cfg.speed = 20.0;
    FakeDevices fake(cfg);
    Collector got;
    std::atomic<int> calls{0};
    CSoundIn in;
    // The first delivery holds the capture thread until the device has
    // filled every other buffer.
    got.onData = [&] {
        if (calls++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    in.SetCallback(Collector::Proc, &got);
    in.SetFormat(44100, 16, 2);
    ASSERT_TRUE(in.Start());
    ASSERT_TRUE(WaitFor([&] { return calls.load() > 0; }, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(in.Stop());
    EXPECT_EQ(WaitForSingleObject(in.GetStopEvent(), 2000), WAIT_OBJECT_0);
    EXPECT_FALSE(in.IsRecording());
    const int after = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls.load(), after);  // nothing after the stop event
    // No gap, no repeat: the fake counts bytes up from 1.
    std::lock_guard<std::mutex> lk(got.m);
    for (size_t i = 0; i < got.data.size(); ++i) ASSERT_EQ(got.data[i], static_cast<BYTE>(i + 1)) << i;
}

// The capture thread held up longer than the wave device keeps sound for
// it: what the device dropped is counted lost, exactly as much as the gap
// in the sound, and it shows at the first delivery after the gap.
TEST(SoundInWave, SoundDroppedWhileTheThreadIsHeldUpIsCountedLostAtItsPlace) {
    FakeAudioConfig cfg = Basic();
    cfg.speed = 20.0;
    FakeDevices fake(cfg);
    Collector got;
    CSoundIn in;
    struct Call {
        size_t start;  // bytes delivered before this call
        UINT64 lost;   // lost frames as this call saw them
    };
    std::vector<Call> calls;
    got.onData = [&] {
        size_t start = 0;
        {
            std::lock_guard<std::mutex> lk(got.m);
            start = got.data.size() - got.sizes.back();
        }
        calls.push_back({start, in.LostFrames()});
        // About 12 s of the device's sound: more than its buffers and its
        // two seconds of backlog hold.
        if (calls.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    };
    in.SetCallback(Collector::Proc, &got);
    in.SetFormat(44100, 16, 2);
    ASSERT_TRUE(in.Start());
    ASSERT_TRUE(WaitFor([&] { return in.LostFrames() > 0 && got.Bytes() > 44100 * 4 * 4; }, 5000));
    EXPECT_TRUE(in.Stop());
    EXPECT_EQ(WaitForSingleObject(in.GetStopEvent(), 2000), WAIT_OBJECT_0);

    // The fake counts bytes up from 1: the sound breaks once.
    std::lock_guard<std::mutex> lk(got.m);
    std::vector<size_t> breaks;
    for (size_t i = 1; i < got.data.size(); ++i)
        if (got.data[i] != static_cast<BYTE>(got.data[i - 1] + 1)) breaks.push_back(i);
    ASSERT_EQ(breaks.size(), 1u);
    const UINT64 lost = in.LostFrames();
    EXPECT_GT(lost, 44100u * 5) << "12 s of sound went into 2 s of backlog and a few buffers";
    EXPECT_EQ(static_cast<BYTE>(got.data[breaks[0]] - got.data[breaks[0] - 1] - 1), static_cast<BYTE>(lost * 4));
    // Counted by the delivery that starts at the gap, not before.
    auto first = std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.lost > 0; });
    ASSERT_NE(first, calls.end());
    EXPECT_EQ(first->start, breaks[0]);
    EXPECT_EQ(first->lost, lost);
}

// A stop asked from inside the callback ends the capture on both paths
// without waiting for the calling thread itself.
TEST(SoundInBothPaths, StopFromInsideTheCallback) {
    for (bool core : {false, true}) {
        SCOPED_TRACE(core ? "audio client" : "wave API");
        FakeDevices fake(Basic());
        Collector got;
        CSoundIn in;
        std::atomic<int> calls{0};
        got.onData = [&] {
            if (calls++ == 0) {
                EXPECT_TRUE(in.Stop());
            }
        };
        in.SetCallback(Collector::Proc, &got);
        if (core) {
            ASSERT_TRUE(in.EnableCoreAudio());
            in.SetEndpoint(FALSE, 0);
        }
        in.SetFormat(44100, 16, 2);
        ASSERT_TRUE(in.Start());
        EXPECT_EQ(WaitForSingleObject(in.GetStopEvent(), 3000), WAIT_OBJECT_0);
        EXPECT_FALSE(in.IsRecording());
        EXPECT_TRUE(in.Start());  // the device was given back
        EXPECT_TRUE(in.Stop());
        EXPECT_EQ(WaitForSingleObject(in.GetStopEvent(), 3000), WAIT_OBJECT_0);
    }
}

// Records 44.1 kHz 16-bit stereo from the first capture endpoint of `cfg`
// through the audio client until `bytes` have come, then stops;
// `resampling` is whether the endpoint's format must be converted.
static void RecordThroughTheAudioClient(const FakeAudioConfig& cfg, bool resampling, size_t bytes, Collector* got) {
    FakeDevices fake(cfg);
    CSoundIn in;
    in.SetCallback(Collector::Proc, got);
    ASSERT_TRUE(in.EnableCoreAudio());
    in.SetEndpoint(FALSE, 0);
    in.SetFormat(44100, 16, 2);
    ASSERT_TRUE(in.Start());
    EXPECT_EQ(in.IsResampling(), resampling);
    ASSERT_TRUE(WaitFor([&] { return got->Bytes() >= bytes; }, 3000));
    EXPECT_TRUE(in.Stop());
}

// Audio client: silent packets arrive as silence and keep the timing; the
// callback gets whole buffers and, at the stop, the rest.
TEST(SoundInCore, SilentPacketsAreSilence) {
    FakeAudioConfig cfg = Basic();
    cfg.devices[1].holeEvery = 3;
    cfg.fill = [](const std::string&, BYTE* dst, size_t n, uint64_t) { std::memset(dst, 0x11, n); };
    Collector got;
    ASSERT_NO_FATAL_FAILURE(RecordThroughTheAudioClient(cfg, false, 4 * 35280, &got));
    std::lock_guard<std::mutex> lk(got.m);
    size_t zeros = 0, ones = 0;
    for (BYTE b : got.data) (b == 0 ? zeros : ones) += (b == 0 || b == 0x11) ? 1 : 0;
    EXPECT_EQ(zeros + ones, got.data.size());
    // One chunk in three was a hole.
    EXPECT_NEAR(static_cast<double>(zeros) / static_cast<double>(got.data.size()), 1.0 / 3, 0.05);
    for (size_t i = 0; i + 1 < got.sizes.size(); ++i) EXPECT_EQ(got.sizes[i], 35280u);
}

// Audio client: the worker, woken as sound arrives, hands the callback
// whole buffers in order, across a flush (the partly filled buffer at once)
// and a pause, nothing lost or repeated (the fake's counting bytes run on:
// its device holds still while paused).
TEST(SoundInCore, WholeBuffersInOrderAcrossFlushAndPause) {
    FakeDevices fake(Basic());
    Collector got;
    CSoundIn in;
    in.SetCallback(Collector::Proc, &got);
    ASSERT_TRUE(in.EnableCoreAudio());
    in.SetEndpoint(FALSE, 0);
    in.SetFormat(44100, 16, 2);
    ASSERT_TRUE(in.Start());
    ASSERT_TRUE(WaitFor([&] { return got.Bytes() >= 2 * 35280; }, 3000));
    ASSERT_TRUE(in.Flush());
    size_t flushed = 0;
    {
        std::lock_guard<std::mutex> lk(got.m);
        flushed = got.sizes.size();
    }
    ASSERT_TRUE(in.Pause());
    ASSERT_TRUE(in.Resume());
    const size_t resumedAt = got.Bytes();
    ASSERT_TRUE(WaitFor([&] { return got.Bytes() >= resumedAt + 3 * 35280; }, 3000));
    EXPECT_TRUE(in.Stop());
    ASSERT_EQ(WaitForSingleObject(in.GetStopEvent(), 3000), WAIT_OBJECT_0);

    std::lock_guard<std::mutex> lk(got.m);
    for (size_t i = 0; i < got.data.size(); ++i)
        ASSERT_EQ(got.data[i], static_cast<BYTE>((i + 1) & 0xFF)) << "byte " << i;
    // Whole buffers but for the flush's and the last.
    ASSERT_GE(got.sizes.size(), flushed + 3);
    for (size_t i = 0; i + 1 < got.sizes.size(); ++i) {
        if (i + 1 == flushed) continue;
        EXPECT_EQ(got.sizes[i], 35280u) << "delivery " << i;
    }
}

// Audio client: an endpoint that proposes another format (48 kHz mono)
// is converted to the one asked for.
TEST(SoundInCore, ConvertsTheEndpointsFormat) {
    FakeAudioConfig cfg = Basic();
    cfg.devices[1].format = PcmWaveFormat(48000, 16, 1);
    cfg.devices[1].otherFormats = 1;
    cfg.fill = [](const std::string&, BYTE* dst, size_t n, uint64_t offset) {
        for (size_t i = 0; i + 1 < n; i += 2) {
            const uint64_t frame = (offset + i) / 2;
            const auto s = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * frame / 48000)));
            std::memcpy(dst + i, &s, 2);
        }
    };
    Collector got;
    ASSERT_NO_FATAL_FAILURE(RecordThroughTheAudioClient(cfg, true, 3 * 35280, &got));
    std::lock_guard<std::mutex> lk(got.m);
    EXPECT_EQ(got.data.size() % 4, 0u);
    EXPECT_NEAR(Frequency(got.data, 44100, 2), 1000, 10);
}
