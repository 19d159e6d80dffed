// The rename template's rule: tokens, separators, empty slots, the
// extension, and names from hostile tag texts that must never leave the
// file's folder.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/OptionsFile.h"
#include "app/core/RenameRule.h"
#include "platform/text.h"

// Lets failing EXPECT_EQ checks on CString values print the text as UTF-8.
[[maybe_unused]] static std::ostream& operator<<(std::ostream& os, const CString& s) { return os << WideToUtf8(s); }

namespace {

using namespace renamerule;

// Each field holds a distinct value, so every token's output is recognisable. Genre is filled in
// too, so the empty result for <Genre> below comes from the token, not from an empty field.
TagRecord Tag() {
    TagRecord t;
    t.strArtist = L"Nina";
    t.strTitle = L"Blue Sky";
    t.strAlbum = L"Live";
    t.strYear = L"1999";
    t.strComment = L"take 2";
    t.strTrack = L"07";
    t.strGenre = L"Jazz";
    return t;
}

TEST(RenameRule, EveryTokenAndSeparatorInOrder) {
    const TagRecord tag = Tag();
    const wchar_t* want[] = {L"Nina", L"Blue Sky", L"Live", L"1999", L"take 2", L"07"};
    // The first six entries of kTokens yield Artist, Title, Album, Year, Comment and Track, in
    // that order. The upper-case copy must give the same text, so token lookup ignores case.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TokenText(kTokens[i], tag), CString(want[i])) << kTokens[i];
        CString lower = kTokens[i];
        lower.MakeUpper();
        EXPECT_EQ(TokenText(lower, tag), CString(want[i])) << "case does not matter";
    }
    EXPECT_EQ(TokenText(L"<Genre>", tag), CString());

    Template t;
    // The slots run in reverse, Track first and Artist last. separators[i] goes between slot i and
    // slot i+1, and unset separators come out as " - ". Traced: "07" "_" "take 2" "" "1999" " - "
    // "Live" " - " "Blue Sky" " ~ " "Nina".
    for (int i = 0; i < 6; ++i) t.slots[i] = kTokens[5 - i];
    t.separators[0] = L"_";
    t.separators[1] = L"";
    t.separators[4] = L" ~ ";
    EXPECT_EQ(BuildStem(t, tag, EmptySlot::Skip), CString(L"07_take 21999 - Live - Blue Sky ~ Nina"));

    // Skip drops an empty slot and goes on; Stop ends the stem at the first empty slot. A slot
    // shorter than two characters counts as empty. An unknown token adds its separator but no
    // text.
    struct Case {
        std::vector<const wchar_t*> slots;
        const wchar_t* skip;
        const wchar_t* stop;
    } cases[] = {
        {{L"<Title>", L"<Artist>"}, L"Blue Sky - Nina", L"Blue Sky - Nina"},
        {{L"<Title>", L"", L"<Artist>"}, L"Blue Sky - Nina", L"Blue Sky"},   // an empty slot
        {{L"", L"<Artist>"}, L" - Nina", L""},                               // its separator still goes first
        {{L"<Title>", L"<Nope>"}, L"Blue Sky - ", L"Blue Sky - "},           // no token: only its separator
        {{L"<Title>", L"x"}, L"Blue Sky", L"Blue Sky"},                      // shorter than 2: empty
        {{}, L"", L""},
    };
    for (const Case& c : cases) {
        Template u;
        for (size_t i = 0; i < c.slots.size(); ++i) u.slots[i] = c.slots[i];
        SCOPED_TRACE(::testing::Message() << c.slots.size() << " slots, " << WideToUtf8(c.skip));
        EXPECT_EQ(BuildStem(u, tag, EmptySlot::Skip), CString(c.skip));
        EXPECT_EQ(BuildStem(u, tag, EmptySlot::Stop), CString(c.stop));
    }
}

TEST(RenameRule, ExtensionAndPathStayInTheFolder) {
    // Only a dot in the last path component marks an extension, and only the last such dot counts.
    // RenamedPath swaps the file name and keeps the folder.
    EXPECT_EQ(ExtensionOf(L"/m/a.b/song.MP3"), CString(L".MP3"));
    EXPECT_EQ(ExtensionOf(L"/m/a.b/song"), CString());  // the folder's dot is no extension
    EXPECT_EQ(ExtensionOf(L"/m/x.tar.ogg"), CString(L".ogg"));
    EXPECT_EQ(RenamedPath(L"/m/a.b/song.mp3", L"New.mp3"), CString(L"/m/a.b/New.mp3"));
}

// CheckName returns 0 for an accepted name. The cases expect 1 for an empty or too long name, 2
// for separators and control or reserved characters, and 3 for ".", ".." or a bare ".mp3". Three
// hundred slashes give 3, so 3 is reported ahead of 1 and 2.
TEST(RenameRule, HostileTagTextsAreRefused) {
    struct Case {
        const wchar_t* artist;
        int want;
    } cases[] = {
        {L"Nina", 0},
        {L"AC/DC", 2},                 // a path separator
        {L"../../etc/passwd", 2},
        {L"back\\slash", 2},
        {L"a:b", 2},
        {L"why?", 2},
        {L"tab\there", 2},             // control characters
        {L"line\nbreak", 2},
        {L"\x7f", 2},
        {L"", 3},                      // the extension alone
        {L".hidden", 0},               // a stem that starts with a dot is a stem
        {L"Ça va – ünïcödé 日本", 0},
        {L"\"quoted\" <x> |y| *z*", 2},
    };
    Template t;
    t.slots[0] = L"<Artist>";
    for (const Case& c : cases) {
        TagRecord tag = Tag();
        tag.strArtist = c.artist;
        const CString name = BuildStem(t, tag, EmptySlot::Skip) + L".mp3";
        SCOPED_TRACE(WideToUtf8(name));
        EXPECT_EQ(CheckName(name), c.want);
        // An accepted name must land in the same folder as the old file.
        if (c.want == 0) {
            EXPECT_EQ(RenamedPath(L"/music/in/old.mp3", name), L"/music/in/" + name);
        }
    }
    // Typed names.
    EXPECT_EQ(CheckName(L"."), 3);
    EXPECT_EQ(CheckName(L".."), 3);
    EXPECT_EQ(CheckName(L""), 1);
    EXPECT_EQ(CheckName(CString(std::wstring(256, L'a'))), 1);
    EXPECT_EQ(CheckName(CString(std::wstring(255, L'a'))), 0);
    EXPECT_EQ(CheckName(CString(std::wstring(300, L'/'))), 3);  // too long and a separator
    // The system counts bytes: 85 x U+65E5 take 255, 86 take 258.
    EXPECT_EQ(CheckName(CString(std::wstring(85, L'\u65e5'))), 0);
    EXPECT_EQ(CheckName(CString(std::wstring(86, L'\u65e5'))), 1);
    EXPECT_EQ(CheckName(CString(std::wstring(90, L'\u65e5') + L".mp3")), 1);
}

TEST(RenameRule, TemplateDialogHelpersAndStoredTemplate) {
    const CString seps[5] = {L" - ", L"_", L"+", L"=", L"~"};
    EXPECT_EQ(PreviewOf({}, seps), CString());
    // PreviewOf joins slots with the separators in order. Of seven slots only six are shown, with
    // five separators between them.
    EXPECT_EQ(PreviewOf({L"<Title>", L"<Artist>"}, seps), CString(L"<Title> - <Artist>"));
    EXPECT_EQ(PreviewOf({L"1", L"2", L"3", L"4", L"5", L"6", L"7"}, seps), CString(L"1 - 2_3+4=5~6"));
    for (const wchar_t* bad : {L"\\", L"/", L":", L"*", L"?", L"<", L">", L"|", L"\""})
        EXPECT_FALSE(IsSeparatorValid(CString(L"a") + bad)) << WideToUtf8(bad);
    EXPECT_TRUE(IsSeparatorValid(L" - "));
    // Up from row 0 of 3 wraps to row 2, and down from row 2 wraps to row 0.
    EXPECT_EQ(RowAfterUp(0, 3), 2);
    EXPECT_EQ(RowAfterUp(2, 3), 1);
    EXPECT_EQ(RowAfterDown(2, 3), 0);
    EXPECT_EQ(RowAfterDown(0, 3), 1);

    // With default options, separator 4 is " - ". ToOptions writes slot 0 to StrT1, separator 0 to
    // Separator1 and the preview to FormatPreview, and it sets m_bRenTemplateLoaded to 1.
    MainWindowOptions o;
    Template t = FromOptions(o);
    EXPECT_EQ(t.separators[4], CString(L" - "));
    t.slots[0] = L"<Year>";
    t.separators[0] = L"#";
    t.preview = L"<Year>";
    ToOptions(t, o);
    EXPECT_EQ(o.StrT1, CString(L"<Year>"));
    EXPECT_EQ(o.Separator1, CString(L"#"));
    EXPECT_EQ(o.FormatPreview, CString(L"<Year>"));
    EXPECT_EQ(o.m_bRenTemplateLoaded, 1);
}

}  // namespace
