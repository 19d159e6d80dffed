// Helpers of the OGG and FLAC tests: the peer tools by name, WAV and raw
// PCM files, per-channel tones and reading whole streams through our
// decoders.  The scratch folder, shell runs and signal measurements are
// the MP3 tests' own.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tests/mp3/Mp3TestUtil.h"

namespace oftest {

using namespace mp3test;

inline std::string Peer(const std::string& name) {
    const std::pair<const char*, const char*> tools[] = {
        {"ffmpeg", VR_TOOL_FFMPEG},   {"ffprobe", VR_TOOL_FFPROBE},   {"oggenc", VR_TOOL_OGGENC},
        {"oggdec", VR_TOOL_OGGDEC},   {"vorbiscomment", VR_TOOL_VORBISCOMMENT}, {"flac", VR_TOOL_FLAC},
        {"metaflac", VR_TOOL_METAFLAC}, {"convert", VR_TOOL_CONVERT}, {"python3", VR_TOOL_PYTHON3},
    };
    for (const auto& [n, path] : tools)
        if (name == n) return path;
    return "";
}

// Fails the current test when a peer is missing.
#define REQUIRE_PEER(name)                                                                                   \
    do {                                                                                                     \
        const std::string p_ = oftest::Peer(name);                                                           \
        ASSERT_TRUE(!p_.empty() && std::filesystem::exists(p_)) << "peer tool " << name << " is missing";   \
    } while (0)

// Runs a peer with arguments (already quoted); fails the test on a non-zero
// exit.  Returns its output (stdout and, with bStderr, stderr).
inline std::string RunPeer(const std::string& name, const std::string& args, bool bStderr = true,
                           int* pStatus = nullptr) {
    const std::string cmd = Quote(Peer(name)) + " " + args + (bStderr ? " 2>&1" : " 2>/dev/null");
    std::string out;
    const int rc = Run(cmd, &out);
    if (pStatus) *pStatus = rc;
    else if (rc != 0) ADD_FAILURE() << cmd << " exited with " << rc << "\n" << out.substr(0, 2000);
    return out;
}

// The tone of channel c: 220 + 110 c Hz, but 70 Hz on the LFE channel of
// six and more channels (encoders cut it off above that).
inline double ToneFreq(int c, int channels) { return channels >= 6 && c == 3 ? 70.0 : 220.0 + 110.0 * c; }

// Interleaved PCM of distinct tones, one per channel (ToneFreq, or the
// given list), in bytes of nBits little-endian
// samples (8 bits unsigned).
inline std::vector<uint8_t> Tones(int rate, int channels, int bits, double seconds,
                                  std::vector<double> freqs = {}, double amplitude = 0.5) {
    if (freqs.empty())
        for (int c = 0; c < channels; ++c) freqs.push_back(ToneFreq(c, channels));
    const size_t frames = static_cast<size_t>(rate * seconds);
    const int bytes = bits / 8;
    std::vector<uint8_t> out(frames * channels * bytes);
    uint8_t* p = out.data();
    const double full = static_cast<double>((1LL << (bits - 1)) - 1);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            int64_t v = std::llround(amplitude * full * std::sin(2 * M_PI * freqs[c] * static_cast<double>(i) / rate));
            if (bits == 8) v += 128;
            for (int b = 0; b < bytes; ++b) *p++ = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b));
        }
    return out;
}

// A 44-byte-header WAV of PCM bytes.
inline void WriteWav(const std::string& path, const std::vector<uint8_t>& pcm, int rate, int channels, int bits) {
    std::vector<uint8_t> h;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* s) { h.insert(h.end(), s, s + 4); };
    tag("RIFF");
    put(static_cast<uint32_t>(36 + pcm.size()), 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<uint32_t>(channels), 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * channels * bits / 8), 4);
    put(static_cast<uint32_t>(channels * bits / 8), 2);
    put(static_cast<uint32_t>(bits), 2);
    tag("data");
    put(static_cast<uint32_t>(pcm.size()), 4);
    h.insert(h.end(), pcm.begin(), pcm.end());
    WriteBytes(path, h);
}

// ffmpeg's decode of a file to raw little-endian PCM of the given sample
// format (u8, s16le, s24le, s32le), channels in the file's own order.
inline std::vector<uint8_t> PeerDecode(const std::string& file, const std::string& fmt) {
    std::string codec = fmt == "u8" ? "pcm_u8" : "pcm_" + fmt;
    const std::string out = RunPeer("ffmpeg", "-hide_banner -loglevel error -i " + Quote(file) + " -f " + fmt +
                                                  " -c:a " + codec + " -", false);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Everything a decoder delivers, read in pieces of an odd size.
template <class D>
std::vector<uint8_t> ReadAll(D& dec, UINT piece = 5003) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(piece);
    for (;;) {
        const UINT n = dec.ReadPcm(buf.data(), piece);
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// The frames of got (nFrameBytes each) that are neither the source's frame
// at the same place nor silence (all bytes bSilence); got may be shorter.
inline size_t FramesNeitherSourceNorSilence(const std::vector<uint8_t>& got, const std::vector<uint8_t>& source,
                                            size_t nFrameBytes, uint8_t bSilence = 0) {
    size_t bad = 0;
    for (size_t at = 0; at + nFrameBytes <= got.size(); at += nFrameBytes) {
        const bool same = at + nFrameBytes <= source.size() && std::memcmp(&got[at], &source[at], nFrameBytes) == 0;
        const bool silent = std::all_of(got.begin() + static_cast<long>(at),
                                        got.begin() + static_cast<long>(at + nFrameBytes),
                                        [&](uint8_t b) { return b == bSilence; });
        if (!same && !silent) ++bad;
    }
    return bad;
}

inline std::vector<int16_t> AsS16(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// Each channel's frequency over the middle of interleaved 16-bit PCM.
inline std::vector<double> ChannelFrequencies(const std::vector<int16_t>& pcm, int channels, int rate) {
    std::vector<double> f;
    const size_t frames = pcm.size() / channels;
    for (int c = 0; c < channels; ++c) f.push_back(Frequency(Channel(pcm, channels, c, frames / 4, frames * 3 / 4), rate));
    return f;
}

// Files written by this process may not grow past nBytes while it lives
// (writes past it fail as on a full disk).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t nBytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = m_old;
        l.rlim_cur = nBytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

}  // namespace oftest
