// Helpers of the conversion tests: a scratch folder, the peers (ffmpeg,
// ffprobe, sox, mutagen) run with argument lists, WAV files made and read
// byte by byte, and a tone's frequency.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "codecs/wma/WMCodec.h"

// The process environment, handed unchanged to each program Run starts.
extern char** environ;

namespace convtest {

// The WMA codec library bound once per run, as the program does at start
// (register it with ::testing::AddGlobalTestEnvironment).
class WmaLibrary : public ::testing::Environment {
public:
    // Fatal assertion in SetUp, so a library that fails to bind stops the run before any test
    // touches the codec.
    void SetUp() override { ASSERT_EQ(g_WMCodec.Load(), TRUE) << "the WMA codec library could not be bound"; }
    void TearDown() override { g_WMCodec.Unload(); }
};

namespace fs = std::filesystem;

// The folder is made on the first call only, as a function-local static, and its destructor
// deletes it with everything inside at program exit; if mkdtemp fails the path stays empty and
// Scratch then yields bare relative names.
inline const fs::path& ScratchDir() {
    static struct Dir {
        fs::path path;
        Dir() {
            const char* base = std::getenv("VR_HARNESS_DIR");
            // An empty VR_HARNESS_DIR counts as unset.
            const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
            std::string tmpl = (root / "vr_convert_XXXXXX").string();
            // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable,
            // NUL-terminated copy rather than the string's own buffer.
            std::vector<char> buf(tmpl.begin(), tmpl.end());
            buf.push_back('\0');
            if (mkdtemp(buf.data())) path = buf.data();
        }
        ~Dir() {
            std::error_code ec;
            // The error_code overload keeps a failed removal from throwing during static
            // destruction.
            if (!path.empty()) fs::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}

inline std::string Scratch(const std::string& name) { return (ScratchDir() / name).string(); }
// Each byte becomes one wide character, so only ASCII names come through unchanged.
inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Runs a program with an argument list (no shell); its exit status, with
// stdout in *out (stderr goes to /dev/null).
inline int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's stdout becomes the pipe's write end.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    // The child drops its copy of the read end.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must close its write end, or read below would never see end-of-file once the
    // child exits.
    close(fds[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    // A failed spawn returns -1 after the read, which ends at once because no writer remains.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = std::move(text);
    // Death by a signal also gives -1, the same value as a failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A peer must be there: a missing one fails the test.
inline void RequirePeer(const std::string& name, const std::vector<std::string>& probe) {
    std::vector<std::string> args{name};
    args.insert(args.end(), probe.begin(), probe.end());
    // ASSERT_EQ returns only from this helper, so callers see the failure through gtest's
    // fatal-failure state, not through control flow.
    ASSERT_EQ(Run(args), 0) << "peer " << name << " is missing or broken: install it (scripts/packages.txt)";
}

inline void RequirePeers() {
    RequirePeer("ffmpeg", {"-version"});
    RequirePeer("ffprobe", {"-version"});
    RequirePeer("sox", {"--version"});
    // mutagen is checked by importing it; a failed import makes python exit non-zero.
    RequirePeer("/usr/bin/python3", {"-c", "import mutagen"});
}

inline bool Ffmpeg(const std::vector<std::string>& args) {
    // -y lets outputs overwrite files, and -nostdin keeps ffmpeg from reading the test's stdin.
    std::vector<std::string> a{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    a.insert(a.end(), args.begin(), args.end());
    return Run(a) == 0;
}

// ffprobe's sample_rate, channels, bits_per_sample (sample_fmt), duration.
inline std::map<std::string, std::string> Probe(const std::string& file) {
    std::string text;
    Run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
         "stream=codec_name,sample_rate,channels,bits_per_sample,sample_fmt:format=duration", "-of",
         "default=noprint_wrappers=1", file},
        &text);
    std::map<std::string, std::string> kv;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        const size_t eq = line.find('=');
        // The first value of a repeated key is kept.
        if (eq != std::string::npos && !kv.count(line.substr(0, eq))) kv[line.substr(0, eq)] = line.substr(eq + 1);
        pos = eol + 1;
    }
    return kv;
}

// A missing or non-numeric duration reads as 0.
inline double ProbeSeconds(const std::string& file) { return std::atof(Probe(file)["duration"].c_str()); }

// Decodes with ffmpeg to interleaved 16-bit samples at the file's own rate.
inline std::vector<int16_t> Decode(const std::string& file, int channels) {
    std::string bytes;
    Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", file, "-f", "s16le", "-acodec", "pcm_s16le",
         "-ac", std::to_string(channels), "-"},
        &bytes);
    // An odd trailing byte is dropped; the raw copy reads s16le as host order, so it assumes a
    // little-endian host.
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// mutagen's reading of a file's tag: ID3 frames by their ids (TIT2,
// COMM, ...), other tags by their lower-case keys.
inline std::map<std::string, std::string> ReadTags(const std::string& file) {
    static const char* kScript =
        "import sys, mutagen\n"
        "f = mutagen.File(sys.argv[1])\n"
        "t = f.tags if f is not None else None\n"
        "if t is not None and hasattr(t, 'getall'):\n"
        "    for fr in t.values(): print('%s=%s' % (fr.FrameID, fr))\n"
        "elif t is not None:\n"
        "    for k, v in t.items(): print('%s=%s' % (k.lower(), v[0] if isinstance(v, list) else v))\n";
    std::string text;
    Run({"/usr/bin/python3", "-c", kScript, file}, &text);
    std::map<std::string, std::string> kv;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        const std::string line = text.substr(pos, eol - pos);
        const size_t eq = line.find('=');
        // Unlike Probe, a repeated key keeps its last value, e.g. of two COMM frames the later one
        // wins.
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
        pos = eol + 1;
    }
    return kv;
}

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses stop the declaration being parsed as a function.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Little-endian, low byte first; bits above 16 are ignored.
inline void Put16(std::vector<uint8_t>* v, uint32_t x) {
    v->push_back(static_cast<uint8_t>(x));
    v->push_back(static_cast<uint8_t>(x >> 8));
}
inline void Put32(std::vector<uint8_t>* v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// A plain 44-byte-header WAV file of the given PCM bytes.
inline void WriteWav(const std::string& file, int rate, int bits, int channels, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> v{'R', 'I', 'F', 'F'};
    // RIFF size counts everything after this field: the 36 remaining header bytes plus the data,
    // e.g. 1000 data bytes give 1036.
    Put32(&v, static_cast<uint32_t>(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) v.push_back(static_cast<uint8_t>(c));
    // fmt chunk of 16 bytes, format tag 1 for integer PCM.
    Put32(&v, 16);
    Put16(&v, 1);
    Put16(&v, static_cast<uint32_t>(channels));
    Put32(&v, static_cast<uint32_t>(rate));
    // Bytes per frame, e.g. 2 channels of 16 bits give 4, so 44100 Hz gives a byte rate of 176400.
    const int align = channels * bits / 8;
    Put32(&v, static_cast<uint32_t>(rate * align));
    Put16(&v, static_cast<uint32_t>(align));
    Put16(&v, static_cast<uint32_t>(bits));
    for (char c : std::string("data")) v.push_back(static_cast<uint8_t>(c));
    Put32(&v, static_cast<uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    // The temporary stream flushes and closes at the end of this statement.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(v.data()),
                                                                  static_cast<std::streamsize>(v.size()));
}

// Pseudo-random PCM bytes (every bit matters to a bit-exact comparison).
inline std::vector<uint8_t> Noise(size_t bytes, uint32_t seed = 12345) {
    std::vector<uint8_t> v(bytes);
    for (auto& b : v) {
        // Linear congruential step modulo 2^32; the top byte is taken because the low bits of such
        // a generator repeat with short periods. The same seed always gives the same bytes.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

// The PCM data of a WAV file with the 44-byte header (the converter's own).
struct WavData {
    int rate = 0, bits = 0, channels = 0;
    std::vector<uint8_t> data;
    size_t fileSize = 0;
};
inline WavData ReadWav44(const std::string& file) {
    const std::vector<uint8_t> v = ReadBytes(file);
    WavData w;
    w.fileSize = v.size();
    // A file shorter than the header yields only fileSize, with zero format fields and no data.
    if (v.size() < 44) return w;
    auto le16 = [&](size_t o) { return static_cast<int>(v[o] | (v[o + 1] << 8)); };
    auto le32 = [&](size_t o) { return static_cast<uint32_t>(v[o] | (v[o + 1] << 8) | (v[o + 2] << 16) | (v[o + 3] << 24)); };
    // Fixed offsets of the canonical header: channels at 22, rate at 24, bits at 34, data size at
    // 40.
    w.channels = le16(22);
    w.rate = static_cast<int>(le32(24));
    w.bits = le16(34);
    // The declared data size is clamped to the bytes actually present, so a truncated file yields
    // what it holds.
    const size_t n = std::min<size_t>(le32(40), v.size() - 44);
    w.data.assign(v.begin() + 44, v.begin() + 44 + static_cast<long>(n));
    return w;
}

// Frequency of one channel from the rising zero crossings, in Hz.
inline double Frequency(const std::vector<int16_t>& s, int channels, int channel, int rate) {
    int first = -1, last = -1, count = 0;
    const size_t frames = s.size() / static_cast<size_t>(channels);
    for (size_t i = 1; i < frames; ++i) {
        const int a = s[(i - 1) * channels + channel], b = s[i * channels + channel];
        // Only negative-to-non-negative steps count, one per period of a clean tone.
        if (a < 0 && b >= 0) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++count;
        }
    }
    // Fewer than two crossings span no whole period, so the result is 0.
    if (count < 2) return 0;
    // count-1 periods span last-first frames, e.g. crossings at frames 10, 30 and 50 at 8000 Hz
    // give 2 × 8000 / 40 = 400 Hz.
    return (count - 1) * static_cast<double>(rate) / (last - first);
}

}  // namespace convtest
