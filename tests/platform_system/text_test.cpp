#include <gtest/gtest.h>

#include <climits>

#include "platform/text.h"

namespace {

TEST(Text, Utf8RoundTripsEveryPlane) {
    const std::wstring samples[] = {
        L"",
        L"plain ASCII ~!@#",
        L"Caf\u00e9 d\u00e9j\u00e0 vu \u00df",
        L"\u4e2d\u6587 \u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u05e2\u05d1\u05e8\u05d9\u05ea",
        L"music \U0001F3B5 and \U00010348",
        std::wstring(L"nul\0inside", 10),
    };
    for (const auto& s : samples) {
        std::string u = WideToUtf8(s);
        EXPECT_TRUE(IsValidUtf8(u));
        EXPECT_EQ(Utf8ToWide(u), s);
    }
    EXPECT_EQ(WideToUtf8(L"\u00e9\U0001F3B5"), "\xC3\xA9\xF0\x9F\x8E\xB5");
}

TEST(Text, UnencodableWideCharactersBecomeReplacement) {
    std::wstring s;
    s.push_back(static_cast<wchar_t>(0xD800));  // lone surrogate
    s.push_back(L'a');
    s.push_back(static_cast<wchar_t>(0x110000));
    s.push_back(static_cast<wchar_t>(-1));
    EXPECT_EQ(WideToUtf8(s), "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Text, InvalidUtf8FallsBackToWindows1252ByteByByte) {
    struct Case {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"caf\xE9", L"caf\u00e9"},                     // Latin-1 text
        {"\x80 \x99 \x9F", L"\u20ac \u2122 \u0178"},   // the 0x80..0x9F block
        {"\x81\x8D\x8F\x90\x9D", L"\u0081\u008d\u008f\u0090\u009d"},  // undefined in 1252
        {"\xC0\xAF", L"\u00c0\u00af"},                 // overlong '/'
        {"\xED\xA0\x80", L"\u00ed\u00a0\u20ac"},       // encoded surrogate
        {"\xE2\x82", L"\u00e2\u201a"},                 // cut short at the end
        {"\xE2\x82" "x", L"\u00e2\u201ax"},            // cut short before ASCII
        {"\xF4\x90\x80\x80", L"\u00f4\u0090\u20ac\u20ac"},  // past U+10FFFF
        {"ok \xC3\xA9 then \xE9", L"ok \u00e9 then \u00e9"},  // mixed: valid parts stay UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.bytes;
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide) << c.bytes;
    }
    EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));  // U+10FFFF itself
    EXPECT_TRUE(IsValidUtf8(""));
}

// The one decoder's three ways with malformed bytes side by side: text
// (Windows-1252), stored comment text (by the lead byte) and file names
// (carried bytes).  Valid UTF-8 reads alike in all three.
TEST(Text, MalformedBytesReadByTheWayAskedFor) {
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring windows1252, byLeadByte, path;
    } cases[] = {
        {"valid", "a\xC3\xA9\xF0\x9F\x8E\xB5", L"a\u00e9\U0001F3B5", L"a\u00e9\U0001F3B5", L"a\u00e9\U0001F3B5"},
        {"Latin-1 byte before ASCII", "\xE9tx", L"\u00e9tx", std::wstring{wchar_t(0x9D38)}, L"\uEFE9tx"},
        {"stray continuation byte", "\xA9\x41", L"\u00a9A", std::wstring{wchar_t(0x0A41)}, L"\uEFA9A"},
        {"cut short at the end", "a\xE2\x82", L"a\u00e2\u201a", L"a\uFFFD", L"a\uEFE2\uEF82"},
        {"surrogate pair in three-byte halves", "\xED\xA0\xBD\xED\xB8\x80",
         L"\u00ed\u00a0\u00bd\u00ed\u00b8\u20ac", L"\U0001F600", L"\uEFED\uEFA0\uEFBD\uEFED\uEFB8\uEF80"},
        {"lone surrogate", "\xED\xA0\xBDx", L"\u00ed\u00a0\u00bdx", L"\uFFFDx", L"\uEFED\uEFA0\uEFBDx"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\u00f4\u0090\u20ac\u20ac", L"\uFFFD", L"\uEFF4\uEF90\uEF80\uEF80"},
        {"zero byte kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3), std::wstring(L"a\0b", 3),
         std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8ToWide(c.bytes), c.windows1252);
        EXPECT_EQ(Utf8ToWide(c.bytes, Utf8Malformed::ByLeadByte), c.byLeadByte);
        EXPECT_EQ(PathFromUtf8(c.bytes), c.path);
    }
    // One encoder for all: a surrogate pair held in two wide characters is
    // its one character, for text and file names alike.
    const std::wstring pair{wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(WideToUtf8(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(PathToUtf8(pair), "\xF0\x9F\x98\x80");
}

// File names are bytes: every byte string reads as a path that maps back to
// exactly those bytes, and two byte strings never read alike.
TEST(Text, PathsMapBackToTheirExactBytes) {
    struct Case {
        std::string bytes;
        std::wstring wide;
    } cases[] = {
        {"/music/caf\xC3\xA9.mp3", L"/music/caf\u00e9.mp3"},  // valid UTF-8 reads as text
        {"/music/caf\xE9.mp3", L"/music/caf\uEFE9.mp3"},       // the Latin-1 twin does not
        {"\xE2\x82", L"\uEFE2\uEF82"},                         // cut short
        {"\xED\xA0\x80", L"\uEFED\uEFA0\uEF80"},              // encoded surrogate
        {"\xC0\xAF", L"\uEFC0\uEFAF"},                         // overlong '/'
        {"\xEE\xBF\xA9", L"\uEFEE\uEFBF\uEFA9"},              // a carrier named in UTF-8 is carried too
        {"\xF0\x9F\x8E\xB5 \xFF", L"\U0001F3B5 \uEFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFromUtf8(c.bytes), c.wide) << c.bytes;
        EXPECT_EQ(PathToUtf8(c.wide), c.bytes) << c.bytes;
    }
    // Every single byte and every pair of bytes round-trips.
    for (int a = 1; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            std::string bytes{static_cast<char>(a)};
            if (b) bytes.push_back(static_cast<char>(b));
            ASSERT_EQ(PathToUtf8(PathFromUtf8(bytes)), bytes) << a << " " << b;
        }
    }
    EXPECT_NE(PathFromUtf8("caf\xE9"), PathFromUtf8("caf\xC3\xA9"));
}

TEST(Text, NamesAreFittedToBytesBetweenCharacters) {
    const struct {
        std::wstring name;
        size_t maxBytes;
        std::wstring want;
    } cases[] = {
        {L"abc", 5, L"abc"},
        {L"a\u65e5\u65e5", 5, L"a\u65e5"},          // 1 + 3, the next would make 7
        {L"\u65e5\u65e5", 6, L"\u65e5\u65e5"},
        {L"\U0001F3B5x", 3, L""},                  // a four-byte character is never split
        {PathFromUtf8("\xE9\xE9\xE9"), 2, PathFromUtf8("\xE9\xE9")},  // a carried byte is one byte
    };
    for (const auto& c : cases) EXPECT_EQ(FitPathBytes(c.name, c.maxBytes), c.want) << c.maxBytes;
}

TEST(Text, Cp1252BothWays) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::wstring wide = Cp1252ToWide(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0x80], L'\u20ac');
    EXPECT_EQ(wide[0xE9], L'\u00e9');
    EXPECT_EQ(WideToCp1252(wide), all);
    EXPECT_EQ(WideToCp1252(L"\u4e2d\u20ac\U0001F3B5x"), "?\x80?x");
}

TEST(Text, Utf16SurrogatePairsAndLittleEndianBytes) {
    std::wstring s = L"A\u00e9\U0001F3B5";
    std::u16string u = WideToUtf16(s);
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[2], 0xD83C);
    EXPECT_EQ(u[3], 0xDFB5);
    EXPECT_EQ(Utf16ToWide(u), s);

    std::string le = WideToUtf16LEBytes(s);
    EXPECT_EQ(le, std::string("A\0\xE9\0\x3C\xD8\xB5\xDF", 8));
    EXPECT_EQ(Utf16LEBytesToWide(le), s);
    EXPECT_EQ(Utf16LEBytesToWide(le + "Z"), s);  // a dangling odd byte is no character

    std::u16string lone = {u'a', 0xDC00, u'b', 0xD800};
    EXPECT_EQ(Utf16ToWide(lone), L"a\ufffdb\ufffd");
}

TEST(Text, WtoiReadsLikeTheRuntime) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"42", 42},           {L"  \t\n42", 42},     {L"-17abc", -17},       {L"+5", 5},
        {L"abc", 0},           {L"", 0},              {L"- 5", 0},            {L"0x10", 0},
        {L"007", 7},           {L"2147483647", INT_MAX}, {L"2147483648", INT_MAX},
        {L"-2147483648", INT_MIN}, {L"-2147483649", INT_MIN}, {L"99999999999999999999999", INT_MAX},
        {L"12 34", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(_wtoi(c.text), c.value) << c.text;
    EXPECT_EQ(_wtoi(static_cast<const wchar_t*>(nullptr)), 0);
}

}  // namespace
