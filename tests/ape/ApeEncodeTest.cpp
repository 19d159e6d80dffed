// Our APE encoder: files that the peers decode bit-exactly with their frame
// CRCs checked, the MD5 of the file, frame boundaries, an unknown size
// longer than the seek-table room, a file flushed while it is written, the
// tag written after the audio.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "codecs/ape/ApeEncode.h"
#include "codecs/ape/sdk/MACLib.h"
#include "codecs/ape/sdk/Md5.h"
#include "tests/ape/ApeTestUtil.h"

namespace {

using namespace apetest;

struct Case {
    int level, bits, channels, rate;
    double seconds;
};

void ExpectPeersDecode(const Case& c, const std::vector<uint8_t>& pcm, const std::string& file) {
    ASSERT_TRUE(EncodeApe(file, pcm, c.rate, c.bits, c.channels, c.level));
    const std::vector<uint8_t> ff = FfmpegStrict(file, c.bits);
    EXPECT_EQ(ff.size(), pcm.size());
    EXPECT_TRUE(ff == pcm) << "ffmpeg's decode differs";
    const std::vector<uint8_t> jm = JmacDecode(file);
    EXPECT_EQ(jm.size(), pcm.size());
    EXPECT_TRUE(jm == pcm) << "jmac's decode differs";
}

TEST(ApeEncode, PeersDecodeEveryLevelWidthLayoutAndRateBitExactly) {
    REQUIRE_PEER("ffmpeg");
    REQUIRE_JMAC();
    const Case cases[] = {
        {1000, 16, 2, 44100, 1.3}, {2000, 16, 2, 44100, 1.3}, {3000, 16, 2, 44100, 1.3},
        {4000, 16, 2, 44100, 1.3}, {5000, 16, 2, 44100, 1.3}, {2000, 8, 1, 8000, 2.0},
        {2000, 8, 2, 22050, 2.0},  {1000, 16, 1, 11025, 2.0}, {3000, 24, 1, 48000, 1.2},
        {2000, 24, 2, 96000, 1.0}, {4000, 24, 2, 44100, 1.2}, {5000, 8, 2, 32000, 1.0},
        {4000, 16, 1, 8000, 3.0},  {1000, 24, 2, 8000, 2.0},  {5000, 24, 1, 96000, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.bits << " bits, " << c.channels
                                        << " channels, " << c.rate << " Hz");
        // Two tones and a little noise, so every coder path is used.
        std::vector<uint8_t> pcm = Tones(c.rate, c.channels, c.bits, c.seconds, {}, 0.6);
        uint32_t seed = 12345;
        for (size_t i = 0; i < pcm.size(); i += static_cast<size_t>(c.bits / 8)) {
            seed = seed * 1103515245 + 12345;
            pcm[i] = static_cast<uint8_t>(pcm[i] ^ ((seed >> 16) & 3));
        }
        ExpectPeersDecode(c, pcm, Scratch("enc_case.ape"));
    }
}

TEST(ApeEncode, FrameBoundaries) {
    REQUIRE_PEER("ffmpeg");
    REQUIRE_JMAC();
    const int frame = 73728;  // blocks per frame at levels 1000..3000
    for (int blocks : {1, frame, frame + 1}) {
        SCOPED_TRACE(testing::Message() << blocks << " blocks");
        const std::vector<uint8_t> all = Tones(44100, 2, 16, 2.0);
        const std::vector<uint8_t> pcm(all.begin(), all.begin() + blocks * 4);
        ExpectPeersDecode({2000, 16, 2, 44100, 0}, pcm, Scratch("enc_edge.ape"));
    }
}

// The checksum's MD5 against Python's, at the lengths around the padding's
// block edges, given in uneven pieces.
TEST(ApeEncode, Md5MatchesPythonsAtEveryPaddingEdge) {
    REQUIRE_PEER("python3");
    const std::vector<size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000};
    std::string ours;
    for (size_t n : lengths) {
        std::vector<uint8_t> data(n);
        for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 % 251);
        CMd5 md5;
        for (size_t at = 0; at < n; at += 13) md5.Update(data.data() + at, std::min<size_t>(13, n - at));
        uint8_t digest[16];
        md5.Final(digest);
        char hex[33];
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        ours += std::string(hex) + "\n";
    }
    std::string list;
    for (size_t n : lengths) list += std::to_string(n) + ",";
    const std::string python = RunPeer("python3", "-c " + Quote("import hashlib\n"
                                                                "for n in [" + list + "]:\n"
                                                                "    print(hashlib.md5(bytes(i*7%251 for i in range(n))).hexdigest())\n"));
    EXPECT_EQ(ours, python);
}

TEST(ApeEncode, TheFileChecksumCoversFramesHeaderAndSeekTable) {
    REQUIRE_PEER("python3");
    const std::string file = Scratch("enc_md5.ape");
    ASSERT_TRUE(EncodeApe(file, Tones(44100, 2, 16, 4.0), 44100, 16, 2, 2000));
    const std::string out = RunPeer("python3", "-c " + Quote(
        "import hashlib,struct,sys\n"
        "a=open(sys.argv[1],'rb').read()\n"
        "d=struct.unpack('<4sHHIIIIIII',a[:36])\n"
        "h=a[d[3]:d[3]+d[4]]; s=a[d[3]+d[4]:d[3]+d[4]+d[5]]; rest=a[d[3]+d[4]+d[5]:]\n"
        "body=rest[:d[6]+d[7]+d[9]]\n"
        "print('ok' if hashlib.md5(body+h+s).digest()==a[36:52] else 'bad')\n") + " " + Quote(file));
    EXPECT_EQ(out, "ok\n");

    // jmac's verify agrees, and notices a checksum that is off by one bit.
    REQUIRE_JMAC();
    std::string verify;
    mp3test::Run(Quote(Jmac()) + " v " + Quote(file) + " 2>&1", &verify);
    EXPECT_EQ(verify.find("Exception"), std::string::npos) << verify;
    std::vector<uint8_t> bent = ReadBytes(file);
    bent[40] ^= 1;
    WriteBytes(file, bent);
    mp3test::Run(Quote(Jmac()) + " v " + Quote(file) + " 2>&1", &verify);
    EXPECT_NE(verify.find("Invalid Checksum"), std::string::npos) << verify;
}

TEST(ApeEncode, ARecordingLongerThanTheSeekTableRoomMovesItsFrames) {
    REQUIRE_PEER("ffmpeg");
    // 8 kHz 8-bit mono: eleven minutes take 72 frames of 9.2 s.
    const int rate = 8000;
    std::vector<uint8_t> pcm(static_cast<size_t>(rate) * 660);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(128 + 60 * std::sin(static_cast<double>(i) * 0.01));
    const std::string file = Scratch("enc_long.ape");
    ASSERT_TRUE(EncodeApe(file, pcm, rate, 8, 1, 1000));
    EXPECT_TRUE(FfmpegStrict(file, 8) == pcm);
}

TEST(ApeEncode, AFlushedFileIsWholeUpToTheSeekTableRoomAndGrowsAtFinish) {
    REQUIRE_PEER("ffmpeg");
    // 44.1 kHz 16-bit stereo at level 1000: frames of 73728 blocks (1.67 s),
    // and a stated size that keeps room for two of them.
    const int rate = 44100;
    const size_t frameBytes = 73728 * 4;
    const size_t second = static_cast<size_t>(rate) * 4;
    const std::vector<uint8_t> pcm = Tones(rate, 2, 16, 6.0);
    const std::string file = Scratch("enc_flush.ape");
    std::unique_ptr<IAPECompress> c(CreateIAPECompress());
    WAVEFORMATEX wfe;
    FillWaveFormatEx(&wfe, rate, 16, 2);
    ASSERT_EQ(c->Start(Wide(file).c_str(), &wfe, static_cast<int64_t>(2 * frameBytes), 1000), ERROR_SUCCESS);
    for (size_t at = 0; at < pcm.size(); at += second) {
        ASSERT_EQ(c->AddData(pcm.data() + at, static_cast<int>(second)), ERROR_SUCCESS);
        ASSERT_EQ(c->Flush(), ERROR_SUCCESS);
        // What a kill leaves: every second so far while the frames fit
        // the room (the last one short), then the frames it holds.
        const std::string copy = Scratch("enc_flush_copy.ape");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        const size_t whole = std::min(at + second, 2 * frameBytes);
        EXPECT_TRUE(FfmpegStrict(copy, 16) == std::vector<uint8_t>(pcm.begin(), pcm.begin() + static_cast<long>(whole)))
            << "after " << (at + second) / second << " s";
        if (at == second && !Jmac().empty()) {
            std::string verify;
            mp3test::Run(Quote(Jmac()) + " v " + Quote(copy) + " 2>&1", &verify);
            EXPECT_EQ(verify.find("Exception"), std::string::npos) << "the checksum of a flushed file: " << verify;
        }
    }
    ASSERT_EQ(c->Finish(), ERROR_SUCCESS);
    EXPECT_TRUE(FfmpegStrict(file, 16) == pcm);
}

// A file that cannot grow when Finish needs a larger seek table: the
// frames after the table are not moved in part, and the file keeps the
// frames that went in, described by its header (a write that failed part
// way tells why).
TEST(ApeEncode, ASeekTableThatCannotGrowLeavesTheFramesWhole) {
    REQUIRE_PEER("ffmpeg");
    const int rate = 44100;
    const size_t frameBytes = 73728 * 4;
    const std::vector<uint8_t> pcm = Tones(rate, 2, 16, 6.0);
    const std::string file = Scratch("enc_nogrow.ape");
    std::unique_ptr<IAPECompress> c(CreateIAPECompress());
    WAVEFORMATEX wfe;
    FillWaveFormatEx(&wfe, rate, 16, 2);
    ASSERT_EQ(c->Start(Wide(file).c_str(), &wfe, static_cast<int64_t>(frameBytes), 1000), ERROR_SUCCESS);
    ASSERT_EQ(c->AddData(pcm.data(), static_cast<int>(3 * frameBytes)), ERROR_SUCCESS);
    ASSERT_EQ(c->Flush(), ERROR_SUCCESS);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = std::filesystem::file_size(file);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int finished = c->Finish();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(finished, ERROR_SUCCESS);
    const std::vector<uint8_t> kept = FfmpegStrict(file, 16);
    EXPECT_GE(kept.size(), frameBytes);
    EXPECT_TRUE(kept == std::vector<uint8_t>(pcm.begin(), pcm.begin() + static_cast<long>(kept.size())))
        << "the frames kept differ from the input";
}

// A flush whose short frame goes in only in part says why (the reason the
// user is told), as a write of whole frames does.
TEST(ApeEncode, AFlushThatCannotGoInTellsWhy) {
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 1.0);
    const std::string file = Scratch("enc_noflush.ape");
    std::unique_ptr<IAPECompress> c(CreateIAPECompress());
    WAVEFORMATEX wfe;
    FillWaveFormatEx(&wfe, 44100, 16, 2);
    ASSERT_EQ(c->Start(Wide(file).c_str(), &wfe, MAX_AUDIO_BYTES_UNKNOWN, 2000), ERROR_SUCCESS);
    ASSERT_EQ(c->AddData(pcm.data(), static_cast<int>(pcm.size())), ERROR_SUCCESS);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = std::filesystem::file_size(file) + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    errno = 0;
    const int flushed = c->Flush();
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(flushed, ERROR_SUCCESS);
    EXPECT_EQ(error, EFBIG);
    c->Finish();
}

TEST(ApeEncode, RefusesWhatItCannotWrite) {
    CApeEncode enc;
    EXPECT_FALSE(enc.Open(L"", 44100, 16, 2, 2000));
    EXPECT_FALSE(enc.Open(Wide(Scratch("enc_bad.ape")).c_str(), 44100, 12, 2, 2000));
    EXPECT_FALSE(enc.Open(Wide(Scratch("enc_bad.ape")).c_str(), 44100, 16, 3, 2000));
    EXPECT_FALSE(enc.Open(Wide(Scratch("enc_bad.ape")).c_str(), 44100, 16, 2, 2500));
    EXPECT_FALSE(enc.Open(Wide(Scratch("no/such/folder/x.ape")).c_str(), 44100, 16, 2, 2000));
    EXPECT_FALSE(enc.IsOpen());
    ASSERT_TRUE(enc.Open(Wide(Scratch("enc_zero.ape")).c_str(), 44100, 16, 2, 2000));
    const uint8_t four[4] = {};
    EXPECT_FALSE(enc.WritePcm(four, 0));
    EXPECT_TRUE(enc.WritePcm(four, 4));
    EXPECT_TRUE(enc.Close());
}

TEST(ApeEncode, TheTagGoesInAfterTheAudio) {
    REQUIRE_PEER("python3");
    const std::string file = Scratch("enc_tag.ape");
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 1.0);
    // An empty tag: no tag at all.
    ASSERT_TRUE(EncodeApe(file, pcm, 44100, 16, 2, 2000));
    EXPECT_EQ(Mutagen("try:\n  print(len(APEv2('" + file + "')))\nexcept Exception:\n  print('none')\n"), "none\n");
    // A title only: the one item "Title".
    TagRecord tag;
    tag.strTitle = L"Grüße \u266B";
    ASSERT_TRUE(EncodeApe(file, pcm, 44100, 16, 2, 2000, tag));
    EXPECT_EQ(Mutagen("t=APEv2('" + file + "')\nprint(list(t.keys()), str(t['Title']))\n"),
              "['Title'] Grüße \u266B\n");
    EXPECT_TRUE(FfmpegStrict(file, 16) == pcm);
}

TEST(ApeEncode, CloseReportsATagThatCouldNotBeWritten) {
    const std::string file = Scratch("enc_tagfail.ape");
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 1.0);
    ASSERT_TRUE(EncodeApe(file, pcm, 44100, 16, 2, 2000));
    const auto audioBytes = std::filesystem::file_size(file);
    TagRecord tag;
    tag.strArtist = L"Someone";
    // The audio fits; the tag after it does not.
    FileSizeLimit limit(audioBytes);
    EXPECT_FALSE(EncodeApe(file, pcm, 44100, 16, 2, 2000, tag));
}

}  // namespace
