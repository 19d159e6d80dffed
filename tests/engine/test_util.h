// Helpers shared by the engine tests: a scratch folder, PCM generators and
// running the peer tools (sox, ffmpeg) that check our files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace enginetest {

// A fresh folder for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("VR_HARNESS_DIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/engine-test-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        char* made = mkdtemp(buf.data());
        if (made) m_path = made;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    std::wstring WPath(const std::string& name) const {
        std::string p = Path(name);
        return std::wstring(p.begin(), p.end());
    }
    bool Ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// Runs a shell command; its exit status.
inline int Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// A peer tool the test needs; a missing one fails the test with a clear
// message (it never passes silently).
inline bool HaveTool(const char* tool) {
    if (Shell(std::string("command -v ") + tool) == 0) return true;
    ADD_FAILURE() << tool << " is needed by this test and was not found on PATH (scripts/setup installs it)";
    return false;
}

// Interleaved 16-bit little-endian PCM: a sine of freq Hz at amplitude amp
// (0..1) on every channel.
inline std::vector<uint8_t> Sine16(int rate, int channels, double freq, double amp, int frames) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(frames) * channels * 2);
    for (int n = 0; n < frames; ++n) {
        const double v = amp * std::sin(2.0 * M_PI * freq * n / rate);
        const auto s = static_cast<int16_t>(std::lround(v * 32767.0));
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        }
    }
    return out;
}

// Pseudo-random bytes (a fixed generator, the same on every run).
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed = 12345) {
    std::vector<uint8_t> out(n);
    uint32_t x = seed;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

inline int16_t At16(const std::vector<uint8_t>& pcm, size_t sample) {
    return static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * sample] | (pcm[2 * sample + 1] << 8)));
}

inline void Put16(std::vector<uint8_t>* pcm, size_t sample, int v) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    (*pcm)[2 * sample] = static_cast<uint8_t>(u & 0xFF);
    (*pcm)[2 * sample + 1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace enginetest
