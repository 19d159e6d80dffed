/*
 * Checks the media-format lookup and the tag record through the global media center. The format
 * comes from the text after the last dot, in any letter case, and WAV is the fallback for an
 * unknown, missing or empty extension and for a null pointer. Each case runs through both the
 * wide-string and the CString overloads. The tag test fills every indexed field, checks which
 * named members the indices reach, then copies, compares and clears.
 */
#include <gtest/gtest.h>

#include "engine/MediaCenter.h"

namespace {

TEST(MediaCenter, FormatFromTheTextAfterTheLastDot) {
    struct Case {
        const wchar_t* path;
        int format;
    } cases[] = {
        {L"/Music/Song.MP3", FMT_MP3},    {L"a.Flac", FMT_FLAC},       {L"x.wav", FMT_WAV},
        {L"x.ape", FMT_APE},              {L"x.OGG", FMT_OGG},         {L"/m/x.wma", FMT_WMA},
        {L"take.aiff", FMT_WAV},          {L"no extension", FMT_WAV},  {L"a", FMT_WAV},
        {L"", FMT_WAV},                   {L"/my.folder/song", FMT_WAV},  // the "extension" is folder/song
        {L"song.mp3.wav", FMT_WAV},       {L"song.wav.mp3", FMT_MP3},  {L".ogg", FMT_OGG},
        {L"song.", FMT_WAV},              {L"song.mp3 ", FMT_WAV},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g_MediaCenter.GetMediaFormat(c.path), c.format) << c.path;
        EXPECT_EQ(g_MediaCenter.GetMediaFormat(CString(c.path)), c.format) << c.path;
    }
    EXPECT_EQ(g_MediaCenter.GetMediaFormat(static_cast<const wchar_t*>(nullptr)), FMT_WAV);
    // Pins the numeric values of two format constants, so reordering the format enum makes this
    // test fail.
    EXPECT_EQ(FMT_WMA, 0);
    EXPECT_EQ(FMT_FLAC, 5);
}

TEST(MediaCenter, TagRecordCopiesAndClears) {
    TagRecord tag;
    for (int i = 0; i < TagRecord::kFieldCount; ++i) *tag.Field(i) = L"field " + std::to_wstring(i);
    EXPECT_EQ(tag.strTitle, L"field 0");
    EXPECT_EQ(tag.strGenre, L"field 4");
    EXPECT_EQ(tag.strComment, L"field 5");
    EXPECT_EQ(tag.strLyrics, L"field 12");
    // Field returns null for index 13, one past the lyrics at 12.
    EXPECT_EQ(tag.Field(13), nullptr);

    TagRecord copy(tag);
    TagRecord assigned;
    assigned = tag;
    EXPECT_EQ(copy, tag);
    EXPECT_EQ(assigned, tag);

    g_MediaCenter.ClearTagRecord(&tag);
    EXPECT_EQ(tag, TagRecord());
    EXPECT_EQ(copy.strArtist, L"field 1");  // the copy is its own
    // A null record is expected to be ignored rather than dereferenced.
    g_MediaCenter.ClearTagRecord(nullptr);
}

}  // namespace
