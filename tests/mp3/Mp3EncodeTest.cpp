// The encoder library's stream interface and CMp3Encode, checked with
// ffmpeg/ffprobe as the reader of the files.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <thread>

#include "codecs/mp3/LameStream.h"
#include "codecs/mp3/Mp3Encode.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "tests/mp3/Mp3TestUtil.h"

using namespace mp3test;

namespace {

// The frame count of the VBR header at the start of a file (-1: none).
long XingFrames(const std::string& file) {
    // Looks only within the first 200 bytes, where the header frame's tag sits; i + 12 < size
    // keeps the four-byte frame count readable. Flags and count are big-endian. Flag bit 0 says
    // the count is present, so a tag without it counts as no header, just like a file with no tag.
    std::vector<uint8_t> b = ReadBytes(file);
    for (size_t i = 0; i + 12 < b.size() && i < 200; ++i) {
        if (std::memcmp(&b[i], "Xing", 4) == 0 || std::memcmp(&b[i], "Info", 4) == 0) {
            uint32_t flags = b[i + 4] << 24 | b[i + 5] << 16 | b[i + 6] << 8 | b[i + 7];
            if (!(flags & 1)) return -1;
            return static_cast<long>(b[i + 8]) << 24 | b[i + 9] << 16 | b[i + 10] << 8 | b[i + 11];
        }
    }
    return -1;
}

// Searches the same first 200 bytes; magic must point at four readable bytes.
bool HasHeaderTag(const std::string& file, const char* magic) {
    std::vector<uint8_t> b = ReadBytes(file);
    for (size_t i = 0; i + 4 < b.size() && i < 200; ++i)
        if (std::memcmp(&b[i], magic, 4) == 0) return true;
    return false;
}

double Seconds(const std::map<std::string, std::string>& probe) {
    auto it = probe.find("duration");
    // Returns -1 when ffprobe reported no duration, so a missing value fails any EXPECT_NEAR
    // against a positive length.
    return it == probe.end() ? -1 : std::atof(it->second.c_str());
}

// The defaults give 44.1 kHz stereo CBR at 128 kbit/s; vbrMethod -1 means CBR, as the
// FillsTheRecord cases show.
struct Settings {
    int rate = 44100;
    int channels = 2;
    BOOL joint = FALSE;
    int kbps = 128;
    int maxKbps = 320;
    int quality = 0;
    int vbrMethod = -1;
};

bool OpenWith(CMp3Encode& enc, const std::string& path, const Settings& s) {
    // The fields go to Open in its argument order. The output rate equals the input rate, and the
    // last three flags are the same in every test.
    return enc.Open(Wide(path).c_str(), s.rate, 16, s.channels, s.joint, s.kbps, s.maxKbps, s.quality, 0, s.rate,
                    s.vbrMethod, TRUE, FALSE, FALSE);
}

// Encodes pcm in pieces of the given size; false when any step fails.
bool Encode(CMp3Encode& enc, const std::vector<int16_t>& pcm, size_t piece) {
    // Sizes are in bytes, twice the sample count, and a piece may end inside a sample. For
    // example, 10 samples cut with piece 7 go as 7, 7 and 6 bytes, which WritePcm must join.
    const BYTE* p = reinterpret_cast<const BYTE*>(pcm.data());
    size_t left = pcm.size() * 2;
    while (left) {
        size_t n = left < piece ? left : piece;
        if (!enc.WritePcm(p, static_cast<UINT>(n))) return false;
        p += n;
        left -= n;
    }
    return true;
}

template <typename T>
T Sym(HMODULE h, const char* name) {
    // Casts the export to the caller's function type; the tests compare the result with nullptr to
    // find a missing export.
    return reinterpret_cast<T>(GetProcAddress(h, name));
}

struct Lib {
    // Members initialise in declaration order, so h is loaded before the lookups below read it;
    // the destructor frees the library only if it loaded.
    HMODULE h = LoadLibraryW(VR_LAME_LIBRARY_NAME);
    ~Lib() {
        if (h) FreeLibrary(h);
    }
    BEINITSTREAM init = Sym<BEINITSTREAM>(h, "beInitStream");
    BEENCODECHUNK encode = Sym<BEENCODECHUNK>(h, "beEncodeChunk");
    BEDEINITSTREAM deinit = Sym<BEDEINITSTREAM>(h, "beDeinitStream");
    BECLOSESTREAM close = Sym<BECLOSESTREAM>(h, "beCloseStream");
    BEWRITEVBRHEADER vbrHeader = Sym<BEWRITEVBRHEADER>(h, "beWriteVBRHeader");
    BEWRITEINFOTAG infoTag = Sym<BEWRITEINFOTAG>(h, "beWriteInfoTag");
};

// Encodes pcm through the library's stream interface into a file.
struct RawStream {
    Lib& lib;
    HBE_STREAM h = 0;
    DWORD samples = 0, bufferSize = 0;
    std::vector<BYTE> out;
    FILE* f = nullptr;

    RawStream(Lib& l, const std::string& path, bool vbr) : lib(l) {
        BE_CONFIG cfg;
        // Joint stereo at 128 kbit/s with a 320 maximum and quality 2; vbr picks method 2,
        // otherwise -1 for CBR.
        CMp3Encode::FillConfig(cfg, 44100, 2, TRUE, 128, 320, 2, 0, 44100, vbr ? 2 : -1, FALSE, FALSE, FALSE);
        // init reports the shorts per chunk and the output buffer size, which sizes out.
        EXPECT_EQ(lib.init(&cfg, &samples, &bufferSize, &h), BE_ERR_SUCCESSFUL);
        out.resize(bufferSize);
        f = std::fopen(path.c_str(), "wb");
    }
    void Write(const std::vector<int16_t>& pcm) {
        std::vector<int16_t> chunk(samples);
        // Only whole chunks are encoded and any remainder is dropped. For example, 1 s of stereo
        // is 88200 shorts: 38 chunks of 2304, leaving 648.
        for (size_t i = 0; i + samples <= pcm.size(); i += samples) {
            std::copy(pcm.begin() + i, pcm.begin() + i + samples, chunk.begin());
            DWORD n = 0;
            // A failed ASSERT returns from Write only, leaving f open for the destructor.
            ASSERT_EQ(lib.encode(h, samples, chunk.data(), out.data(), &n), BE_ERR_SUCCESSFUL);
            std::fwrite(out.data(), 1, n, f);
        }
    }
    void Finish() {
        DWORD n = 0;
        // deinit flushes the stream's last frames into out. The file is closed here so that
        // infoTag, called later with the path, finds it complete.
        ASSERT_EQ(lib.deinit(h, out.data(), &n), BE_ERR_SUCCESSFUL);
        std::fwrite(out.data(), 1, n, f);
        std::fclose(f);
        f = nullptr;
    }
    ~RawStream() {
        // Closes the file only when Finish did not run to its end.
        if (f) std::fclose(f);
    }
};

}  // namespace

// ---------------------------------------------------------------------
// The stream interface

TEST(LameStream, ExportsTheStreamInterface) {
    Lib lib;
    ASSERT_NE(lib.h, nullptr) << GetLastLoadError();
    EXPECT_TRUE(lib.init && lib.encode && lib.deinit && lib.close && lib.vbrHeader && lib.infoTag);
    auto version = Sym<BEVERSION>(lib.h, "beVersion");
    ASSERT_NE(version, nullptr);
    BE_VERSION v;
    // Because every byte starts as 0xCC, the strlen check below passes only if beVersion put a
    // terminator inside zHomepage.
    std::memset(&v, 0xCC, sizeof v);
    version(&v);
    EXPECT_EQ(v.byMajorVersion, 3);
    EXPECT_LT(std::strlen(v.zHomepage), sizeof v.zHomepage);
}

TEST(LameStream, HandlesAreCheckedAndNeverReused) {
    Lib lib;
    ASSERT_NE(lib.h, nullptr);
    BE_CONFIG cfg;
    CMp3Encode::FillConfig(cfg, 44100, 2, FALSE, 128, 0, 0, 0, 44100, -1, FALSE, FALSE, FALSE);
    DWORD samples = 0, size = 0;
    HBE_STREAM a = 0;
    ASSERT_EQ(lib.init(&cfg, &samples, &size, &a), BE_ERR_SUCCESSFUL);
    // An MPEG-1 layer III frame holds 1152 sample frames; times two channels, that is 2304 shorts
    // per chunk.
    EXPECT_EQ(samples, 1152u * 2);
    EXPECT_GE(size, 7200u);
    std::vector<BYTE> out(size);
    std::vector<SHORT> in(samples);
    DWORD n = 0;

    // Both handle 0 and a value init never returned are refused.
    EXPECT_EQ(lib.encode(0, samples, in.data(), out.data(), &n), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.encode(a + 12345, samples, in.data(), out.data(), &n), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.encode(a, samples, in.data(), out.data(), &n), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(lib.close(a), BE_ERR_SUCCESSFUL);

    // Everything on a closed stream is refused, also once a new stream exists.
    HBE_STREAM b = 0;
    ASSERT_EQ(lib.init(&cfg, &samples, &size, &b), BE_ERR_SUCCESSFUL);
    // A new stream must not reuse the closed stream's value, or calls on the stale handle a would
    // reach b.
    EXPECT_NE(a, b);
    EXPECT_EQ(lib.encode(a, samples, in.data(), out.data(), &n), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.deinit(a, out.data(), &n), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.infoTag(a, "/nonexistent"), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.close(a), BE_ERR_INVALID_HANDLE);
    // A flushed stream takes no more samples.
    EXPECT_EQ(lib.deinit(b, out.data(), &n), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(lib.encode(b, samples, in.data(), out.data(), &n), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.close(b), BE_ERR_SUCCESSFUL);

    BE_CONFIG bad = cfg;
    // FillConfig writes 256 into dwConfig. Any other form, here BE_CONFIG_MP3, is refused as a bad
    // format, and a null config is refused for its parameters.
    bad.dwConfig = BE_CONFIG_MP3;
    EXPECT_EQ(lib.init(&bad, &samples, &size, &b), BE_ERR_INVALID_FORMAT);
    EXPECT_EQ(lib.init(nullptr, &samples, &size, &b), BE_ERR_INVALID_FORMAT_PARAMETERS);
}

// Two streams at once, finished in the opposite order: each file gets the
// header of its own stream.
TEST(LameStream, TwoStreamsEachWriteTheirOwnHeader) {
    REQUIRE_TOOL("ffprobe");
    Lib lib;
    ASSERT_NE(lib.h, nullptr);
    const std::string fa = Scratch("two_a.mp3"), fb = Scratch("two_b.mp3");
    // Both streams are open at once; finishing b before a checks that each infoTag call uses its
    // own handle's counts.
    RawStream a(lib, fa, true), b(lib, fb, true);
    a.Write(Sine(44100, 2, 1.0, 440, 440));
    b.Write(Sine(44100, 2, 3.0, 880, 880));
    b.Finish();
    a.Finish();
    EXPECT_EQ(lib.infoTag(b.h, fb.c_str()), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(lib.infoTag(a.h, fa.c_str()), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(lib.close(a.h), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(lib.close(b.h), BE_ERR_SUCCESSFUL);

    // 1 s gives 44100 / 1152 = 38.3 frames and 3 s gives 114.8. The tolerance of 3 allows for
    // delay, padding and the dropped remainder.
    EXPECT_NEAR(XingFrames(fa), 44100 * 1.0 / 1152, 3);
    EXPECT_NEAR(XingFrames(fb), 44100 * 3.0 / 1152, 3);
    EXPECT_NEAR(Seconds(Probe(fa)), 1.0, 0.05);
    EXPECT_NEAR(Seconds(Probe(fb)), 3.0, 0.05);
}

// The handle-less entry point writes the header of the stream closed last
// on the calling thread, never one from another thread.
TEST(LameStream, VbrHeaderComesFromTheStreamClosedOnThisThread) {
    Lib lib;
    ASSERT_NE(lib.h, nullptr);
    const std::string fa = Scratch("thr_a.mp3"), fb = Scratch("thr_b.mp3");
    {
        RawStream a(lib, fa, true);
        a.Write(Sine(44100, 2, 2.0, 440, 440));
        a.Finish();
        EXPECT_EQ(lib.close(a.h), BE_ERR_SUCCESSFUL);
    }
    // Another thread has closed nothing: it has no header to write.
    BE_ERR other = BE_ERR_SUCCESSFUL;
    // The call runs on a separate thread that is joined before the checks, so other is read only
    // after it has been set.
    std::thread t([&] { other = lib.vbrHeader(fa.c_str()); });
    t.join();
    EXPECT_EQ(other, BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(XingFrames(fa), -1);  // still the empty placeholder frame

    // On this thread the call uses a's counts: 2 s gives 88200 / 1152 = 76.6 frames.
    EXPECT_EQ(lib.vbrHeader(fa.c_str()), BE_ERR_SUCCESSFUL);
    EXPECT_NEAR(XingFrames(fa), 44100 * 2.0 / 1152, 3);
    EXPECT_EQ(lib.vbrHeader(fa.c_str()), BE_ERR_INVALID_HANDLE);  // used up

    // A file that does not start with a frame is left alone.
    {
        RawStream b(lib, fb, true);
        b.Write(Sine(44100, 2, 0.5, 440, 440));
        b.Finish();
        // Replaces the finished file with 4000 'x' bytes; infoTag must fail and leave every byte
        // as it was. The result of close is not checked.
        WriteBytes(fb, std::vector<uint8_t>(4000, 'x'));
        EXPECT_NE(lib.infoTag(b.h, fb.c_str()), BE_ERR_SUCCESSFUL);
        EXPECT_EQ(ReadBytes(fb), std::vector<uint8_t>(4000, 'x'));
        lib.close(b.h);
    }
}

// ---------------------------------------------------------------------
// The configuration record

TEST(Mp3EncodeConfig, BitrateRules) {
    // valid says whether kbps is allowed at rate; clampMin and clampMax are what ClampBitrate
    // returns with its flag true and false. For example, at 12000 Hz an invalid 160 becomes 8 or
    // 128, at 32000 Hz 16 becomes 32 or 320, and at 22050 Hz 320 becomes 8 or 160.
    struct Case {
        int rate, kbps;
        bool valid;
        int clampMin, clampMax;
    } cases[] = {
        {8000, 8, true, 8, 8},       {12000, 128, true, 128, 128}, {12000, 160, false, 8, 128},
        {16000, 160, true, 160, 160}, {22050, 320, false, 8, 160},  {24000, 7, false, 8, 160},
        {32000, 16, false, 32, 320},  {44100, 320, true, 320, 320}, {48000, 500, false, 32, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.kbps << " kbit/s");
        EXPECT_EQ(CMp3Encode::IsValidBitrate(c.rate, c.kbps), c.valid);
        EXPECT_EQ(CMp3Encode::ClampBitrate(c.rate, c.kbps, true), c.clampMin);
        EXPECT_EQ(CMp3Encode::ClampBitrate(c.rate, c.kbps, false), c.clampMax);
    }
    const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    // Mono defaults per rate; stereo doubles them, and 96000 Hz, outside the table, gets 64 for
    // stereo.
    const int mono[] = {16, 16, 16, 24, 32, 40, 48, 64, 80};
    for (size_t i = 0; i < std::size(rates); ++i) {
        EXPECT_EQ(CMp3Encode::GetDefaultBitrate(rates[i], 1), mono[i]);
        EXPECT_EQ(CMp3Encode::GetDefaultBitrate(rates[i], 2), mono[i] * 2);
    }
    EXPECT_EQ(CMp3Encode::GetDefaultBitrate(96000, 2), 64);
}

TEST(Mp3EncodeConfig, FillsTheRecord) {
    // Each row gives FillConfig's inputs, then the fields it must write. An invalid CBR kbps falls
    // to the rate's default (64 at 22050 Hz stereo, 128 at 44.1 kHz stereo). maxKbps above 320
    // becomes 320, and CBR writes a maximum of 0. An invalid ABR rate becomes kbps × 1000, mono
    // wins over joint, and method 7 falls back to CBR with method -1.
    struct Case {
        const char* name;
        int rate, channels;
        BOOL joint;
        int kbps, maxKbps, abr, method;
        LONG mode;
        DWORD bitrate, maxBitrate, mpeg, abrBps;
        LONG outMethod;
        BOOL vbr;
    } cases[] = {
        {"cbr 22050 stereo, 320 invalid", 22050, 2, FALSE, 320, 0, 0, -1, BE_MP3_MODE_STEREO, 64, 0, MPEG1, 0, -1, FALSE},
        {"vbr 22050 min 320 max 8", 22050, 2, TRUE, 320, 8, 0, 2, BE_MP3_MODE_JSTEREO, 8, 8, MPEG1, 0, 2, TRUE},
        {"vbr 44100 max 500", 44100, 2, FALSE, 128, 500, 0, 2, BE_MP3_MODE_STEREO, 128, 320, MPEG1, 0, 2, TRUE},
        {"12000 Hz is MPEG-2", 12000, 1, FALSE, 64, 0, 0, -1, BE_MP3_MODE_MONO, 64, 0, MPEG2, 0, -1, FALSE},
        {"mono with joint stereo", 16000, 1, TRUE, 32, 0, 0, -1, BE_MP3_MODE_MONO, 32, 0, MPEG1, 0, -1, FALSE},
        {"abr with an invalid rate", 44100, 2, TRUE, 128, 320, 999, 4, BE_MP3_MODE_JSTEREO, 128, 320, MPEG1, 128000, 4, TRUE},
        {"abr 96", 44100, 1, FALSE, 64, 160, 96, 4, BE_MP3_MODE_MONO, 64, 160, MPEG1, 96000, 4, TRUE},
        {"unknown method is cbr", 44100, 2, FALSE, 0, 320, 0, 7, BE_MP3_MODE_STEREO, 128, 0, MPEG1, 0, -1, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BE_CONFIG cfg;
        // Setting every byte to 0xAB exposes any field FillConfig leaves unset; the reserved bytes
        // must come out as zero.
        std::memset(&cfg, 0xAB, sizeof cfg);
        CMp3Encode::FillConfig(cfg, c.rate, c.channels, c.joint, c.kbps, c.maxKbps, 5, c.abr, c.rate, c.method, TRUE,
                               FALSE, TRUE);
        const auto& l = cfg.format.LHV1;
        EXPECT_EQ(cfg.dwConfig, 256u);
        EXPECT_EQ(l.dwStructVersion, 1u);
        EXPECT_EQ(l.dwStructSize, 331u);
        EXPECT_EQ(l.dwSampleRate, static_cast<DWORD>(c.rate));
        EXPECT_EQ(l.dwReSampleRate, static_cast<DWORD>(c.rate));
        EXPECT_EQ(l.nMode, c.mode);
        EXPECT_EQ(l.dwBitrate, c.bitrate);
        EXPECT_EQ(l.dwMaxBitrate, c.maxBitrate);
        EXPECT_EQ(l.nPreset, -1);
        EXPECT_EQ(l.dwMpegVersion, c.mpeg);
        EXPECT_EQ(l.dwVbrAbr_bps, c.abrBps);
        EXPECT_EQ(static_cast<LONG>(l.nVbrMethod), c.outMethod);
        EXPECT_EQ(l.bEnableVBR, c.vbr);
        // The VBR header is requested exactly when VBR is on.
        EXPECT_EQ(l.bWriteVBRHeader, c.vbr);
        EXPECT_EQ(l.nVBRQuality, 5);
        EXPECT_EQ(l.bCopyright, TRUE);
        EXPECT_EQ(l.bOriginal, FALSE);
        EXPECT_EQ(l.bPrivate, TRUE);
        EXPECT_EQ(l.bCRC, FALSE);
        EXPECT_EQ(l.nQuality, 0);
        for (BYTE b : l.btReserved) ASSERT_EQ(b, 0);
    }
}

// ---------------------------------------------------------------------
// Encoding, read back by ffmpeg

TEST(Mp3Encode, FilesDecodeInFfmpegWithTheirSettings) {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    // Rows with method 2 or 4 are VBR or ABR, and their files are checked for a Xing frame and its
    // count instead of a bit rate.
    struct Case {
        const char* name;
        Settings s;
        int expectKbps;  // 0: VBR
    } cases[] = {
        {"cbr_44k_stereo", {44100, 2, FALSE, 128, 0, 0, -1}, 128},
        {"cbr_44k_mono", {44100, 1, TRUE, 64, 0, 0, -1}, 64},
        {"cbr_22k_stereo", {22050, 2, TRUE, 320, 0, 0, -1}, 64},  // 320 is not valid at 22050 Hz
        {"vbr_44k_stereo", {44100, 2, TRUE, 32, 320, 2, 2}, 0},
        {"vbr_22k_mono", {22050, 1, FALSE, 8, 160, 4, 2}, 0},
        {"abr_44k_stereo", {44100, 2, TRUE, 32, 320, 0, 4}, 0},
    };
    const double seconds = 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Scratch(std::string(c.name) + ".mp3");
        // Different left and right frequencies make a swapped or mixed channel show up as a wrong
        // frequency.
        const double fl = 1000, fr = c.s.channels == 2 ? 1500 : 1000;
        std::vector<int16_t> pcm = Sine(c.s.rate, c.s.channels, seconds, fl, fr);
        {
            CMp3Encode enc;
            ASSERT_TRUE(OpenWith(enc, path, c.s));
            ASSERT_TRUE(Encode(enc, pcm, 16384));
            ASSERT_TRUE(enc.Close());
        }
        auto probe = Probe(path);
        EXPECT_EQ(probe["codec_name"], "mp3");
        EXPECT_EQ(std::atoi(probe["sample_rate"].c_str()), c.s.rate);
        EXPECT_EQ(std::atoi(probe["channels"].c_str()), c.s.channels);
        // The duration counts whole frames, the encoder's delay and padding
        // included; ffmpeg's decoder leaves those out when a header gives
        // them.
        EXPECT_NEAR(Seconds(probe), seconds + 0.04, 0.04);
        // CBR files have no header frame, so ffmpeg also decodes their padding. They are allowed
        // 0.08 s, 3528 frames at 44.1 kHz, against 0.01 s for VBR.
        const double slack = c.expectKbps ? 0.08 : 0.01;
        if (c.expectKbps) {
            EXPECT_EQ(std::atoi(probe["bit_rate"].c_str()), c.expectKbps * 1000);
            EXPECT_FALSE(HasHeaderTag(path, "Xing"));
        } else {
            EXPECT_TRUE(HasHeaderTag(path, "Xing"));
            // Layer III frames hold 1152 samples above 24 kHz and 576 at or below, so 2 s is 76.6
            // frames at both 44100 and 22050 Hz.
            EXPECT_NEAR(XingFrames(path), seconds * c.s.rate / (c.s.rate > 24000 ? 1152 : 576), 3);
        }

        std::vector<int16_t> dec = FfmpegDecode(path, c.s.channels);
        const size_t frames = dec.size() / c.s.channels;
        EXPECT_NEAR(static_cast<double>(frames), seconds * c.s.rate, slack * c.s.rate);
        // Only the middle half is measured, keeping clear of the encoder's start-up and end.
        const size_t from = frames / 4, to = frames * 3 / 4;
        const double inRms = Rms(Channel(pcm, c.s.channels, 0, from, to));
        for (int ch = 0; ch < c.s.channels; ++ch) {
            std::vector<double> x = Channel(dec, c.s.channels, ch, from, to);
            EXPECT_NEAR(Frequency(x, c.s.rate), ch == 0 ? fl : fr, 2.0);
            // The input's left-channel RMS is the reference level for every decoded channel,
            // within 0.5 dB.
            EXPECT_NEAR(20 * std::log10(Rms(x) / inRms), 0.0, 0.5);
        }
    }
}

// However the PCM is cut into calls, the file is the same: bytes short of
// a chunk wait for the next call, and Close encodes the last short chunk.
TEST(Mp3Encode, PendingBytesCarryOverAndAreFlushedAtClose) {
    REQUIRE_TOOL("ffmpeg");
    // 1.5 chunks of 1152 stereo frames more than a whole second.
    std::vector<int16_t> pcm = Sine(44100, 2, (44100 + 1152 * 1.5) / 44100.0, 700, 700);
    Settings s;
    std::vector<uint8_t> reference;
    // The cuts are one call for everything, exactly one chunk, an unaligned size, a size that
    // splits samples, and one byte over a chunk.
    for (size_t piece : {size_t(1) << 30, size_t(4608), size_t(1000), size_t(7), size_t(4609)}) {
        SCOPED_TRACE(piece);
        const std::string path = Scratch("pieces_" + std::to_string(piece) + ".mp3");
        CMp3Encode enc;
        ASSERT_TRUE(OpenWith(enc, path, s));
        ASSERT_TRUE(Encode(enc, pcm, piece));
        ASSERT_TRUE(enc.Close());
        // The first run sets the reference; every other cut must give the same bytes.
        if (reference.empty()) {
            reference = ReadBytes(path);
            // The short last chunk was encoded: nothing is missing at the end.
            std::vector<int16_t> dec = FfmpegDecode(path, 2);
            // At most 10 sample frames may be missing.
            EXPECT_GE(dec.size() / 2, pcm.size() / 2 - 10);
        } else {
            EXPECT_EQ(ReadBytes(path), reference);
        }
    }
}

// The failure is reported (the window shows it), not shown here.
TEST(Mp3Encode, MissingLibraryReportsTheInitErrorAndCreatesNothing) {
    // Counts the message boxes shown while it lives; none may appear.
    CMessageBoxRecorder boxes;
    const std::string path = Scratch("nolib.mp3");
    CMp3Encode enc(L"libvrlame-not-there.so");
    EXPECT_FALSE(OpenWith(enc, path, Settings()));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(enc.LastError().kind, ErrorKind::Mp3EncoderInit);
    const std::wstring& lib = enc.LastError().file;
    // The error names the library; only the file name after the last '/' is compared.
    EXPECT_EQ(lib.substr(lib.rfind(L'/') + 1), L"libvrlame-not-there.so") << PathToUtf8(lib);
    EXPECT_NE(enc.LastError().systemError, 0u);
    // A failed open leaves no output file, and WritePcm and Close then report failure.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(enc.WritePcm("abcd", 4));
    EXPECT_FALSE(enc.Close());
}

TEST(Mp3Encode, LibraryWithoutVbrHeaderEntryIsRefusedWithoutAFile) {
    CMessageBoxRecorder boxes;
    const std::string path = Scratch("novbr.mp3");
    CMp3Encode enc(L"libvrlame-test-novbrheader.so");
    // Open fails, yet LastError converts to false: no error is recorded, and no file is made.
    EXPECT_FALSE(OpenWith(enc, path, Settings()));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(enc.LastError());
    EXPECT_FALSE(fs::exists(path));
}

TEST(Mp3Encode, LibraryWithoutInfoTagEntryStillWritesTheHeader) {
    REQUIRE_TOOL("ffprobe");
    const std::string path = Scratch("noinfo.mp3");
    Settings s;
    s.vbrMethod = 2;
    // Held here so its counters outlive the encoder's own reference.
    HMODULE fake = LoadLibraryW(L"libvrlame-test-noinfotag.so");
    ASSERT_NE(fake, nullptr);
    {
        CMp3Encode enc(L"libvrlame-test-noinfotag.so");
        ASSERT_TRUE(OpenWith(enc, path, s));
        ASSERT_TRUE(Encode(enc, Sine(44100, 2, 2.0, 500, 500), 8192));
        ASSERT_TRUE(enc.Close());
    }
    // The header was written through beWriteVBRHeader exactly once.
    EXPECT_EQ(Sym<int (*)()>(fake, "fakeVbrHeaderCalls")(), 1);
    FreeLibrary(fake);
    // 2 s gives 88200 / 1152 = 76.6 frames.
    EXPECT_NEAR(XingFrames(path), 2.0 * 44100 / 1152, 3);
    EXPECT_NEAR(Seconds(Probe(path)), 2.0, 0.05);
}

// After an encoder error WritePcm closes the stream; the Close that
// follows must not reach into it again, and the file is still closed.
TEST(Mp3Encode, CloseAfterAFailedEncodeIsHarmless) {
    const std::string path = Scratch("fail.mp3");
    HMODULE fake = LoadLibraryW(L"libvrlame-test-failing.so");
    ASSERT_NE(fake, nullptr);
    CMp3Encode enc(L"libvrlame-test-failing.so");
    ASSERT_TRUE(OpenWith(enc, path, Settings()));
    std::vector<int16_t> pcm = Sine(44100, 2, 1.0, 500, 500);
    // All 176400 bytes go in one call; the fake library fails partway, so Encode returns false.
    EXPECT_FALSE(Encode(enc, pcm, pcm.size() * 2));
    // Once the error has closed the stream, further samples are refused as well.
    EXPECT_FALSE(enc.WritePcm(pcm.data(), 4608));
    EXPECT_FALSE(enc.Close());
    EXPECT_FALSE(enc.IsOpen());
    // The fake's counters show that no call reached the closed stream and no info tag was written.
    EXPECT_EQ(Sym<int (*)()>(fake, "fakeCallsAfterClose")(), 0);
    EXPECT_EQ(Sym<int (*)()>(fake, "fakeInfoTagCalls")(), 0);
    FreeLibrary(fake);
    // The chunks encoded before the error are in the file.
    EXPECT_GT(fs::file_size(path), 0u);
}

// Opening again finishes the earlier file under its own path; destroying
// an open encoder finishes its file as well.
TEST(Mp3Encode, ReopenAndDestroyFinishTheOpenFile) {
    REQUIRE_TOOL("ffprobe");
    const std::string a = Scratch("reopen_a.mp3"), b = Scratch("reopen_b.mp3");
    Settings s;
    s.vbrMethod = 2;
    {
        CMp3Encode enc;
        ASSERT_TRUE(OpenWith(enc, a, s));
        ASSERT_TRUE(Encode(enc, Sine(44100, 2, 1.0, 500, 500), 8192));
        // Reopening finishes reopen_a.mp3 with its own header; the encoder still holding b is
        // finished by its destructor at the brace.
        ASSERT_TRUE(OpenWith(enc, b, s));
        ASSERT_TRUE(Encode(enc, Sine(44100, 2, 2.0, 500, 500), 8192));
    }
    // 1 s is 38.3 frames and 2 s is 76.6, each within 3.
    EXPECT_NEAR(XingFrames(a), 44100 / 1152.0, 3);
    EXPECT_NEAR(Seconds(Probe(a)), 1.0, 0.05);
    EXPECT_NEAR(XingFrames(b), 2 * 44100 / 1152.0, 3);
    EXPECT_NEAR(Seconds(Probe(b)), 2.0, 0.05);
}

TEST(Mp3Encode, UnwritableOutputFailsTheOpen) {
    CMp3Encode enc;
    // A path inside a folder that does not exist fails and leaves nothing open; an empty path
    // fails as well.
    EXPECT_FALSE(OpenWith(enc, Scratch("no/such/folder/x.mp3"), Settings()));
    EXPECT_FALSE(enc.IsOpen());
    EXPECT_FALSE(OpenWith(enc, "", Settings()));
}
