// The file list's model: row texts, entries, selection, the active row and
// the naming of new recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/FileListModel.h"
#include "app/core/NamingRule.h"
#include "platform/text.h"
#include "app/core/OptionPages.h"
#include "app/core/ScheduleSettings.h"
#include "settings_files.h"

namespace {

// Appends v as four bytes, lowest first, which is the little-endian order of RIFF header fields;
// 16 becomes 0x10 0x00 0x00 0x00.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The same for two bytes: the low byte, then the high byte.
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}

// A PCM WAV file of the given length (its samples are zeros, left sparse).
void MakeWav(const CString& path, int seconds, int rate = 44100, int channels = 2, int bits = 16) {
    // Bytes per sample frame. Two channels of 16 bits give 4, and one channel of 8 bits gives 1.
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    // Sample bytes for the whole length. A 65-second default file has 4 × 44100 × 65 = 11,466,000;
    // with the 44 header bytes that is 11,466,044 / 1024, which the size column shows as 11,197
    // KB. The 3725-second file needs 657,090,000 bytes, which still fits in uint32_t.
    const uint32_t data = block * static_cast<uint32_t>(rate) * static_cast<uint32_t>(seconds);
    std::string h = "RIFF";
    // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
    // samples. The whole file is therefore 8 + 36 + data = 44 + data bytes.
    Put32(h, 36 + data);
    h += "WAVEfmt ";
    // The fmt chunk holds 16 bytes, and the format code 1 that follows marks uncompressed PCM.
    Put32(h, 16);
    Put16(h, 1);
    Put16(h, static_cast<uint16_t>(channels));
    Put32(h, static_cast<uint32_t>(rate));
    // Bytes per second, which a reader can divide the data size by to get the length. For the mono
    // 8-bit file that is 40,000 / 8,000 = 5.
    Put32(h, block * static_cast<uint32_t>(rate));
    Put16(h, static_cast<uint16_t>(block));
    Put16(h, static_cast<uint16_t>(bits));
    h += "data";
    Put32(h, data);
    const std::string p = WideToUtf8(path);
    // The temporary stream closes at the end of this statement, so the header is on disk before
    // the resize below.
    std::ofstream(p, std::ios::binary) << h;
    // Growing the file adds zero bytes. The samples are silence that is never written, and the
    // file length matches the data size the header states.
    std::filesystem::resize_file(p, 44 + data);
}

// Writes one byte so the file exists, then sets its exact size. A size of 0 empties it, and
// 5368709120 gives a file past 4 GB without writing its contents.
void MakeFile(const CString& path, uintmax_t size) {
    const std::string p = WideToUtf8(path);
    std::ofstream(p, std::ios::binary).put('x');
    std::filesystem::resize_file(p, size);
}

// Records what the model tells its view.
struct RecordingView : IFileListView {
    std::vector<int> inserted, deleted;
    // -2 is a value that no notification in these tests carries, so it tells "never called" apart
    // from a model that sent -1.
    int mark = -2;
    int shownRow = -2;
    CString shownPath;
    TagRecord shownTag;
    bool dialogAdds = false;
    CFileListModel* model = nullptr;
    CString dialogPath;
    void OnRowInserted(int row) override { inserted.push_back(row); }
    void OnRowDeleted(int row) override { deleted.push_back(row); }
    void OnActiveMarkChanged(int row) override { mark = row; }
    void OnShowTag(int row, const CString& path, const TagRecord& tag) override {
        shownRow = row;
        shownPath = path;
        shownTag = tag;
    }
    // Acts as the Add File(s) dialog. When dialogAdds is set, it adds dialogPath through the model
    // as a chosen file would be, then returns whether a file was added. model must be set first,
    // which SetUp does.
    bool RunAddFilesDialog() override {
        if (dialogAdds) model->AddFileRow(dialogPath, nullptr);
        return dialogAdds;
    }
};

class FileListModelTest : public ::testing::Test {
protected:
    // Wires the model, the view and the automation page together. The view gets a back pointer for
    // its dialog, the model reports to the view, and new recording names are built from the page
    // with the temp folder as their location.
    void SetUp() override {
        ASSERT_TRUE(dir.Ok());
        // With the zone fixed to UTC, local times built by MakeLocalTime and date-time names made
        // from the clock agree on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        view.model = &list;
        list.SetView(&view);
        list.SetFileAppendPage(&page);
        page.Location = dir.Folder();
        // The clock returns the fixture's now on every call. Names made from the time are
        // therefore the same on each run, and within one test they all fall in the same second.
        list.SetClock([this] { return now; });
    }
    // Adds a row for path, selects only it and makes it the active row.
    void MakeActive(int row) {
        list.DeselectAll();
        list.SetSelected(row, true);
        // Called with TRUE, GetSelectedPath makes the selected row the active one. Deselecting
        // everything first leaves the given row as the only selected row.
        list.GetSelectedPath(TRUE);
    }

    TempFolder dir;
    CFileListModel list;
    CRecOption_Automation_FileAppend page;
    RecordingView view;
    __int64 now = MakeLocalTime(2026, 12, 11, 3, 45, 7);
};

// Durations show as mm:ss under an hour and h:mm:ss from an hour on, with no limit on the hours.
// For example, 3725 s = 1 h 2 min 5 s → 01:02:05, and 360000 s → 100:00:00.
TEST(FileListTextTest, DurationSizeAndThousands) {
    const std::pair<UINT, const wchar_t*> durations[] = {
        {0, L"00:00"}, {9, L"00:09"}, {65, L"01:05"}, {3725, L"01:02:05"}, {36000, L"10:00:00"}, {360000, L"100:00:00"},
    };
    for (const auto& [s, text] : durations) EXPECT_EQ(CFileListModel::FormatDuration(s), CString(text)) << s;

    // Below 1024 a size is shown in bytes, except 0, which reads "0 KB". From 1024 on it is whole
    // kilobytes, rounded down and grouped: 5368709120 / 1024 = 5,242,880, a count that would not
    // survive 32-bit arithmetic.
    const std::pair<ULONGLONG, const wchar_t*> sizes[] = {
        {0, L"0 KB"},
        {1, L"1 bytes"},
        {1023, L"1,023 bytes"},
        {1024, L"1 KB"},
        {1048576, L"1,024 KB"},
        {2147483648ull, L"2,097,152 KB"},        // past 2 GB
        {5368709120ull, L"5,242,880 KB"},        // past 4 GB
        {1099511627776000ull, L"1,073,741,824,000 KB"},
    };
    for (const auto& [b, text] : sizes) EXPECT_EQ(CFileListModel::FormatSize(b), CString(text)) << b;

    // Groups digits in threes from the right. Strings of up to three digits, and the empty string,
    // come back unchanged.
    EXPECT_EQ(CFileListModel::FormatThousands(L"123"), CString(L"123"));
    EXPECT_EQ(CFileListModel::FormatThousands(L"1234"), CString(L"1,234"));
    EXPECT_EQ(CFileListModel::FormatThousands(L"1234567"), CString(L"1,234,567"));
    EXPECT_EQ(CFileListModel::FormatThousands(L""), CString(L""));
}

// Each case makes its file, or none, adds it as the next row, then checks the row's four column
// texts and its entry. The number in the name column counts from 1.
TEST_F(FileListModelTest, RowsShowNameDurationSizeAndStatus) {
    struct Case {
        const wchar_t* name;
        int wavSeconds;     // > 0: a WAV file of that length
        uintmax_t size;     // otherwise a plain file of that size (0: none at all when missing)
        bool missing;
        const wchar_t* time;
        const wchar_t* sizeText;
    };
    const Case cases[] = {
        {L"take.wav", 65, 0, false, L"01:05", L"11,197 KB"},
        {L"long.wav", 3725, 0, false, L"01:02:05", L"641,689 KB"},
        {L"empty.wav", 0, 0, false, L"00:00", L"0 KB"},
        {L"one.wav", 0, 1, false, L"00:00", L"1 bytes"},
        {L"noise.wav", 0, 1023, false, L"00:00", L"1,023 bytes"},  // not a WAV inside: no duration
        {L"big.raw", 0, 5368709120ull, false, L"00:00", L"5,242,880 KB"},
        {L"gone.wav", 0, 0, true, L"00:00", L"0 KB"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        const CString path = dir.File(c.name);
        // A WAV case writes a real header, so its duration is read from that header. Other files
        // get no duration, and a missing file shows 00:00 and 0 KB.
        if (c.wavSeconds > 0)
            MakeWav(path, c.wavSeconds);
        else if (!c.missing)
            MakeFile(path, c.size);
        list.AddFileRow(path, nullptr);
        EXPECT_EQ(list.GetRowText(row, CFileListModel::COL_NAME), CString::FormatNew(L"%d. %s", row + 1, c.name));
        EXPECT_EQ(list.GetRowText(row, CFileListModel::COL_TIME), CString(c.time));
        EXPECT_EQ(list.GetRowText(row, CFileListModel::COL_SIZE), CString(c.sizeText));
        // A new row's status is a single space, which ActiveRowStatusAndItemStates treats as idle.
        EXPECT_EQ(list.GetRowText(row, CFileListModel::COL_STATUS), CString(L" "));
        const tagItemInfo* e = list.GetEntry(row);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->strName, CString(c.name));
        EXPECT_EQ(e->strFolder, dir.Folder());
        EXPECT_EQ(e->strPath, path);
        ++row;
    }
    // Row 5 holds the file past 4 GB, and its entry keeps the whole 64-bit byte count.
    EXPECT_EQ(list.GetEntry(5)->nSize, 5368709120ull);
    // The view gets one insertion notice per added row.
    EXPECT_EQ(view.inserted.size(), std::size(cases));

    // A 5-second WAV at another format reads its own length.
    MakeWav(dir.File(L"mono8.wav"), 5, 8000, 1, 8);
    // The 8000 Hz mono 8-bit file has 1-byte frames and 40,000 sample bytes, so its length is 5
    // seconds. GetFileDuration reports the same length in thousandths of a second.
    EXPECT_EQ(list.ReadFileInfo(dir.File(L"mono8.wav")), 5u);
    EXPECT_EQ(list.GetFileDuration(dir.File(L"mono8.wav"), FALSE), 5000);
}

// The tag given to AddFileRow is stored with the row, and GetItemDuration copies it out with a
// duration of 0, since a.mp3 is never created. Row 7 does not exist, so it gives 0 and an empty
// path. UpdateItemTag copies the model's m_tag into the row.
TEST_F(FileListModelTest, GivenTagIsKeptAndShown) {
    TagRecord tag;
    tag.strTitle = L"Evening";
    tag.strArtist = L"Someone";
    list.AddFileRow(dir.File(L"a.mp3"), &tag);
    TagRecord copy;
    EXPECT_EQ(list.GetItemDuration(0, &copy), 0u);
    EXPECT_EQ(copy, tag);
    EXPECT_EQ(list.GetItemDuration(7, nullptr), 0u);
    EXPECT_TRUE(list.GetItemPath(7).IsEmpty());

    list.ShowItemTag(0);
    EXPECT_EQ(view.shownRow, 0);
    EXPECT_EQ(view.shownPath, dir.File(L"a.mp3"));
    EXPECT_EQ(view.shownTag.strTitle, L"Evening");
    list.m_tag.strTitle = L"Morning";
    list.UpdateItemTag(0);
    list.GetItemDuration(0, &copy);
    EXPECT_EQ(copy.strTitle, L"Morning");
    list.ShowItemTag(-1);
    EXPECT_EQ(view.shownRow, -1);
    EXPECT_TRUE(view.shownPath.IsEmpty());
    EXPECT_TRUE(view.shownTag.strTitle.empty());
}

// With FALSE, AddNewEntry takes the given path as it is. It either adds a row and leaves only that
// row selected, or, for a path already listed, only selects that row.
TEST_F(FileListModelTest, FindItemAndAddNewEntry) {
    const CString a = dir.File(L"a.wav"), b = dir.File(L"b.wav");
    EXPECT_TRUE(list.AddNewEntry(FALSE, a, nullptr));
    EXPECT_TRUE(list.AddNewEntry(FALSE, b, nullptr));
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_TRUE(list.IsSelected(1));
    EXPECT_FALSE(list.IsSelected(0));

    // A listed path only selects its row; another letter case is a new row.
    EXPECT_TRUE(list.AddNewEntry(FALSE, a, nullptr));
    EXPECT_EQ(list.GetRowCount(), 2);
    EXPECT_TRUE(list.IsSelected(0));
    EXPECT_FALSE(list.IsSelected(1));
    // Paths compare with letter case, so A.wav becomes a new row and again the only one selected.
    EXPECT_TRUE(list.AddNewEntry(FALSE, dir.File(L"A.wav"), nullptr));
    EXPECT_EQ(list.GetRowCount(), 3);
    EXPECT_EQ(list.GetSelectedCount(), 1);

    // With TRUE, FindItem changes the selection even on a miss, leaving nothing selected. With
    // FALSE the selection is left as it was.
    EXPECT_FALSE(list.FindItem(dir.File(L"c.wav"), TRUE));
    EXPECT_EQ(list.GetSelectedCount(), 0);
    EXPECT_TRUE(list.FindItem(b, FALSE));
    EXPECT_EQ(list.GetSelectedCount(), 0);

    // Without a name and without the rule: the Add File(s) dialog.
    EXPECT_FALSE(list.AddNewEntry(FALSE, L"", nullptr));
    view.dialogAdds = true;
    view.dialogPath = dir.File(L"picked.wav");
    EXPECT_TRUE(list.AddNewEntry(FALSE, L"", nullptr));
    EXPECT_EQ(list.GetRowCount(), 4);
    EXPECT_EQ(list.GetFirstSelected(), 3);
}

// FindItem answers from the model's path index: it follows every change of
// the rows' paths, also when two rows list the same path.
TEST_F(FileListModelTest, FindItemFollowsAddsRenamesRemovalsAndClears) {
    const CString a = dir.File(L"a.wav"), b = dir.File(L"b.wav"), c = dir.File(L"c.wav");
    list.AddFileRow(a, nullptr);
    list.AddFileRow(b, nullptr);
    EXPECT_TRUE(list.FindItem(a, FALSE));
    EXPECT_FALSE(list.FindItem(c, FALSE));
    // RenameItem takes only a new file name and the row keeps its folder. The index therefore
    // drops b.wav and learns c.wav.
    ASSERT_TRUE(list.RenameItem(1, L"c.wav"));
    EXPECT_FALSE(list.FindItem(b, FALSE));
    EXPECT_TRUE(list.FindItem(c, TRUE));
    EXPECT_TRUE(list.IsSelected(1));
    // A second row of the same path: the path stays listed until both go.
    ASSERT_TRUE(list.RenameItem(0, L"c.wav"));
    EXPECT_FALSE(list.FindItem(a, FALSE));
    EXPECT_TRUE(list.FindItem(c, TRUE));
    EXPECT_TRUE(list.IsSelected(0));  // the first row of the path
    EXPECT_FALSE(list.IsSelected(1));
    // Removing one of the two rows leaves the path findable through the other; only the second
    // removal drops it.
    list.RemoveRow(0);
    EXPECT_TRUE(list.FindItem(c, FALSE));
    list.RemoveRow(0);
    EXPECT_FALSE(list.FindItem(c, FALSE));
    list.AddFileRow(a, nullptr);
    list.ClearList();
    EXPECT_FALSE(list.FindItem(a, FALSE));
    // A name the index knows is taken for new recordings.
    page.AppendMode = 1;
    page.FileType = 4;
    list.AddFileRow(dir.File(L"TOQ_1.wav"), nullptr);
    EXPECT_EQ(list.MakeNewRecordingPath(), dir.File(L"TOQ_2.wav"));
}

// Two rows exchanged whole: entry, texts and selection; the active row and
// its mark stay with their file.
TEST_F(FileListModelTest, SwappedRowsKeepTheirEntriesSelectionAndActiveFile) {
    for (const wchar_t* n : {L"a.wav", L"b.wav", L"c.wav"}) list.AddFileRow(dir.File(n), nullptr);
    MakeActive(0);
    // SetActiveStatus writes the status into the active row, here row 0, which is a.wav.
    list.SetActiveStatus(L"Stop");
    list.SetSelected(2, true);
    // Row numbers travel with the rows: row 0 now reads "3. c.wav" because SwapRows does not
    // renumber.
    list.SwapRows(0, 2);
    EXPECT_EQ(list.GetItemPath(0), dir.File(L"c.wav"));
    EXPECT_EQ(list.GetRowText(0, 0), CString(L"3. c.wav"));
    EXPECT_EQ(list.GetItemPath(2), dir.File(L"a.wav"));
    EXPECT_EQ(list.GetRowText(2, CFileListModel::COL_STATUS), CString(L"Stop"));
    EXPECT_TRUE(list.IsSelected(0) && list.IsSelected(2));
    // The active row followed a.wav to row 2, and the view's mark went with it.
    EXPECT_EQ(list.m_nActiveRow, 2);
    EXPECT_EQ(view.mark, 2);
    list.SetSelected(0, false);
    // The unselected c.wav moves to row 1 and stays unselected. The index still finds it, and the
    // active row, which is not involved, stays 2.
    list.SwapRows(1, 0);
    EXPECT_EQ(list.GetItemPath(1), dir.File(L"c.wav"));
    EXPECT_FALSE(list.IsSelected(1));
    EXPECT_TRUE(list.FindItem(dir.File(L"c.wav"), FALSE));
    EXPECT_EQ(list.m_nActiveRow, 2);
}

// Many rows removed at once leave the list as RemoveRow one by one from the
// last does: the rows, their texts and selection, the active row and its
// mark, the path index (a path listed twice stays until both rows go), and
// the view hears of each row from the last.
TEST_F(FileListModelTest, RowsRemovedAtOnceAsOneByOne) {
    struct Case {
        const char* what;
        std::vector<int> rows;  // as given, in any order
        int active;
        int mark;
    };
    const Case cases[] = {
        {"every second row, the active one kept", {6, 0, 2, 4}, 3, 3},
        {"the active row and its mark go", {1, 5, 3}, 3, 3},
        {"the mark elsewhere than the active row", {0, 1}, 4, 6},
        {"twice the same row, rows past the end", {7, 7, 2, 40, -1}, 7, 7},
        {"every row", {0, 1, 2, 3, 4, 5, 6, 7}, 2, 2},
        {"none", {}, 1, 1},
    };
    // b.wav is listed twice, at rows 1 and 6, so the path index has to count both rows.
    const wchar_t* names[] = {L"a.wav", L"b.wav", L"c.wav", L"d.wav", L"e.wav", L"f.wav", L"b.wav", L"g.wav"};
    // Builds the same starting state in either model. That state is eight numbered rows, Stop in
    // the active row's status, the view's mark at c.mark, and rows 1, 3, 5 and 6 selected.
    auto fill = [&](CFileListModel& m, const Case& c) {
        m.ClearList();
        for (const wchar_t* n : names) m.AddFileRow(dir.File(n), nullptr);
        m.RenumberRows();
        m.m_nActiveRow = c.active;
        m.SetActiveStatus(L"Stop");
        // The mark may stand elsewhere (it follows the active row only when
        // the row is drawn again).
        m.m_nActiveRow = c.mark;
        m.RedrawActiveRow();
        m.m_nActiveRow = c.active;
        for (int row : {1, 3, 5, 6}) m.SetSelected(row, true);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFileListModel one;
        RecordingView oneView;
        fill(one, c);
        fill(list, c);
        // oneView is attached only after fill, so its deletion log holds just the removals. The
        // fixture's view is cleared below so the two logs compare alike.
        one.SetView(&oneView);
        view.deleted.clear();
        std::vector<int> sorted;
        // The reference keeps only rows inside the list, each once. For example, {7, 7, 2, 40, -1}
        // becomes {2, 7}.
        for (int row : c.rows)
            if (row >= 0 && row < one.GetRowCount()) sorted.push_back(row);
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        // Removing from the highest row down keeps the lower rows' indices valid: 7 goes first,
        // then 2.
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) one.RemoveRow(*it);
        list.RemoveRows(c.rows);

        ASSERT_EQ(list.GetRowCount(), one.GetRowCount());
        for (int row = 0; row < one.GetRowCount(); ++row) {
            for (int col = 0; col < CFileListModel::COL_COUNT; ++col)
                EXPECT_EQ(list.GetRowText(row, col), one.GetRowText(row, col)) << row << "," << col;
            EXPECT_EQ(list.GetItemPath(row), one.GetItemPath(row)) << row;
            EXPECT_EQ(list.IsSelected(row), one.IsSelected(row)) << row;
        }
        EXPECT_EQ(list.m_nActiveRow, one.m_nActiveRow);
        EXPECT_EQ(list.GetActiveMark(), one.GetActiveMark());
        EXPECT_EQ(view.deleted, oneView.deleted);
        // The view's mark is compared only when at least one row was removed.
        if (!sorted.empty()) {
            EXPECT_EQ(view.mark, one.GetActiveMark());
        }
        for (const wchar_t* n : names) EXPECT_EQ(list.FindItem(dir.File(n), FALSE), one.FindItem(dir.File(n), FALSE)) << n;
        // oneView is declared after one, so it is destroyed first; one is detached before the end
        // of the loop body.
        one.SetView(nullptr);
    }
}

TEST_F(FileListModelTest, SequenceNamesSkipNamesOnDiskAndInTheList) {
    page.AppendMode = 1;
    page.FileType = 1;
    // Under the sequence rule with FileType 1 and the page's main name, each call takes the next
    // number even though no row is added: 1, then 2.
    EXPECT_EQ(list.MakeNewRecordingPath(), dir.File(L"TOQ_1.mp3"));
    EXPECT_EQ(list.MakeNewRecordingPath(), dir.File(L"TOQ_2.mp3"));

    // A new run starts at 1 again: existing recordings are not taken over.
    CFileListModel next;
    next.SetFileAppendPage(&page);
    MakeFile(dir.File(L"TOQ_1.mp3"), 1000);
    MakeFile(dir.File(L"TOQ_2.mp3"), 1000);
    next.AddFileRow(dir.File(L"TOQ_3.mp3"), nullptr);  // listed, not on disk
    // With TRUE and no name, the rule supplies the name. The new row is row 1, behind the listed
    // TOQ_3.
    EXPECT_TRUE(next.AddNewEntry(TRUE, L"", nullptr));
    EXPECT_EQ(next.GetItemPath(1), dir.File(L"TOQ_4.mp3"));
    EXPECT_EQ(next.m_nSeqNumber, 4);

    // With an empty main name, the name is only the number: 5 with FileType 5 gives 5.flac. A
    // Location without its closing '/' still gets one before the name.
    page.MainName = L"";
    page.FileType = 5;
    page.Location = dir.Folder().Left(dir.Folder().GetLength() - 1);  // without the trailing '/'
    EXPECT_EQ(next.MakeNewRecordingPath(), dir.File(L"5.flac"));
}

TEST_F(FileListModelTest, DateTimeNamesNeverRepeatWithinASecond) {
    page.AppendMode = 0;
    page.FileType = 4;
    EXPECT_EQ(MakeDateTimeName(now), CString(L"12-11-2026_03-45-07"));
    // All three names fall in the same second. The first is TOQ_ plus the stamp and the second
    // gets _2. _3 is skipped because that file exists on disk, so the third gets _4, and the
    // newest row ends up selected.
    EXPECT_TRUE(list.AddNewEntry(TRUE, L"", nullptr));
    EXPECT_TRUE(list.AddNewEntry(TRUE, L"", nullptr));
    MakeFile(dir.File(L"TOQ_12-11-2026_03-45-07_3.wav"), 10);
    EXPECT_TRUE(list.AddNewEntry(TRUE, L"", nullptr));
    ASSERT_EQ(list.GetRowCount(), 3);
    EXPECT_EQ(list.GetItemPath(0), dir.File(L"TOQ_12-11-2026_03-45-07.wav"));
    EXPECT_EQ(list.GetItemPath(1), dir.File(L"TOQ_12-11-2026_03-45-07_2.wav"));
    EXPECT_EQ(list.GetItemPath(2), dir.File(L"TOQ_12-11-2026_03-45-07_4.wav"));
    EXPECT_TRUE(list.IsSelected(2));
}

// The system bounds a name to 255 bytes: a long multi-byte main name is
// cut between characters so that the stamp and extension still fit.
TEST_F(FileListModelTest, LongMainNamesAreShortenedToFitInBytes) {
    page.AppendMode = 1;
    page.FileType = 1;
    // 200 CJK characters take 600 bytes in UTF-8. The name is the main name plus "_1.mp3", leaving
    // 249 bytes for the main name: 83 three-byte characters or 249 letters, both exactly 255 bytes
    // in all. The lower bound of 253 allows at most two bytes lost at a character boundary.
    for (const std::wstring& mainName : {std::wstring(200, L'\u65e5'), std::wstring(300, L'a')}) {
        page.MainName = mainName;
        const CString path = list.MakeNewRecordingPath();
        const std::string name = PathToUtf8(path.Mid(path.ReverseFind(L'/') + 1).c_str());
        EXPECT_LE(name.size(), 255u);
        EXPECT_GE(name.size(), 253u);  // no more cut than a character needs
        EXPECT_TRUE(IsValidUtf8(name));
        EXPECT_EQ(name.substr(name.size() - 6), "_1.mp3");
        EXPECT_EQ(path.Left(path.ReverseFind(L'/') + 1), dir.Folder());
        // Resets the counter so the second main name also ends in _1.
        list.m_nSeqNumber = 0;
    }
}

TEST_F(FileListModelTest, NoNameWithoutAUsableFolderOrMainName) {
    const struct {
        const wchar_t* folder;
        const wchar_t* mainName;
    } cases[] = {{L"", L"TOQ"}, {L"/", L"TOQ"}, {L"/tmp/../etc/", L"TOQ"}, {nullptr, L"../x"}, {nullptr, L"a|b"}};
    // The cases are an empty folder, the root, a folder path with a ".." part, and main names
    // holding "../" or '|'. None of them gives a path.
    for (const auto& c : cases) {
        page.Location = c.folder ? CString(c.folder) : dir.Folder();
        page.MainName = c.mainName;
        EXPECT_TRUE(list.MakeNewRecordingPath().IsEmpty());
        // Without a path, AddNewEntry adds no row, so the list stays empty across all cases.
        EXPECT_FALSE(list.AddNewEntry(TRUE, L"", nullptr));  // no nameless row
    }
    EXPECT_EQ(list.GetRowCount(), 0);
}

TEST_F(FileListModelTest, RenumberRowsKeepsTheNames) {
    for (const wchar_t* n : {L"a.wav", L"b.c.wav", L"d.wav"}) list.AddFileRow(dir.File(n), nullptr);
    // RemoveRow leaves the other rows' numbers as they were: the former row 1 still reads "2.".
    // RenumberRows rewrites only the number, keeping a name with an inner dot whole.
    list.RemoveRow(0);
    EXPECT_EQ(list.GetRowText(0, 0), CString(L"2. b.c.wav"));
    list.RenumberRows();
    EXPECT_EQ(list.GetRowText(0, 0), CString(L"1. b.c.wav"));
    EXPECT_EQ(list.GetRowText(1, 0), CString(L"2. d.wav"));
    EXPECT_EQ(view.deleted, std::vector<int>{0});
}

TEST_F(FileListModelTest, ActiveRowStatusAndItemStates) {
    for (const wchar_t* n : {L"a.wav", L"b.mp3", L"c.ogg"}) list.AddFileRow(dir.File(n), nullptr);
    // With nothing selected there is no path and no active row.
    EXPECT_TRUE(list.GetSelectedPath(TRUE).IsEmpty());
    EXPECT_EQ(list.m_nActiveRow, -1);

    MakeActive(1);
    EXPECT_EQ(list.m_nActiveRow, 1);
    EXPECT_EQ(list.GetItemState(1), 0);       // no duration yet
    EXPECT_TRUE(list.IsItemIdle(1));          // a fresh " " is idle here ...
    EXPECT_FALSE(list.IsRowIdleForRemoval(1));  // ... but not for removing the active row
    list.SetActiveStatus(L"Recording");
    EXPECT_EQ(view.mark, 1);
    // SetActiveSize and SetActiveDuration update the active row. 3,000,000,000 / 1024 =
    // 2,929,687.5 is shown as 2,929,687 KB, and 75 s shows as 01:15.
    list.SetActiveSize(3000000000ull);
    list.SetActiveDuration(75);
    EXPECT_EQ(list.GetRowText(1, CFileListModel::COL_SIZE), CString(L"2,929,687 KB"));
    EXPECT_EQ(list.GetRowText(1, CFileListModel::COL_TIME), CString(L"01:15"));
    EXPECT_EQ(list.GetEntry(1)->nSize, 3000000000ull);
    // The state codes seen in this test are: 3 for the active row once it records with a duration,
    // 1 after Stop, 2 for the WAV row a.wav, and -1 for a row past the end.
    EXPECT_EQ(list.GetItemState(1), 3);
    // Renaming is refused while the row's status is Recording, and it succeeds after Stop.
    EXPECT_FALSE(list.RenameItem(1, L"x.mp3"));
    list.SetActiveStatus(L"Stop");
    EXPECT_EQ(list.GetItemState(1), 1);
    EXPECT_TRUE(list.IsRowIdleForRemoval(1));
    EXPECT_EQ(list.GetItemState(0), 2);  // WAV
    EXPECT_EQ(list.GetItemState(3), -1);

    // Deselecting clears the mark, not the active row.
    list.DeselectAll();
    EXPECT_EQ(view.mark, -1);
    EXPECT_EQ(list.m_nActiveRow, 1);
    list.RedrawActiveRow();
    EXPECT_EQ(view.mark, 1);

    EXPECT_TRUE(list.RenameItem(1, L"renamed.mp3"));
    EXPECT_EQ(list.GetItemPath(1), dir.File(L"renamed.mp3"));
    EXPECT_EQ(list.GetRowText(1, 0), CString(L"2. renamed.mp3"));

    // Removing a row above the active row keeps the same file active.
    list.RemoveRow(0);
    EXPECT_EQ(list.m_nActiveRow, 0);
    EXPECT_EQ(list.GetItemPath(list.m_nActiveRow), dir.File(L"renamed.mp3"));
    // Removing the active row itself leaves no active row.
    list.RemoveRow(0);
    EXPECT_EQ(list.m_nActiveRow, -1);
    list.ClearList();
    EXPECT_EQ(list.GetRowCount(), 0);
}

TEST_F(FileListModelTest, InitListFillsEmptyBatchFolders) {
    // InitList sets both location fields to the given folder, and sets the batch template and end
    // number to My### and 5.
    list.InitList(L"/home/someone/Music/");
    EXPECT_EQ(list.m_strLocation, CString(L"/home/someone/Music/"));
    EXPECT_EQ(list.m_strInitLocation, CString(L"/home/someone/Music/"));
    EXPECT_EQ(list.m_strTemplate, CString(L"My###"));
    EXPECT_EQ(list.m_nNumTo, 5);

    CRecOption_Automation_FileAppend fresh;
    // FillEmptyLocation fills an empty Location with its first argument. A Location of "/" is
    // replaced as well, and with an empty first argument the second one is used.
    fresh.FillEmptyLocation(L"/home/someone/Music/", L"/home/someone/Documents/");
    EXPECT_EQ(fresh.Location, CString(L"/home/someone/Music/"));
    fresh.Location = L"/";
    fresh.FillEmptyLocation(L"", L"/home/someone/Documents/");
    EXPECT_EQ(fresh.Location, CString(L"/home/someone/Documents/"));
}

}  // namespace
