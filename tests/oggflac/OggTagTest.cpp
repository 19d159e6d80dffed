// OGG Vorbis comments: written by COggEncode and COggIDTag and read by
// vorbiscomment and mutagen; written by vorbiscomment and read by
// COggDecode and COggIDTag; rewrites that keep the audio, the other
// comments and a chained stream, and rewrites that fail cleanly.
#include <gtest/gtest.h>

#include <functional>

#include "codecs/ogg/OggDecode.h"
#include "codecs/ogg/OggEncode.h"
#include "codecs/ogg/OggIDTag.h"
#include "platform/text.h"
#include "tests/oggflac/OggFlacTestUtil.h"

using namespace oftest;

namespace {

// The title mixes an accented Latin letter, CJK ideographs and a character outside the Basic
// Multilingual Plane. Its UTF-8 form therefore has sequences of two, three and four bytes, and
// each must survive writing and reading.
const std::wstring kEmojiTitle = L"Caf\u00E9 \u4E2D\u6587 \U0001F3B5";

// vorbiscomment -l as a list of lines.
std::vector<std::string> PeerComments(const std::string& path) {
    // The false drops the tool's stderr, so warnings never turn up as comment lines.
    const std::string text = RunPeer("vorbiscomment", "-l -R " + Quote(path), false);
    std::vector<std::string> lines;
    size_t at = 0;
    // Splits the output at each newline. A final newline yields no empty last entry, because at
    // then equals the size. Blank lines inside the text do become empty strings.
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        lines.push_back(text.substr(at, eol - at));
        at = eol + 1;
    }
    return lines;
}

// A short file made by oggenc with the given comments (-c NAME=value).
std::string MakeTagged(const std::string& name, const std::vector<std::string>& comments, double seconds = 2.0) {
    const std::string wav = Scratch(name + ".wav"), ogg = Scratch(name + ".ogg");
    // Every tagged test file starts from 44.1 kHz stereo 16-bit tones, so only the comments and
    // the length differ.
    WriteWav(wav, Tones(44100, 2, 16, seconds), 44100, 2, 16);
    std::string args = "-Q -q 2 -o " + Quote(ogg);
    // Each comment is quoted as one shell word, so values holding spaces, equals signs or
    // multibyte text reach oggenc intact.
    for (const std::string& c : comments) args += " -c " + Quote(c);
    RunPeer("oggenc", args + " " + Quote(wav));
    return ogg;
}

TEST(OggTags, OurCommentsReadBackInThePeers) {
    REQUIRE_PEER("vorbiscomment");
    REQUIRE_PEER("python3");
    const std::string path = Scratch("tagged_by_us.ogg");
    COggEncode enc;
    enc.m_tag.strTitle = kEmojiTitle;
    enc.m_tag.strArtist = L"Art";
    enc.m_tag.strYear = L"2024";
    enc.m_tag.strComment = L"note";
    enc.m_tag.strTrack = L"7";
    enc.m_tag.strGenre = L"Jazz";
    enc.m_tag.strEncodedBy = L"Veltrisco Soft";
    ASSERT_TRUE(enc.Open(Wide(path).c_str(), 44100, 16, 2, 1, 0, 0, 0, 0.4f));
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 1.0);
    ASSERT_TRUE(enc.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
    ASSERT_TRUE(enc.Close());

    // The expected comments in the order our encoder writes them. strYear becomes DATE and
    // strTrack becomes TRACKNUMBER. strEncodedBy has no line here, because the mutagen check below
    // finds it as the vendor string.
    const std::vector<std::string> want = {"TITLE=" + WideToUtf8(kEmojiTitle), "ARTIST=Art", "DATE=2024",
                                           "GENRE=Jazz", "COMMENT=note", "TRACKNUMBER=7"};
    std::vector<std::string> got = PeerComments(path);
    // Drops the empty strings the line split leaves for blank lines, so only real comments are
    // compared.
    got.erase(std::remove(got.begin(), got.end(), ""), got.end());
    EXPECT_EQ(got, want);

    const std::string py = "import mutagen.oggvorbis as o,sys; f=o.OggVorbis(sys.argv[1]); "
                           "print(f.tags.vendor); print(f['title'][0]); print(f.info.length)";
    const std::string out = RunPeer("python3", "-c " + Quote(py) + " " + Quote(path));
    // Keeps the output up to the second newline, that is the vendor and title lines. The length
    // line is left out of this comparison.
    EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1)), "Veltrisco Soft\n" + WideToUtf8(kEmojiTitle));
}

TEST(OggTags, PeerCommentsReadIntoTheirFields) {
    REQUIRE_PEER("oggenc");
    const std::string path =
        MakeTagged("peer_tags", {"TITLE=a", "title=b", "DATE=2001", "DATE=2002", "ISRC=x", "=note", "COMMENT=c",
                                 "ARTIST=" + WideToUtf8(kEmojiTitle), "OriginalArtist=oa", "FOO=bar"});
    COggDecode dec;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    COggIDTag tag;
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    // The decoder and the tag editor must map the same comments onto the same fields.
    for (const VorbisTagRecord* t : {&dec.m_tag, &tag.m_tag}) {
        // Both TITLE values are kept, joined with " - ", although the second is spelled in lower
        // case. Of the two DATE values only the first is expected.
        EXPECT_EQ(t->strTitle, L"a - b");
        EXPECT_EQ(t->strYear, L"2001");
        // The nameless "=note" is expected after the COMMENT value with no separator, giving
        // "cnote".
        EXPECT_EQ(t->strComment, L"cnote");
        EXPECT_EQ(t->strArtist, kEmojiTitle);
        EXPECT_EQ(t->strOrigArtist, L"oa");
        EXPECT_EQ(t->vecOther, (std::vector<CString>{L"ISRC=x", L"FOO=bar"}));
        EXPECT_EQ(t->strISRC, L"ISRC=xFOO=bar");
        // With no ENCODEDBY comment in the file, this field is expected to come from the vendor
        // string that oggenc's library wrote.
        EXPECT_TRUE(t->strEncodedBy.Find(L"Xiph.Org") >= 0) << WideToUtf8(t->strEncodedBy);
    }
    EXPECT_EQ(dec.m_strAllComments, tag.m_strAllComments);
    // The combined text must start with the joined title, which puts that line first.
    EXPECT_TRUE(dec.m_strAllComments.Find(L"title: a - b\r\n") == 0);
    EXPECT_TRUE(dec.m_strAllComments.Find(L"Other: ISRC=xFOO=bar") >= 0);
}

TEST(OggTags, RewriteKeepsTheAudioTheOtherCommentsAndAChainedStream) {
    REQUIRE_PEER("oggenc");
    REQUIRE_PEER("vorbiscomment");
    REQUIRE_PEER("python3");
    // A picture comment, many comments, and a second logical stream after
    // the first.
    std::vector<std::string> comments = {"TITLE=old", "DATE=2001", "DATE=2002", "ENCODEDBY=someone",
                                         "METADATA_BLOCK_PICTURE=" + std::string(3000, 'A')};
    // Sixty extra comments plus a 3000-byte picture value make a comment header of several
    // kilobytes. The rewrite has to carry all of it over.
    for (int i = 0; i < 60; ++i) comments.push_back("EXTRA" + std::to_string(i) + "=v" + std::to_string(i));
    const std::string path = MakeTagged("rewrite", comments, 3.0);
    const std::string second = MakeTagged("second", {"TITLE=second"}, 0.5);
    std::vector<uint8_t> bytes = ReadBytes(path), tail = ReadBytes(second);
    // Appending a second complete Ogg file makes a chained stream, two logical bitstreams one
    // after the other.
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteBytes(path, bytes);
    // The decoded raw PCM of both links before any rewrite, kept as the reference for the audio
    // checks.
    const std::string before = RunPeer("oggdec", "-Q -R -o - " + Quote(path), false);

    COggIDTag tag;
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    tag.m_tag.strTitle = kEmojiTitle;
    tag.m_tag.strEncodedBy = L"Veltrisco Soft";
    ASSERT_TRUE(tag.Write()) << WideToUtf8(tag.m_strError);
    tag.Close();
    // A successful write leaves no temporary copy next to the file.
    EXPECT_FALSE(std::filesystem::exists(path + ".oggtmp"));

    // Audio of both streams as it was; the second stream byte for byte.
    EXPECT_EQ(RunPeer("oggdec", "-Q -R -o - " + Quote(path), false), before);
    const std::vector<uint8_t> after = ReadBytes(path);
    ASSERT_GE(after.size(), tail.size());
    // The second link's bytes must end the file unchanged, so the rewrite touched only the first
    // stream.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), after.end() - static_cast<long>(tail.size())));

    std::vector<std::string> got = PeerComments(path);
    ASSERT_GE(got.size(), 3u + 60u);
    // The new title takes the first place, and the first DATE follows it.
    EXPECT_EQ(got[0], "TITLE=" + WideToUtf8(kEmojiTitle));
    EXPECT_EQ(got[1], "DATE=2001");
    // The file's own ENCODEDBY comment stays, exactly once, even though strEncodedBy was set. That
    // value is checked as the vendor below.
    EXPECT_EQ(std::count(got.begin(), got.end(), "ENCODEDBY=someone"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "EXTRA59=v59"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "METADATA_BLOCK_PICTURE=" + std::string(3000, 'A')), 1);

    const std::string py = "import mutagen.oggvorbis as o,sys; f=o.OggVorbis(sys.argv[1]); "
                           "print(f.tags.vendor); print(f['title'][0]); print(round(f.info.length, 2))";
    // A rounded length of 3.0 s shows the first link's audio length survived the rewrite.
    EXPECT_EQ(RunPeer("python3", "-c " + Quote(py) + " " + Quote(path)),
              "Veltrisco Soft\n" + WideToUtf8(kEmojiTitle) + "\n3.0\n");

    // A second rewrite of the same file reads what the first wrote.
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    // Reopening reads the rewritten header, so the title comes back from what the first Write
    // stored.
    EXPECT_EQ(tag.m_tag.strTitle, kEmojiTitle);
    tag.m_tag.strTitle = L"again";
    ASSERT_TRUE(tag.Write());
    tag.Close();
    EXPECT_EQ(RunPeer("oggdec", "-Q -R -o - " + Quote(path), false), before);
    EXPECT_EQ(PeerComments(path)[0], "TITLE=again");
}

TEST(OggTags, ShortFilesRewriteToo) {
    REQUIRE_PEER("oggenc");
    // Well under 10000 bytes once written.
    const std::string path = MakeTagged("short", {"TITLE=s"}, 0.05);
    ASSERT_LT(std::filesystem::file_size(path), 10000u);
    COggIDTag tag;
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    tag.m_tag.strTitle = L"t";
    EXPECT_TRUE(tag.Write()) << WideToUtf8(tag.m_strError);
    tag.Close();
    EXPECT_EQ(PeerComments(path)[0], "TITLE=t");
}

TEST(OggTags, FailedRewritesLeaveTheFileAsItWas) {
    REQUIRE_PEER("oggenc");
    const std::string path = MakeTagged("failing", {"TITLE=keep"}, 3.0);
    const std::vector<uint8_t> original = ReadBytes(path);
    struct Case {
        const char* what;
        std::function<void()> before, after;
        const wchar_t* error;
    } cases[] = {
        {"read-only file", [&] { std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::group_read); },
         [&] { std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write); },
         L"Can't change the file TAG, it may be read-only file!"},
        {"disk full while copying", [] {}, [] {},
         L"Error writing stream to output. \r\n Output stream may be corrupted or truncated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COggIDTag tag;
        ASSERT_TRUE(tag.Open(Wide(path).c_str()));
        tag.m_tag.strTitle = L"changed";
        c.before();
        bool ok;
        // Only the disk case sets the size limit, and only around Write. The later reads and Close
        // run without it. 8192 bytes is far below a 3-second file, so copying into the temporary
        // file hits the limit, and with SIGXFSZ ignored the write fails as if the disk were full.
        if (std::string(c.what).starts_with("disk")) {
            FileSizeLimit limit(8192);
            ok = tag.Write();
        } else {
            ok = tag.Write();
        }
        // Permissions are restored before the checks, so the comparison below can read the file.
        c.after();
        EXPECT_FALSE(ok);
        EXPECT_EQ(tag.m_strError, c.error);
        tag.Close();
        // After either failure the original bytes are intact and the temporary file is gone.
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_FALSE(std::filesystem::exists(path + ".oggtmp"));
    }
}

TEST(OggTags, FilesThatAreNoOggSayWhy) {
    const std::string shortFile = Scratch("short.txt"), longFile = Scratch("long.txt");
    WriteBytes(shortFile, std::vector<uint8_t>(100, 'x'));
    WriteBytes(longFile, std::vector<uint8_t>(5000, 'x'));
    COggIDTag tag;
    // A 100-byte file is too short to be judged and is reported as truncated. The 5000-byte file
    // below is long enough to be read and is rejected as not being Ogg.
    EXPECT_FALSE(tag.Open(Wide(shortFile).c_str()));
    EXPECT_EQ(tag.m_strError, L"Input truncated or empty.");
    EXPECT_FALSE(tag.Open(Wide(longFile).c_str()));
    EXPECT_EQ(tag.m_strError, L"Input is not an Ogg bitstream.");
    // Write fails when no Open has succeeded.
    EXPECT_FALSE(tag.Write());
}

}  // namespace
