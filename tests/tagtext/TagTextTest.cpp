// The tag text conversions: UTF-8 both ways by code point, comment entries
// split at their first '=', and the records' field copies.
#include <gtest/gtest.h>

#include <string>

#include "codecs/tagtext/TagRecords.h"
#include "codecs/tagtext/TagText.h"

namespace {

// Writes each byte as two uppercase hex digits and a space, so a failed comparison shows which
// byte differs instead of raw high bytes; buf's 4 chars hold the two digits, the space and the
// terminator.
std::string Hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

// Each code point must give exactly one UTF-8 sequence, even when it arrives as two wide
// characters (a surrogate pair). A lone surrogate or a value past U+10FFFF becomes the three bytes
// of U+FFFD, and output ends at the first zero character.
TEST(TagText, WideToUtf8) {
    struct Case {
        const char* what;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {"empty", L"", ""},
        {"one, two and three bytes", L"A\u00E9\u20AC", "\x41\xC3\xA9\xE2\x82\xAC"},
        {"past U+FFFF: one four-byte sequence", L"\U0001F600", "\xF0\x9F\x98\x80"},
        {"surrogate pair held in two wide characters",
         std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {"lone surrogate", std::wstring{L'a', wchar_t(0xD800), L'b'}, "a\xEF\xBF\xBD" "b"},
        {"past U+10FFFF", std::wstring{wchar_t(0x110000)}, "\xEF\xBF\xBD"},
        {"stops at a zero character", std::wstring{L'a', 0, L'b'}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the hex forms prints both byte strings readably when a case fails.
        EXPECT_EQ(Hex(Utf16ToUtf8(c.text)), Hex(c.bytes));
    }
}

// A stray continuation byte is not replaced but joined with the byte after it. Its low six bits go
// above the low six bits of 0x41, which are 0x01. A surrogate pair written as two three-byte
// sequences decodes to one code point. A sequence cut off by the end of input gives U+FFFD.
TEST(TagText, Utf8ToWide) {
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"two bytes", "\xC3\xA9", L"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
        {"four bytes, decoded whole", "\xF0\x9F\x98\x80!", L"\U0001F600!"},
        {"stray continuation byte takes the next byte", "\xA9\x41", std::wstring{wchar_t(((0xA9 & 0x3F) << 6) | 0x01)}},
        {"three-byte surrogates of older writers", "\xED\xA0\xBD\xED\xB8\x80", L"\U0001F600"},
        {"lone three-byte surrogate", "\xED\xA0\xBDx", L"\uFFFDx"},
        {"two-byte sequence cut short", "a\xC3", L"a\uFFFD"},
        {"four-byte sequence cut short", "a\xF0\x9F\x98", L"a\uFFFD"},
        {"stops at a zero byte", std::string("a\0\xC3\xA9", 4), L"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text);
    }
}

// Each code point goes in as one wide character, so the two values past U+FFFF pass through the
// four-byte path both ways.
TEST(TagText, RoundTripOfEveryPlane) {
    std::wstring text;
    for (char32_t c : {U'a', U'\u00FF', U'\u0800', U'\uFFFD', U'\U00010000', U'\U0010FFFF', U'\u4E2D'})
        text.push_back(static_cast<wchar_t>(c));
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
}

// The length bounds the bytes read, so a limit inside a multi-byte sequence yields U+FFFD. A name
// byte outside ASCII, such as 0xC9, comes out as U+00C9, while the value after the first '=' is
// read as UTF-8.
TEST(TagText, CommentEntryToWide) {
    struct Case {
        const char* what;
        std::string entry;
        int length;  // -1: the entry's size
        std::wstring text;
    } cases[] = {
        {"name and UTF-8 value", "T=\xC3\xA9", -1, L"T=\u00E9"},
        {"split at the first '=' only", "A=b=\xC3\xA9", -1, L"A=b=\u00E9"},
        {"no '=': the whole entry as UTF-8", "n\xC3\xA9", -1, L"n\u00E9"},
        {"leading '=' is kept", "=note", -1, L"=note"},
        {"emoji value", "TITLE=\xF0\x9F\x8E\xB5", -1, L"TITLE=\U0001F3B5"},
        {"name in Windows-1252", "CAF\xC9=x", -1, L"CAF\u00C9=x"},
        {"length ends inside a sequence", "T=\xE2\x82\xAC", 4, L"T=\uFFFD"},
        {"length ends before the '='", "AB=c", 2, L"AB"},
        {"zero length", "A=b", 0, L""},
        {"negative length", "A=b", -5, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only -1 means the whole entry; -5 is passed on as a negative length.
        const int n = c.length == -1 ? static_cast<int>(c.entry.size()) : c.length;
        EXPECT_EQ(CommentEntryToWide(reinterpret_cast<const BYTE*>(c.entry.data()), n), c.text);
    }
    // A null entry with a positive length yields an empty result.
    EXPECT_EQ(CommentEntryToWide(nullptr, 5), L"");
}

TEST(TagRecords, CopiesTheSharedFieldsByMeaning) {
    TagRecord tag;
    // Every field gets distinct text ("f0", "f1", …), so a field copied into the wrong slot fails
    // its comparison.
    for (int i = 0; i < TagRecord::kFieldCount; ++i) *tag.Field(i) = L"f" + std::to_wstring(i);

    VorbisTagRecord vorbis;
    vorbis.strISRC = L"isrc";
    vorbis.vecOther = {L"x"};
    CopyTagFields(vorbis, tag);
    // Field(i) must name the same meaning in both record types for this loop to hold.
    for (int i = 0; i < TagRecord::kFieldCount; ++i) EXPECT_EQ(*vorbis.Field(i), *tag.Field(i));
    // The copy leaves strISRC as it was.
    EXPECT_EQ(vorbis.strISRC, L"isrc");

    Id3TagRecord id3;
    // From the ID3 record only genre, comment and lyrics are checked.
    CopyTagFields(id3, tag);
    EXPECT_EQ(id3.strGenre, tag.strGenre);
    EXPECT_EQ(id3.strComment, tag.strComment);
    EXPECT_EQ(id3.strLyrics, tag.strLyrics);

    TagRecord back;
    // Copying back out of the Vorbis record must restore an equal record, so the shared fields
    // survive the round trip.
    CopyTagFields(back, vorbis);
    EXPECT_EQ(back, tag);
}

}  // namespace
