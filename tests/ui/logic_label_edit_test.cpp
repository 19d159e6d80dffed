// The label's gradient, format, flash and link rules; the edit's filters.
#include <gtest/gtest.h>

#include "ui/logic/edit_filter.h"
#include "platform/wx/logic/skindef.h"
#include "ui/logic/label_logic.h"

namespace {

// The rect is 60 - 10 = 50 pixels wide, fewer than the 100 bands allowed, so GradientBands must
// give one band per pixel: band i spans x = 10 + i to 11 + i, and the first band has exactly the
// start colour.
TEST(LabelGradient, NarrowLabelsGetOneBandPerPixel) {
    RECT r{10, 0, 60, 20};
    auto bands = GradientBands(r, RGB(0, 0, 0), RGB(255, 255, 255), 100);
    ASSERT_EQ(bands.size(), 50u);
    for (size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].left, 10 + static_cast<LONG>(i));
        EXPECT_EQ(bands[i].right, 11 + static_cast<LONG>(i));
    }
    EXPECT_EQ(bands.front().color, RGB(0, 0, 0));
    // Steps of (255 * 256 / 50) / 256 per band: the last band is near the end colour.
    EXPECT_GE(GetRValue(bands.back().color), 245);
}

// 1003 pixels over at most 100 bands gives bands 1003 / 100 = 10 wide; the three pixels left over
// go to the last band, which runs from 990 to 1003, so the bands tile the rect with no gap.
TEST(LabelGradient, WideLabelsGetAtMostTheBandsAskedAndCoverTheRect) {
    RECT r{0, 0, 1003, 30};
    auto bands = GradientBands(r, RGB(200, 100, 0), RGB(0, 100, 200), 100);
    ASSERT_EQ(bands.size(), 100u);
    EXPECT_EQ(bands[0].right - bands[0].left, 10);
    EXPECT_EQ(bands.back().right, 1003);  // the last band takes the rest
    for (size_t i = 1; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].left, bands[i - 1].right);
        EXPECT_LE(GetRValue(bands[i].color), GetRValue(bands[i - 1].color));  // falling red
        EXPECT_GE(GetBValue(bands[i].color), GetBValue(bands[i - 1].color));  // rising blue
        // Green is 100 at both ends, so every band keeps it exactly; the red and blue checks only
        // ask for a steady trend, not exact steps.
        EXPECT_EQ(GetGValue(bands[i].color), 100);
    }
}

// A width of 0 or below, or a band count of 0, must give no bands at all; a rect one pixel wide
// gives a single band in the start colour.
TEST(LabelGradient, ZeroWidthDrawsNothingWithoutDividingByZero) {
    EXPECT_TRUE(GradientBands(RECT{5, 0, 5, 10}, RGB(1, 2, 3), RGB(4, 5, 6), 100).empty());
    EXPECT_TRUE(GradientBands(RECT{9, 0, 5, 10}, RGB(1, 2, 3), RGB(4, 5, 6), 100).empty());
    EXPECT_TRUE(GradientBands(RECT{0, 0, 50, 10}, RGB(1, 2, 3), RGB(4, 5, 6), 0).empty());
    auto one = GradientBands(RECT{0, 0, 1, 10}, RGB(1, 2, 3), RGB(4, 5, 6), 100);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].color, RGB(1, 2, 3));
}

// Each row pairs a static style and a text with the DrawText flags LabelTextFormat must return: a
// tab adds DT_EXPANDTABS, SS_LEFTNOWORDWRAP drops DT_WORDBREAK, and SS_CENTERIMAGE centres
// one-line text vertically but leaves text holding a line break with DT_CENTER only, whatever its
// own alignment.
TEST(LabelFormat, StylesGiveTheirDrawTextFlags) {
    struct Case {
        DWORD style;
        const wchar_t* text;
        UINT flags;
    } cases[] = {
        {SS_LEFT, L"a", DT_LEFT | DT_WORDBREAK},
        {SS_CENTER, L"a", DT_CENTER | DT_WORDBREAK},
        {SS_RIGHT, L"a", DT_RIGHT | DT_WORDBREAK},
        {SS_LEFTNOWORDWRAP, L"a", DT_LEFT},
        {SS_LEFT, L"a\tb", DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS},
        {SS_CENTER | SS_CENTERIMAGE, L"one line", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {SS_LEFT | SS_CENTERIMAGE, L"two\r\nlines", DT_CENTER},
    };
    // The style is streamed on failure so the row that broke can be found.
    for (const Case& c : cases) EXPECT_EQ(LabelTextFormat(c.style, c.text), c.flags) << c.style;
}

// With LABEL_FLASH_TEXT and the third argument false the text takes the background's colour, the
// brush when the fourth argument is true and black when it is false, so it vanishes; with the
// third argument true, or with another flash mode, the text colour comes back unchanged.
TEST(LabelFlash, TextHidesInTheOffHalfOnly) {
    const COLORREF text = RGB(10, 20, 30), brush = RGB(200, 200, 200);
    EXPECT_EQ(LabelTextColor(text, LABEL_FLASH_TEXT, false, false, 0), RGB(0, 0, 0));  // default background: black
    EXPECT_EQ(LabelTextColor(text, LABEL_FLASH_TEXT, false, true, brush), brush);
    EXPECT_EQ(LabelTextColor(text, LABEL_FLASH_TEXT, true, true, brush), text);
    EXPECT_EQ(LabelTextColor(text, LABEL_FLASH_BACKGROUND, false, true, brush), text);
    EXPECT_EQ(LabelTextColor(text, LABEL_FLASH_NONE, false, true, brush), text);
}

// In URL mode the target is the stored address, or the shown text when the address is empty; in
// mail mode the stored value is ignored and "mailto:" is put before the shown text; with no link
// mode the target is empty.
TEST(LabelLink, TargetOfEachMode) {
    EXPECT_EQ(LabelLinkTarget(LABEL_LINK_URL, L"", L"www.example.com"), L"www.example.com");
    EXPECT_EQ(LabelLinkTarget(LABEL_LINK_URL, L"https://example.com/x", L"text"), L"https://example.com/x");
    EXPECT_EQ(LabelLinkTarget(LABEL_LINK_MAIL, L"ignored", L"someone@example.com"), L"mailto:someone@example.com");
    EXPECT_EQ(LabelLinkTarget(LABEL_LINK_NONE, L"x", L"y"), L"");
}

// One row of the typed-character table: an input mode, the character, and whether AcceptTyped must
// let it in.
struct TypedCase {
    int mode;
    wchar_t ch;
    bool accepted;
};

// A link's own blue where it reads; on the skins' backgrounds where it
// does not, the skin's link colour, or its own made lighter or darker.
TEST(LabelLink, ColourKeepsItsContrastOnEveryBackground) {
    const COLORREF blue = RGB(0, 0, 255);
    struct Case {
        const char* what;
        COLORREF background, skinLink, want;  // want 0: made from blue
        // For rows with want 0: true when the made colour is expected to be blue made lighter,
        // seen as a red channel above zero, false when it stays dark.
        bool lighter;
    } cases[] = {
        {"white", RGB(255, 255, 255), RGB(255, 215, 154), blue, false},
        {"light blue face", RGB(0xdb, 0xe9, 0xf7), RGB(0x0b, 0x5f, 0xb3), blue, false},
        {"coffee face", RGB(0x5b, 0x40, 0x30), RGB(0xff, 0xd7, 0x9a), RGB(0xff, 0xd7, 0x9a), false},
        {"metal face (blue reads 4.51:1)", RGB(0xb8, 0xbc, 0xc2), RGB(0x17, 0x44, 0x7a), blue, false},
        {"a darker grey", RGB(0xb0, 0xb4, 0xba), RGB(0x17, 0x44, 0x7a), RGB(0x17, 0x44, 0x7a), false},
        {"dark, an unreadable skin link", RGB(0x2b, 0x2b, 0x2b), RGB(0x30, 0x30, 0x30), 0, true},
        {"grey, an unreadable skin link", RGB(0xb8, 0xbc, 0xc2), RGB(0xb0, 0xb0, 0xb0), 0, false},
    };
    // Every result must reach 4.5:1 against its background; a row with a set colour checks it
    // exactly, and a row without one checks that the skin link was not taken and the result is
    // still more blue than red.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const COLORREF got = ReadableLinkColor(blue, c.background, c.skinLink);
        EXPECT_GE(vrwx::ContrastRatio(got, c.background), 4.5);
        if (c.want) {
            EXPECT_EQ(got, c.want);
        } else {
            EXPECT_NE(got, c.skinLink);
            EXPECT_GE(GetBValue(got), GetRValue(got)) << "keeps its blue";
            EXPECT_EQ(GetRValue(got) > 0, c.lighter);
        }
    }
}

// A fresh EditFilter per row keeps one row's setting from leaking into the next. EDIT_ANY lets
// control and non-ASCII characters through, the digit and letter modes take ASCII only, backspace
// passes in the digit and alphanumeric modes, and the mode value 9 refuses even backspace.
TEST(EditFilterTyped, ModesAcceptTheirCharacters) {
    const TypedCase cases[] = {
        {EDIT_ANY, L'x', true},      {EDIT_ANY, 0x16, true},      {EDIT_ANY, L'\u00e9', true},
        {EDIT_DIGITS, L'7', true},   {EDIT_DIGITS, L'a', false},  {EDIT_DIGITS, L'\b', true},
        {EDIT_DIGITS, 0x16, false},  // Ctrl+V typed
        {EDIT_DIGITS, L'\u0663', false},  // a digit, but not an ASCII one
        {EDIT_LETTERS, L'Q', true},  {EDIT_LETTERS, L'q', true},  {EDIT_LETTERS, L'1', false},
        {EDIT_LETTERS, L'\u00e9', false}, {EDIT_ALNUM, L'z', true}, {EDIT_ALNUM, L'5', true},
        {EDIT_ALNUM, L' ', false},   {EDIT_ALNUM, L'\b', true},   {9, L'a', false},
        {9, L'\b', false},
    };
    for (const TypedCase& c : cases) {
        EditFilter f;
        f.inputMode = c.mode;
        wchar_t out = 0;
        // The character is streamed as a number because codes such as 0x16 do not print.
        EXPECT_EQ(f.AcceptTyped(c.ch, 0, 0, &out), c.accepted) << "mode " << c.mode << " char " << int(c.ch);
    }
}

// The second and third arguments are the characters beside the caret, and a dot is refused when
// either is a dot. The six characters in the first list are refused while ':', '*' and '?' pass,
// and a null output pointer is allowed.
TEST(EditFilterTyped, FileNameFilterRefusesPathBreakersOnly) {
    EditFilter f;
    f.fileNameFilter = true;
    for (wchar_t ch : {L'"', L'/', L'<', L'>', L'|', L'\\'}) EXPECT_FALSE(f.AcceptTyped(ch, 0, 0, nullptr)) << char(ch);
    for (wchar_t ch : {L':', L'*', L'?', L'a', L'-', L'.'}) EXPECT_TRUE(f.AcceptTyped(ch, 0, 0, nullptr)) << char(ch);
    // No "..": a dot next to a dot is refused.
    EXPECT_FALSE(f.AcceptTyped(L'.', L'.', 0, nullptr));
    EXPECT_FALSE(f.AcceptTyped(L'.', L'a', L'.', nullptr));
}

// With upperCase set, an accepted 'k' is written to out as 'K'; clearing inputEnabled then refuses
// even a letter that the mode allows.
TEST(EditFilterTyped, UpperCaseOptionAndDisabledInput) {
    EditFilter f;
    f.upperCase = true;
    f.inputMode = EDIT_LETTERS;
    wchar_t out = 0;
    EXPECT_TRUE(f.AcceptTyped(L'k', 0, 0, &out));
    EXPECT_EQ(out, L'K');
    f.inputEnabled = false;
    EXPECT_FALSE(f.AcceptTyped(L'K', 0, 0, &out));
}

// FilterText runs a whole pasted string through the typed rules: in "../../etc/passwd" the slashes
// go, leaving "....etcpasswd", and the run of dots shrinks to one, giving ".etcpasswd". Backspace,
// accepted when typed in digit mode, is dropped from pasted text, and the default filter keeps
// everything.
TEST(EditFilterPasted, PastedTextPassesTheSameRules) {
    EditFilter name;
    name.fileNameFilter = true;
    EXPECT_EQ(name.FilterText(L"../../etc/passwd"), L".etcpasswd");
    EXPECT_EQ(name.FilterText(L"a..b...c"), L"a.b.c");
    EXPECT_EQ(name.FilterText(L"My <Song>|\"x\".mp3"), L"My Songx.mp3");
    EXPECT_EQ(name.FilterText(L"C:\\dir\\file?.mp3"), L"C:dirfile?.mp3");
    EditFilter digits;
    digits.inputMode = EDIT_DIGITS;
    EXPECT_EQ(digits.FilterText(L"12a3\b4 5"), L"12345");
    EditFilter any;
    EXPECT_EQ(any.FilterText(L"anything / goes"), L"anything / goes");
}

}  // namespace

namespace {

// FilterChange compares old and new text and filters only the inserted run: "/music/a.mp3" and
// "/music/a/../x.mp3" share the prefix "/music/a" and the suffix ".mp3", so only "/../x" is
// filtered, to ".x", and the caret lands after it at 8 + 2 = 10.
TEST(EditFilterPasted, OnlyTheTextThatCameInIsFiltered) {
    EditFilter name;
    name.fileNameFilter = true;
    // Starting at -1 shows that the call does set the caret.
    int caret = -1;
    // A path set from code keeps its '/'; a paste into its middle is filtered.
    EXPECT_EQ(name.FilterChange(L"/music/a.mp3", L"/music/a/../x.mp3", &caret), L"/music/a.x.mp3");
    EXPECT_EQ(caret, 10);
    // A pasted dot next to a dot that was there is refused.
    EXPECT_EQ(name.FilterChange(L"a.mp3", L"a..mp3", &caret), L"a.mp3");
    // The '|' is dropped, nothing is left inserted, and the caret stays after the shared prefix
    // "a".
    EXPECT_EQ(name.FilterChange(L"ab", L"a|b", &caret), L"ab");
    EXPECT_EQ(caret, 1);
    // Deleting passes untouched.
    EXPECT_EQ(name.FilterChange(L"abc", L"ac", &caret), L"ac");
    // With input disabled the whole change is refused and the old text comes back.
    EditFilter off;
    off.inputEnabled = false;
    EXPECT_EQ(off.FilterChange(L"keep", L"keep it", &caret), L"keep");
}

}  // namespace
