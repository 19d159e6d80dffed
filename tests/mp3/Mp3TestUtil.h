// Helpers of the MP3 tests: a scratch folder, the peer tools (ffmpeg,
// ffprobe, mutagen through python3) and simple signal measurements.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace mp3test {

namespace fs = std::filesystem;

// A scratch folder for one test binary, removed at exit.
inline const fs::path& ScratchDir() {
    static struct Dir {
        fs::path path;
        Dir() {
            const char* base = std::getenv("VR_HARNESS_DIR");
            fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
            std::string tmpl = (root / "vr_mp3_XXXXXX").string();
            std::vector<char> buf(tmpl.begin(), tmpl.end());
            buf.push_back('\0');
            if (mkdtemp(buf.data())) path = buf.data();
        }
        ~Dir() {
            std::error_code ec;
            if (!path.empty()) fs::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

inline std::string Scratch(const std::string& name) {
    return (ScratchDir() / name).string();
}

inline std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Runs a shell command; returns its exit status and fills out with stdout.
inline int Run(const std::string& cmd, std::string* out = nullptr) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Tool(const char* name) {
    std::string path;
    if (std::string(name) == "ffmpeg") path = VR_FFMPEG;
    else if (std::string(name) == "ffprobe") path = VR_FFPROBE;
#ifdef VR_LAME  // only the MP3 tests make files with lame
    else if (std::string(name) == "lame") path = VR_LAME;
#endif
    else if (std::string(name) == "python3") path = VR_PYTHON3;
    return path;
}

// Fails the current test when a peer tool is not there.
#define REQUIRE_TOOL(name)                                                                        \
    do {                                                                                          \
        std::string t_ = mp3test::Tool(name);                                                     \
        ASSERT_TRUE(!t_.empty() && std::filesystem::exists(t_))                                   \
            << "peer tool " << name << " is missing (install it: it checks the MP3 files)";       \
    } while (0)

// Makes a fixture with ffmpeg: args between the input and the output.
inline bool Ffmpeg(const std::string& input, const std::string& args, const std::string& out) {
    std::string cmd = Quote(Tool("ffmpeg")) + " -hide_banner -loglevel error -y " + input + " " + args + " " +
                      Quote(out) + " 2>&1";
    std::string text;
    int rc = Run(cmd, &text);
    if (rc != 0) ADD_FAILURE() << cmd << "\n" << text;
    return rc == 0;
}

// Makes a fixture with the lame front end from a WAV file.
inline bool Lame(const std::string& args, const std::string& wav, const std::string& out) {
    std::string cmd = Quote(Tool("lame")) + " --quiet " + args + " " + Quote(wav) + " " + Quote(out) + " 2>&1";
    std::string text;
    int rc = Run(cmd, &text);
    if (rc != 0) ADD_FAILURE() << cmd << "\n" << text;
    return rc == 0;
}

// Decodes a file with ffmpeg to interleaved 16-bit samples.
inline std::vector<int16_t> FfmpegDecode(const std::string& file, int channels) {
    std::string cmd = Quote(Tool("ffmpeg")) + " -hide_banner -loglevel error -i " + Quote(file) +
                      " -f s16le -acodec pcm_s16le -ac " + std::to_string(channels) + " - 2>/dev/null";
    std::string bytes;
    Run(cmd, &bytes);
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// The audio frames ffprobe counts in a file (a VBR header frame is not one).
inline long CountFrames(const std::string& file) {
    std::string cmd = Quote(Tool("ffprobe")) +
                      " -v error -count_frames -select_streams a:0 -show_entries stream=nb_read_frames "
                      "-of default=noprint_wrappers=1:nokey=1 " +
                      Quote(file) + " 2>/dev/null";
    std::string text;
    Run(cmd, &text);
    return text.empty() ? -1 : std::atol(text.c_str());
}

// ffprobe's view of the first audio stream and the format: keys as
// ffprobe names them (sample_rate, channels, bit_rate, duration, ...).
inline std::map<std::string, std::string> Probe(const std::string& file) {
    std::string cmd = Quote(Tool("ffprobe")) +
                      " -v error -select_streams a:0 -show_entries "
                      "stream=codec_name,sample_rate,channels,bit_rate:format=duration,bit_rate "
                      "-of default=noprint_wrappers=1 " +
                      Quote(file) + " 2>/dev/null";
    std::string text;
    Run(cmd, &text);
    std::map<std::string, std::string> kv;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string key = line.substr(0, eq);
            // The format's bit rate comes second; keep the stream's.
            if (!kv.count(key)) kv[key] = line.substr(eq + 1);
            else kv["format_" + key] = line.substr(eq + 1);
        }
        pos = eol + 1;
    }
    return kv;
}

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Interleaved 16-bit sine: frequency per channel, amplitude 0..1.
inline std::vector<int16_t> Sine(int rate, int channels, double seconds, double freqLeft, double freqRight,
                                 double amplitude = 0.5) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<int16_t> s(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double f = c == 0 ? freqLeft : freqRight;
            s[i * channels + c] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * f * i / rate)));
        }
    return s;
}

// One channel of interleaved samples, from frame begin to end.
inline std::vector<double> Channel(const std::vector<int16_t>& s, int channels, int channel, size_t begin = 0,
                                   size_t end = SIZE_MAX) {
    std::vector<double> out;
    const size_t frames = s.size() / channels;
    if (end > frames) end = frames;
    for (size_t i = begin; i < end; ++i) out.push_back(s[i * channels + channel]);
    return out;
}

// Frequency from the rising zero crossings, in Hz.
inline double Frequency(const std::vector<double>& x, int rate) {
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++count;
        }
    if (count < 2) return 0;
    return (count - 1) * static_cast<double>(rate) / (last - first);
}

inline double Rms(const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0 : std::sqrt(sum / x.size());
}

// The shift (in frames) of b against a that best lines the two up, and the
// RMS and largest difference of the aligned samples.
struct Alignment {
    long lag = 0;
    double rmsDiff = 1e9;
    double maxDiff = 1e9;
    size_t compared = 0;
};

inline Alignment Align(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int channels, long maxLag) {
    const long fa = static_cast<long>(a.size() / channels), fb = static_cast<long>(b.size() / channels);
    Alignment best;
    // Coarse search on a window in the middle, then the full comparison.
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        long n = 0;
        for (long i = fa / 4; i < fa / 4 + 4096 && i < fa; ++i) {
            long j = i + lag;
            if (j < 0 || j >= fb) continue;
            double d = a[i * channels] - b[j * channels];
            sum += d * d;
            ++n;
        }
        if (n > 1000 && std::sqrt(sum / n) < best.rmsDiff) {
            best.rmsDiff = std::sqrt(sum / n);
            best.lag = lag;
        }
    }
    double sum = 0, mx = 0;
    size_t n = 0;
    for (long i = 0; i < fa; ++i) {
        long j = i + best.lag;
        if (j < 0 || j >= fb) continue;
        for (int c = 0; c < channels; ++c) {
            double d = std::fabs(static_cast<double>(a[i * channels + c]) - b[j * channels + c]);
            sum += d * d;
            if (d > mx) mx = d;
            ++n;
        }
    }
    best.compared = n / channels;
    best.rmsDiff = n ? std::sqrt(sum / n) : 1e9;
    best.maxDiff = mx;
    return best;
}

// The largest difference between a and b[at...] (sample frames), as far
// as b goes.
inline double MaxDiffAt(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long at, int channels) {
    double mx = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const long j = at * channels + static_cast<long>(i);
        if (j < 0) return 1e9;
        if (j >= static_cast<long>(b.size())) break;
        mx = std::max(mx, std::fabs(static_cast<double>(a[i]) - b[j]));
    }
    return mx;
}

}  // namespace mp3test
