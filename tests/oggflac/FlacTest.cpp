// FLAC: files written by CFlacEncode checked by flac and ffmpeg; files made
// by flac and ffmpeg decoded by CFlacDecode against ffmpeg's samples, with
// range, seek and several objects at work at once.
#include <gtest/gtest.h>

#include <thread>

#include "codecs/flac/FlacDecode.h"
#include "codecs/flac/FlacEncode.h"
#include "tests/oggflac/OggFlacTestUtil.h"

using namespace oftest;

namespace {

// ffmpeg's raw sample format for a delivered width.
std::string RawFormat(int bits) { return bits == 8 ? "u8" : "s" + std::to_string(bits) + "le"; }

// PCM of per-channel tones whose first two frames hold the smallest and
// the largest sample of the width.
std::vector<uint8_t> TonesWithExtremes(int rate, int channels, int bits, double seconds) {
    std::vector<uint8_t> pcm = Tones(rate, channels, bits, seconds, {}, 0.7);
    // Overwrites frame 0 with each channel's smallest sample and frame 1 with its largest, byte by
    // byte in little-endian order, so pcm must hold at least two frames.
    const int bytes = bits / 8;
    for (int c = 0; c < channels; ++c)
        for (int b = 0; b < bytes; ++b) {
            const bool top = b == bytes - 1;
            // Signed widths put 0x80 or 0x7F in the top byte over 0x00 or 0xFF below, so 16 bits
            // gives bytes 00 80 (-32768) and FF 7F (32767); 8-bit samples are unsigned, as in u8,
            // so their extremes are 0x00 and 0xFF.
            uint8_t lo = top ? 0x80 : 0x00, hi = top ? 0x7F : 0xFF;
            if (bits == 8) lo = 0x00, hi = 0xFF;
            // Frame 0 starts at byte 0 and frame 1 at channels * bytes: for 3 channels of 8 bits,
            // channel 2 gets 0x00 at byte 2 and 0xFF at byte 5.
            pcm[c * bytes + b] = lo;
            pcm[(channels + c) * bytes + b] = hi;
        }
    return pcm;
}

// Copies a string's bytes unchanged, for the raw PCM that flac prints to standard output.
std::vector<uint8_t> StringBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Encodes PCM in pieces of whole frames of varying sizes.
bool EncodeFile(CFlacEncode& enc, const std::string& path, const std::vector<uint8_t>& pcm, int rate, int channels,
                int bits, int level = 5) {
    if (!enc.Open(Wide(path).c_str(), rate, bits, channels, level)) return false;
    // Bytes per frame; every piece is a multiple of it, so no call splits a frame unless pcm
    // itself ends in a partial one.
    const size_t frame = static_cast<size_t>(channels * bits / 8);
    size_t at = 0, piece = 1;
    while (at < pcm.size()) {
        const size_t n = std::min(pcm.size() - at, piece * frame);
        if (!enc.WritePcm(pcm.data() + at, static_cast<UINT>(n))) return false;
        at += n;
        // Piece sizes in frames run 1, 10, 37, 118, 361, 1090, 3277, 9838, 29521; the next, 88570,
        // exceeds 30000 and the cycle restarts at 1. The last piece is cut short by the min above.
        piece = piece * 3 + 7;
        if (piece > 30000) piece = 1;
    }
    // Close's result is returned, so a failure to finish the file fails the caller's assertion.
    return enc.Close();
}

TEST(FlacEncode, FilesPassFlacTestAndDecodeBitExactlyInFfmpeg) {
    REQUIRE_PEER("flac");
    REQUIRE_PEER("ffmpeg");
    const struct {
        int bits, channels, rate;
    } cases[] = {
        {8, 1, 8000}, {16, 1, 22050}, {16, 2, 44100}, {24, 2, 96000}, {8, 3, 32000},
        {24, 4, 48000}, {16, 5, 44100}, {24, 6, 48000}, {16, 6, 44100}, {8, 6, 11025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.channels << " ch " << c.rate << " Hz");
        const std::string path = Scratch("ours_" + std::to_string(c.bits) + "_" + std::to_string(c.channels) + ".flac");
        // 1.5 s of tones whose first two frames are the extremes, so clipping or sign errors at
        // full scale show up in the byte comparison below.
        const std::vector<uint8_t> pcm = TonesWithExtremes(c.rate, c.channels, c.bits, 1.5);
        CFlacEncode enc;
        ASSERT_TRUE(EncodeFile(enc, path, pcm, c.rate, c.channels, c.bits));
        // A successful Close leaves the encoder closed.
        EXPECT_FALSE(enc.IsOpen());
        // flac -t decodes the whole file as a test, writing no output.
        RunPeer("flac", "-t -s " + Quote(path));
        EXPECT_TRUE(PeerDecode(path, RawFormat(c.bits)) == pcm) << "ffmpeg's samples differ from the input";
        // With noprint_wrappers each field comes out as a key=value line, so the finds below match
        // text such as sample_rate=44100.
        const std::string info = RunPeer("ffprobe", "-v error -show_entries stream=sample_rate,channels "
                                                    "-of default=noprint_wrappers=1 " + Quote(path));
        EXPECT_NE(info.find("sample_rate=" + std::to_string(c.rate)), std::string::npos) << info;
        EXPECT_NE(info.find("channels=" + std::to_string(c.channels)), std::string::npos) << info;
    }
}

TEST(FlacEncode, PartialFramesAreLeftOutAndEveryLevelWorks) {
    REQUIRE_PEER("flac");
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 0.5);
    // Levels 0 and 8 are the two ends of flac's compression range.
    for (int level : {0, 8}) {
        SCOPED_TRACE(level);
        const std::string path = Scratch("partial_" + std::to_string(level) + ".flac");
        CFlacEncode enc;
        ASSERT_TRUE(enc.Open(Wide(path).c_str(), 44100, 16, 2, level));
        // 1003 bytes: 250 whole frames and three bytes of the next.
        ASSERT_TRUE(enc.WritePcm(pcm.data(), 1003));
        // Starts again at byte 1000, the start of frame 250, so the file equals pcm only if the
        // three stray bytes of the first call were dropped rather than kept for this call.
        ASSERT_TRUE(enc.WritePcm(pcm.data() + 1000, static_cast<UINT>(pcm.size() - 1000)));
        ASSERT_TRUE(enc.Close());
        RunPeer("flac", "-t -s " + Quote(path));
        EXPECT_EQ(PeerDecode(path, "s16le"), pcm);
    }
}

TEST(FlacEncode, OggFlacRoundTrips) {
    REQUIRE_PEER("flac");
    const std::string path = Scratch("ours.oga");
    const std::vector<uint8_t> pcm = Tones(48000, 2, 24, 1.0);
    CFlacEncode enc;
    enc.m_tag.strTitle = L"ogg";
    // The trailing true makes the encoder write FLAC in Ogg, which the --ogg test below expects.
    ASSERT_TRUE(enc.Open(Wide(path).c_str(), 48000, 24, 2, 5, true));
    ASSERT_TRUE(enc.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
    ASSERT_TRUE(enc.Close());
    RunPeer("flac", "-t -s --ogg " + Quote(path));
    CFlacDecode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str(), true));
    // The title set before Open comes back from the decoder's tag.
    EXPECT_EQ(dec.m_tag.strTitle, L"ogg");
    // 1 s at 48000 Hz reports 1000 ms.
    EXPECT_EQ(dec.GetDuration(false, false), 1000);
    EXPECT_EQ(ReadAll(dec), pcm);
}

TEST(FlacEncode, RefusesWhatItCannotWriteAndReportsFailedWrites) {
    CFlacEncode enc;
    // Each Open here is refused: an empty path, a missing folder, 12 bits, 9 channels and a rate
    // of 0.
    EXPECT_FALSE(enc.Open(L"", 44100, 16, 2, 5));
    EXPECT_FALSE(enc.Open(Wide(Scratch("no/such/folder/x.flac")).c_str(), 44100, 16, 2, 5));
    EXPECT_FALSE(enc.Open(Wide(Scratch("bad_bits.flac")).c_str(), 44100, 12, 2, 5));
    EXPECT_FALSE(enc.Open(Wide(Scratch("bad_channels.flac")).c_str(), 44100, 16, 9, 5));
    EXPECT_FALSE(enc.Open(Wide(Scratch("bad_rate.flac")).c_str(), 0, 16, 2, 5));
    EXPECT_FALSE(enc.IsOpen());
    // A refused Open leaves no file on disk, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(Scratch("bad_channels.flac")));
    // WritePcm fails while no file is open.
    EXPECT_FALSE(enc.WritePcm("abcd", 4));
    EXPECT_TRUE(enc.Close()) << "nothing was open";

    // A disk that fills up: the write that meets it says so, and so does
    // the finish that writes the last frame.
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 4.0);
    ASSERT_TRUE(enc.Open(Wide(Scratch("full.flac")).c_str(), 44100, 16, 2, 0));
    {
        // The limit holds only inside these braces, so the Open below writes freely again; 4 s of
        // 16-bit stereo is 44100 * 4 * 4 = 705,600 bytes of PCM.
        FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(enc.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
        EXPECT_FALSE(enc.Close());
    }
    // The same object opens again after a failed Close.
    ASSERT_TRUE(enc.Open(Wide(Scratch("full_at_end.flac")).c_str(), 44100, 16, 2, 5));
    {
        FileSizeLimit limit(1024);
        // Less than a block: the encoder keeps it until the finish.
        EXPECT_TRUE(enc.WritePcm(pcm.data(), 2000 * 4));
        EXPECT_FALSE(enc.Close());
    }
    // Even a failing Close leaves the encoder closed.
    EXPECT_FALSE(enc.IsOpen());
}

TEST(FlacEncode, TwoEncodersWriteAtOnce) {
    REQUIRE_PEER("flac");
    const std::vector<uint8_t> a = Tones(44100, 2, 16, 1.0), b = Tones(48000, 1, 24, 1.0);
    CFlacEncode encA, encB;
    const std::string pathA = Scratch("twice_a.flac"), pathB = Scratch("twice_b.flac");
    ASSERT_TRUE(encA.Open(Wide(pathA).c_str(), 44100, 16, 2, 5));
    ASSERT_TRUE(encB.Open(Wide(pathB).c_str(), 48000, 24, 1, 5));
    // Writes alternate between the encoders in tenths: for 1 s, 176,400 / 10 = 17,640 bytes (4410
    // frames of 4) and 144,000 / 10 = 14,400 bytes (4800 frames of 3), whole frames that together
    // cover every byte.
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(encA.WritePcm(a.data() + i * a.size() / 10, static_cast<UINT>(a.size() / 10)));
        ASSERT_TRUE(encB.WritePcm(b.data() + i * b.size() / 10, static_cast<UINT>(b.size() / 10)));
    }
    ASSERT_TRUE(encA.Close());
    ASSERT_TRUE(encB.Close());
    EXPECT_EQ(PeerDecode(pathA, "s16le"), a);
    EXPECT_EQ(PeerDecode(pathB, "s24le"), b);
}

// Files made by the peers, 3 s each.
struct PeerFile {
    std::string name;
    int rate, channels, bits;  // bits: what the decoder delivers
    // Bits per sample the stream itself declares, below bits when 12 or 20-bit audio is delivered
    // in 16 or 24-bit words.
    int sourceBits;
};

class FlacDecode : public testing::Test {
protected:
    // Runs once before the suite's tests: writes the source WAVs, then makes every peer file.
    // Failures are non-fatal, so each test still runs and fails on the file it misses.
    static void SetUpTestSuite() {
        const std::string flac = Quote(Peer("flac")), ffmpeg = Quote(Peer("ffmpeg"));
        WriteWav(Scratch("fsrc_44_2_16.wav"), Tones(44100, 2, 16, 3.0), 44100, 2, 16);
        WriteWav(Scratch("fsrc_22_1_8.wav"), Tones(22050, 1, 8, 3.0), 22050, 1, 8);
        // Six channels need the extensible header, here with all 24 bits valid.
        WriteWavExtensible(Scratch("fsrc_48_6_24.wav"), Tones(48000, 6, 24, 3.0), 48000, 6, 24, 24);
        // 12 and 20 bits in 16 and 24-bit words, the low bits zero.
        WriteWavExtensible(Scratch("fsrc_12.wav"), ClearLowBits(Tones(44100, 2, 16, 3.0), 16, 4), 44100, 2, 16, 12);
        WriteWavExtensible(Scratch("fsrc_20.wav"), ClearLowBits(Tones(44100, 2, 24, 3.0), 24, 4), 44100, 2, 24, 20);
        // Each command names its output $OUT, replaced by the quoted scratch path in the loop
        // below.
        const std::pair<std::string, std::string> makes[] = {
            {"flac_44_2_16.flac", flac + " -s -f --picture=" + Quote(Scratch("cover.png")) +
                                      " -T TITLE=Caf\xC3\xA9 -T ARTIST=\xE4\xB8\xAD\xE6\x96\x87 -o $OUT " +
                                      Quote(Scratch("fsrc_44_2_16.wav"))},
            {"flac_48_6_24.flac", flac + " -s -f -8 -o $OUT " + Quote(Scratch("fsrc_48_6_24.wav"))},
            {"flac_big_blocks.flac",
             flac + " -s -f --lax -b 65535 -o $OUT " + Quote(Scratch("fsrc_48_6_24.wav"))},
            {"flac_22_1_8.flac", flac + " -s -f -o $OUT " + Quote(Scratch("fsrc_22_1_8.wav"))},
            {"flac_12.flac", flac + " -s -f -o $OUT " + Quote(Scratch("fsrc_12.wav"))},
            {"flac_20.flac", flac + " -s -f -o $OUT " + Quote(Scratch("fsrc_20.wav"))},
            {"ffmpeg_48_6_24.flac", ffmpeg + " -v error -y -i " + Quote(Scratch("fsrc_48_6_24.wav")) +
                                        " -c:a flac -sample_fmt s32 $OUT"},
            {"ffmpeg_44_2_16.flac", ffmpeg + " -v error -y -i " + Quote(Scratch("fsrc_44_2_16.wav")) +
                                        " -c:a flac -metadata title=Caf\xC3\xA9 $OUT"},
        };
        std::string out;
        // cover.png must exist before the loop, since the first flac command embeds it as a
        // picture.
        if (mp3test::Run(Quote(Peer("convert")) + " -size 16x16 xc:red " + Quote(Scratch("cover.png")) + " 2>&1",
                         &out) != 0)
            ADD_FAILURE() << out;
        for (const auto& [name, cmd] : makes) {
            std::string c = cmd;
            // Every command holds exactly one $OUT; only the first occurrence is replaced.
            c.replace(c.find("$OUT"), 4, Quote(Scratch(name)));
            if (mp3test::Run(c + " 2>&1", &out) != 0) ADD_FAILURE() << c << "\n" << out;
        }
    }

    // Samples of nWord bits with their low nDrop bits cleared.
    static std::vector<uint8_t> ClearLowBits(std::vector<uint8_t> pcm, int nWord, int nDrop) {
        // Steps one sample at a time and masks only its first byte, the lowest in little-endian
        // order: 0xFF << 4 leaves 0xF0, so 16-bit samples keep 12 valid bits. nDrop must stay at
        // or below 8.
        for (size_t i = 0; i < pcm.size(); i += static_cast<size_t>(nWord / 8)) pcm[i] &= static_cast<uint8_t>(0xFF << nDrop);
        return pcm;
    }

    // A WAVE_FORMAT_EXTENSIBLE file (what flac wants for more than two
    // channels or for fewer valid bits than the word holds).
    static void WriteWavExtensible(const std::string& path, const std::vector<uint8_t>& pcm, int rate, int channels,
                                   int bits, int validBits) {
        std::vector<uint8_t> h;
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto tag = [&](const char* s) { h.insert(h.end(), s, s + 4); };
        // Channel masks indexed by channel count, so channels must be 1 to 6.
        const uint32_t masks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F};
        const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
        tag("RIFF");
        // The RIFF size counts everything after its own 8 bytes: the 60 header bytes that follow
        // plus the data.
        put(static_cast<uint32_t>(60 + pcm.size()), 4);
        tag("WAVE");
        tag("fmt ");
        // A 40-byte fmt chunk: 16 common bytes, a 2-byte extension size and 22 bytes of extension.
        put(40, 4);
        // 0xFFFE is the WAVE_FORMAT_EXTENSIBLE tag.
        put(0xFFFE, 2);
        put(static_cast<uint32_t>(channels), 2);
        put(static_cast<uint32_t>(rate), 4);
        // Byte rate, then block alignment: for 6 channels of 24 bits, 48000 * 18 = 864,000 bytes
        // per second.
        put(static_cast<uint32_t>(rate) * align, 4);
        put(align, 2);
        put(static_cast<uint32_t>(bits), 2);
        // Extension size: 2 bytes of valid bits, 4 of mask and 16 of subformat GUID.
        put(22, 2);
        // Valid bits may be fewer than the word holds, as for the 12 and 20-bit sources.
        put(static_cast<uint32_t>(validBits), 2);
        put(masks[channels], 4);
        const uint8_t pcmGuid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        h.insert(h.end(), pcmGuid, pcmGuid + 16);
        tag("data");
        put(static_cast<uint32_t>(pcm.size()), 4);
        h.insert(h.end(), pcm.begin(), pcm.end());
        WriteBytes(path, h);
    }
};

TEST_F(FlacDecode, PeerFilesDecodeBitExactlyAsInFfmpeg) {
    REQUIRE_PEER("flac");
    REQUIRE_PEER("ffmpeg");
    REQUIRE_PEER("convert");
    const PeerFile files[] = {
        {"flac_44_2_16.flac", 44100, 2, 16, 16},   {"flac_48_6_24.flac", 48000, 6, 24, 24},
        {"flac_big_blocks.flac", 48000, 6, 24, 24}, {"flac_22_1_8.flac", 22050, 1, 8, 8},
        {"flac_12.flac", 44100, 2, 16, 12},        {"flac_20.flac", 44100, 2, 24, 20},
        {"ffmpeg_48_6_24.flac", 48000, 6, 24, 24}, {"ffmpeg_44_2_16.flac", 44100, 2, 16, 16},
    };
    for (const PeerFile& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = Scratch(f.name);
        CFlacDecode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        EXPECT_TRUE(dec.IsOpen());
        EXPECT_EQ(dec.GetSampleRate(), f.rate);
        EXPECT_EQ(dec.GetChannels(), f.channels);
        // Delivered bits differ from source bits only for the 12 and 20-bit files, which come out
        // as 16 and 24.
        EXPECT_EQ(dec.GetBitsPerSample(), f.bits);
        EXPECT_EQ(dec.GetSourceBitsPerSample(), f.sourceBits);
        EXPECT_EQ(dec.GetDuration(false, false), 3000);
        // With true as first argument the same 3 s file reports 3 instead of 3000.
        EXPECT_EQ(dec.GetDuration(true, false), 3);
        EXPECT_GT(dec.GetBitrate(), 0);
        const std::vector<uint8_t> ours = ReadAll(dec);
        // For the 6-channel files, 3 * 48000 * 6 * 24 / 8 = 2,592,000 bytes.
        EXPECT_EQ(ours.size(), static_cast<size_t>(3 * f.rate * f.channels * f.bits / 8));
        // ffmpeg takes no blocks of 65535 samples: flac decodes those.
        const std::vector<uint8_t> peer =
            f.name == "flac_big_blocks.flac"
                ? StringBytes(RunPeer("flac", "-s -d -c --force-raw-format --endian=little --sign=signed " +
                                                  Quote(path), false))
                : PeerDecode(path, RawFormat(f.bits));
        EXPECT_TRUE(ours == peer) << "our samples differ from the peer's";
        // After ReadAll the position is the end, and further reads yield nothing.
        EXPECT_EQ(dec.GetPosition(false, false), 3000);
        EXPECT_EQ(dec.ReadPcm(std::vector<uint8_t>(64).data(), 64), 0u);
        dec.Close();
        EXPECT_FALSE(dec.IsOpen());
    }
}

TEST_F(FlacDecode, RangeAndSeekLandWhereAsked) {
    // Targets are fractions of the last sample's index (total - 1): the
    // range from 1000 ms starts at 1000 / 3000 of it.
    const struct {
        const char* name;
        size_t rate, frameBytes;
    } files[] = {{"flac_44_2_16.flac", 44100, 4}, {"ffmpeg_48_6_24.flac", 48000, 18}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = Scratch(f.name);
        // Frames in the file and bytes per frame.
        const size_t total = 3 * f.rate, fb = f.frameBytes;
        auto at = [&](double fraction) { return static_cast<size_t>(fraction * static_cast<double>(total - 1)); };
        CFlacDecode dec;
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        const std::vector<uint8_t> whole = ReadAll(dec);
        ASSERT_EQ(whole.size(), total * fb);

        // At 44100 Hz, total is 132,300, start = 132,299 / 3 = 44,099 and end = 88,200, so the
        // range holds 44,101 frames; end is 2 * rate, not a fraction of total - 1.
        const size_t start = at(1.0 / 3), end = 2 * f.rate;
        // SetRange returns the frame the range starts at.
        EXPECT_EQ(dec.SetRange(1000, 2000), static_cast<INT64>(start));
        // Range-relative duration: 2000 - 1000 = 1000 ms.
        EXPECT_EQ(dec.GetDuration(false, true), 1000);
        EXPECT_EQ(dec.GetDuration(true, true), 1);
        const std::vector<uint8_t> range = ReadAll(dec);
        ASSERT_EQ(range.size(), (end - start) * fb);
        // The range is byte for byte the whole file from start on.
        EXPECT_TRUE(std::equal(range.begin(), range.end(), whole.begin() + static_cast<long>(start * fb)));
        // At the range's end the relative position is 1000 ms and the absolute one 2000.
        EXPECT_EQ(dec.GetPosition(false, true), 1000);
        EXPECT_EQ(dec.GetPosition(false, false), 2000);

        // Half of the range is half of the file here.
        dec.Seek(1, 2, true);
        const UINT piece = static_cast<UINT>(1000 * fb);
        std::vector<uint8_t> buf(piece);
        ASSERT_EQ(dec.ReadPcm(buf.data(), piece), piece);
        // At 44100 Hz, at(0.5) = 66,149.
        EXPECT_EQ(0, std::memcmp(buf.data(), &whole[at(0.5) * fb], piece));
        // (66,149 + 1000) * 1000 / 44100 = 1522 ms, integer division truncating.
        EXPECT_EQ(dec.GetPosition(false, false), static_cast<INT64>((at(0.5) + 1000) * 1000 / f.rate));
        // 2.5 s, past the range's end; then the start of the file.
        EXPECT_EQ(dec.SeekMs(2500), static_cast<INT64>(at(2.5 / 3)));
        EXPECT_EQ(dec.ReadPcm(buf.data(), piece), 0u) << "past the range's end";
        // SeekMs(0) goes to the file's first frame, before the range's start at 1000 ms, and the
        // reads below come from there.
        EXPECT_EQ(dec.SeekMs(0), 0);
        ASSERT_EQ(dec.ReadPcm(buf.data(), piece), piece);
        EXPECT_EQ(0, std::memcmp(buf.data(), whole.data(), piece));
        // A negative time lands on frame 0.
        EXPECT_EQ(dec.SeekMs(-1), 0);

        // The next file plays whole: the range and the seek are gone.
        dec.Seek(1, 2, false);
        // Open is called on a decoder that is still open, with no Close first.
        ASSERT_TRUE(dec.Open(Wide(path).c_str()));
        EXPECT_EQ(dec.GetDuration(false, true), 3000);
        EXPECT_EQ(ReadAll(dec), whole);
    }
}

TEST_F(FlacDecode, DecodersAndAnEncoderWorkSideBySide) {
    // The file list reading a file while the player reads another and a
    // recording is written.
    const std::string a = Scratch("flac_44_2_16.flac"), b = Scratch("flac_48_6_24.flac");
    // One decoder reads both files in turn, reopened without Close, to get the expected samples.
    CFlacDecode whole;
    ASSERT_TRUE(whole.Open(Wide(a).c_str()));
    const std::vector<uint8_t> expectA = ReadAll(whole);
    ASSERT_TRUE(whole.Open(Wide(b).c_str()));
    const std::vector<uint8_t> expectB = ReadAll(whole);
    whole.Close();

    CFlacDecode player, list;
    CFlacEncode recorder;
    const std::vector<uint8_t> rec = Tones(44100, 2, 16, 1.0);
    ASSERT_TRUE(player.Open(Wide(a).c_str()));
    ASSERT_TRUE(recorder.Open(Wide(Scratch("side.flac")).c_str(), 44100, 16, 2, 5));
    // The recorder writes on its own thread while the main thread uses both decoders.
    std::thread writer([&] {
        // 1 s of PCM in quarters: 176,400 / 4 = 44,100 bytes, 11,025 whole frames per call.
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(recorder.WritePcm(rec.data() + i * rec.size() / 4, static_cast<UINT>(rec.size() / 4)));
    });
    // 7000 bytes is 1750 whole frames of 4 bytes.
    std::vector<uint8_t> gotA, buf(7000);
    for (int i = 0; i < 3; ++i) {
        // list opens and closes three times while player stays open in the middle of its file.
        ASSERT_TRUE(list.Open(Wide(b).c_str()));
        EXPECT_EQ(list.GetDuration(true, false), 3);
        UINT n = player.ReadPcm(buf.data(), 7000);
        gotA.insert(gotA.end(), buf.begin(), buf.begin() + n);
        // Only the last pass reads list to its end.
        if (i == 2) {
            EXPECT_EQ(ReadAll(list), expectB);
        }
        list.Close();
    }
    const std::vector<uint8_t> rest = ReadAll(player);
    gotA.insert(gotA.end(), rest.begin(), rest.end());
    EXPECT_EQ(gotA, expectA);
    // join comes before Close, so Close never runs alongside the writer's WritePcm calls.
    writer.join();
    EXPECT_TRUE(recorder.Close());
    EXPECT_EQ(PeerDecode(Scratch("side.flac"), "s16le"), rec);
}

TEST_F(FlacDecode, FilesThatAreNoFlacOrAreDamagedDoNotPlayOn) {
    const std::string text = Scratch("text.flac"), none = Scratch("missing.flac");
    // 5000 bytes of 'x'.
    WriteBytes(text, std::vector<uint8_t>(5000, 'x'));
    CFlacDecode dec;
    // A text file, a missing file and an empty path.
    for (const std::string& p : {text, none, std::string()}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(dec.Open(Wide(p).c_str()));
        EXPECT_FALSE(dec.IsOpen());
        // ReadPcm after a refused Open delivers nothing.
        EXPECT_EQ(dec.ReadPcm(std::vector<uint8_t>(64).data(), 64), 0u);
    }
    // A file cut in the middle delivers what it holds, then ends.
    std::vector<uint8_t> bytes = ReadBytes(Scratch("flac_44_2_16.flac"));
    // Keeps the first half of the file's bytes.
    bytes.resize(bytes.size() / 2);
    const std::string cut = Scratch("cut.flac");
    WriteBytes(cut, bytes);
    ASSERT_TRUE(dec.Open(Wide(cut).c_str()));
    const size_t n = ReadAll(dec).size();
    EXPECT_GT(n, 0u);
    // 132,300 frames of 4 bytes is the whole file's PCM, so the cut file must deliver less.
    EXPECT_LT(n, 132300u * 4);
    EXPECT_EQ(dec.ReadPcm(std::vector<uint8_t>(64).data(), 64), 0u);
}

}  // namespace
