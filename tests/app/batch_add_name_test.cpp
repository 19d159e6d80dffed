// The batch-add names: the template's runs of '#', the dropped characters,
// the series and its preview, the count question and the spin arrows.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/BatchAddName.h"
#include "app/core/FileListCommands.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/text.h"

namespace {

using namespace batchadd;

// Each case runs a run of '#' through the number, and the run is padded with zeros to its own
// width. For example, "a#b##c###" with 5 gives 5, 05 and 005. The characters ':', '"', '/', '<',
// '>', '|' and '\' are dropped from the template, so "../up##" with 9 becomes "..up09" and not a
// path into a parent folder.
TEST(BatchAddName, RunsOfHashesAndDroppedCharacters) {
    struct Case {
        const wchar_t* tmpl;
        int n;
        const wchar_t* want;
    } cases[] = {
        {L"My###", 7, L"My007"},
        {L"My###", 1234, L"My1234"},    // a longer number is written whole
        {L"My###", 0, L"My000"},
        {L"#", 42, L"42"},
        {L"a#b##c###", 5, L"a5b05c005"},  // each run padded to its own length
        {L"Take", 3, L"Take"},           // no run: the same name each time
        {L"a:b#", 5, L"ab5"},
        {L"x\"/<>|:\\y#", 1, L"xy1"},    // no folder can be named in the template
        {L"../up##", 9, L"..up09"},
        {L"", 1, L""},
        {L"Día ##", 3, L"Día 03"},
    };
    // The streamed template and number name the failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(ExpandTemplate(c.tmpl, c.n), CString(c.want)) << c.tmpl << " " << c.n;
}

// Type indices 0 to 5 match the order of exts. Both SeriesPaths and MakePath must give that
// extension in lower case, and index 6, one past the list, must give no extension at all.
TEST(BatchAddName, OnlyTheExtensionIsLowerCasedForEveryType) {
    const wchar_t* exts[] = {L"wma", L"mp3", L"ogg", L"ape", L"wav", L"flac"};
    for (int type = 0; type < 6; ++type) {
        SCOPED_TRACE(type);
        Series s;
        s.folder = L"/Rec/Music Box";
        s.tmpl = L"My###";
        s.from = 1;
        s.to = 3;
        s.step = 1;
        s.typeIndex = type;
        const CString ext = exts[type];
        EXPECT_EQ(SeriesPaths(s), (std::vector<CString>{L"/Rec/Music Box/My001." + ext, L"/Rec/Music Box/My002." + ext,
                                                        L"/Rec/Music Box/My003." + ext}));
        // MakePath takes the folder with its trailing '/' and the codec name from FindCodec, and
        // must still join them with a single separator.
        EXPECT_EQ(MakePath(L"/Rec/", L"My#", 1, FindCodec(type)->pszName), L"/Rec/My1." + ext);
    }
    EXPECT_EQ(ExtensionOf(6), CString());
}

// Only the template "n#" is set here, so the expected names show the default type of a Series
// ending in ".mp3". From 0 to 6 by 3 gives 0, 3 and 6. From 1 to 2 by 5 gives only 1, because the
// next value, 6, is past To. A folder with or without a trailing '/' gives one separator.
TEST(BatchAddName, SeriesByFirstLastAndStep) {
    struct Case {
        const wchar_t* folder;
        int from, to, step;
        std::vector<CString> names;
    } cases[] = {
        {L"/rec", 0, 6, 3, {L"/rec/n0.mp3", L"/rec/n3.mp3", L"/rec/n6.mp3"}},
        {L"/rec/", 1, 2, 5, {L"/rec/n1.mp3"}},
        {L"/rec", 5, 5, 1, {L"/rec/n5.mp3"}},
        {L"/rec", 3, 1, 1, {}},              // From above To adds nothing
        {L"/rec", 1, 3, 0, {L"/rec/n1.mp3", L"/rec/n2.mp3", L"/rec/n3.mp3"}},  // a step below 1 counts as 1
        {L"/rec", 99998, 99999, 9, {L"/rec/n99998.mp3"}},
        {L"/xy", 1, 3, 1, {L"/xy/n1.mp3", L"/xy/n2.mp3", L"/xy/n3.mp3"}},
        {L"/r", 1, 3, 1, {}},              // a folder of 2 characters or fewer: no names
        {L"", 1, 3, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << WideToUtf8(c.folder) << " " << c.from << ".." << c.to << " step "
                                          << c.step);
        Series s;
        s.folder = c.folder;
        s.tmpl = L"n#";
        s.from = c.from;
        s.to = c.to;
        s.step = c.step;
        EXPECT_EQ(SeriesPaths(s), c.names);
    }
}

// The expected texts fix the preview shape: at most three paths joined by CR LF, then "......".
// With From above To only the dots remain, and a 2-character folder gives an empty text, as
// SeriesPaths gives no names for it.
TEST(BatchAddName, PreviewShowsAtMostThreePathsThenDots) {
    Series s;
    s.folder = L"/rec";
    s.tmpl = L"My###";
    s.typeIndex = 1;
    s.from = 1;
    s.to = 10;
    EXPECT_EQ(PreviewText(s), CString(L"/rec/My001.mp3\r\n/rec/My002.mp3\r\n/rec/My003.mp3\r\n......"));
    s.to = 2;
    EXPECT_EQ(PreviewText(s), CString(L"/rec/My001.mp3\r\n......"));
    s.to = 4;
    s.step = 2;
    EXPECT_EQ(PreviewText(s), CString(L"/rec/My001.mp3\r\n......"));
    s.from = 5;
    s.to = 1;
    EXPECT_EQ(PreviewText(s), CString(L"......"));
    s.folder = L"ab";
    EXPECT_EQ(PreviewText(s), CString());
}

TEST(BatchAddName, CountQuestionAndSpinArrows) {
    // The question starts at 1000 names: 0..999 by 1 is 1000 names and asks, while 0..998 is 999
    // names and does not.
    EXPECT_TRUE(AsksBeforeAdding(0, 999, 1));   // 1000 names
    EXPECT_FALSE(AsksBeforeAdding(0, 998, 1));
    EXPECT_TRUE(AsksBeforeAdding(0, 9999, 9));  // 9999 / 9 + 1 = 1112
    EXPECT_EQ(CountForQuestion(0, 9999, 9), 1112u);
    // The count is (To - From) / Step + 1 in unsigned arithmetic. For 5..3 that is -2 / 1 + 1 =
    // -1, which reads back as 4294967295.
    EXPECT_EQ(CountForQuestion(5, 3, 1), 4294967295u);  // the unsigned count wraps

    struct Spin {
        UINT (*fn)(UINT, int);
        UINT from;
        int delta;
        UINT want;
    } spins[] = {
        {SpinFrom, 9999, +1, 0},   {SpinFrom, 0, -1, 9999},  {SpinFrom, 5, +1, 6},   {SpinFrom, 50000, +1, 1},
        {SpinTo, 1, -1, 9999},     {SpinTo, 9999, +1, 1},    {SpinTo, 0, +1, 1},     {SpinTo, 20000, -1, 9999},
        {SpinStep, 9, +1, 1},      {SpinStep, 1, -1, 9},     {SpinStep, 4, +1, 5},
    };
    for (const Spin& s : spins) EXPECT_EQ(s.fn(s.from, s.delta), s.want) << s.from << " " << s.delta;
}

// The folder does not exist, so rows are added with no file behind them. The second call, with To
// raised to 4, adds only My004, because names already listed are skipped.
TEST(BatchAddName, AddSeriesSkipsListedNamesAndMakesNoFiles) {
    CFileListModel model;
    Series s;
    s.folder = L"/nonexistent-folder/Rec";
    s.tmpl = L"My###";
    s.from = 1;
    s.to = 3;
    EXPECT_EQ(filelist::AddSeries(model, s), 3);
    s.to = 4;
    EXPECT_EQ(filelist::AddSeries(model, s), 1);
    ASSERT_EQ(model.GetRowCount(), 4);
    EXPECT_EQ(model.GetRowText(3, CFileListModel::COL_NAME), CString(L"4. My004.mp3"));
    // A row with no file shows a size of "0 KB" and a time of "00:00".
    EXPECT_EQ(model.GetRowText(3, CFileListModel::COL_SIZE), CString(L"0 KB"));
    EXPECT_EQ(model.GetRowText(3, CFileListModel::COL_TIME), CString(L"00:00"));
}

}  // namespace
