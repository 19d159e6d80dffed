// Test helpers of the WMA tests: one WMA codec library loaded from the
// program folder with its 30 exports, a scratch folder and the peers
// (ffmpeg, ffprobe, mutagen) that make fixtures and check our files.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asfcodec/WmaCodecApi.h"
#include "tests/harness/harness.h"

namespace wmatest {

namespace fs = std::filesystem;

// Wraps a text for a POSIX shell in single quotes; an embedded quote becomes '\'' (close, escaped
// quote, reopen), so "it's" turns into 'it'\''s'.
inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command line; fails the test when it does not exit with 0.
inline std::string MustRun(const std::string& cmd) {
    // Starts at -1 so that a run which never sets the exit code still fails the expectation below.
    int rc = -1;
    std::string out = vr::harness::Run(cmd, &rc);
    EXPECT_EQ(rc, 0) << cmd << "\n" << out;
    return out;
}

// A function-local static: the folder is made on the first call and removed with all its contents
// at program exit. If mkdtemp fails, path stays empty and Scratch names fall back to paths
// relative to the working folder.
inline const fs::path& ScratchDir() {
    static struct Dir {
        fs::path path;
        Dir() {
            std::string tmpl = (fs::temp_directory_path() / "vr_wma_XXXXXX").string();
            // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer
            // rather than the string's own data.
            std::vector<char> buf(tmpl.begin(), tmpl.end());
            buf.push_back('\0');
            if (mkdtemp(buf.data())) path = buf.data();
        }
        ~Dir() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } dir;
    return dir.path;
}
inline std::string Scratch(const std::string& name) { return (ScratchDir() / name).string(); }
// Widens each byte to one wchar_t; bytes above 127 become separate characters and are not decoded
// as UTF-8.
inline std::wstring Wide(const std::string& s) {
    std::wstring w;
    for (unsigned char c : s) w.push_back(c);
    return w;
}

inline std::vector<unsigned char> ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector.
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// key=value lines of ffprobe for the first audio stream and the format.
inline std::map<std::string, std::string> Probe(const std::string& path) {
    std::string out = MustRun(std::string(VR_FFPROBE) +
                              " -v error -select_streams a:0 -show_entries "
                              "stream=sample_rate,channels,bit_rate,codec_name:format=duration:format_tags "
                              "-of default=nw=1 " +
                              Quote(path));
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    std::string line;
    // Lines without '=' are skipped, and a key seen twice keeps its last value.
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// ffmpeg's decode of a file as s16le at its own rate and channels.
inline std::vector<unsigned char> FfmpegPcm(const std::string& path) {
    // The raw decode sits beside the input and is overwritten on each call (-y).
    std::string raw = path + ".ref.raw";
    MustRun(std::string(VR_FFMPEG) + " -v error -y -i " + Quote(path) + " -map 0:a:0 -f s16le " + Quote(raw));
    return ReadFile(raw);
}

// Interleaved 16-bit PCM of a sine tone.
inline std::vector<unsigned char> Tone(int rate, int channels, double seconds, double hz, double amp = 0.5) {
    // Frames are truncated: 44100 Hz for 0.5 s gives 22050 frames, or 88200 bytes in stereo. Every
    // channel carries the same little-endian sample.
    size_t frames = static_cast<size_t>(rate * seconds);
    std::vector<unsigned char> out(frames * channels * 2);
    for (size_t i = 0; i < frames; ++i) {
        auto v = static_cast<short>(amp * 32767 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) {
            out[(i * channels + c) * 2] = static_cast<unsigned char>(v & 0xFF);
            out[(i * channels + c) * 2 + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        }
    }
    return out;
}

// The frequency of a 16-bit channel by its rising zero crossings.
inline double Frequency(const std::vector<unsigned char>& pcm, int rate, int channels) {
    // Only the first channel is read, and the first and last tenth of the frames are skipped.
    // Rising crossings every ~100.2 frames for 440 Hz at 44100: 89 crossings span 88 periods over
    // about 8820 frames, and 88 × 44100 / 8820 = 440. Fewer than two crossings, or no frames at
    // all, give 0.
    size_t frames = pcm.size() / (2 * channels);
    int crossings = 0;
    short prev = 0;
    size_t first = 0, last = 0;
    for (size_t i = frames / 10; i < frames - frames / 10; ++i) {
        auto v = static_cast<short>(pcm[i * channels * 2] | (pcm[i * channels * 2 + 1] << 8));
        if (prev < 0 && v >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
        prev = v;
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

// One codec library and its exports.
struct AsfLib {
    void* handle = nullptr;
// The list expands once into members and once into dlsym lookups, so an added export needs only
// its name here and a matching PFN_ type.
#define WMA_EXPORTS(X)                                                                                           \
    X(InitWMDLL) X(UnInitWMDLL) X(ReleaseWmaTagStruct) X(GetFileInfo) X(TagRead) X(TagWrite)                     \
    X(EncodeGetFormatIndex) X(EncodeGetCodecType) X(EncodeOpenFile) X(EncodeSetTag) X(EncodeWrite)               \
    X(EncodeCloseFile) X(GetCodecData) X(GetCodecIdxData) X(GetCodecsString) X(DecodeOpenFile)                   \
    X(DecodeSetOutProps) X(DecodeGetDuration) X(DecodeGetPos) X(DecodeSetSeek) X(DecodeSetSeekTms)               \
    X(DecodeSetDecodeRange) X(DecodeReSet) X(DecodeGetData) X(DecodeCloseFile) X(DecodeIsOpen) X(ShowWMACInfo)
#define WMA_MEMBER(name) PFN_##name name = nullptr;
    WMA_EXPORTS(WMA_MEMBER)
#undef WMA_MEMBER

    explicit AsfLib(int version) {
        std::string path = std::string(VR_BIN_DIR) + "/libasfcodec" + std::to_string(version) + ".so";
        // RTLD_NOW makes unresolved symbols fail here. RTLD_LOCAL keeps this library's symbols
        // from resolving those of libraries loaded later, such as the other build.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error("cannot load " + path + ": " + dlerror());
#define WMA_BIND(name)                                                                  \
    name = reinterpret_cast<PFN_##name>(dlsym(handle, #name));                          \
    if (!name) throw std::runtime_error(std::string("missing export ") + #name);
        WMA_EXPORTS(WMA_BIND)
#undef WMA_BIND
    }
    ~AsfLib() {
        if (handle) dlclose(handle);
    }

    // The library enumerates its codecs: TRUE on the first call restarts, FALSE continues, and a
    // false return ends the list. Each entry is copied out of the reused record.
    std::vector<WMACODECINFO> Catalogue() const {
        std::vector<WMACODECINFO> out;
        WMACODECINFO c{};
        for (BOOL first = TRUE; GetCodecData(&c, first); first = FALSE) out.push_back(c);
        return out;
    }
};

// The 13 texts of a filled record, handed back to the library.
inline std::vector<std::wstring> TakeTags(const AsfLib& lib, WmaTagStruct* t) {
    std::vector<std::wstring> out;
    // An absent slot reads "<null>" so that tests can tell it from an empty text. The texts are
    // copied before the record is released.
    for (int i = 0; i < 13; ++i) out.push_back(TagSlot(t, i) ? TagSlot(t, i) : L"<null>");
    lib.ReleaseWmaTagStruct(t);
    return out;
}

// The record only points into slots' buffers, so this object must outlive the record and keep its
// texts unchanged while the library reads them.
struct TagTexts {
    std::wstring slots[13];
    WmaTagStruct Record() {
        WmaTagStruct t{};
        for (int i = 0; i < 13; ++i) TagSlot(&t, i) = slots[i].data();
        return t;
    }
};

}  // namespace wmatest
