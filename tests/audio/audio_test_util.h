// Helpers for the sound-layer tests against the harness's PulseAudio daemon.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/SoundDataProc.h"
#include "platform/audio/coreaudio.h"
#include "platform/audio/mmsystem.h"
#include "platform/message.h"
#include "tests/harness/harness.h"

namespace audiotest {

// A harness variable; the test fails (not skips) when it is missing.
inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) {
        ADD_FAILURE() << name << " is not set: run the tests under the harness (scripts/test, or eval \"$(scripts/harness start)\")";
        return std::string();
    }
    return v;
}

using vr::harness::CountingPattern;
using vr::harness::Run;

inline std::string Pactl(const std::string& args) {
    int rc = 0;
    std::string out = Run("pactl " + args, &rc);
    EXPECT_EQ(rc, 0) << "pactl " << args << ": " << out;
    return out;
}

// The wave id of a source or sink by its server name (kind "sources" or
// "sinks": wave ids follow the server's order).
inline UINT WaveIdOf(const char* kind, const std::string& name) {
    const auto names = vr::harness::ServerDevices(kind);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<UINT>(i);
    ADD_FAILURE() << kind << ": " << name << " is missing";
    return 0;
}

// The active endpoint whose id is `id` (a server name), from the capture or
// render list; null (and a failure) when it is missing.
inline IMMDevice* EndpointById(EDataFlow flow, const std::string& id) {
    IMMDeviceEnumerator* en = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void**>(&en)),
              S_OK);
    if (!en) return nullptr;
    IMMDeviceCollection* col = nullptr;
    EXPECT_EQ(en->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &col), S_OK);
    en->Release();
    IMMDevice* found = nullptr;
    UINT n = 0;
    if (col) col->GetCount(&n);
    for (UINT i = 0; i < n && !found; ++i) {
        IMMDevice* d = nullptr;
        col->Item(i, &d);
        LPWSTR wid = nullptr;
        d->GetId(&wid);
        if (std::wstring(wid) == std::wstring(id.begin(), id.end()))
            found = d;
        else
            d->Release();
        CoTaskMemFree(wid);
    }
    if (col) col->Release();
    EXPECT_NE(found, nullptr) << (flow == eRender ? "render " : "capture ") << "endpoint " << id << " is missing";
    return found;
}

// A module loaded for one test, unloaded at the end.
class ScopedModule {
public:
    explicit ScopedModule(const std::string& args) {
        std::string out = Pactl("load-module " + args);
        m_index = std::atoi(out.c_str());
        EXPECT_GT(m_index, 0) << "load-module " << args << ": " << out;
    }
    ~ScopedModule() {
        if (m_index > 0) Pactl("unload-module " + std::to_string(m_index));
    }
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;

private:
    int m_index = 0;
};

// Writes bytes into a FIFO, paced to `speed` times the given byte rate.
class FifoWriter {
public:
    FifoWriter(std::string path, std::vector<BYTE> data, double bytesPerSec, double speed)
        : m_thread([this, path = std::move(path), data = std::move(data), bytesPerSec, speed] {
              int fd = ::open(path.c_str(), O_WRONLY);
              if (fd < 0) {
                  m_error = "cannot open " + path;
                  return;
              }
              const size_t chunk = 4096;
              auto start = std::chrono::steady_clock::now();
              size_t off = 0;
              while (off < data.size()) {
                  size_t k = std::min(chunk, data.size() - off);
                  ssize_t w = ::write(fd, data.data() + off, k);
                  if (w <= 0) {
                      m_error = "write failed";
                      break;
                  }
                  off += static_cast<size_t>(w);
                  auto due = start + std::chrono::duration<double>(off / (bytesPerSec * speed));
                  std::this_thread::sleep_until(due);
              }
              ::close(fd);
              m_done = true;
          }) {}
    ~FifoWriter() { Join(); }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Done() const { return m_done; }
    const std::string& Error() const { return m_error; }

private:
    std::string m_error;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// 8-bit mono counting pattern: 1..255 again and again (never 0).
inline std::vector<BYTE> Counting8Mono(size_t frames) {
    std::vector<BYTE> v(frames);
    for (size_t i = 0; i < frames; ++i) v[i] = static_cast<BYTE>(i % 255 + 1);
    return v;
}

// Where `expected` starts in `got` (by its first 64 bytes), or npos.
inline size_t FindStart(const std::vector<BYTE>& got, const std::vector<BYTE>& expected) {
    const size_t probe = std::min<size_t>(64, expected.size());
    auto it = std::search(got.begin(), got.end(), expected.begin(), expected.begin() + static_cast<long>(probe));
    return it == got.end() ? std::string::npos : static_cast<size_t>(it - got.begin());
}

// Checks that `got` holds `expected` exactly once, in one piece, with at
// most silence before it.  Reports the first difference.
inline ::testing::AssertionResult HoldsExactly(const std::vector<BYTE>& got, const std::vector<BYTE>& expected) {
    size_t at = FindStart(got, expected);
    if (at == std::string::npos) return ::testing::AssertionFailure() << "the pattern's start is not there (" << got.size() << " bytes)";
    size_t n = std::min(expected.size(), got.size() - at);
    for (size_t i = 0; i < n; ++i)
        if (got[at + i] != expected[i])
            return ::testing::AssertionFailure() << "byte " << i << " of the pattern differs: " << int(got[at + i])
                                                 << " != " << int(expected[i]);
    if (n < expected.size())
        return ::testing::AssertionFailure() << "only " << n << " of " << expected.size() << " bytes arrived";
    return ::testing::AssertionSuccess();
}

// Drops all-zero frames (silence a real-time sink plays between buffers).
inline std::vector<BYTE> DropSilentFrames(const std::vector<BYTE>& v, size_t frameBytes) {
    std::vector<BYTE> out;
    out.reserve(v.size());
    for (size_t i = 0; i + frameBytes <= v.size(); i += frameBytes) {
        bool zero = true;
        for (size_t j = 0; j < frameBytes; ++j) zero = zero && v[i + j] == 0;
        if (!zero) out.insert(out.end(), v.begin() + static_cast<long>(i), v.begin() + static_cast<long>(i + frameBytes));
    }
    return out;
}

inline size_t FileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

inline std::vector<BYTE> ReadFrom(const std::string& path, size_t offset) {
    std::ifstream f(path, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Waits for a thread message on the calling thread's queue.
inline bool WaitMessage(MSG* msg, UINT wanted, DWORD timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (CurrentThreadQueue().GetTimed(msg, static_cast<DWORD>(std::max<long>(1, left.count()))) &&
            msg->message == wanted)
            return true;
    }
    return false;
}

// Takes every packet a capture client holds, appending its bytes
// (frameBytes a frame) to *out.
inline ::testing::AssertionResult TakePackets(IAudioCaptureClient* cap, size_t frameBytes, std::vector<BYTE>* out) {
    UINT32 next = 0;
    for (HRESULT hr = cap->GetNextPacketSize(&next); next; hr = cap->GetNextPacketSize(&next)) {
        if (hr != S_OK) return ::testing::AssertionFailure() << "GetNextPacketSize: " << std::hex << hr;
        BYTE* p = nullptr;
        UINT32 n = 0;
        DWORD flags = 0;
        if ((hr = cap->GetBuffer(&p, &n, &flags, nullptr, nullptr)) != S_OK)
            return ::testing::AssertionFailure() << "GetBuffer: " << std::hex << hr;
        out->insert(out->end(), p, p + n * frameBytes);
        if ((hr = cap->ReleaseBuffer(n)) != S_OK) return ::testing::AssertionFailure() << "ReleaseBuffer: " << std::hex << hr;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace audiotest
