/*
 * Implements the helpers of harness.h on top of the harness variables, the pipe source's FIFO, the
 * pipe sink's capture file and pactl. Writes to the FIFO open it non-blocking and hand it chunks
 * of at most PIPE_BUF bytes through WriteChunk, which polls for room until a deadline. Reads of
 * the sink take the capture file's size as an offset, then read or search what came after it.
 * Shell commands go through Run, which ServerDevices and SinkTone use to list devices and to load
 * and unload module-sine. Every failure ends in Fail, so callers see one std::runtime_error type.
 */
#include "tests/harness/harness.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vr::harness {

namespace {

using Clock = std::chrono::steady_clock;

// Every error path throws from here, so each message starts with "test harness: "; being noreturn,
// callers may go on as if the check passed.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("test harness: " + what);
}

// Reads errno at the moment of the call, so it must be evaluated before any other call can
// overwrite errno.
std::string Errno() { return std::strerror(errno); }

// Owns one descriptor and closes it when the scope ends, also when Fail throws midway; copies are
// deleted so no two objects close the same descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// With O_NONBLOCK, opening a FIFO for writing fails with ENXIO instead of blocking when nothing
// holds its read end, which is read here as the daemon being absent; O_CLOEXEC keeps the
// descriptor out of children started by Run.
int OpenFifo(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO)
      Fail(path + " has no reader: the harness's PulseAudio daemon is not running");
    Fail("cannot open " + path + ": " + Errno());
  }
  return fd;
}

// Writes one chunk (at most PIPE_BUF bytes, so the pipe takes it whole or
// not at all) before `deadline`.
void WriteChunk(int fd, const std::uint8_t* p, std::size_t n, Clock::time_point deadline) {
  // Retries until the chunk is fully written: EINTR retries at once, EAGAIN means the pipe is
  // full, so it waits for POLLOUT at most 100 ms at a time and rechecks the deadline.
  for (;;) {
    ssize_t w = ::write(fd, p, n);
    if (w == static_cast<ssize_t>(n)) return;
    if (w >= 0) {  // cannot happen for n <= PIPE_BUF; keep going safely
      p += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) Fail("writing to the pipe source: " + Errno());
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      Fail("the pipe source took no more sound: is anything recording from vr_mic?");
    pollfd pfd{fd, POLLOUT, 0};
    ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
  }
}

// For example 4410 frames are 17640 bytes and pass, while 17642 bytes throw.
void CheckFrames(std::size_t bytes) {
  if (bytes % kFrameBytes != 0)
    Fail("pipe source writes must be whole frames (a multiple of 4 bytes); got " +
         std::to_string(bytes));
}

}  // namespace

// An empty value counts as unset, so a variable exported as "" also throws.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0')
    Fail(std::string(name) +
         " is not set: run the tests through scripts/test, or first "
         "eval \"$(scripts/harness start)\"");
  return v;
}

// Reads and discards 64 KiB at a time until read reports the FIFO empty (EAGAIN on the
// non-blocking descriptor) or without a writer (0).
void FlushPipeSource() {
  Fd fd(OpenFifo(Env("VR_PIPE_SOURCE_FIFO"), O_RDONLY));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t r = ::read(fd.get(), buf, sizeof buf);
    if (r > 0) continue;
    if (r < 0 && errno == EINTR) continue;
    break;  // empty (EAGAIN) or no writer (0)
  }
}

// One deadline covers the whole write rather than each chunk.
void WritePipeSource(const void* data, std::size_t bytes, std::chrono::milliseconds timeout) {
  CheckFrames(bytes);
  Fd fd(OpenFifo(Env("VR_PIPE_SOURCE_FIFO"), O_WRONLY));
  auto deadline = Clock::now() + timeout;
  auto p = static_cast<const std::uint8_t*>(data);
  while (bytes > 0) {
    std::size_t n = std::min<std::size_t>(bytes, PIPE_BUF);
    WriteChunk(fd.get(), p, n, deadline);
    p += n;
    bytes -= n;
  }
}

void WritePipeSourcePaced(const void* data, std::size_t bytes) {
  CheckFrames(bytes);
  Fd fd(OpenFifo(Env("VR_PIPE_SOURCE_FIFO"), O_WRONLY));
  // 44100 / 50 = 882 frames, times 4 gives 3528 bytes per write.
  constexpr std::size_t kChunk = kRate / 50 * kFrameBytes;  // 20 ms
  static_assert(kChunk <= PIPE_BUF);
  auto p = static_cast<const std::uint8_t*>(data);
  const auto start = Clock::now();
  std::size_t done = 0;
  while (done < bytes) {
    std::size_t n = std::min(bytes - done, kChunk);
    WriteChunk(fd.get(), p + done, n, Clock::now() + std::chrono::seconds(5));
    done += n;
    // Sleeps to an absolute time, start plus the play time of all bytes written, so slow writes do
    // not add up: after two chunks, 7056 * 1000000 / 176400 = 40000 µs past the start.
    std::this_thread::sleep_until(start + std::chrono::microseconds(
                                              done * 1000000ull / kBytesPerSecond));
  }
}

std::uint64_t PipeSinkOffset() {
  std::string path = Env("VR_PIPE_SINK_CAPTURE");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) Fail("cannot stat " + path + ": " + Errno());
  return static_cast<std::uint64_t>(st.st_size);
}

// Returns empty when the offset is at or past the end; the result is cut to gcount in case read
// delivers fewer bytes than the size taken.
std::vector<std::uint8_t> ReadPipeSink(std::uint64_t offset) {
  std::string path = Env("VR_PIPE_SINK_CAPTURE");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  in.seekg(0, std::ios::end);
  std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  if (offset >= size) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size - offset));
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// Each round rereads everything from `offset`, so a needle that arrived across several rounds is
// still found; the index within the read is added back to `offset` to give an absolute position.
std::uint64_t WaitForPipeSink(std::uint64_t offset, const std::vector<std::uint8_t>& needle,
                              std::chrono::milliseconds timeout) {
  if (needle.empty()) return offset;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    std::vector<std::uint8_t> got = ReadPipeSink(offset);
    auto it = std::search(got.begin(), got.end(), needle.begin(), needle.end());
    if (it != got.end()) return offset + static_cast<std::uint64_t>(it - got.begin());
    if (Clock::now() >= deadline)
      Fail("the pipe sink's capture did not show the expected " + std::to_string(needle.size()) +
           " bytes within " + std::to_string(timeout.count()) + " ms (" +
           std::to_string(got.size()) + " bytes arrived after the offset)");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Run(const std::string& cmd, int* rc) {
  std::string out;
  // Appending 2>&1 merges stderr into the captured output.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) {
    if (rc) *rc = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  // A child killed by a signal has not exited, so rc becomes -1.
  if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

// Takes the leading index and the name (up to 255 characters, no spaces) of each line, skips lines
// that do not parse, and sorts the pairs by index.
std::vector<std::string> ServerDevices(const char* kind) {
  int rc = 0;
  const std::string out = Run(std::string("pactl list short ") + kind, &rc);
  if (rc != 0) Fail(std::string("pactl list short ") + kind + " failed: " + out);
  std::vector<std::pair<int, std::string>> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    int idx;
    char name[256];
    if (std::sscanf(line.c_str(), "%d %255s", &idx, name) == 2) v.emplace_back(idx, name);
  }
  std::sort(v.begin(), v.end());
  std::vector<std::string> names;
  for (auto& d : v) names.push_back(d.second);
  return names;
}

SinkTone::SinkTone(const char* sink, unsigned hz) {
  const std::string args = std::string("sink=") + sink + " frequency=" + std::to_string(hz);
  // A run that was killed may have left its tone behind.
  int rc = 0;
  // Unloads only modules whose argument string equals `args` exactly, comparing tab-separated
  // fields 2 and 3 of the module list.
  Run("for m in $(pactl list short modules | awk -F'\\t' '$2 == \"module-sine\" && $3 == \"" + args +
          "\" {print $1}'); do pactl unload-module $m; done",
      &rc);
  std::string out = Run("pactl load-module module-sine " + args, &rc);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // pactl load-module prints the new module's index; once trailing newlines and spaces are trimmed
  // it must be all digits.
  if (rc != 0 || out.empty() || out.find_first_not_of("0123456789") != std::string::npos)
    Fail("cannot play a tone into " + std::string(sink) + ": " + out);
  module_ = out;
}

// Exit status is ignored and nothing is thrown from the destructor.
SinkTone::~SinkTone() { Run("pactl unload-module " + module_); }

// Example: frame 70000 (0x11170) holds 0x1170 on the left and 0x8000 | 0x1 = 0x8001 on the right;
// samples are copied in the host's byte order.
std::vector<std::uint8_t> CountingPattern(std::size_t frames) {
  std::vector<std::uint8_t> v(frames * kFrameBytes);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto k = static_cast<std::uint32_t>(i + 1);
    const auto l = static_cast<std::uint16_t>(k & 0xFFFF);
    const auto r = static_cast<std::uint16_t>(0x8000 | ((k >> 16) & 0x7FFF));
    std::memcpy(&v[i * 4], &l, 2);
    std::memcpy(&v[i * 4 + 2], &r, 2);
  }
  return v;
}

}  // namespace vr::harness
