// CApeTag on closed files: written items as mutagen reads them, removal,
// other and binary items kept, ID3v1 after the APE tag kept, a failed
// write reported.
#include <gtest/gtest.h>

#include "codecs/ape/ApeTag.h"
#include "codecs/ape/sdk/APETag.h"
#include "codecs/ape/sdk/MACLib.h"
#include "tests/ape/ApeTestUtil.h"

namespace {

using namespace apetest;

// Each test starts from a fresh 1 s, 22.05 kHz stereo file written at level 1000, whose PCM is
// kept to check that tag writes leave the audio alone.
class ApeTagTest : public testing::Test {
protected:
    void SetUp() override {
        m_file = Scratch("tag_file.ape");
        m_pcm = Tones(22050, 2, 16, 1.0);
        ASSERT_TRUE(EncodeApe(m_file, m_pcm, 22050, 16, 2, 1000));
    }
    std::string m_file;
    std::vector<uint8_t> m_pcm;
};

TEST_F(ApeTagTest, WrittenFieldsReadBackInMutagenAndOtherItemsStay) {
    REQUIRE_PEER("python3");
    // Mixes items that map to fields (original artist, Comment) with ones that do not (Mood,
    // binary cover) to check both survive a rewrite.
    Mutagen("t=APEv2()\n"
            "t['original artist']='old'\n"
            "t['Mood']='calm'\n"
            "t['Comment']='to be cleared'\n"
            "t['Cover Art (Front)']=APEValue(b'c.jpg\\x00\\x00\\x01\\x02\\xff', BINARY)\n"
            "t.save('" + m_file + "')\n");
    CApeTag tag;
    ASSERT_TRUE(tag.Open(Wide(m_file).c_str()));
    EXPECT_EQ(tag.m_tag.strOrigArtist, L"old");
    EXPECT_EQ(tag.m_tag.strComment, L"to be cleared");
    tag.m_tag.strTitle = L"Ünïcödé \u266B";
    tag.m_tag.strOrigArtist = L"new";
    tag.m_tag.strComment = L"";
    tag.m_tag.strCopyrightURL = L"http://example.org/";
    EXPECT_TRUE(tag.Write());
    tag.Close();

    const std::string out = Mutagen(
        "t=APEv2('" + m_file + "')\n"
        "for k in t.keys(): print(k, '=', t[k].kind, repr(bytes(t[k].value) if t[k].kind==BINARY else str(t[k])))\n");
    EXPECT_EQ(out,
              "Mood = 0 'calm'\n"
              "ORIGINAL ARTIST = 0 'new'\n"
              "Cover Art (Front) = 1 b'c.jpg\\x00\\x00\\x01\\x02\\xff'\n"
              "Title = 0 'Ünïcödé \u266B'\n"
              "Copyright URL = 0 'http://example.org/'\n");
    // The audio is untouched.
    EXPECT_TRUE(FfmpegStrict(m_file, 16) == m_pcm);

    // Clearing every field leaves the other items only.
    ASSERT_TRUE(tag.Open(Wide(m_file).c_str()));
    EXPECT_EQ(tag.m_tag.strOther, L"MOOD: calm");
    // A default TagRecordEx empties every field, so only the items that map to no field remain.
    tag.m_tag = TagRecordEx();
    EXPECT_TRUE(tag.Write());
    tag.Close();
    EXPECT_EQ(Mutagen("print(sorted(APEv2('" + m_file + "').keys()))\n"), "['Cover Art (Front)', 'Mood']\n");
}

TEST_F(ApeTagTest, AnId3v1TagAfterTheApeTagIsKept) {
    REQUIRE_PEER("python3");
    std::vector<uint8_t> bytes = ReadBytes(m_file);
    // The file's size before the ID3v1 block is appended; everything up to here must stay byte for
    // byte.
    const size_t audio = bytes.size();
    std::vector<uint8_t> id3(128, 0);
    std::string head = "TAGOld Title";
    std::copy(head.begin(), head.end(), id3.begin());
    id3[127] = 255;
    bytes.insert(bytes.end(), id3.begin(), id3.end());
    WriteBytes(m_file, bytes);

    // The second title is longer, so that write has to grow the APE tag while the ID3v1 block
    // stays last.
    for (const wchar_t* title : {L"First", L"Second, longer than the first"}) {
        CApeTag tag;
        ASSERT_TRUE(tag.Open(Wide(m_file).c_str()));
        tag.m_tag.strTitle = title;
        tag.m_tag.strGenre = L"Jazz";
        EXPECT_TRUE(tag.Write());
        tag.Close();
        const std::vector<uint8_t> now = ReadBytes(m_file);
        // The file holds the untouched audio, then the APE tag, then the unchanged 128 bytes of
        // ID3v1.
        ASSERT_GT(now.size(), audio + 128);
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + static_cast<long>(audio), bytes.begin()));
        EXPECT_TRUE(std::equal(now.end() - 128, now.end(), id3.begin()));
        ASSERT_TRUE(tag.Open(Wide(m_file).c_str()));
        EXPECT_TRUE(tag.m_bHasID3);
        EXPECT_TRUE(tag.m_bHasApeTag);
        EXPECT_EQ(tag.m_tag.strTitle, title);
        tag.Close();
    }
    EXPECT_EQ(Mutagen("t=APEv2('" + m_file + "')\nprint(str(t['Title']), str(t['Genre']))\n"),
              "Second, longer than the first Jazz\n");
    EXPECT_TRUE(FfmpegStrict(m_file, 16) == m_pcm);
}

TEST_F(ApeTagTest, AFailedWriteIsReported) {
    CApeTag tag;
    EXPECT_FALSE(tag.Open(L""));
    EXPECT_FALSE(tag.Open(Wide(Scratch("no_such_file.ape")).c_str()));
    // Write after failed opens must report failure rather than write anywhere.
    EXPECT_FALSE(tag.Write());
    ASSERT_TRUE(tag.Open(Wide(m_file).c_str()));
    // 5000 characters of lyrics make the tag larger than the room the file has under the limit
    // below.
    tag.m_tag.strLyrics = std::wstring(5000, L'x');
    {
        // The limit is the file's current size and lasts only for this block, so Close runs
        // without it.
        FileSizeLimit limit(std::filesystem::file_size(m_file));
        EXPECT_FALSE(tag.Write());
    }
    tag.Close();
}

TEST(ApeTagReader, DamagedTagsReadAsFarAsTheyGo) {
    // Items of a tag as BuildApeTag makes them, then cut and bent.
    std::vector<CAPETagField> fields = {{"Title", "abc", 0}, {"Artist", "def", 0}};
    const std::string tag = BuildApeTag(fields);
    auto scan = [](const std::string& bytes) {
        return ScanApeTag(
            [&](int64_t at, size_t n, uint8_t* out) {
                if (at < 0 || static_cast<size_t>(at) + n > bytes.size()) return false;
                std::memcpy(out, bytes.data() + at, n);
                return true;
            },
            static_cast<int64_t>(bytes.size()));
    };
    const std::string audio(100, 'a');
    ApeTagScan s = scan(audio + tag);
    ASSERT_EQ(s.fields.size(), 2u);
    EXPECT_EQ(s.nTagStart, 100);
    // The footer claims more items than there are.
    std::string more = audio + tag;
    // Footer byte 16 of 32 is the low byte of the item count, now 9 against the 2 items present.
    more[more.size() - 16] = 9;
    EXPECT_EQ(scan(more).fields.size(), 2u);
    // The footer claims a size larger than the file.
    std::string huge = audio + tag;
    // The footer's byte 13 is the high byte of the tag size, making it far larger than the file.
    huge[huge.size() - 19] = 0x7f;
    EXPECT_FALSE(scan(huge).bHasAPE);
    // An item's value size runs past the tag.
    std::string bent = audio + tag;
    // Past 100 audio bytes and the 32-byte header, the first item's value size gets a high byte of
    // 0x7f.
    bent[100 + 32 + 2] = 0x7f;
    EXPECT_TRUE(scan(bent).fields.empty());
    EXPECT_TRUE(scan("").fields.empty());

    // A tag of 131 bytes has the "TAG" of its header's "APETAGEX" 128
    // bytes from the end: it is no ID3v1 tag.
    fields = {{"Title", std::string(53, 't'), 0}};
    const std::string odd = audio + BuildApeTag(fields);
    ASSERT_EQ(odd.substr(odd.size() - 128, 3), "TAG");
    s = scan(odd);
    EXPECT_FALSE(s.bHasID3);
    ASSERT_EQ(s.fields.size(), 1u);
    EXPECT_EQ(s.fields[0].Value(), std::string(53, 't'));
    // A real ID3v1 tag after it is still found.
    std::string id3(128, '\0');
    id3.replace(0, 3, "TAG");
    id3.replace(3, 2, "v1");
    s = scan(odd + id3);
    EXPECT_TRUE(s.bHasID3);
    EXPECT_EQ(s.fields.size(), 1u);
}

}  // namespace
