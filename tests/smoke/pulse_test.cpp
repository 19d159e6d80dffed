// The harness's PulseAudio daemon: reachable through PULSE_SERVER, with
// the test devices in their formats, and the pipe source, pipe sink and
// loopback monitor carrying sound byte for byte.
#include <gtest/gtest.h>

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/harness.h"

namespace {

namespace h = vr::harness;
using namespace std::chrono_literals;

const pa_sample_spec kTestSpec{PA_SAMPLE_S16LE, h::kRate, h::kChannels};

// A small client over the threaded main loop; every wait is bounded.
class PulseClient {
 public:
  PulseClient() {
    loop_ = pa_threaded_mainloop_new();
    ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "vr-smoke-test");
  }

  ~PulseClient() {
    pa_threaded_mainloop_stop(loop_);
    pa_context_disconnect(ctx_);
    pa_context_unref(ctx_);
    pa_threaded_mainloop_free(loop_);
  }

  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;

  // Connects to the server named by PULSE_SERVER (named explicitly, so the
  // test proves that this variable leads to the daemon).
  void Connect() {
    std::string server = h::Env("PULSE_SERVER");
    if (pa_context_connect(ctx_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      Throw("cannot connect");
    pa_threaded_mainloop_start(loop_);
    Lock lock(loop_);
    WaitUntil([&] {
      auto st = pa_context_get_state(ctx_);
      if (!PA_CONTEXT_IS_GOOD(st)) Throw("cannot connect");
      return st == PA_CONTEXT_READY;
    });
  }

  std::string ServerString() {
    Lock lock(loop_);
    const char* s = pa_context_get_server(ctx_);
    return s ? s : "";
  }

  struct ServerInfo {
    std::string default_sink, default_source;
    pa_sample_spec spec{};
    bool done = false;
  };

  ServerInfo GetServerInfo() {
    ServerInfo info;
    Lock lock(loop_);
    Start(pa_context_get_server_info(
        ctx_,
        [](pa_context*, const pa_server_info* i, void* ud) {
          auto* r = static_cast<ServerInfo*>(ud);
          r->default_sink = i->default_sink_name ? i->default_sink_name : "";
          r->default_source = i->default_source_name ? i->default_source_name : "";
          r->spec = i->sample_spec;
          r->done = true;
        },
        &info));
    WaitUntil([&] { return info.done; });
    return info;
  }

  using Devices = std::map<std::string, pa_sample_spec>;

  Devices Sinks() { return ListDevices(pa_context_get_sink_info_list); }

  Devices Sources() { return ListDevices(pa_context_get_source_info_list); }

  // The sinks or the sources by name, as one of the two list calls gives
  // them (Info: pa_sink_info or pa_source_info).
  template <class Info>
  Devices ListDevices(pa_operation* (*get)(pa_context*, void (*)(pa_context*, const Info*, int, void*), void*)) {
    List list;
    Lock lock(loop_);
    Start(get(
        ctx_,
        [](pa_context*, const Info* i, int eol, void* ud) {
          auto* l = static_cast<List*>(ud);
          if (eol) l->done = true;
          else l->devices[i->name] = i->sample_spec;
        },
        &list));
    WaitUntil([&] { return list.done; });
    return list.devices;
  }

  // A record stream in the test format that collects what arrives.  Once
  // Start returns, the daemon reads the source for it.
  class Recorder {
   public:
    explicit Recorder(PulseClient& c) : c_(c) {}
    ~Recorder() {
      if (!stream_) return;
      Lock lock(c_.loop_);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Start(const char* source) {
      Lock lock(c_.loop_);
      stream_ = pa_stream_new(c_.ctx_, "vr-smoke-record", &kTestSpec, nullptr);
      if (!stream_) c_.Throw("pa_stream_new");
      pa_stream_set_read_callback(stream_, &Recorder::OnRead, this);
      pa_buffer_attr attr{};
      attr.maxlength = static_cast<uint32_t>(-1);
      attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10000, &kTestSpec));
      if (pa_stream_connect_record(stream_, source, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
        c_.Throw(std::string("cannot record from ") + source);
      c_.WaitUntil([&] {
        auto st = pa_stream_get_state(stream_);
        if (!PA_STREAM_IS_GOOD(st)) c_.Throw(std::string("cannot record from ") + source);
        return st == PA_STREAM_READY;
      });
    }

    // What was recorded, once `done(recording)` holds or `timeout` passed.
    template <class F>
    std::vector<uint8_t> Take(F done, std::chrono::milliseconds timeout) {
      Lock lock(c_.loop_);
      c_.WaitUntil([&] { return done(data_); }, timeout, /*throw_on_timeout=*/false);
      return data_;
    }

   private:
    static void OnRead(pa_stream* s, size_t, void* ud) {
      auto* self = static_cast<Recorder*>(ud);
      const void* p = nullptr;
      size_t n = 0;
      while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &p, &n) == 0 && n > 0) {
        if (p) {
          auto* b = static_cast<const uint8_t*>(p);
          self->data_.insert(self->data_.end(), b, b + n);
        } else {
          self->data_.insert(self->data_.end(), n, 0);  // a hole reads as silence
        }
        pa_stream_drop(s);
      }
    }

    PulseClient& c_;
    pa_stream* stream_ = nullptr;
    std::vector<uint8_t> data_;
  };

 private:
  struct Lock {
    explicit Lock(pa_threaded_mainloop* l) : l_(l) { pa_threaded_mainloop_lock(l_); }
    ~Lock() { pa_threaded_mainloop_unlock(l_); }
    pa_threaded_mainloop* l_;
  };

  struct List {
    Devices devices;
    bool done = false;
  };

  void Start(pa_operation* op) {
    if (!op) Throw("introspection call failed");
    pa_operation_unref(op);
  }

  // With the loop locked: checks `done` every few milliseconds, letting
  // the loop's thread run in between, until it holds or time runs out.
  template <class F>
  void WaitUntil(F done, std::chrono::milliseconds timeout = 5s, bool throw_on_timeout = true) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        if (throw_on_timeout) Throw("no answer within " + std::to_string(timeout.count()) + " ms");
        return;
      }
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(2ms);
      pa_threaded_mainloop_lock(loop_);
    }
  }

  [[noreturn]] void Throw(const std::string& what) {
    const char* server = std::getenv("PULSE_SERVER");
    throw std::runtime_error("PulseAudio at " + std::string(server ? server : "(PULSE_SERVER unset)") +
                             ": " + what + ": " + pa_strerror(pa_context_errno(ctx_)));
  }

  pa_threaded_mainloop* loop_;
  pa_context* ctx_;
};

// Plays `data` to `sink` in the test format and waits until it was played.
void Play(const char* sink, const std::vector<uint8_t>& data) {
  int err = 0;
  std::string server = h::Env("PULSE_SERVER");
  pa_simple* s = pa_simple_new(server.c_str(), "vr-smoke-play", PA_STREAM_PLAYBACK, sink,
                               "smoke", &kTestSpec, nullptr, nullptr, &err);
  if (!s) throw std::runtime_error(std::string("cannot play to ") + sink + ": " + pa_strerror(err));
  int rc = pa_simple_write(s, data.data(), data.size(), &err);
  if (rc == 0) rc = pa_simple_drain(s, &err);
  pa_simple_free(s);
  if (rc < 0) throw std::runtime_error(std::string("playing to ") + sink + ": " + pa_strerror(err));
}

// A recognisable stereo pattern with no zero frames, `frames` long.
std::vector<uint8_t> Pattern(std::size_t frames, int seed) {
  std::vector<uint8_t> out;
  out.reserve(frames * h::kFrameBytes);
  for (std::size_t i = 0; i < frames; ++i) {
    auto l = static_cast<int16_t>((static_cast<int>((i * 7 + seed) % 30000) - 15000) | 1);
    auto r = static_cast<int16_t>((15000 - static_cast<int>((i * 13 + seed) % 30000)) | 1);
    for (int16_t v : {l, r}) {
      out.push_back(static_cast<uint8_t>(v & 0xff));
      out.push_back(static_cast<uint8_t>((v >> 8) & 0xff));
    }
  }
  return out;
}

bool Contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::string Describe(const pa_sample_spec& s) {
  char buf[PA_SAMPLE_SPEC_SNPRINT_MAX];
  return pa_sample_spec_snprint(buf, sizeof buf, &s);
}

TEST(SmokePulse, HarnessVariablesPointAtItsFiles) {
  struct Case {
    const char* var;
    mode_t type;
  };
  const Case cases[] = {
      {"VR_HARNESS_DIR", S_IFDIR},      {"VR_PIPE_SOURCE_FIFO", S_IFIFO},
      {"VR_PIPE_SINK_FIFO", S_IFIFO},   {"VR_PIPE_SINK_CAPTURE", S_IFREG},
  };
  for (const Case& c : cases) {
    std::string path = h::Env(c.var);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << c.var << "=" << path << " does not exist";
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.var << "=" << path << " has the wrong file type";
  }
  std::string server = h::Env("PULSE_SERVER");
  EXPECT_EQ(server, "unix:" + h::Env("VR_HARNESS_DIR") + "/native")
      << "PULSE_SERVER must lead to the harness's own daemon";
}

TEST(SmokePulse, DaemonAnswersWithTheTestDevices) {
  PulseClient c;
  c.Connect();
  EXPECT_EQ(c.ServerString(), h::Env("PULSE_SERVER"));

  auto info = c.GetServerInfo();
  EXPECT_EQ(info.default_sink, h::kNullSink);
  EXPECT_EQ(info.default_source, h::kPipeSource);

  auto sinks = c.Sinks();
  auto sources = c.Sources();
  struct Want {
    const PulseClient::Devices* list;
    const char* name;
    bool in_test_format;
  };
  const Want wanted[] = {
      {&sinks, h::kNullSink, true},
      {&sinks, h::kPipeSink, true},
      {&sources, h::kPipeSource, true},
      {&sources, h::kLoopbackSource, true},
      {&sources, h::kSineSource, false},  // float mono; clients get it converted
  };
  for (const Want& w : wanted) {
    auto it = w.list->find(w.name);
    ASSERT_NE(it, w.list->end()) << "device " << w.name << " is missing";
    EXPECT_EQ(it->second.rate, h::kRate) << w.name;
    if (w.in_test_format) {
      EXPECT_TRUE(pa_sample_spec_equal(&it->second, &kTestSpec))
          << w.name << " is " << Describe(it->second) << ", want " << Describe(kTestSpec);
    }
  }
}

TEST(SmokePulse, PipeSourceDeliversWrittenBytesExactly) {
  PulseClient c;
  c.Connect();
  h::FlushPipeSource();
  PulseClient::Recorder rec(c);
  rec.Start(h::kPipeSource);

  auto sent = Pattern(h::kRate / 4, 1);  // 250 ms
  h::WritePipeSource(sent.data(), sent.size());
  auto got = rec.Take([&](const auto& d) { return d.size() >= sent.size(); }, 5s);
  ASSERT_GE(got.size(), sent.size()) << "the recorder got too little from " << h::kPipeSource;
  // Nothing else was written, so the recording is exactly what was sent.
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin()));
}

TEST(SmokePulse, PipeSinkCaptureHoldsWhatWasPlayed) {
  auto offset = h::PipeSinkOffset();
  auto played = Pattern(h::kRate / 5, 2);  // 200 ms
  Play(h::kPipeSink, played);
  auto at = h::WaitForPipeSink(offset, played, 5s);
  EXPECT_GE(at, offset);
}

TEST(SmokePulse, NullSinkMonitorRecordsWhatIsPlayed) {
  PulseClient c;
  c.Connect();
  PulseClient::Recorder rec(c);
  rec.Start(h::kLoopbackSource);
  auto played = Pattern(h::kRate / 2, 3);  // 500 ms
  Play(h::kNullSink, played);
  // The monitor misses the first few milliseconds of a stream that starts
  // on an idle sink (up to the recorder's latency); the rest comes through
  // unchanged at full volume.
  std::vector<uint8_t> tail(played.end() - static_cast<long>(h::kBytesPerSecond / 5), played.end());
  auto got = rec.Take([&](const auto& d) { return Contains(d, tail); }, 3s);
  EXPECT_TRUE(Contains(got, tail)) << "recorded " << got.size() << " bytes";
}

// The harness's tone reaches the loopback as one unbroken sine at half of
// full scale over its first four seconds (a route of vr_sine into the sink
// broke off once, about two seconds in).
TEST(SmokePulse, SinkToneRunsUnbrokenInTheLoopback) {
  PulseClient c;
  c.Connect();
  PulseClient::Recorder rec(c);
  rec.Start(h::kLoopbackSource);
  std::vector<int16_t> left;
  {
    h::SinkTone tone;
    // The monitor gets data only while the sink plays, and an idle sink may
    // start playing a moment late: wait for four seconds of the tone itself.
    constexpr std::size_t kWanted = 4 * h::kRate;
    auto sounding = [](const std::vector<uint8_t>& d) {
      for (std::size_t i = 0; i + h::kFrameBytes <= d.size(); i += h::kFrameBytes)
        if (d[i] | d[i + 1]) return (d.size() - i) / h::kFrameBytes;
      return std::size_t{0};
    };
    const auto got = rec.Take([&](const auto& d) { return sounding(d) >= kWanted; }, 10s);
    ASSERT_GE(sounding(got), kWanted) << "recorded " << got.size() << " bytes";
    for (std::size_t i = got.size() - sounding(got) * h::kFrameBytes; i + h::kFrameBytes <= got.size();
         i += h::kFrameBytes)
      left.push_back(static_cast<int16_t>(got[i] | got[i + 1] << 8));
  }
  // A break shows as a quiet stretch (silence put in) or as a step no sine
  // of this level makes (sound cut out).
  constexpr double kPeak = 16384;
  const double maxStep = kPeak * 2 * M_PI * 440 / h::kRate * 1.2;
  int peak = 0;
  std::size_t quiet = 0, longestQuiet = 0, steps = 0, firstStep = 0;
  for (std::size_t i = 1; i < left.size(); ++i) {
    peak = std::max(peak, std::abs(int{left[i]}));
    quiet = std::abs(int{left[i]}) < 300 ? quiet + 1 : 0;
    longestQuiet = std::max(longestQuiet, quiet);
    if (std::abs(left[i] - left[i - 1]) > maxStep && steps++ == 0) firstStep = i;
  }
  EXPECT_NEAR(peak, kPeak, 200);
  EXPECT_LE(longestQuiet, 2u) << "silence of " << longestQuiet * 1000.0 / h::kRate << " ms";
  EXPECT_EQ(steps, 0u) << "the first break " << firstStep * 1.0 / h::kRate << " s into the tone";
}

}  // namespace
