/*
 * Checks CString's printf-style formatting and its string operations against the class-library
 * conventions the rest of the code relies on. The formatting tests cover argument kinds, 64-bit
 * and width prefixes, null pointers, narrow text that is not UTF-8, long output and string objects
 * passed directly. TranslateWideFormat is checked separately: it rewrites a class-library format
 * into the C library's spelling. The remaining tests pin down edge behaviour of substrings,
 * searches, trimming, replacement, case-blind comparison and concatenation.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/cstring.h"

namespace {

TEST(CStringFormat, ClassLibraryConventions) {
    CString s;
    // Here %s and %c take wide arguments and %S and %C take narrow ones, which is the reverse of
    // the C library's wide printf.
    s.Format(L"%s|%S|%c|%C", L"wide \u00e9", "narrow \xC3\xA9", L'\u20ac', 'x');
    EXPECT_EQ(s, L"wide \u00e9|narrow \u00e9|\u20ac|x");

    // The extremes and 0x123456789, which needs 33 bits, show that %I64 reads a full 64-bit
    // argument with no cut to 32 bits.
    s.Format(L"%I64d %I64u %I64x", INT64_MIN, UINT64_MAX, static_cast<INT64>(0x123456789));
    EXPECT_EQ(s, L"-9223372036854775808 18446744073709551615 123456789");

    s.Format(L"%hs %ls %ws %hc %lc", "h", L"l", L"w", 'c', L'\u00df');
    EXPECT_EQ(s, L"h l w c \u00df");

    // Each star takes an int before its value: %*d takes 4 then 7 giving "   7", %-*d takes 3 then
    // 1 giving "1  ", and %.*s takes 2 then "xyz" giving "xy".
    s.Format(L"[%5s][%-5s][%.2s][%*d][%-*d][%.*s]", L"ab", L"ab", L"abcdef", 4, 7, 3, 1, 2, L"xyz");
    EXPECT_EQ(s, L"[   ab][ab   ][ab][   7][1  ][xy]");

    s.Format(L"%05d %x %X %o %u %ld %lld %.3f %e %%", -42, 255, 255, 8, 4000000000u, -1L, -2LL, 3.14159, 1e10);
    EXPECT_EQ(s, L"-0042 ff FF 10 4000000000 -1 -2 3.142 1.000000e+10 %");

    // Null pointers print "(null)", whether the argument is wide or narrow.
    s.Format(L"%s %S", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr));
    EXPECT_EQ(s, L"(null) (null)");
}

TEST(CStringFormat, NarrowTextThatIsNotUtf8ReadsAs1252AndLongOutputIsWhole) {
    CString s;
    s.Format(L"%S", "caf\xE9");  // not UTF-8: must neither fail nor vanish
    EXPECT_EQ(s, L"caf\u00e9");

    std::wstring big(100000, L'x');
    s.Format(L"<%s>", big.c_str());
    // 100000 characters plus the two brackets make 100002, so the result is not capped by a fixed
    // buffer.
    EXPECT_EQ(s.GetLength(), 100002);

    s = L"keep";
    s.AppendFormat(L" %d", 5);
    EXPECT_EQ(s, L"keep 5");
    EXPECT_EQ(CString::FormatNew(L"%d-%s", 1, L"a"), L"1-a");
    // A lone trailing % is copied as text rather than dropping the output.
    s.Format(L"100%");  // a format cut short keeps its text
    EXPECT_EQ(s, L"100%");
}

TEST(CStringFormat, StringObjectsGoOverAsTheirText) {
    const CString name(L"take \u00e9");
    const std::wstring wide(L"wide");
    const std::string narrow("caf\xC3\xA9");
    wchar_t buffer[8] = L"buf";
    CString s;
    // CString, std::wstring and std::string objects are formatted as their text, and the array
    // decays to its pointer.
    s.Format(L"%s|%s|%S|%s|%d", name, wide, narrow, buffer, 3);
    EXPECT_EQ(s, L"take \u00e9|wide|caf\u00e9|buf|3");
    s.AppendFormat(L"+%s", name);
    EXPECT_EQ(s, L"take \u00e9|wide|caf\u00e9|buf|3+take \u00e9");
    EXPECT_EQ(CString::FormatNew(L"%s/%s", name, CString(L"x.wav")), L"take \u00e9/x.wav");
    // The argument is s itself, so its text must be taken before s is overwritten; the result
    // equals the old content.
    s.Format(L"%s", s);  // formatting a string into itself
    EXPECT_EQ(s, L"take \u00e9|wide|caf\u00e9|buf|3+take \u00e9");
}

TEST(CStringFormat, TranslationForTheCLibrary) {
    // Wide and narrow letters swap (%s to %ls, %S to %s, %c to %lc, %C to %c), %I64d becomes %lld,
    // width and precision stay, and %% is untouched.
    EXPECT_EQ(TranslateWideFormat(L"%s %S %c %C %I64d %5.2s %%"), L"%ls %s %lc %c %lld %5.2ls %%");
    // %ws is the same as %ls, %Iu takes the size_t form %zu, and %I32d is a plain %d.
    EXPECT_EQ(TranslateWideFormat(L"%ws %Iu %I32d"), L"%ls %zu %d");
}

TEST(CStringOps, SubstringsClampAtTheEdges) {
    const CString s(L"abcdef");
    struct Case {
        CString got;
        const wchar_t* want;
    } cases[] = {
        {s.Left(2), L"ab"},   {s.Left(-1), L""},     {s.Left(99), L"abcdef"},
        {s.Right(2), L"ef"},  {s.Right(-3), L""},    {s.Right(99), L"abcdef"},
        {s.Mid(4), L"ef"},    {s.Mid(-2), L"abcdef"}, {s.Mid(99), L""},
        {s.Mid(1, 3), L"bcd"}, {s.Mid(4, 10), L"ef"}, {s.Mid(-1, 2), L"ab"}, {s.Mid(2, -1), L""},
        {s.Mid(6, 1), L""},   {s.Mid(INT_MAX, INT_MAX), L""},
    };
    // Out-of-range indices clamp rather than fail. A negative count gives empty, a count past the
    // end stops at the end, and a negative start becomes 0, so Mid(-1, 2) gives "ab". Mid(INT_MAX,
    // INT_MAX) must not overflow when start and count are added.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CStringOps, FindAndReverseFind) {
    const CString s(L"a/b/c.mp3");
    EXPECT_EQ(s.Find(L'/'), 1);
    EXPECT_EQ(s.Find(L'/', 2), 3);
    EXPECT_EQ(s.Find(L'/', 4), -1);
    // Unlike Mid, a negative start is not clamped to 0: the search yields -1.
    EXPECT_EQ(s.Find(L'/', -1), -1);
    EXPECT_EQ(s.Find(L'/', 100), -1);
    EXPECT_EQ(s.Find(L"c.m"), 4);
    EXPECT_EQ(s.Find(L"zz"), -1);
    EXPECT_EQ(s.Find(L"a", 100), -1);
    EXPECT_EQ(s.ReverseFind(L'/'), 3);
    EXPECT_EQ(s.ReverseFind(L'#'), -1);
    EXPECT_EQ(CString().ReverseFind(L'/'), -1);
    // FindOneOf returns the first position holding any listed character: 'c' at 4 comes before '.'
    // at 5.
    EXPECT_EQ(s.FindOneOf(L".c"), 4);
}

TEST(CStringOps, TrimReplaceAndCompare) {
    CString t(L" \t x y \r\n");
    EXPECT_EQ(t.Trim(), L"x y");
    CString u(L"--a-b--");
    EXPECT_EQ(u.Trim(L'-'), L"a-b");
    CString v(L"xyaxy");
    EXPECT_EQ(v.TrimLeft(L"yx"), L"axy");
    CString blank(L"   ");
    EXPECT_EQ(blank.Trim(), L"");

    CString r(L"aXbXc");
    // Replaced text is not scanned again, so "X" to "XX" counts 2 and does not loop.
    EXPECT_EQ(r.Replace(L"X", L"XX"), 2);  // the replacement holds the pattern
    EXPECT_EQ(r, L"aXXbXXc");
    // An empty pattern replaces nothing and returns 0; the next call still finds two "XX".
    EXPECT_EQ(r.Replace(L"", L"z"), 0);
    EXPECT_EQ(r.Replace(L"XX", L""), 2);
    EXPECT_EQ(r, L"abc");
    EXPECT_EQ(r.Replace(L'b', L'B'), 1);
    EXPECT_EQ(r, L"aBc");

    EXPECT_EQ(CString(L"Config.INI").CompareNoCase(L"config.ini"), 0);
    EXPECT_LT(CString(L"abc").CompareNoCase(L"ABD"), 0);
    EXPECT_GT(CString(L"abcd").CompareNoCase(L"ABC"), 0);
    EXPECT_LT(CString(L"").CompareNoCase(L"a"), 0);
    // A null argument ranks below any non-empty string and yields exactly 1.
    EXPECT_EQ(CString(L"a").CompareNoCase(nullptr), 1);
}

TEST(CStringOps, ConcatenationWithEveryStringKind) {
    CString a(L"a");
    std::wstring b(L"b");
    EXPECT_EQ(a + b, L"ab");
    EXPECT_EQ(b + a, L"ba");
    EXPECT_EQ(a + L"c" + a, L"aca");
    // The wide-character-first overload builds a new string with the character in front.
    EXPECT_EQ(L'x' + a, L"xa");
}

}  // namespace
