// CApeDecode on files made by jmac (and by us): PCM, information, length,
// seeking and the decode range; damaged files; tags read into the fields.
#include <gtest/gtest.h>

#include <fstream>

#include "codecs/ape/ApeDecode.h"
#include "codecs/ape/sdk/APEHeader.h"
#include "codecs/ape/sdk/MACLib.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaCenter.h"
#include "tests/ape/ApeTestUtil.h"

namespace {

using namespace apetest;

TEST(ApeDecode, JmacFilesDecodeBitExactlyWithTheirInformation) {
    REQUIRE_JMAC();
    struct Case {
        int level, bits, channels, rate;
        const wchar_t* name;
    };
    const Case cases[] = {
        {1000, 16, 2, 44100, L"Fast"},      {2000, 8, 1, 8000, L"Normal"},   {3000, 24, 2, 48000, L"High"},
        {4000, 16, 1, 22050, L"Extra High"}, {5000, 16, 2, 44100, L""},      {2000, 24, 1, 96000, L"Normal"},
        {4000, 8, 2, 11025, L"Extra High"},  {5000, 24, 2, 44100, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << c.bits << " bits, " << c.channels
                                        << " channels, " << c.rate << " Hz");
        const std::vector<uint8_t> pcm = Tones(c.rate, c.channels, c.bits, 2.5);
        const std::string file = Scratch("dec_jmac.ape");
        JmacEncode(file, pcm, c.rate, c.bits, c.channels, c.level);
        CApeDecode dec;
        ASSERT_TRUE(dec.Open(Wide(file).c_str()));
        EXPECT_EQ(dec.m_nCompressionLevel, c.level);
        EXPECT_EQ(dec.m_strLevelName, c.name);
        EXPECT_EQ(dec.GetSampleRate(), c.rate);
        EXPECT_EQ(dec.GetBitsPerSample(), c.bits);
        EXPECT_EQ(dec.GetChannels(), c.channels);
        EXPECT_FLOAT_EQ(dec.m_fFileVersion, 3.99f);
        const INT64 blocks = static_cast<INT64>(c.rate * 2.5);
        EXPECT_EQ(dec.m_llTotalBlocks, blocks);
        EXPECT_EQ(dec.GetDuration(false, false), blocks * 1000 / c.rate);
        EXPECT_EQ(dec.GetDuration(true, false), 2);
        EXPECT_GT(dec.m_nBitrate, 0);
        EXPECT_FALSE(dec.m_bHasApeTag);
        EXPECT_TRUE(ReadAll(dec) == pcm);
        EXPECT_EQ(dec.GetPosition(false, false), blocks * 1000 / c.rate);
    }
}

TEST(ApeDecode, SeeksAndRanges) {
    const int rate = 44100, align = 4;
    const std::vector<uint8_t> pcm = Tones(rate, 2, 16, 6.0);
    const std::string file = Scratch("dec_seek.ape");
    ASSERT_TRUE(EncodeApe(file, pcm, rate, 16, 2, 3000));
    CApeDecode dec;
    ASSERT_TRUE(dec.Open(Wide(file).c_str()));
    auto tail = [&](INT64 block) { return std::vector<uint8_t>(pcm.begin() + block * align, pcm.end()); };

    // Into the second frame and back into the first.
    EXPECT_EQ(dec.SeekMs(2500), 2500 * rate / 1000);
    EXPECT_TRUE(ReadAll(dec) == tail(2500 * rate / 1000));
    dec.Seek(1, 4, false);
    EXPECT_TRUE(ReadAll(dec) == tail(6 * rate / 4));
    // Past the end: nothing more.
    EXPECT_EQ(dec.SeekMs(99999), 6000);
    std::vector<uint8_t> buf(4096);
    EXPECT_EQ(dec.ReadPcm(buf.data(), 4096), 0u);

    // A range of 1 s to 2 s: its start, its length, and reads stop at its end.
    EXPECT_EQ(dec.SetRange(1000, 2000), rate);
    EXPECT_EQ(dec.GetDuration(false, true), 1000);
    const std::vector<uint8_t> part = ReadAll(dec, 4000);
    EXPECT_NEAR(static_cast<double>(part.size()) / align, rate, 1100);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), pcm.begin() + rate * align));
    EXPECT_NEAR(static_cast<double>(dec.GetPosition(false, true)), 1000, 30);
    // Halfway through the range.
    dec.Seek(1, 2, true);
    const std::vector<uint8_t> half = ReadAll(dec, 4000);
    EXPECT_TRUE(std::equal(half.begin(), half.end(), pcm.begin() + (rate + rate / 2) * align));
    // A new open forgets the range.
    ASSERT_TRUE(dec.Open(Wide(file).c_str()));
    EXPECT_EQ(dec.m_llRangeEndMs, 0);
    EXPECT_TRUE(ReadAll(dec) == pcm);
}

// A damaged or cut file is refused, or delivers the source's audio and
// silence for the frames that do not decode whole, never more than it held.
TEST(ApeDecode, DamagedFilesFailOrDeliverSoundAndSilence) {
    const std::vector<uint8_t> pcm = Tones(44100, 2, 16, 4.0);
    const std::string good = Scratch("dec_good.ape");
    ASSERT_TRUE(EncodeApe(good, pcm, 44100, 16, 2, 2000));
    const std::vector<uint8_t> bytes = ReadBytes(good);

    CApeDecode dec;
    EXPECT_FALSE(dec.Open(L""));
    EXPECT_FALSE(dec.Open(Wide(Scratch("no_such.ape")).c_str()));
    EXPECT_NE(dec.m_nResult, 0);
    const std::string bad = Scratch("dec_bad.ape");
    for (size_t cut : {size_t{0}, size_t{20}, size_t{60}, size_t{200}, bytes.size() / 3, bytes.size() - 9}) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        WriteBytes(bad, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        if (dec.Open(Wide(bad).c_str())) {
            const std::vector<uint8_t> got = ReadAll(dec);
            EXPECT_LE(got.size(), pcm.size());
            EXPECT_EQ(FramesNeitherSourceNorSilence(got, pcm, 4), 0u);
        }
    }
    // Garbage over the frames: no garbage comes out.
    std::vector<uint8_t> noisy = bytes;
    for (size_t i = noisy.size() / 2; i < noisy.size(); i += 7) noisy[i] ^= 0x5a;
    WriteBytes(bad, noisy);
    if (dec.Open(Wide(bad).c_str())) {
        const std::vector<uint8_t> got = ReadAll(dec);
        EXPECT_LE(got.size(), pcm.size());
        EXPECT_EQ(FramesNeitherSourceNorSilence(got, pcm, 4), 0u);
    }
    // Header fields that do not fit the file.
    std::vector<uint8_t> lying = bytes;
    lying[52 + 12] = 0xff;  // total frames
    lying[52 + 13] = 0xff;
    WriteBytes(bad, lying);
    EXPECT_FALSE(dec.Open(Wide(bad).c_str()));
    // A seek table that puts frames past the end (the frame reader would
    // ask for gigabytes): refused when the first is, else read up to there.
    lying = bytes;
    lying[52 + 24 + 3] = 0x7f;  // the first frame's offset
    WriteBytes(bad, lying);
    EXPECT_FALSE(dec.Open(Wide(bad).c_str()));
    lying = bytes;
    lying[52 + 24 + 2 * 4 + 3] = 0x7f;  // the third frame's offset
    WriteBytes(bad, lying);
    ASSERT_TRUE(dec.Open(Wide(bad).c_str()));
    EXPECT_EQ(dec.m_llTotalBlocks, 73728);
    EXPECT_TRUE(ReadAll(dec) == std::vector<uint8_t>(pcm.begin(), pcm.begin() + 73728 * 4));
}

TEST(ApeDecode, HeaderReaderRejectsWhatIsNotAnApeHeader) {
    const std::string file = Scratch("dec_hdr.ape");
    ASSERT_TRUE(EncodeApe(file, Tones(8000, 1, 16, 0.5), 8000, 16, 1, 2000));
    const std::vector<uint8_t> b = ReadBytes(file);
    ApeFileInfo info;
    ASSERT_TRUE(ParseApeHeader(b.data(), b.size(), static_cast<int64_t>(b.size()), &info));
    EXPECT_EQ(info.nTotalBlocks, 4000);
    EXPECT_EQ(info.nBlockAlign, 2);
    EXPECT_FALSE(ParseApeHeader(b.data(), 40, static_cast<int64_t>(b.size()), &info));
    EXPECT_FALSE(ParseApeHeader(b.data(), b.size(), 60, &info));
    const uint8_t id3[10] = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 0};
    EXPECT_EQ(ApeLeadingBytes(id3, 10), 128 + 20);
}

// Tags: items by name whatever their case, other items, ID3v1 after the
// APE tag and in its place.
TEST(ApeDecode, TagItemsGoIntoTheirFields) {
    REQUIRE_PEER("python3");
    const std::string file = Scratch("dec_tag.ape");
    ASSERT_TRUE(EncodeApe(file, Tones(44100, 2, 16, 1.0), 44100, 16, 2, 2000));
    Mutagen("t=APEv2()\n"
            "t['title']=u'Ti\\u00e9 \\u266b'\n"
            "t['Original Artist']='Orig'\n"
            "t['Mood']='0123456789'\n"
            "t['Long One']='x'*300\n"
            "t['Cover Art (Front)']=APEValue(b'cover.jpg\\x00\\xff\\xd8binary', BINARY)\n"
            "t['ENCODED BY']='enc'\n"
            "t.save('" + file + "')\n");
    CApeDecode dec;
    ASSERT_TRUE(dec.Open(Wide(file).c_str()));
    EXPECT_TRUE(dec.m_bHasApeTag);
    EXPECT_EQ(dec.m_tag.strTitle, L"Ti\u00e9 \u266b");
    EXPECT_EQ(dec.m_tag.strOrigArtist, L"Orig");
    EXPECT_EQ(dec.m_tag.strEncodedBy, L"enc");
    EXPECT_EQ(dec.m_tag.strOther, L"MOOD: 0123456789");
    EXPECT_EQ(dec.m_strAllFields.Find(L"LONG ONE"), -1);
    EXPECT_EQ(dec.m_strAllFields.Find(L"COVER"), -1);
    EXPECT_NE(dec.m_strAllFields.Find(L"TITLE: Ti\u00e9 \u266b\r\n"), -1);
    // The file list's view: the row's decoder and tag reader.
    const CodecEntry* row = FindCodec(FMT_APE);
    ASSERT_NE(row, nullptr);
    TagRecord tag;
    ASSERT_TRUE(row->readTag(CString(Wide(file)), &tag));
    EXPECT_EQ(tag.strTitle, L"Ti\u00e9 \u266b");
    auto decoder = row->createDecoder();
    ASSERT_TRUE(decoder->Open(CString(Wide(file))));
    EXPECT_EQ(decoder->GetDuration(true, false), 1);
    ASSERT_TRUE(decoder->GetTag(&tag));
    EXPECT_EQ(tag.strOrigArtist, L"Orig");
}

TEST(ApeDecode, Id3v1AfterTheApeTagAndInItsPlace) {
    REQUIRE_PEER("python3");
    REQUIRE_JMAC();
    const std::vector<uint8_t> pcm = Tones(44100, 1, 16, 1.0);
    const std::string file = Scratch("dec_id3.ape");
    JmacEncode(file, pcm, 44100, 16, 1, 2000);
    const std::vector<uint8_t> bare = ReadBytes(file);
    // An ID3v1.1 tag: title, artist, year, comment, track 7, genre 17 (Rock).
    std::vector<uint8_t> id3(128, 0);
    auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), id3.begin() + static_cast<long>(at)); };
    put(0, "TAG");
    put(3, "V1 Title");
    put(33, "V1 Artist");
    put(93, "1999");
    put(97, "note");
    id3[126] = 7;
    id3[127] = 17;

    std::vector<uint8_t> only = bare;
    only.insert(only.end(), id3.begin(), id3.end());
    WriteBytes(file, only);
    CApeDecode dec;
    ASSERT_TRUE(dec.Open(Wide(file).c_str()));
    EXPECT_TRUE(dec.m_bHasID3);
    EXPECT_FALSE(dec.m_bHasApeTag);
    EXPECT_EQ(dec.m_tag.strTitle, L"V1 Title");
    EXPECT_EQ(dec.m_tag.strArtist, L"V1 Artist");
    EXPECT_EQ(dec.m_tag.strYear, L"1999");
    EXPECT_EQ(dec.m_tag.strComment, L"note");
    EXPECT_EQ(dec.m_tag.strTrack, L"7");
    EXPECT_EQ(dec.m_tag.strGenre, L"Rock");
    EXPECT_TRUE(ReadAll(dec) == pcm);

    // An APE tag (mutagen's) with the ID3v1 tag after it: the APE items.
    WriteBytes(file, bare);
    Mutagen("t=APEv2()\nt['Title']='From APE'\nt.save('" + file + "')\n");
    std::vector<uint8_t> both = ReadBytes(file);
    both.insert(both.end(), id3.begin(), id3.end());
    WriteBytes(file, both);
    ASSERT_TRUE(dec.Open(Wide(file).c_str()));
    EXPECT_TRUE(dec.m_bHasID3);
    EXPECT_TRUE(dec.m_bHasApeTag);
    EXPECT_EQ(dec.m_tag.strTitle, L"From APE");
    EXPECT_EQ(dec.m_tag.strArtist, L"");
    EXPECT_TRUE(ReadAll(dec) == pcm);
}

}  // namespace
