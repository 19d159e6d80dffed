// FLAC comments: written by CFlacEncode and CFlacTag and read by metaflac
// and mutagen; written by metaflac and mutagen and read by CFlacDecode and
// CFlacTag; rewrites that keep the audio, the picture and the other
// comments; files without a comment block; failed rewrites.
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/flac/FlacDecode.h"
#include "codecs/flac/FlacEncode.h"
#include "codecs/flac/FlacTag.h"
#include "platform/text.h"
#include "tests/oggflac/OggFlacTestUtil.h"

using namespace oftest;

namespace {

// Mixes an accented Latin letter, CJK characters and a code point above U+FFFF, which takes four
// bytes in UTF-8 and two units in a UTF-16 wstring, so each conversion path is exercised.
const std::wstring kEmojiTitle = L"Caf\u00E9 \u4E2D\u6587 \U0001F3B5";

// Splits on '\n' only; the loop stops once at reaches the end, so a trailing newline adds no empty
// last line and empty text gives an empty vector. Example: "A=1\nB=2\n" gives {"A=1", "B=2"}.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        lines.push_back(text.substr(at, eol - at));
        at = eol + 1;
    }
    return lines;
}

// The comments as metaflac exports them, NAME=value per line.
std::vector<std::string> PeerComments(const std::string& path) {
    // With --no-utf8-convert metaflac prints the raw stored bytes, so expectations are UTF-8
    // strings (from WideToUtf8 or escapes) and do not depend on the locale.
    return Lines(RunPeer("metaflac", "--no-utf8-convert --export-tags-to=- " + Quote(path), false));
}

// The block types metaflac lists, in order.
std::vector<std::string> BlockTypes(const std::string& path) {
    std::vector<std::string> types;
    bool blockStart = false;
    // blockStart remembers whether the previous line was a block header, so only the type line
    // right after it counts; substr(8) drops the eight characters of "  type: ".
    for (const std::string& line : Lines(RunPeer("metaflac", "--list " + Quote(path), false))) {
        if (blockStart && line.starts_with("  type: ")) types.push_back(line.substr(8));
        blockStart = line.starts_with("METADATA block #");
    }
    return types;
}

// A 2 s file made by flac from a tone, with the given comments.
std::string MakeTagged(const std::string& name, const std::vector<std::string>& comments, std::string extra = "") {
    const std::string wav = Scratch(name + ".wav"), flac = Scratch(name + ".flac");
    WriteWav(wav, Tones(44100, 2, 16, 2.0), 44100, 2, 16);
    // -s keeps flac quiet and -f overwrites; extra (such as a --picture option) goes before -o,
    // and each comment gets its own -T, so repeated names like ARTIST stay separate entries.
    std::string args = "-s -f " + extra + " -o " + Quote(flac);
    for (const std::string& c : comments) args += " -T " + Quote(c);
    RunPeer("flac", args + " " + Quote(wav));
    return flac;
}

std::string Mutagen(const std::string& script, const std::string& path) {
    // The script runs after f is opened on argv[1], so it can use f directly; the whole program is
    // one shell-quoted argument.
    return RunPeer("python3", "-c " + Quote("import sys\nfrom mutagen.flac import FLAC\nf = FLAC(sys.argv[1])\n" +
                                            script) + " " + Quote(path), false);
}

TEST(FlacTags, OurCommentsReadBackInThePeers) {
    REQUIRE_PEER("metaflac");
    REQUIRE_PEER("python3");
    const std::string path = Scratch("tagged_by_us.flac");
    CFlacEncode enc;
    enc.m_tag.strTitle = kEmojiTitle;
    enc.m_tag.strArtist = L"Art";
    enc.m_tag.strYear = L"2024";
    enc.m_tag.strComment = L"note";
    enc.m_tag.strISRC = L"XX0000000001";
    enc.m_tag.vecOther = {L"MOOD=calm", L"loose"};
    ASSERT_TRUE(enc.Open(Wide(path).c_str(), 44100, 16, 2, 5));
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 1.0);
    ASSERT_TRUE(enc.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
    ASSERT_TRUE(enc.Close());
    const std::string title = WideToUtf8(kEmojiTitle);
    // The expected export shows the field mapping: strYear is written as DATE, strComment as
    // DESCRIPTION, and a vecOther entry without '=' ("loose") comes out with an empty name.
    EXPECT_EQ(PeerComments(path), (std::vector<std::string>{"TITLE=" + title, "ARTIST=Art", "DATE=2024",
                                                            "DESCRIPTION=note", "ISRC=XX0000000001", "MOOD=calm",
                                                            "=loose"}));
    EXPECT_EQ(Mutagen("print(f['title'][0])", path), title + "\n");
    // flac -t decodes the file and checks it against the stored MD5, confirming the audio survives
    // the tagging.
    RunPeer("flac", "-t -s " + Quote(path));

    // Only a title: one entry; no tag: no entry.
    for (bool withTitle : {true, false}) {
        SCOPED_TRACE(withTitle);
        const std::string p = Scratch(withTitle ? "title_only.flac" : "untagged.flac");
        if (withTitle) enc.m_tag.strTitle = L"\u00E9";
        ASSERT_TRUE(enc.Open(Wide(p).c_str(), 44100, 16, 2, 5));
        ASSERT_TRUE(enc.Close());
        // "\xC3\xA9" is the UTF-8 form of U+00E9. No PCM is written between Open and Close, so
        // these files hold only metadata.
        EXPECT_EQ(PeerComments(p), withTitle ? std::vector<std::string>{"TITLE=\xC3\xA9"} : std::vector<std::string>{});
    }
}

TEST(FlacTags, PeerCommentsReadIntoTheirFields) {
    REQUIRE_PEER("flac");
    std::vector<std::string> comments = {
        "TITLE=Caf\xC3\xA9", "ARTIST=a", "artist=b", "YEAR=1999", "DESCRIPTION=x", "REPLAYGAIN_TRACK_GAIN=-3 dB",
        "=note", "ISRC=AB", "TRACKNUMBER=7", "ALBUM=\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xB5", "ENCODEDBY=me"};
    // With these 200 names vecOther must hold 201 entries: REPLAYGAIN_TRACK_GAIN first, in file
    // order, then X0 to X199, so index 200 is X199.
    for (int i = 0; i < 200; ++i) comments.push_back("X" + std::to_string(i) + "=" + std::to_string(i));
    const std::string path = MakeTagged("peer_tags", comments);
    CFlacDecode dec;
    CFlacTag tag;
    ASSERT_TRUE(dec.Open(Wide(path).c_str()));
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    // The decoder and the tag-only reader must map the same block identically. Both ARTIST
    // spellings join as "a - b" and DESCRIPTION then "=note" join as "x - note", in file order.
    for (const VorbisTagRecord* t : {&dec.m_tag, &tag.m_tag}) {
        EXPECT_EQ(t->strTitle, L"Caf\u00E9");
        EXPECT_EQ(t->strArtist, L"a - b");
        EXPECT_EQ(t->strYear, L"1999");
        EXPECT_EQ(t->strComment, L"x - note");
        EXPECT_EQ(t->strISRC, L"AB");
        EXPECT_EQ(t->strTrack, L"7");
        EXPECT_EQ(t->strAlbum, L"\u4E2D\u6587 \U0001F3B5");
        EXPECT_EQ(t->strEncodedBy, L"me");
        ASSERT_EQ(t->vecOther.size(), 201u);
        EXPECT_EQ(t->vecOther[0], L"REPLAYGAIN_TRACK_GAIN=-3 dB");
        EXPECT_EQ(t->vecOther[200], L"X199=199");
    }
    EXPECT_TRUE(dec.m_strVendor.starts_with(L"reference libFLAC"));
    EXPECT_EQ(dec.m_strVendor, tag.m_strVendor);
    // m_strAllComments starts with a "FLAC_Vendor: " line and separates entries with CRLF.
    EXPECT_TRUE(dec.m_strAllComments.starts_with(L"FLAC_Vendor: " + dec.m_strVendor + L"\r\nTITLE=Caf\u00E9\r\n"));
    EXPECT_EQ(dec.m_strAllComments, tag.m_strAllComments);
}

TEST(FlacTags, RewriteKeepsTheAudioThePictureAndTheOtherComments) {
    REQUIRE_PEER("metaflac");
    REQUIRE_PEER("convert");
    REQUIRE_PEER("python3");
    const std::string png = Scratch("tag_cover.png");
    RunPeer("convert", "-size 8x8 xc:blue " + Quote(png));
    const std::string path =
        MakeTagged("rewrite", {"TITLE=a", "FOO=b", "COMMENT=c", "YEAR=2001", "ARTIST=x", "ARTIST=y"},
                   "--picture=" + Quote(png));
    // --show-md5sum reads the MD5 of the decoded audio kept in STREAMINFO. The PCM decode below
    // compares the actual samples.
    const std::string audioBefore = RunPeer("metaflac", "--show-md5sum " + Quote(path));
    const std::vector<uint8_t> pcmBefore = PeerDecode(path, "s16le");
    {
        CFlacTag tag;
        ASSERT_TRUE(tag.Open(Wide(path).c_str()));
        // A write with no field changed still normalizes: the two ARTIST entries merge, YEAR
        // becomes DATE, COMMENT becomes DESCRIPTION and unknown FOO goes last. The comment block
        // is placed before the picture, and padding stays at the end.
        ASSERT_TRUE(tag.Write());
        tag.Close();
    }
    EXPECT_EQ(PeerComments(path),
              (std::vector<std::string>{"TITLE=a", "ARTIST=x - y", "DATE=2001", "DESCRIPTION=c", "FOO=b"}));
    EXPECT_EQ(BlockTypes(path), (std::vector<std::string>{"0 (STREAMINFO)", "3 (SEEKTABLE)", "4 (VORBIS_COMMENT)",
                                                          "6 (PICTURE)", "1 (PADDING)"}));
    EXPECT_EQ(RunPeer("metaflac", "--show-md5sum " + Quote(path)), audioBefore);
    EXPECT_EQ(PeerDecode(path, "s16le"), pcmBefore);
    RunPeer("flac", "-t -s " + Quote(path));

    // A change with an emoji, big enough that the whole file is rewritten.
    {
        CFlacTag tag;
        ASSERT_TRUE(tag.Open(Wide(path).c_str()));
        tag.m_tag.strTitle = kEmojiTitle;
        // 20000 characters of lyrics are more than the padding can absorb, so the file must be
        // rebuilt; the next check requires m_tag to be refreshed from what was written.
        tag.m_tag.strLyrics = std::wstring(20000, L'l');
        ASSERT_TRUE(tag.Write());
        EXPECT_EQ(tag.m_tag.strTitle, kEmojiTitle) << "read back from the written chain";
    }
    EXPECT_EQ(Mutagen("print(f['title'][0]); print(f['foo'][0]); print(len(f.pictures))", path),
              WideToUtf8(kEmojiTitle) + "\nb\n1\n");
    EXPECT_EQ(PeerDecode(path, "s16le"), pcmBefore);
    RunPeer("flac", "-t -s " + Quote(path));

    // mutagen's emoji reads back into the field.
    Mutagen("f['artist'] = '\\U0001F600 z'; f.save()", path);
    CFlacTag tag;
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    EXPECT_EQ(tag.m_tag.strArtist, L"\U0001F600 z");
}

TEST(FlacTags, FilesWithoutACommentBlockGetOneAndKeepTheirBlocks) {
    REQUIRE_PEER("metaflac");
    REQUIRE_PEER("convert");
    const std::string png = Scratch("bare_cover.png");
    RunPeer("convert", "-size 8x8 xc:green " + Quote(png));
    const std::string path = MakeTagged("bare", {}, "--picture=" + Quote(png));
    // --dont-use-padding makes metaflac shrink the file instead of leaving padding, so CFlacTag
    // has neither a comment block nor padding to reuse.
    RunPeer("metaflac", "--remove --block-type=VORBIS_COMMENT,PADDING --dont-use-padding " + Quote(path));
    ASSERT_EQ(BlockTypes(path), (std::vector<std::string>{"0 (STREAMINFO)", "3 (SEEKTABLE)", "6 (PICTURE)"}));
    const std::vector<uint8_t> pcm = PeerDecode(path, "s16le");

    CFlacTag tag;
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    EXPECT_EQ(tag.m_tag.strTitle, L"");
    // With no comment block the file supplies no vendor string, so m_strVendor holds the class's
    // own fixed text.
    EXPECT_EQ(tag.m_strVendor, L"Veltrisco Soft");
    tag.m_tag.strTitle = L"new";
    ASSERT_TRUE(tag.Write());
    tag.Close();
    // Here the new comment block is added after the existing blocks, unlike the rewrite test,
    // where it sits before the picture.
    EXPECT_EQ(BlockTypes(path),
              (std::vector<std::string>{"0 (STREAMINFO)", "3 (SEEKTABLE)", "6 (PICTURE)", "4 (VORBIS_COMMENT)"}));
    EXPECT_EQ(PeerComments(path), std::vector<std::string>{"TITLE=new"});
    EXPECT_EQ(PeerDecode(path, "s16le"), pcm);
    RunPeer("flac", "-t -s " + Quote(path));
}

TEST(FlacTags, FailedWritesAreReportedAndLeaveTheFile) {
    const std::string path = MakeTagged("failing", {"TITLE=keep"});
    const std::vector<uint8_t> original = ReadBytes(path);
    CFlacTag tag;
    ASSERT_TRUE(tag.Open(Wide(path).c_str()));
    // Too big for the padding: the file is copied, and the disk is full.
    tag.m_tag.strLyrics = std::wstring(200000, L'l');
    bool ok;
    {
        // The limit lets the file grow by at most 4096 bytes, far less than 200000 characters of
        // lyrics, so writing the copy fails. The braces lift the limit before the checks run.
        FileSizeLimit limit(original.size() + 4096);
        ok = tag.Write();
    }
    EXPECT_FALSE(ok);
    tag.Close();
    EXPECT_EQ(ReadBytes(path), original);
    // A failed write must also leave no stray file whose name begins "failing.flac." in the
    // scratch folder.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(entry.path().string().find("failing.flac."), std::string::npos) << entry.path();

    // An empty name and a missing file both fail to open and leave the tag closed, so Write then
    // returns false instead of writing.
    EXPECT_FALSE(tag.Open(L""));
    EXPECT_FALSE(tag.Open(Wide(Scratch("missing.flac")).c_str()));
    EXPECT_FALSE(tag.IsOpen());
    EXPECT_FALSE(tag.Write());
}

}  // namespace
