// The file list's commands without a window: the enabling rules, the Add
// File(s) chooser's answer, and removing, deleting and moving rows over
// real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/FileListCommands.h"
#include "app/core/TagFiles.h"
#include "engine/MediaManager.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using namespace filelist;

// The table covers each command. Add, batch add and tag settings are on with no rows in any state.
// Remove, delete and move need a selection. Clear needs rows and is off while recording is paused.
// Go to folder is on only with exactly one row selected. Play list needs more than one row, no
// selection and a stopped engine. Pause is on while recording and off when stopped, and Stop is
// off while closing.
TEST(FileListEnabling, EveryCommandByRowsSelectionAndEngineState) {
    struct Case {
        UINT id;
        int rows, selected, state;
        bool want;
    } cases[] = {
        {ID_FILELIST_ADD_FILES, 0, 0, MEDIA_RECORD, true},
        {ID_FILELIST_BATCH_ADD, 0, 0, MEDIA_PLAY, true},
        {ID_FILELIST_TAG_SETTINGS, 0, 0, MEDIA_RECORD, true},
        {ID_FILELIST_REMOVE, 3, 0, MEDIA_STOP, false},
        {ID_FILELIST_REMOVE, 3, 1, MEDIA_RECORD, true},  // the busy row itself is refused when it runs
        {ID_FILELIST_DELETE_FROM_DISK, 3, 0, MEDIA_STOP, false},
        {ID_FILELIST_DELETE_FROM_DISK, 3, 2, MEDIA_STOP, true},
        {ID_FILELIST_MOVE_TO, 3, 0, MEDIA_STOP, false},
        {ID_FILELIST_MOVE_TO, 3, 3, MEDIA_PLAY, true},
        {ID_FILELIST_CLEAR, 0, 0, MEDIA_STOP, false},
        {ID_FILELIST_CLEAR, 1, 0, MEDIA_STOP, true},
        {ID_FILELIST_CLEAR, 1, 0, MEDIA_MONITOR, true},
        {ID_FILELIST_CLEAR, 1, 0, MEDIA_RECORD_PAUSE, false},
        {ID_FILELIST_GO_TO_FOLDER, 2, 0, MEDIA_STOP, false},
        {ID_FILELIST_GO_TO_FOLDER, 2, 1, MEDIA_RECORD, true},
        {ID_FILELIST_GO_TO_FOLDER, 2, 2, MEDIA_STOP, false},
        {ID_FILELIST_PLAY_LIST, 1, 1, MEDIA_STOP, false},
        {ID_FILELIST_PLAY_LIST, 2, 0, MEDIA_STOP, true},
        {ID_FILELIST_PLAY_LIST, 2, 0, MEDIA_PLAY, false},
        {ID_FILELIST_RECORD, 0, 0, MEDIA_MONITOR, true},
        {ID_FILELIST_PLAY, 0, 0, MEDIA_PLAY_PAUSE, false},
        {ID_FILELIST_PAUSE, 1, 1, MEDIA_STOP, false},
        {ID_FILELIST_PAUSE, 1, 1, MEDIA_RECORD, true},
        {ID_FILELIST_STOP, 1, 1, MEDIA_PLAY_PAUSE, true},
        {ID_FILELIST_STOP, 1, 1, MEDIA_CLOSING, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " rows " << c.rows << " selected " << c.selected << " state "
                                          << c.state);
        EXPECT_EQ(IsCommandEnabled(c.id, CommandState{c.rows, c.selected, c.state}), c.want);
    }
    // The item reads "Pause" while recording or playing, "Continue" while paused, and the combined
    // label in any other state.
    EXPECT_EQ(PauseItemText(MEDIA_RECORD), CString(L"Pause"));
    EXPECT_EQ(PauseItemText(MEDIA_PLAY), CString(L"Pause"));
    EXPECT_EQ(PauseItemText(MEDIA_PLAY_PAUSE), CString(L"Continue"));
    EXPECT_EQ(PauseItemText(MEDIA_RECORD_PAUSE), CString(L"Continue"));
    EXPECT_EQ(PauseItemText(MEDIA_STOP), CString(L"Pause/Continue"));
}

TEST(FileListAddFiles, ChooserStartFilterIndexAndTypedNames) {
    CFileListModel m;
    // With an empty recording folder the fallback folder is used. A set recording folder wins over
    // the fallback, and a remembered m_strBtnLocation wins over both.
    EXPECT_EQ(AddFilesStartFolder(m, L"", L"/music/"), CString(L"/music/"));
    EXPECT_EQ(AddFilesStartFolder(m, L"/rec/", L"/music/"), CString(L"/rec/"));
    m.m_strBtnLocation = L"/last/";
    EXPECT_EQ(AddFilesStartFolder(m, L"/rec/", L"/music/"), CString(L"/last/"));

    // The All Support filter (7) and WAV (6) open with the first filter next time.
    for (int stored : {0, 1, 5}) EXPECT_EQ(AddFilesFilterIndex(stored), static_cast<DWORD>(stored));
    for (int stored : {6, 7, 99, -1}) EXPECT_EQ(AddFilesFilterIndex(stored), 0u) << stored;

    // Filter indices 0 and 1 both give ".mp3", and 2 to 6 give wma, flac, ogg, ape and wav. Index
    // 7 leaves the name as typed, and a name that already has an extension keeps it.
    struct Case {
        const wchar_t* typed;
        DWORD index;
        const wchar_t* want;
    } cases[] = {
        {L"/r/take", 0, L"/r/take.mp3"},   {L"/r/take", 1, L"/r/take.mp3"},  {L"/r/take", 2, L"/r/take.wma"},
        {L"/r/take", 3, L"/r/take.flac"},  {L"/r/take", 4, L"/r/take.ogg"},  {L"/r/take", 5, L"/r/take.ape"},
        {L"/r/take", 6, L"/r/take.wav"},   {L"/r/take", 7, L"/r/take"},      {L"/r/take.ogg", 1, L"/r/take.ogg"},
        {L"/r.d/take", 6, L"/r.d/take.wav"},  // a dot in the folder is no extension
    };
    for (const Case& c : cases) EXPECT_EQ(WithChosenExtension(c.typed, c.index), CString(c.want)) << c.typed;
}

// A folder of real files for one test.
class FileListFiles : public ::testing::Test {
protected:
    // The folder is named by the process id and the test name so tests never share files.
    // Leftovers from earlier runs are removed, and "other" is made as a target for moves.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vr_filelist_cmd_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "other");
    }
    void TearDown() override { fs::remove_all(dir); }
    // The file is written through its UTF-8 byte path, and the path is returned as the model
    // stores it.
    CString Make(const std::string& name, const std::string& body = "data") {
        std::ofstream((dir / name).string()) << body;
        return P(name);
    }
    CString P(const std::string& name) const { return PathFromUtf8((dir / name).string()); }
    std::vector<CString> Names() const {
        std::vector<CString> v;
        // Row names read "n. file", numbered from 1.
        for (int r = 0; r < model.GetRowCount(); ++r) v.push_back(model.GetRowText(r, CFileListModel::COL_NAME));
        return v;
    }
    void Select(std::initializer_list<int> rows) {
        // Deselecting first makes the given rows the whole selection.
        model.DeselectAll();
        for (int r : rows) model.SetSelected(r, true);
    }

    fs::path dir;
    CFileListModel model;
};

TEST_F(FileListFiles, ChosenFilesAreAddedOnceAndTheFolderRemembered) {
    const CString a = Make("a.wav"), b = Make("b.mp3");
    // Of the three chosen paths only the two real files are counted. The filter index is stored,
    // and the files' folder, with a trailing '/', becomes the remembered location.
    EXPECT_EQ(AddChosenFiles(model, {a, b, L"x"}, 7), 2);
    EXPECT_EQ(model.m_nDefaultFileTypeIndex, 7);
    EXPECT_EQ(model.m_strBtnLocation, Utf8ToWide(dir.string() + "/"));
    // Listed paths are skipped; a new name (no file yet) is a row too.
    EXPECT_EQ(AddChosenFiles(model, {b, P("new.ogg")}, 4), 1);
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. a.wav", L"2. b.mp3", L"3. new.ogg"}));
}

TEST_F(FileListFiles, RemoveLeavesTheBusyRowAndKeepsTheActiveRowMarked) {
    AddChosenFiles(model, {Make("a.wav"), Make("b.wav"), Make("c.wav"), Make("d.wav")}, 6);
    // c is being recorded.
    model.m_nActiveRow = 2;
    model.SetActiveStatus(L"Recording");
    Select({0, 2});
    // Row 0 is removed and the busy row 2 stays. The true result reports that a busy row was kept,
    // and the active index shifts from 2 to 1 as the row above it goes.
    EXPECT_TRUE(RemoveSelectedRows(model, L""));
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. b.wav", L"2. c.wav", L"3. d.wav"}));
    EXPECT_EQ(model.m_nActiveRow, 1);
    // The engine's file is busy whatever the active row says.
    model.SetActiveStatus(L"Stop");
    Select({2});
    // The path given as the engine's file keeps d's row, even though the active row is c.
    EXPECT_TRUE(RemoveSelectedRows(model, P("d.wav")));
    EXPECT_EQ(model.GetRowCount(), 3);
    // A stopped active row goes, and with it the active row.
    Select({1});
    // c's status is now Stop, so c is removed. Nothing busy was kept, so the result is false, and
    // with no active row left the index is -1.
    EXPECT_FALSE(RemoveSelectedRows(model, L""));
    EXPECT_EQ(model.m_nActiveRow, -1);
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. b.wav", L"2. d.wav"}));
    // Files stay on disk.
    EXPECT_TRUE(fs::exists(dir / "a.wav"));
    EXPECT_TRUE(fs::exists(dir / "c.wav"));
}

TEST_F(FileListFiles, DeleteRemovesOnlyTheRowsWhoseFilesLeft) {
    AddChosenFiles(model, {Make("a.wav"), Make("b.wav"), Make("c.wav"), P("never-recorded.mp3")}, 6);
    Select({0, 1, 2, 3});
    // Cancelled: every row and file stays.
    std::vector<CString> asked;
    // The callback gets only the paths whose files exist, from the last selected row to the first.
    // Returning false cancels, leaving every row and file.
    DeleteResult r = DeleteSelectedFiles(model, L"", [&](const std::vector<CString>& paths) {
        asked = paths;
        return false;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(model.GetRowCount(), 4);
    EXPECT_EQ(asked, (std::vector<CString>{P("c.wav"), P("b.wav"), P("a.wav")}));  // only files on disk
    // b cannot go: its row stays and it is named.
    r = DeleteSelectedFiles(model, L"", [&](const std::vector<CString>& paths) {
        for (const CString& p : paths)
            if (p != P("b.wav")) fs::remove(WideToUtf8(p));
        return true;
    });
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.failed, std::vector<CString>{P("b.wav")});
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. b.wav"}));
    EXPECT_TRUE(fs::exists(dir / "b.wav"));
    // The engine's file is never handed to the trash.
    Select({0});
    bool called = false;
    // The engine's file is skipped before the callback, so the callback is never called and the
    // row stays.
    r = DeleteSelectedFiles(model, P("b.wav"), [&](const std::vector<CString>&) { return called = true; });
    EXPECT_TRUE(r.busySkipped);
    EXPECT_FALSE(called);
    EXPECT_EQ(model.GetRowCount(), 1);
}

TEST_F(FileListFiles, MoveNeverReplacesAndDropsRowsOfVanishedFiles) {
    AddChosenFiles(model, {Make("a.wav", "A"), Make("b.wav", "B"), Make("gone.wav")}, 6);
    // A file named b.wav already waits in "other", and gone.wav is removed before the move.
    std::ofstream((dir / "other" / "b.wav").string()) << "taken";
    fs::remove(dir / "gone.wav");
    Select({0, 1, 2});
    // a moves and its row leaves the list. b would replace the waiting file, so it fails and
    // stays. The row of the vanished file is dropped.
    const MoveResult r = MoveSelectedFiles(model, Utf8ToWide((dir / "other").string()), L"");
    EXPECT_EQ(r.moved, 1);
    EXPECT_EQ(r.failed, std::vector<CString>{P("b.wav")});
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. b.wav"}));
    std::ifstream taken((dir / "other" / "b.wav").string());
    // The waiting file still holds "taken", so it was not overwritten.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");
    EXPECT_TRUE(fs::exists(dir / "b.wav"));
    EXPECT_TRUE(fs::exists(dir / "other" / "a.wav"));
    EXPECT_FALSE(fs::exists(dir / "a.wav"));
    // Into its own folder: the name is taken by itself; nothing happens.
    Select({0});
    // The target already holds b.wav, which is b itself, so nothing moves.
    EXPECT_EQ(MoveSelectedFiles(model, Utf8ToWide(dir.string() + "/"), L"").moved, 0);
    EXPECT_TRUE(fs::exists(dir / "b.wav"));
    // The engine's file does not move.
    EXPECT_TRUE(MoveSelectedFiles(model, Utf8ToWide((dir / "other").string()), P("b.wav")).busySkipped);
    EXPECT_TRUE(fs::exists(dir / "b.wav"));
}

// A row whose file name is no valid UTF-8 (Latin-1 "caf\xE9.mp3"), beside its
// UTF-8 twin "caf\xC3\xA9.mp3" and alone: every command acts on the row's
// own file.
TEST_F(FileListFiles, RowsWhoseNamesAreNoUtf8ActOnTheirOwnFile) {
    const std::string latin = "caf\xE9.mp3", twin = "caf\xC3\xA9.mp3";
    // The list is cleared on each pass. The UTF-8 twin exists only in the first pass and is
    // removed at the end of it.
    for (const bool withTwin : {true, false}) {
        SCOPED_TRACE(withTwin ? "beside the twin" : "alone");
        model.ClearList();
        if (withTwin) Make(twin, "twin");
        const CString own = Make(latin, "latin");
        ASSERT_EQ(AddChosenFiles(model, {own}, 0), 1);

        // Tags go into the row's file.
        TagRecord tag;
        tag.strTitle = L"Night";
        // Writing and reading the tag by extension must reach the Latin-1 named file and not its
        // twin.
        ASSERT_TRUE(tagfiles::WriteTagByExtension(own, tag, false));
        TagRecord back;
        ASSERT_TRUE(tagfiles::ReadTagByExtension(own, &back));
        EXPECT_EQ(back.strTitle, CString(L"Night"));

        // Renamed, moved and deleted: always its own file.
        CString renamed;
        int check = -1;
        // The new name is given without a folder, and the file is renamed within its own folder.
        // The model's row takes the renamed path.
        EXPECT_EQ(tagfiles::RenameFile(own, PathFromUtf8("nuit\xE9.mp3"), L"", &model, &renamed, &check),
                  tagfiles::RenameResult::Renamed);
        EXPECT_TRUE(fs::exists(dir / "nuit\xE9.mp3"));
        EXPECT_EQ(model.GetItemPath(0), renamed);
        Select({0});
        EXPECT_EQ(MoveSelectedFiles(model, Utf8ToWide((dir / "other").string()), L"").moved, 1);
        EXPECT_TRUE(fs::exists(dir / "other" / "nuit\xE9.mp3"));
        // A move drops the row, so the moved file is added again before it is deleted.
        ASSERT_EQ(AddChosenFiles(model, {P("other/nuit\xE9.mp3")}, 0), 1);  // a move drops the row
        Select({0});
        std::vector<CString> trashed;
        const DeleteResult r = DeleteSelectedFiles(model, L"", [&](const std::vector<CString>& paths) {
            trashed = paths;
            // _wremove takes the wide path the callback was given, so the file is deleted through
            // the same name conversion as the rows.
            for (const CString& p : paths) _wremove(p.c_str());
            return true;
        });
        EXPECT_TRUE(r.failed.empty());
        EXPECT_EQ(trashed.size(), 1u);
        EXPECT_EQ(model.GetRowCount(), 0);
        EXPECT_FALSE(fs::exists(dir / "other" / "nuit\xE9.mp3"));
        if (withTwin) {
            // The twin still holds "twin", so none of the commands touched it.
            std::ifstream kept((dir / twin).string());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "twin");
            fs::remove(dir / twin);
        }
    }
}

// A rename the system refuses says why.
TEST_F(FileListFiles, FailedRenameGivesTheSystemsReason) {
    CString renamed;
    int check = -1, error = 0;
    // The error argument receives the system error, ENOENT for a source that does not exist.
    EXPECT_EQ(tagfiles::RenameFile(P("missing.mp3"), L"other.mp3", L"", nullptr, &renamed, &check, &error),
              tagfiles::RenameResult::Failed);
    EXPECT_EQ(error, ENOENT);
    // The failure text names the new name and includes the system's description of the error.
    const CString text = tagfiles::RenameFailedText(P("missing.mp3"), L"other.mp3", error);
    EXPECT_NE(text.Find(L"other.mp3"), -1) << WideToUtf8(text);
    EXPECT_NE(text.Find(L"No such file"), -1) << WideToUtf8(text);
}

}  // namespace
