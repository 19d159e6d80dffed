// The window layer's own logic: file filters for the native choosers,
// control ids against the toolkit's ids, dialog units, and the skins.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/wx/logic/ctrlid.h"
#include "platform/wx/logic/dlgunits.h"
#include "platform/wx/logic/filefilter.h"
#include "platform/wx/logic/skindef.h"
#include "res/resources.h"

namespace {

using namespace vrwx;

// The program's filter in the Windows open-file form: descriptions and pattern lists alternate
// between '|' marks, and "||" ends the string.
const wchar_t kProgramFilter[] =
    L"MP3 File(*.mp3)|*.mp3|WMA File(*.wma)|*.wma|FLAC Lossless File(*.flac)|*.flac|OGG File(*.ogg)|*.ogg|"
    L"Monkey's Audio File(*.ape)|*.ape|WAV File(*.wav)|*.wav|All Support File(*.mp3;*.wma;*.ogg;*.flac;*.ape;*.wav)|"
    L"*.mp3;*.wma;*.ogg;*.flac;*.ape;*.wav||";

// Seven description and pattern pairs come out; the last lists six patterns split at ';' in their
// written order, so index 3 is "*.flac".
TEST(FileFilter, TheProgramsFilterBecomesSevenEntries) {
    auto f = ParseFileFilter(kProgramFilter);
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0].description, L"MP3 File(*.mp3)");
    EXPECT_EQ(f[0].patterns, (std::vector<std::wstring>{L"*.mp3"}));
    EXPECT_EQ(f[4].description, L"Monkey's Audio File(*.ape)");
    EXPECT_EQ(f[6].patterns.size(), 6u);
    EXPECT_EQ(f[6].patterns[3], L"*.flac");
}

// A string without the closing "||" still gives its pair, a description with no pattern after it
// ("Dangling") is dropped, and spaces around each pattern are trimmed; an empty string or a bare
// "||" gives no entries.
TEST(FileFilter, OddAndUnendedFiltersAndBlanks) {
    EXPECT_EQ(ParseFileFilter(L"Text|*.txt").size(), 1u);  // no "||" at the end
    auto f = ParseFileFilter(L"A| *.a ; *.b |Dangling||");
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].patterns, (std::vector<std::wstring>{L"*.a", L"*.b"}));
    EXPECT_TRUE(ParseFileFilter(L"").empty());
    EXPECT_TRUE(ParseFileFilter(L"||").empty());
}

// Each letter becomes a bracket pair of its two cases while digits, '*', '.' and existing bracket
// expressions stay as they are. ToWxWildcard joins the entries with single '|' marks and no
// closing "||", and an empty list still offers "All files|*".
TEST(FileFilter, PatternsMatchBothCases) {
    EXPECT_EQ(CaseInsensitivePattern(L"*.mp3"), L"*.[mM][pP]3");
    EXPECT_EQ(CaseInsensitivePattern(L"*.FLAC"), L"*.[fF][lL][aA][cC]");
    EXPECT_EQ(CaseInsensitivePattern(L"x[ab]*"), L"[xX][ab]*");  // bracket expressions stay
    EXPECT_EQ(CaseInsensitivePattern(L"*"), L"*");
    EXPECT_EQ(ToWxWildcard(ParseFileFilter(L"MP3|*.mp3|Both|*.wav;*.ape||")),
              L"MP3|*.[mM][pP]3|Both|*.[wW][aA][vV];*.[aA][pP][eE]");
    EXPECT_EQ(ToWxWildcard({}), L"All files|*");
}

// The Windows index counts from 1 and the toolkit's from 0, so 7 of 7 becomes 6; 0, an index past
// the count and any index when there are no entries all fall back to the first entry, and the way
// back adds one.
TEST(FileFilter, IndexCountsFromOneThereAndFromZeroHere) {
    EXPECT_EQ(WxFilterIndexFromOfn(0, 7), 0);
    EXPECT_EQ(WxFilterIndexFromOfn(1, 7), 0);
    EXPECT_EQ(WxFilterIndexFromOfn(7, 7), 6);  // the audio cutter's "All Support File"
    EXPECT_EQ(WxFilterIndexFromOfn(8, 7), 0);
    EXPECT_EQ(WxFilterIndexFromOfn(3, 0), 0);
    EXPECT_EQ(OfnFilterIndexFromWx(0), 1u);
    EXPECT_EQ(OfnFilterIndexFromWx(6), 7u);
}

// A false first argument with OFN_OVERWRITEPROMPT gives a save chooser; with it true,
// OFN_FILEMUSTEXIST gives an open chooser, one for many files when OFN_ALLOWMULTISELECT is also
// set, and the raw flag values below show a true first argument can still give Save.
TEST(FileFilter, ChooserModeFollowsTheFlags) {
    EXPECT_EQ(ChooseFileMode(false, OFN_OVERWRITEPROMPT), FileChooserMode::Save);
    EXPECT_EQ(ChooseFileMode(true, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST), FileChooserMode::Open);
    EXPECT_EQ(ChooseFileMode(true, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT), FileChooserMode::OpenMultiple);
    // The schedule dialog's 0x802 and the wizard's 0x80802: the file need not exist yet.
    EXPECT_EQ(ChooseFileMode(true, 0x802), FileChooserMode::Save);
    EXPECT_EQ(ChooseFileMode(true, 0x80802), FileChooserMode::Save);
    // The file list's 0x80A02 picks many files.
    EXPECT_EQ(ChooseFileMode(true, 0x80A02), FileChooserMode::OpenMultiple);
}

// IDOK and IDCANCEL map to the toolkit's own OK and Cancel ids and back. Other ids pass unchanged
// where the toolkit can hold them: 4998 and 6000 pass, while 4999, 5100, 5999 and values from
// 32767 up come back as kWxIdAny, letting the toolkit choose.
TEST(ControlIds, OkAndCancelMapAndIdsTheToolkitCannotHoldStayWithTheProgram) {
    EXPECT_EQ(WxIdFromCtrlId(IDOK), kWxIdOk);
    EXPECT_EQ(WxIdFromCtrlId(IDCANCEL), kWxIdCancel);
    EXPECT_EQ(CtrlIdFromWxId(kWxIdOk), IDOK);
    EXPECT_EQ(CtrlIdFromWxId(kWxIdCancel), IDCANCEL);
    for (unsigned id : {3u, 1062u, 1224u, 4998u, 6000u, 32766u}) {
        EXPECT_EQ(WxIdFromCtrlId(id), static_cast<int>(id));
        EXPECT_EQ(CtrlIdFromWxId(static_cast<int>(id)), static_cast<int>(id));
    }
    // Reserved by the toolkit or too large for it: the toolkit picks an id.
    for (unsigned id : {4999u, 5100u, 5999u, 32767u, 32774u, 65535u}) EXPECT_EQ(WxIdFromCtrlId(id), kWxIdAny) << id;
    // Going back, a toolkit id in the reserved span or below zero has no program id and gives -1.
    EXPECT_EQ(CtrlIdFromWxId(5102), -1);
    EXPECT_EQ(CtrlIdFromWxId(-31000), -1);
}

// Each command number gets an id inside 0..kWxIdMax but outside the reserved span
// kWxIdLowest..kWxIdHighest; asking twice gives the same id, different commands get different ids,
// and CommandFromWxMenuId reverses the mapping, giving 0 for an unmapped id such as 12345.
TEST(ControlIds, MenuCommandsGetStableToolkitIds) {
    int a = WxMenuIdFromCommand(32822), b = WxMenuIdFromCommand(32841), c = WxMenuIdFromCommand(1000);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    for (int id : {a, b, c}) {
        EXPECT_GE(id, 0);
        EXPECT_LE(id, kWxIdMax);
        EXPECT_TRUE(id < kWxIdLowest || id > kWxIdHighest);
    }
    EXPECT_EQ(WxMenuIdFromCommand(32822), a);
    EXPECT_EQ(CommandFromWxMenuId(a), 32822u);
    EXPECT_EQ(CommandFromWxMenuId(c), 1000u);
    EXPECT_EQ(CommandFromWxMenuId(12345), 0u);
}

// A text of 52 characters 364 pixels wide averages 7 pixels per character, so the base units are 7
// across and the font height, 15, down.
TEST(DialogUnits, FollowTheFont) {
    DialogBaseUnits u = BaseUnitsFromFont(52 * 7, 15);
    EXPECT_EQ(u.cx, 7);
    EXPECT_EQ(u.cy, 15);
    RECT r{7, 12, 284, 39};  // the message box's text box
    // MapDialogRect turns dialog units into pixels as x * cx / 4 and y * cy / 8, rounded to the
    // nearest, so 22.5 becomes 23.
    MapDialogRect(&r, u);
    EXPECT_EQ(r.left, 12);     // 7 * 7 / 4 = 12.25
    EXPECT_EQ(r.right, 497);   // 284 * 7 / 4
    EXPECT_EQ(r.top, 23);      // 12 * 15 / 8 = 22.5, rounded
    EXPECT_EQ(r.bottom, 73);   // 39 * 15 / 8 = 73.1
    // MulDiv rounds halves away from zero, so -9 / 2 = -4.5 becomes -5, and a zero divisor gives
    // -1.
    EXPECT_EQ(MulDiv(-3, 3, 2), -5);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

// GrowToNeeds(boxes, 200, 2) widens the first box from 40 toward its wanted 80 where space is
// free: a neighbour starting at 60 on the same row stops it at 60 - 2 = 58, and a group box ending
// at 70 that holds it stops it at 68.
TEST(DialogUnits, ControlsGrowRightIntoFreeSpaceOnly) {
    // Rows of a page 200 wide: a label that wants 80 beside an edit at 60,
    // one with the row free, one inside a group box, one the layout
    // overlaps with a picture, one that already fits.
    struct Case {
        const char* what;
        std::vector<LayoutBox> boxes;
        RECT want;  // the first box afterwards
    };
    // At the parent's edge 150 + 80 = 230 is cut to 200 - 2 = 198; a neighbour already overlapping
    // it in the layout is ignored, giving 10 + 80 = 90; with a neighbour at 51 the limit 49 is
    // below the present 50, and a box is never made narrower.
    const Case cases[] = {
        {"stops before the neighbour", {{{10, 0, 50, 10}, 80}, {{60, 0, 100, 12}, 0}}, {10, 0, 58, 10}},
        {"neighbour on another row", {{{10, 0, 50, 10}, 80}, {{60, 20, 100, 32}, 0}}, {10, 0, 90, 10}},
        {"neighbour on its left", {{{60, 0, 100, 10}, 80}, {{10, 0, 50, 10}, 0}}, {60, 0, 140, 10}},
        {"inside a group box", {{{10, 10, 50, 20}, 80}, {{5, 0, 70, 40}, 0}}, {10, 10, 68, 20}},
        {"at the parent's edge", {{{150, 0, 180, 10}, 80}}, {150, 0, 198, 10}},
        {"overlapped in the layout", {{{10, 0, 50, 10}, 80}, {{40, 0, 70, 10}, 0}}, {10, 0, 90, 10}},
        {"fits already: never shrinks", {{{10, 0, 50, 10}, 20}}, {10, 0, 50, 10}},
        {"no room at all", {{{10, 0, 50, 10}, 80}, {{51, 0, 90, 10}, 0}}, {10, 0, 50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RECT> got = GrowToNeeds(c.boxes, 200, 2);
        ASSERT_EQ(got.size(), c.boxes.size());
        EXPECT_EQ(got[0].left, c.want.left);
        EXPECT_EQ(got[0].top, c.want.top);
        EXPECT_EQ(got[0].right, c.want.right);
        EXPECT_EQ(got[0].bottom, c.want.bottom);
        // Boxes that want 0 keep their right edges.
        for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].right, c.boxes[i].r.right) << "only the first grows";
    }
}

// The edit at 52 leaves the label no room past 52 - 2 = 50. MakeRoom returns the shortfall 80 - 40
// = 40, grows the label to 90, moves the edit and the other-row box right of 50 over by 40 (to
// 92..130 and 100..135), widens the group box round the label from 100 to 140, and leaves the box
// at 10 alone.
TEST(DialogUnits, AControlWithoutFreeSpaceGetsAColumnAndTheParentWidens) {
    // A label that wants 80 where the layout gives 40, an edit beside it,
    // a group box round both, a control on another row right of the label's
    // edge and one left of it.
    const std::vector<LayoutBox> boxes = {
        {{10, 10, 50, 20}, 80},   // the label
        {{52, 10, 90, 22}, 0},    // the edit beside it
        {{5, 0, 100, 40}, 0},     // the group box
        {{60, 30, 95, 38}, 0},    // another row, right of the label's edge
        {{10, 50, 40, 60}, 0},    // another row, left of it
    };
    std::vector<RECT> got = GrowToNeeds(boxes, 120, 2);
    EXPECT_EQ(got[0].right, 50) << "no free space beside the label";
    EXPECT_EQ(MakeRoom(boxes, &got), 40);
    const RECT want[] = {{10, 10, 90, 20}, {92, 10, 130, 22}, {5, 0, 140, 40}, {100, 30, 135, 38}, {10, 50, 40, 60}};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].left, want[i].left);
        EXPECT_EQ(got[i].right, want[i].right);
        EXPECT_EQ(got[i].top, want[i].top);
        EXPECT_EQ(got[i].bottom, want[i].bottom);
    }
    // Controls that fit take no room.
    std::vector<RECT> fits = {{10, 10, 90, 20}};
    // A box already as wide as it wants needs no room, so 0 comes back and its rect is unchanged.
    EXPECT_EQ(MakeRoom({{{10, 10, 90, 20}, 60}}, &fits), 0);
    EXPECT_EQ(fits[0].right, 90);
}

// The six skins built into the program's resources.
const wchar_t* const kSkins[] = {L"DEVIOR", L"PURPLEOCEAN", L"LIGHTBLUE", L"DARKAREA", L"METALWORLD", L"COFFEE"};

// Each built-in skin is found under the "SKINKIT" type, parses with no error text and carries a
// name; "MACOS" is absent, the lookup ignores case, and the six button faces are six different
// colours.
TEST(Skins, EveryBuiltInSkinLoadsAndMacosIsMissing) {
    for (const wchar_t* name : kSkins) {
        const ProgramResource* r = FindProgramResource(L"SKINKIT", name);
        ASSERT_NE(r, nullptr) << "skin resource missing";
        SkinDef s;
        std::string err;
        EXPECT_TRUE(ParseSkin(std::string_view(reinterpret_cast<const char*>(r->data), r->size), &s, &err)) << err;
        EXPECT_FALSE(s.name.empty());
    }
    EXPECT_EQ(FindProgramResource(L"SKINKIT", L"MACOS"), nullptr);
    EXPECT_NE(FindProgramResource(L"skinkit", L"coffee"), nullptr);  // names without regard to case
    // The skins look different from each other.
    std::set<COLORREF> faces;
    for (const wchar_t* name : kSkins) {
        const ProgramResource* r = FindProgramResource(L"SKINKIT", name);
        SkinDef s;
        ParseSkin(std::string_view(reinterpret_cast<const char*>(r->data), r->size), &s, nullptr);
        faces.insert(s.Get(SK_BUTTONFACE));
    }
    EXPECT_EQ(faces.size(), 6u);
}

// Builds a complete skin text: a [Skin] name and, under [Colors], a line for every key from 0 to
// SK_COUNT - 1, key k set to red k, green 2k and blue 3k in hex so each key has its own colour; a
// key whose name equals skip is left out.
std::string FullSkin(const std::string& skip = "") {
    std::string s = "[Skin]\nName=Test\n[Colors]\n";
    for (int k = 0; k < SK_COUNT; ++k) {
        std::string key = SkinColorKeyName(static_cast<SkinColorKey>(k));
        if (key == skip) continue;
        char c[16];
        std::snprintf(c, sizeof c, "#%02x%02x%02x", k, 2 * k, 3 * k);
        s += key + "=" + c + "\n";
    }
    return s;
}

// Black on white gives the full 21:1 either way round, a colour against itself gives 1:1, and grey
// 0x77 on white, about 4.48:1, falls just under the 4.5:1 the other tests demand.
TEST(Skins, ContrastIsMeasuredAsTheGuidelinesDo) {
    EXPECT_NEAR(ContrastRatio(RGB(0, 0, 0), RGB(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(RGB(255, 255, 255), RGB(0, 0, 0)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(RGB(0x77, 0x77, 0x77), RGB(255, 255, 255)), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(RGB(200, 10, 10), RGB(200, 10, 10)), 1.0, 1e-9);
}

// In every built-in skin, each of the eleven text and background pairs below must reach 4.5:1.
TEST(Skins, EverySkinsTextStandsOutFromItsBackground) {
    // Text and the background it is drawn on, in every part of a window.
    struct Pair {
        const char* where;
        SkinColorKey text, back;
    };
    const Pair pairs[] = {
        {"labels, check boxes and radio buttons", SK_TEXT, SK_FACE},
        {"links", SK_LINK, SK_FACE},
        {"push buttons", SK_BUTTONTEXT, SK_BUTTONFACE},
        {"push buttons under the pointer", SK_BUTTONTEXT, SK_BUTTONHOVER},
        {"edits, lists and check marks", SK_EDITTEXT, SK_EDITFACE},
        {"selected rows", SK_HIGHLIGHTTEXT, SK_HIGHLIGHT},
        {"the menu bar", SK_BUTTONTEXT, SK_HEADER},
        {"menus", SK_MENUTEXT, SK_MENU},
        {"the menu item under the pointer", SK_HIGHLIGHTTEXT, SK_MENUHIGHLIGHT},
        {"disabled controls, lying flat on the face", SK_GRAYTEXT, SK_FACE},
        {"greyed menu items", SK_GRAYTEXT, SK_MENU},
    };
    for (const wchar_t* name : kSkins) {
        const ProgramResource* r = FindProgramResource(L"SKINKIT", name);
        ASSERT_NE(r, nullptr);
        SkinDef s;
        ASSERT_TRUE(ParseSkin(std::string_view(reinterpret_cast<const char*>(r->data), r->size), &s, nullptr));
        for (const Pair& p : pairs)
            EXPECT_GE(ContrastRatio(s.Get(p.text), s.Get(p.back)), 4.5) << s.name << ": " << p.where;
    }
}

// The complete text loads; dropping Header fails with an error naming that key, and adding a
// five-digit colour, adding an unknown key, colours without the sections, or no text at all each
// fail too.
TEST(Skins, DamagedSkinsDoNotLoad) {
    SkinDef s;
    std::string err;
    EXPECT_TRUE(ParseSkin(FullSkin(), &s, &err)) << err;
    EXPECT_FALSE(ParseSkin(FullSkin("Header"), &s, &err));
    EXPECT_NE(err.find("Header"), std::string::npos);
    EXPECT_FALSE(ParseSkin(FullSkin() + "Face=#12345\n", &s, &err));
    EXPECT_FALSE(ParseSkin(FullSkin() + "Sparkle=#123456\n", &s, &err));
    EXPECT_FALSE(ParseSkin("Face=#123456\n", &s, &err));
    EXPECT_FALSE(ParseSkin("", &s, &err));
}

// SkinSysColor answers COLOR_MENUBAR, COLOR_BTNTEXT and COLOR_HIGHLIGHT from the header,
// button-text and highlight keys and returns false for COLOR_ACTIVECAPTION, which has no skin
// colour.
TEST(Skins, ColourTableStandsForTheSystemColours) {
    SkinDef s;
    ASSERT_TRUE(ParseSkin(FullSkin() + "[Css]\n@SCOPE@ label { font-weight: bold; }\n", &s, nullptr));
    COLORREF c = 0;
    EXPECT_TRUE(SkinSysColor(s, COLOR_MENUBAR, &c));
    EXPECT_EQ(c, s.Get(SK_HEADER));
    EXPECT_TRUE(SkinSysColor(s, COLOR_BTNTEXT, &c));
    EXPECT_EQ(c, s.Get(SK_BUTTONTEXT));
    EXPECT_TRUE(SkinSysColor(s, COLOR_HIGHLIGHT, &c));
    EXPECT_EQ(c, s.Get(SK_HIGHLIGHT));
    EXPECT_FALSE(SkinSysColor(s, COLOR_ACTIVECAPTION, &c));

    // BuildSkinCss writes rules for the window classes and the menu class, puts the skin's colours
    // in as CSS colours, copies the [Css] section with @SCOPE@ turned into a class selector such
    // as .vrskin-Dialog, and leaves no '@' names behind.
    std::string css = BuildSkinCss(s, {"vrskin-MainDialog", "vrskin-Dialog"}, "vrskin-Menu");
    EXPECT_NE(css.find("window.vrskin-Dialog"), std::string::npos);
    EXPECT_NE(css.find(".vrskin-MainDialog button"), std::string::npos);
    EXPECT_NE(css.find("menu.vrskin-Menu"), std::string::npos);
    EXPECT_NE(css.find(CssColor(s.Get(SK_BUTTONFACE))), std::string::npos);
    EXPECT_NE(css.find(".vrskin-Dialog label { font-weight: bold; }"), std::string::npos);
    EXPECT_EQ(css.find('@'), std::string::npos) << "every colour name was replaced";
    EXPECT_TRUE(IsKnownSkinObject(L"MainDialog"));
    EXPECT_TRUE(IsKnownSkinObject(L"Dialog"));
    EXPECT_FALSE(IsKnownSkinObject(L"Toolbar"));
}

}  // namespace
