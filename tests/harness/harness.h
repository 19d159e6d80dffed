// Helpers for tests that use the services of scripts/harness: the
// private PulseAudio daemon's pipe source and pipe sink, and the harness
// variables.  See tests/harness/README.md for the contract.
//
// Every function throws std::runtime_error with a readable message when
// the harness is missing or does not answer; GoogleTest reports such an
// exception as a failure of the test, with that message.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vr::harness {

// Sound format of the pipe source and the pipe sink: s16le, 44100 Hz, 2 ch.
inline constexpr unsigned kRate = 44100;
inline constexpr unsigned kChannels = 2;
inline constexpr std::size_t kFrameBytes = 4;
inline constexpr std::size_t kBytesPerSecond = kRate * kFrameBytes;

// Device names.
inline constexpr const char* kNullSink = "vr_null";
inline constexpr const char* kLoopbackSource = "vr_null.monitor";
inline constexpr const char* kPipeSource = "vr_mic";
inline constexpr const char* kPipeSink = "vr_pipe_out";
inline constexpr const char* kSineSource = "vr_sine";

// The value of a harness variable (VR_HARNESS_DIR, PULSE_SERVER, DISPLAY,
// VR_PIPE_SOURCE_FIFO, ...); throws when it is unset or empty.
std::string Env(const char* name);

// Drops whatever waits in the pipe source's FIFO.  The daemon reads the
// FIFO only while something records from vr_mic; bytes written at other
// times wait there (up to 64 KiB) and would reach the next recorder.
void FlushPipeSource();

// Writes sound into the pipe source.  `bytes` must be a whole number of
// frames (a multiple of 4): the daemon aborts on a partial frame.  The
// daemon takes the bytes only while something records from vr_mic; when
// they are not all taken within `timeout`, this throws.
void WritePipeSource(const void* data, std::size_t bytes,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Same, but paced like a sound card: about 20 ms of sound at a time, in
// real time.  Use it where the code under test measures time or levels.
void WritePipeSourcePaced(const void* data, std::size_t bytes);

// The current length of the pipe sink's capture file: take it before
// playing, then look for what was played after this offset.
std::uint64_t PipeSinkOffset();

// The bytes of the capture file from `offset` to its current end.
std::vector<std::uint8_t> ReadPipeSink(std::uint64_t offset);

// Waits until the capture file holds `needle` somewhere after `offset`
// and returns the position of its first byte (an absolute file offset);
// throws when it does not show up within `timeout`.
std::uint64_t WaitForPipeSink(std::uint64_t offset, const std::vector<std::uint8_t>& needle,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs a shell command; its output (stdout and stderr together) and, in
// *rc, its exit status (-1 when it could not run or did not exit).
std::string Run(const std::string& cmd, int* rc = nullptr);

// The names of `pactl list short <kind>` ("sources", "sinks") in the
// server's index order, which is the order of the wave-API device ids;
// throws when pactl fails.
std::vector<std::string> ServerDevices(const char* kind);

// A sine tone that the daemon itself plays into a sink (module-sine) for as
// long as the object lives: `hz` on both channels at half of full scale,
// never interrupted, so that the sink's monitor (the loopback) hears it
// unbroken.  Throws when the tone cannot be started.  One at a time per sink
// and frequency: a new one first removes a tone a killed run left behind.
//
// Not a route of vr_sine into the sink: that source hands its sound over
// in blocks of two seconds, and a loopback module fed from it runs dry once
// and then drops the block that came too late, which cuts some 200 ms out
// of the tone about two seconds after it starts.
class SinkTone {
 public:
  explicit SinkTone(const char* sink = kNullSink, unsigned hz = 440);
  ~SinkTone();
  SinkTone(const SinkTone&) = delete;
  SinkTone& operator=(const SinkTone&) = delete;

 private:
  std::string module_;
};

// 16-bit stereo counting pattern in the pipes' format: frame k (from 1)
// holds k in its left sample's 16 low bits and 0x8000 | bits 16..30 of k in
// its right, so every frame tells where it stands and none is silent.
std::vector<std::uint8_t> CountingPattern(std::size_t frames);

}  // namespace vr::harness
