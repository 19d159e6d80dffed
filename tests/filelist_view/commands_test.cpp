// The file list panel's commands on the screen, over files made by sox,
// lame, flac, oggenc and ffmpeg: Add File(s) through the chooser, the
// menus' enabling, the Delete key, Delete from the Disk into the desktop's
// trash, Move to another folder and Clear.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DlgBatchAdd.h"
#include "app/DlgRenTemplate.h"
#include "app/DlgTagEditor.h"
#include "app/core/OptionsFile.h"
#include "app/FileListPanel.h"
#include "app/core/FileListCommands.h"
#include "app/core/ProgramMessage.h"
#include "codecs/registry/FormatRegistry.h"
#include "codecs/wma/WMCodec.h"
#include "engine/MediaManager.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/wx/filedlg.h"
#include "platform/wx/gdi.h"
#include "platform/wx/wxlayer.h"
#include "ui/DlgMsg.h"
#include "ui/logic/dlgmsg_logic.h"
#include "ui/logic/shell.h"

namespace {

namespace fs = std::filesystem;

// A private data folder (and so a private trash) for the whole run, set
// before the toolkit starts: the desktop's trash of the user is never
// touched.  The test files live beside it, on the same file system, so
// that the trash takes them into data/Trash.
struct PrivateDataHome {
    // g_home is a global, so this runs before main and XDG_DATA_HOME already points at root/data
    // when any test or the toolkit reads it. remove_all first clears what an earlier run with the
    // same pid left behind.
    PrivateDataHome() {
        root = fs::temp_directory_path() / ("vr_filelist_cmds_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor at program
    // exit.
    ~PrivateDataHome() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
};
// One root for the whole run; each test makes its own subfolder under it, named after the test.
PrivateDataHome g_home;

const vrwx::DlgTemplate& MainTemplate() {
    static const vrwx::DlgTemplate t = {100, L"Main window", 200, 60, {}};
    return t;
}

// A bare dialog that serves as the parent of the panel and of the tag windows.
class FakeMainWindow : public CDialog {
public:
    FakeMainWindow() : CDialog(MainTemplate(), nullptr) {}
};

// The output of the tool is discarded and the command is printed with any failure. ASSERT inside
// this void helper returns only from Make.
void Make(const std::string& cmd, const fs::path& out) {
    ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    ASSERT_TRUE(fs::exists(out)) << cmd;
}

class PanelCommandsTest : public ::testing::Test {
protected:
    // Each test gets its own folder, named after the test, with an "other" subfolder for Move to
    // use. The panel is built on the test's model and shown. Message boxes are answered IDOK, and
    // their texts are kept in messages.
    void SetUp() override {
        dir = g_home.root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir / "other");
        ASSERT_TRUE(main.Create(nullptr));
        panel = std::make_unique<CDlgFileList>(model, nullptr);
        ASSERT_TRUE(panel->Create(IDD_FILELIST, &main));
        panel->ShowWindow(SW_SHOW);
        vrwx::ShowNow(panel->GetWxWindow());
        // The probes read state and engineFile at each call, so a test sets the engine's state
        // just by assigning these fields.
        panel->SetEngineProbe([this] { return state; }, [this] { return engineFile; });
        // The previous box function is kept so that TearDown can put it back.
        oldBox = SetProgramMessageBox([this](const CString& text, int, const CString&) {
            messages.push_back(text);
            return IDOK;
        });
    }
    // Hooks are undone and the panel is destroyed before the test folder is removed. The pump's
    // predicate never becomes true, so the loop runs until PumpUntil gives up.
    void TearDown() override {
        SetProgramMessageBox(oldBox);
        SetFileDialogHook(nullptr);
        SetFolderDialogHook(nullptr);
        panel.reset();
        vrwx::PumpUntil([] { return false; }, 20);
        fs::remove_all(dir);
    }
    // The path of name in the test's folder, as a wide string. P("") gives the folder with a
    // trailing separator, which is the form the panel's initial folders are compared against.
    CString P(const std::string& name) const { return Utf8ToWide((dir / name).string()); }
    // A second of sound in each format the peers make.
    std::vector<CString> MakeFiles() {
        // tone.wav is made first because lame, flac, oggenc and ffmpeg all encode from it. "synth
        // 2" makes two seconds of sound, which is why rows show 00:02.
        const std::string d = dir.string() + "/";
        Make("sox -q -n -r 44100 -c 2 -b 16 '" + d + "tone.wav' synth 2 sine 440", dir / "tone.wav");
        Make("lame --quiet '" + d + "tone.wav' '" + d + "tone.mp3'", dir / "tone.mp3");
        Make("flac -s -f -o '" + d + "tone.flac' '" + d + "tone.wav'", dir / "tone.flac");
        Make("oggenc -Q -o '" + d + "tone.ogg' '" + d + "tone.wav'", dir / "tone.ogg");
        Make("ffmpeg -v error -y -i '" + d + "tone.wav' -c:a wmav2 '" + d + "tone.wma'", dir / "tone.wma");
        // The order is wav, mp3, flac, ogg, wma; the tests pick rows by these positions.
        return {P("tone.wav"), P("tone.mp3"), P("tone.flac"), P("tone.ogg"), P("tone.wma")};
    }
    // Collects the name column of every model row, e.g. "1. tone.wav", numbered from 1.
    std::vector<CString> Names() const {
        std::vector<CString> v;
        for (int r = 0; r < model.GetRowCount(); ++r) v.push_back(model.GetRowText(r, CFileListModel::COL_NAME));
        return v;
    }
    // Any earlier selection is cleared first, so the rows listed become exactly the selection.
    void Select(std::initializer_list<int> rows) {
        model.DeselectAll();
        for (int r : rows) model.SetSelected(r, true);
    }
    // Enabled items of a popup of the panel's menu, as it would open now.
    std::vector<UINT> Enabled(int popup) {
        // A fresh copy of the menu resource is loaded, the panel's update handler grays items for
        // the current model and engine state, and the ids of the items still enabled are kept.
        // Items with id 0 are skipped.
        CMenu menu;
        EXPECT_TRUE(menu.LoadMenu(IDR_FILELIST_MENU));
        CMenu* sub = menu.GetSubMenu(popup);
        std::vector<UINT> on;
        // A popup index past the end of the menu gives an empty list.
        if (!sub) return on;
        panel->RunUpdateUI(sub);
        for (int i = 0; i < sub->GetMenuItemCount(); ++i) {
            const UINT id = sub->GetMenuItemID(i);
            if (id && !(sub->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED)) on.push_back(id);
        }
        return on;
    }
    void PressDelete() {
        // Builds the LVN_KEYDOWN notification for VK_DELETE and sends it to the panel as WM_NOTIFY
        // from the list control's id, so the panel's notification handler runs as it does for a
        // key press in the list.
        NMLVKEYDOWN nm;
        nm.hdr.idFrom = IDC_LIST_FILES;
        nm.hdr.code = LVN_KEYDOWN;
        nm.hdr.hwndFrom = panel->m_list.GetSafeHwnd();
        nm.wVKey = VK_DELETE;
        panel->SendMessage(WM_NOTIFY, IDC_LIST_FILES, reinterpret_cast<LPARAM>(&nm.hdr));
    }

    fs::path dir;
    FakeMainWindow main;
    CFileListModel model;
    std::unique_ptr<CDlgFileList> panel;
    // The engine state the panel's probe reports; MEDIA_STOP unless a test changes it.
    int state = MEDIA_STOP;
    // The file the probe reports as busy in the engine; empty means none.
    CString engineFile;
    // The text of every program message box shown, in order.
    std::vector<CString> messages;
    ProgramMessageBoxFn oldBox;
};

TEST_F(PanelCommandsTest, AddFilesTakesSeveralFilesOfEveryFormatOnce) {
    const std::vector<CString> files = MakeFiles();
    // The model's initial folder becomes the test folder, so the chooser is expected to open
    // there.
    model.InitList(P(""));
    std::vector<FileDialogRequest> asked;
    // The hook stands in for the chooser: it records the request, returns all five files and
    // reports filter index 7 as the one chosen.
    SetFileDialogHook([&](const FileDialogRequest& req, std::vector<CString>* paths, DWORD* index) {
        asked.push_back(req);
        *paths = files;
        *index = 7;
        return true;
    });
    // Rows are added in the order the chooser returned them and are numbered from 1.
    panel->OnFileListCommand(ID_FILELIST_ADD_FILES);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].mode, vrwx::FileChooserMode::OpenMultiple);
    EXPECT_EQ(asked[0].title, CString(L"New/Open File"));
    EXPECT_EQ(asked[0].filter, AudioFileFilter());
    EXPECT_EQ(asked[0].initialDir, P(""));
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. tone.wav", L"2. tone.mp3", L"3. tone.flac", L"4. tone.ogg",
                                             L"5. tone.wma"}));
    // The formats the codec table reads show their length.
    for (int r = 0; r < 4; ++r) {
        // Rows 0 to 3 (wav, mp3, flac, ogg) must show 00:02, the length of sox's two-second tone;
        // the WMA row is not checked.
        SCOPED_TRACE(WideToUtf8(model.GetRowText(r, 0)));
        EXPECT_EQ(panel->m_list.GetItemText(r, CFileListModel::COL_TIME), CString(L"00:02"));
    }
    // Again: nothing new; the All Support filter gives way to the first.
    panel->OnFileListCommand(ID_FILELIST_ADD_FILES);
    // The same five paths are already listed, so the count stays at 5.
    EXPECT_EQ(model.GetRowCount(), 5);
    // The index 7 that the hook returned last time is not passed back; the second request starts
    // at 0.
    EXPECT_EQ(asked[1].filterIndex, 0u);
    EXPECT_EQ(asked[1].initialDir, P(""));
}

// Every progress box a command shows: made shown or hidden, its range and
// the position it was last given.
struct ProgressSeen {
    bool shown = false;
    int lower = 0, upper = 0, last = -1;
};
// Installs an observer for its lifetime and restores the previous one when destroyed, so recorders
// can nest. A call with made set opens a new entry, and every call updates last on the newest
// entry.
struct ProgressRecorder {
    ProgressRecorder() {
        previous = CProgressBox::SetObserver([this](CDlgProgress& box, bool made) {
            if (made) {
                boxes.emplace_back();
                boxes.back().shown = box.IsWindowVisible() != FALSE;
                box.m_progress.GetRange(boxes.back().lower, boxes.back().upper);
            }
            // This runs on every call, so last ends as the position given at the final call.
            boxes.back().last = box.m_progress.GetPos();
        });
    }
    ~ProgressRecorder() { CProgressBox::SetObserver(previous); }
    std::vector<ProgressSeen> boxes;
    CProgressBox::Observer previous;
};

TEST_F(PanelCommandsTest, LongJobsShowTheProgressBox) {
    // Adding 2,000 files: a box of that range, at the last path's index at
    // the end.
    std::vector<CString> paths;
    // These files are never made on disk, yet all 2000 still become rows.
    for (int i = 0; i < 2000; ++i) paths.push_back(P("f" + std::to_string(i) + ".wav"));
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>* out, DWORD* index) {
        *out = paths;
        *index = 6;
        return true;
    });
    {
        ProgressRecorder seen;
        panel->OnFileListCommand(ID_FILELIST_ADD_FILES);
        ASSERT_EQ(model.GetRowCount(), 2000);
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_TRUE(seen.boxes[0].shown);
        // upper 2000 and last 1999: the positions run from index 0 to the index of the last path.
        EXPECT_EQ(seen.boxes[0].upper, 2000);
        EXPECT_EQ(seen.boxes[0].last, 1999);
    }
    // Removing: shown for more than 50 selected rows only; the range is the
    // row count and every row is visited.
    for (int selected : {51, 50}) {
        // With 51 and then 50 selected rows, the box is made both times but is visible only in the
        // first case, above 50.
        SCOPED_TRACE(selected);
        // This is read on each pass because the first pass leaves 2000 - 51 = 1949 rows.
        const int rows = model.GetRowCount();
        model.DeselectAll();
        // Every third row is selected; with 51 selected rows, the highest selected row is 150.
        for (int r = 0; r < selected; ++r) model.SetSelected(r * 3, true);
        ProgressRecorder seen;
        PressDelete();
        EXPECT_EQ(model.GetRowCount(), rows - selected);
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_EQ(seen.boxes[0].shown, selected > 50);
        // Both upper and last equal the row count before removal: 2000 on the first pass and 1949
        // on the second.
        EXPECT_EQ(seen.boxes[0].upper, rows);
        EXPECT_EQ(seen.boxes[0].last, rows);
    }
    // Batch Add: a box of one step per name of the series.
    {
        // From 1 to 25 in steps of 2 gives 1, 3, …, 25. That is 13 names, which sets both the
        // range and the last position of the box.
        model.m_strLocation = P("series");
        model.m_nNumFrom = 1;
        model.m_nNumTo = 25;
        model.m_nIncreaseNum = 2;
        // The modal hook closes the Batch Add dialog with IDOK at once, so the series comes from
        // the model's fields set above.
        CDialog::SetModalHook([](CDialog& d) { d.EndDialog(IDOK); });
        ProgressRecorder seen;
        panel->OnFileListCommand(ID_FILELIST_BATCH_ADD);
        // The hook is cleared before the ASSERT, so a failed check cannot leave it installed for
        // later tests.
        CDialog::SetModalHook(nullptr);
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_EQ(seen.boxes[0].upper, 13);
        EXPECT_EQ(seen.boxes[0].last, 13);
    }
}

TEST_F(PanelCommandsTest, MenusFollowTheEnablingRules) {
    using V = std::vector<UINT>;
    // With an empty list and the engine stopped, nothing in popup 1 applies.
    EXPECT_EQ(Enabled(0), (V{ID_FILELIST_ADD_FILES, ID_FILELIST_BATCH_ADD}));
    EXPECT_EQ(Enabled(1), V{});
    EXPECT_EQ(Enabled(2), (V{ID_FILELIST_RECORD, ID_FILELIST_PLAY, ID_FILELIST_TAG_SETTINGS}));
    // Adds two rows straight to the model, with no chooser and no files on disk.
    filelist::AddChosenFiles(model, {P("a.mp3"), P("b.mp3")}, 1);
    Select({0});
    EXPECT_EQ(Enabled(1), (V{ID_FILELIST_REMOVE, ID_FILELIST_CLEAR, ID_FILELIST_DELETE_FROM_DISK}));
    EXPECT_EQ(Enabled(2), (V{ID_FILELIST_RECORD, ID_FILELIST_PLAY, ID_FILELIST_REMOVE, ID_FILELIST_CLEAR,
                             ID_FILELIST_DELETE_FROM_DISK, ID_FILELIST_GO_TO_FOLDER, ID_FILELIST_TAG_SETTINGS}));
    // While recording with two rows selected, Pause and Stop replace Record and Play, and Clear
    // and Go to the Folder drop out.
    state = MEDIA_RECORD;
    Select({0, 1});
    EXPECT_EQ(Enabled(2), (V{ID_FILELIST_PAUSE, ID_FILELIST_STOP, ID_FILELIST_REMOVE, ID_FILELIST_DELETE_FROM_DISK,
                             ID_FILELIST_TAG_SETTINGS}));
    // Clear while the engine runs does nothing, even when asked directly.
    panel->OnFileListCommand(ID_FILELIST_CLEAR);
    EXPECT_EQ(model.GetRowCount(), 2);
    state = MEDIA_STOP;
    panel->OnFileListCommand(ID_FILELIST_CLEAR);
    EXPECT_EQ(model.GetRowCount(), 0);
    // The list control on the screen is emptied together with the model.
    EXPECT_EQ(panel->m_list.GetItemCount(), 0);
}

TEST_F(PanelCommandsTest, DeleteKeyRemovesRowsButNotTheFileBeingRecorded) {
    const std::vector<CString> files = MakeFiles();
    // The rows are, in order, wav, mp3, flac, ogg and wma.
    filelist::AddChosenFiles(model, files, 7);
    state = MEDIA_RECORD;
    // tone.mp3 is marked as the file being recorded, and it is among the selected rows 0 to 2.
    engineFile = P("tone.mp3");
    Select({0, 1, 2});
    PressDelete();
    // wav and flac leave, mp3 stays, and the remaining rows are numbered again from 1.
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. tone.mp3", L"2. tone.ogg", L"3. tone.wma"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], CString(L"Some file is being played or recorded, if you want to remove it from the list, "
                                   L"please stop it first!"));
    // The Delete key removes rows only; every file stays on disk.
    for (const CString& f : files) EXPECT_TRUE(fs::exists(WideToUtf8(f)));
}

TEST_F(PanelCommandsTest, DeleteFromTheDiskAsksFirstAndSendsOnlyConfirmedFilesToTheTrash) {
    const std::vector<CString> files = MakeFiles();
    filelist::AddChosenFiles(model, files, 7);
    // The private trash under XDG_DATA_HOME. Files from dir reach it because both sit under the
    // same root.
    const fs::path trash = g_home.root / "data" / "Trash" / "files";
    // Rows 0 and 3 are tone.wav and tone.ogg.
    Select({0, 3});
    {
        // Answering IDNO to the one confirmation means no row and no file goes.
        CMessageBoxRecorder boxes(IDNO);
        panel->OnFileListCommand(ID_FILELIST_DELETE_FROM_DISK);
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_EQ(model.GetRowCount(), 5);
    EXPECT_TRUE(fs::exists(dir / "tone.wav"));
    EXPECT_TRUE(fs::exists(dir / "tone.ogg"));
    {
        CMessageBoxRecorder boxes(IDYES);
        panel->OnFileListCommand(ID_FILELIST_DELETE_FROM_DISK);
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. tone.mp3", L"2. tone.flac", L"3. tone.wma"}));
    EXPECT_FALSE(fs::exists(dir / "tone.wav"));
    EXPECT_FALSE(fs::exists(dir / "tone.ogg"));
    EXPECT_TRUE(fs::exists(trash / "tone.wav")) << trash;
    EXPECT_TRUE(fs::exists(trash / "tone.ogg"));
    // The file being played is not handed to the trash; the others go.
    state = MEDIA_PLAY;
    engineFile = P("tone.flac");
    Select({0, 1});
    {
        CMessageBoxRecorder boxes(IDYES);
        panel->OnFileListCommand(ID_FILELIST_DELETE_FROM_DISK);
    }
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. tone.flac", L"2. tone.wma"}));
    EXPECT_TRUE(fs::exists(dir / "tone.flac"));
    EXPECT_TRUE(fs::exists(trash / "tone.mp3"));
    EXPECT_EQ(messages.size(), 1u);
    messages.clear();
    // A file the trash refuses keeps its row; the failure names it.
    state = MEDIA_STOP;
    // The trash is replaced by a function that always fails with a reason; the previous one is
    // kept so it can be restored.
    TrashFunction prev = SetTrashFunction([](const CString&, CString* reason) {
        *reason = L"no trash here";
        return false;
    });
    // After the deletions above, row 1 is tone.wma.
    Select({1});
    {
        CMessageBoxRecorder boxes(IDYES);
        boxes.QueueAnswer(IDYES);
        boxes.QueueAnswer(IDOK);
        panel->OnFileListCommand(ID_FILELIST_DELETE_FROM_DISK);
        // Two boxes appear: the confirmation and then the failure, whose text names tone.wma.
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_NE(boxes.Boxes()[1].text.find(L"tone.wma"), std::wstring::npos);
    }
    SetTrashFunction(prev);
    EXPECT_EQ(model.GetRowCount(), 2);
    EXPECT_TRUE(fs::exists(dir / "tone.wma"));
}

TEST_F(PanelCommandsTest, MoveToAnotherFolderRefusesATakenName) {
    const std::vector<CString> files = MakeFiles();
    filelist::AddChosenFiles(model, files, 7);
    // other/tone.mp3 is made beforehand with the text "taken", so moving tone.mp3 into that folder
    // must be refused.
    std::ofstream((dir / "other" / "tone.mp3").string()) << "taken";
    CString askedAt;
    SetFolderDialogHook([&](const FolderDialogRequest& req, CString* folder) {
        askedAt = req.initialFolder;
        EXPECT_EQ(req.title, CString(L"Please select a destination folder"));
        *folder = Utf8ToWide((dir / "other").string());
        return true;
    });
    // The folder chooser is expected to open at the model's initial location.
    model.m_strInitLocation = P("");
    // Rows 0 and 1 are tone.wav and tone.mp3.
    Select({0, 1});
    panel->OnFileListCommand(ID_FILELIST_MOVE_TO);
    EXPECT_EQ(askedAt, P(""));
    // After the move, the initial location becomes the chosen folder with a trailing slash.
    EXPECT_EQ(model.m_strInitLocation, Utf8ToWide((dir / "other").string() + "/"));
    // tone.wav's row leaves the list. tone.mp3 keeps its row and its source file, and the file
    // already in other keeps its contents.
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. tone.mp3", L"2. tone.flac", L"3. tone.ogg", L"4. tone.wma"}));
    EXPECT_TRUE(fs::exists(dir / "other" / "tone.wav"));
    EXPECT_FALSE(fs::exists(dir / "tone.wav"));
    EXPECT_TRUE(fs::exists(dir / "tone.mp3"));
    std::ifstream taken((dir / "other" / "tone.mp3").string());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");
    // Go to the Folder opens the entry's folder with the desktop.
    std::vector<CString> opened;
    ShellOpenHook prevOpen = SetShellOpenHook([&](const CString& uri) {
        opened.push_back(uri);
        return true;
    });
    // Row 1 is now tone.flac in dir, so the desktop is asked to open dir as a file URI with a
    // trailing slash.
    Select({1});
    panel->OnFileListCommand(ID_FILELIST_GO_TO_FOLDER);
    // The hook is restored before the ASSERT, so a failure cannot leave it in place.
    SetShellOpenHook(prevOpen);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], L"file://" + Utf8ToWide(dir.string()) + L"/");
}

TEST_F(PanelCommandsTest, BatchAddPreviewsAndAddsTheSeries) {
    model.m_strLocation = P("Rec");
    model.m_nNumFrom = 1;
    model.m_nNumTo = 10;
    // The combo's selection checked in the hook must match this index.
    model.m_nFileType = 2;  // OGG
    std::vector<CString> previews;
    // The hook acts as the user inside the modal dialog: it reads the preview, types a template
    // and a last number, presses the To spin arrow and then OK.
    CDialog::SetModalHook([&](CDialog& d) {
        auto& dlg = static_cast<CDlgBatchAdd&>(d);
        previews.push_back(dlg.GetDlgItemText(IDC_BATCH_PREVIEW));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_BATCH_FOLDER), P("Rec"));
        EXPECT_EQ(dlg.m_cmbType.GetCurSel(), 2);
        // Typing: the template and the last number.
        dlg.SetDlgItemText(IDC_BATCH_TEMPLATE, L"Take ##");
        dlg.SetDlgItemText(IDC_BATCH_TO, L"2");
        previews.push_back(dlg.GetDlgItemText(IDC_BATCH_PREVIEW));
        // The To arrow up: 3.
        NMUPDOWN nm;
        nm.hdr.idFrom = IDC_BATCH_SPIN_TO;
        nm.hdr.code = UDN_DELTAPOS;
        nm.hdr.hwndFrom = dlg.m_spinTo.GetSafeHwnd();
        nm.iDelta = 1;
        dlg.SendMessage(WM_NOTIFY, IDC_BATCH_SPIN_TO, reinterpret_cast<LPARAM>(&nm.hdr));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_BATCH_TO), CString(L"3"));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    panel->OnFileListCommand(ID_FILELIST_BATCH_ADD);
    CDialog::SetModalHook(nullptr);
    ASSERT_EQ(previews.size(), 2u);
    // Before any typing, the preview lists the first three names, numbered 001 to 003, followed by
    // a row of dots.
    EXPECT_EQ(previews[0], P("Rec/My001.ogg") + L"\r\n" + P("Rec/My002.ogg") + L"\r\n" + P("Rec/My003.ogg") +
                               L"\r\n......");
    EXPECT_EQ(previews[1], P("Rec/Take 01.ogg") + L"\r\n......");
    // The spin raised To to 3, so three names are added, numbered 01 to 03 by the two # signs.
    EXPECT_EQ(Names(), (std::vector<CString>{L"1. Take 01.ogg", L"2. Take 02.ogg", L"3. Take 03.ogg"}));
    // Each row's path is the folder plus the name, even though the file does not exist.
    EXPECT_EQ(model.GetItemPath(0), P("Rec/Take 01.ogg"));
    EXPECT_EQ(model.m_strTemplate, CString(L"Take ##"));
    EXPECT_EQ(model.m_nNumTo, 3);
    EXPECT_FALSE(fs::exists(dir / "Rec"));  // nothing is made on disk

    // Too many names: No keeps the dialog open, and nothing is added.
    model.m_nNumFrom = 0;
    // From 0 to 999 in steps of 1 makes 1000 names, which brings up the continue question.
    model.m_nNumTo = 999;
    model.m_nIncreaseNum = 1;
    int answered = 0;
    ProgramMessageBoxFn prev = SetProgramMessageBox([&](const CString& text, int, const CString&) {
        ++answered;
        EXPECT_NE(text.Find(L"Do you want to continue?"), -1);
        return IDNO;
    });
    // The hook presses OK once. The check allows IDOK as the dialog's result only if the question
    // has already been answered.
    CDialog::SetModalHook([&](CDialog& d) {
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_FALSE(static_cast<CDlgBatchAdd&>(d).GetResult() == IDOK && answered == 0);
    });
    panel->OnFileListCommand(ID_FILELIST_BATCH_ADD);
    CDialog::SetModalHook(nullptr);
    SetProgramMessageBox(prev);
    // Exactly one question is asked, and the count stays at the 3 rows added in the first half.
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(model.GetRowCount(), 3);
}

TEST_F(PanelCommandsTest, RenameTemplateDialogOrdersTokensAndRefusesBadSeparators) {
    MainWindowOptions options;
    std::vector<CString> seen;
    CDialog::SetModalHook([&](CDialog& d) {
        auto& dlg = static_cast<CDlgRenTemplate&>(d);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_REN_PREVIEW), CString());
        // Title, then Artist: in that order.
        dlg.m_chkToken[1].SetCheck(1);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_REN_ARTIST + 1, BN_CLICKED), 0);
        dlg.m_chkToken[0].SetCheck(1);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_REN_ARTIST, BN_CLICKED), 0);
        seen.push_back(dlg.GetDlgItemText(IDC_REN_PREVIEW));
        // Down on the last row takes it to the top.
        dlg.m_lstTokens.SetCurSel(1);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_REN_DOWN, BN_CLICKED), 0);
        seen.push_back(dlg.GetDlgItemText(IDC_REN_PREVIEW));
        // A ':' in a separator: the message, and " - " again.
        dlg.SetDlgItemText(IDC_REN_SEP1, L"a:b");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_REN_SEP1), CString(L" - "));
        dlg.SetDlgItemText(IDC_REN_SEP1, L"_");
        seen.push_back(dlg.GetDlgItemText(IDC_REN_PREVIEW));
        // Unchecking Artist takes it out wherever it stands.
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_REN_SELECT_ALL, BN_CLICKED), 0);
        dlg.m_chkToken[0].SetCheck(0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_REN_ARTIST, BN_CLICKED), 0);
        EXPECT_EQ(dlg.Rows(), (std::vector<CString>{L"<Title>", L"<Album>", L"<Year>", L"<Comment>", L"<Track>"}));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_TRUE(EditRenameTemplate(panel.get(), options));
    CDialog::SetModalHook(nullptr);
    EXPECT_EQ(seen, (std::vector<CString>{L"<Title> - <Artist>", L"<Artist> - <Title>", L"<Artist>_<Title>"}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], CString(L"a filename can't contain any of the following \\/:*?<>|\""));
    // The rows fill StrT1 to StrT5 and the sixth slot stays empty. The preview joins them with "_"
    // as separator 1 and " - " for the others.
    EXPECT_EQ(options.StrT1, CString(L"<Title>"));
    EXPECT_EQ(options.StrT5, CString(L"<Track>"));
    EXPECT_EQ(options.StrT6, CString());
    EXPECT_EQ(options.Separator1, CString(L"_"));
    EXPECT_EQ(options.FormatPreview, CString(L"<Title>_<Album> - <Year> - <Comment> - <Track>"));
    // The flag records that a template has been stored.
    EXPECT_EQ(options.m_bRenTemplateLoaded, 1);

    // The stored template comes back into the dialog; Cancel keeps it.
    CDialog::SetModalHook([&](CDialog& d) {
        // On the second run the saved rows and separator come back. Remove All followed by Cancel
        // must leave options as they were.
        auto& dlg = static_cast<CDlgRenTemplate&>(d);
        EXPECT_EQ(dlg.Rows().size(), 5u);
        EXPECT_EQ(dlg.m_chkToken[0].GetCheck(), 0);
        EXPECT_EQ(dlg.m_chkToken[1].GetCheck(), 1);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_REN_SEP1), CString(L"_"));
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_REN_REMOVE_ALL, BN_CLICKED), 0);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    // Cancel makes EditRenameTemplate return false.
    EXPECT_FALSE(EditRenameTemplate(panel.get(), options));
    CDialog::SetModalHook(nullptr);
    EXPECT_EQ(options.StrT1, CString(L"<Title>"));
}

// What a peer reads of a file: mutagen's title and artist, and the md5 of
// the decoded audio.
std::string PeerTitle(const fs::path& f) {
    // Reads the tags with mutagen's easy interface and prints title|artist, falling back to the
    // keys Title and Author when a key is missing. stderr is merged in, so a failure shows up in
    // the compared text.
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys, mutagen; t = mutagen.File(sys.argv[1], easy=True); "
        "a = lambda k, w: str((t.get(k) or t.get(w) or [''])[0]); print(a('title', 'Title') + '|' + a('artist', "
        "'Author'))\" '" +
        f.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}
std::string AudioMd5(const fs::path& f) {
    // ffmpeg decodes only the audio streams and prints an md5 of the samples, so a tag edit that
    // leaves the audio alone keeps the same value.
    FILE* p = popen(("ffmpeg -v error -i '" + f.string() + "' -map 0:a -f md5 - 2>&1").c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
}

TEST_F(PanelCommandsTest, TagEditorListsUpdatesImportsTransfersAndRenamesByPath) {
    MakeFiles();
    // LOUD.MP3 tests an upper-case extension and .hidden.ogg a dot file: the first is listed and
    // the second is not.
    fs::copy_file(dir / "tone.mp3", dir / "LOUD.MP3");
    fs::copy_file(dir / "tone.ogg", dir / ".hidden.ogg");
    const std::string d = dir.string() + "/";
    // Gives the flac file a title for the editor to show when that file is selected.
    ASSERT_EQ(std::system(("metaflac --set-tag=TITLE='Flac Title' '" + d + "tone.flac'").c_str()), 0);
    renamerule::Template tmpl;
    tmpl.slots[0] = L"<Artist>";
    tmpl.slots[1] = L"<Title>";
    tmpl.preview = L"<Artist> - <Title>";
    // The Tag Option window gets the same kinds of providers as the editor's host below.
    CDlgTagOption option(&main, TagWindowHost{&model, [&] { return tmpl; }, [] { return true; },
                                              [this] { return engineFile; }});
    ASSERT_TRUE(option.Create(IDD_TAGOPTION, &main));
    TagEditorHost host;
    host.list = &model;
    host.renameTemplate = [&] { return tmpl; };
    host.unicodeId3 = [] { return true; };
    host.busyFile = [this] { return engineFile; };
    // The editor reaches the Tag Option window through this getter for Transfer and the File List
    // rename.
    host.tagOption = [&] { return &option; };
    host.advanced = true;
    // The folder chooser is expected to open at this folder.
    host.myMusic = P("");
    CDlgTagEditor editor(&main, host);
    ASSERT_TRUE(editor.Create(IDD_TAGEDITOR, &main));
    editor.ShowWindow(SW_SHOW);
    vrwx::ShowNow(editor.GetWxWindow());
    EXPECT_EQ(editor.m_list.GetItemCount(), 0);

    SetFolderDialogHook([&](const FolderDialogRequest& req, CString* folder) {
        EXPECT_EQ(req.initialFolder, P(""));
        *folder = Utf8ToWide(dir.string());
        return true;
    });
    {
        ProgressRecorder seen;
        // Browsing lists 5 files, so the box's range is 5 and its last position is 4.
        editor.OnBrowse();
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_TRUE(seen.boxes[0].shown);
        EXPECT_EQ(seen.boxes[0].upper, 5);
        EXPECT_EQ(seen.boxes[0].last, 4);
    }
    std::vector<CString> rows;
    for (int r = 0; r < editor.m_list.GetItemCount(); ++r) rows.push_back(editor.m_list.GetItemText(r, 0));
    // The names sort with upper case first, and .hidden.ogg is left out.
    EXPECT_EQ(rows, (std::vector<CString>{L"LOUD.MP3", L"tone.flac", L"tone.mp3", L"tone.ogg", L"tone.wma"}));
    // The list shows its one column without a header; every button tells what it does.
    EXPECT_TRUE(editor.m_list.GetWxWindow()->HasFlag(wxLC_NO_HEADER));
    for (const auto& [id, tip] : std::vector<std::pair<int, CString>>{
             {IDC_TE_BROWSE, L"Select a Folder"},
             {IDC_TE_IMPORT, L"Import tag content from a audio file"},
             {IDC_TE_TRANSFER, L"Transfer current tag content to the selected file in File List"},
             {IDC_TE_SETTINGS, L"Set rename template"},
             {IDC_TE_RENAME_TE, L"Rename current select file in TagEditor"},
             {IDC_TE_RENAME_FL, L"Rename current select file in File List"},
             {IDOK, L"Exit"}}) {
        auto* button = dynamic_cast<CEasyButton*>(editor.GetDlgItem(id));
        ASSERT_NE(button, nullptr) << id;
        CString text;
        button->GetToolTip().GetText(text, button);
        EXPECT_EQ(text, tip);
    }
    // Clears selection and focus on every row, then sets both on the row with that name, which
    // loads it as the editor's current file.
    auto select = [&](const wchar_t* name) {
        for (int r = 0; r < editor.m_list.GetItemCount(); ++r) {
            editor.m_list.SetItemState(r, 0, LVIS_SELECTED | LVIS_FOCUSED);
            if (editor.m_list.GetItemText(r, 0) == name)
                editor.m_list.SetItemState(r, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
    };
    select(L"tone.flac");
    EXPECT_EQ(editor.m_strCurrentFile, P("tone.flac"));
    EXPECT_EQ(editor.GetDlgItemText(IDC_TAG_TITLE), CString(L"Flac Title"));

    // Without the WMA library a WMA file's tag cannot be written: said, not
    // claimed.
    if (!g_WMCodec.IsLoaded()) {
        select(L"tone.wma");
        editor.SetDlgItemText(IDC_TAG_TITLE, L"Lost");
        messages.clear();
        editor.OnUpdate();
        EXPECT_EQ(messages, (std::vector<CString>{L"Write Tag Error!", L"Update Failed!"}));
        EXPECT_EQ(editor.GetDlgItemText(IDC_TAG_TITLE), CString(L"Lost"));  // the fields stay as typed
        ASSERT_TRUE(g_WMCodec.Load());
    }
    // Each format takes the edit; the audio is untouched.
    for (const char* name : {"tone.mp3", "tone.flac", "tone.ogg", "LOUD.MP3", "tone.wma"}) {
        SCOPED_TRACE(name);
        // The md5 of the decoded audio before the edit, compared again after it.
        const std::string before = AudioMd5(dir / name);
        select(Utf8ToWide(name).c_str());
        editor.SetDlgItemText(IDC_TAG_TITLE, (L"New " + Utf8ToWide(name)).c_str());
        editor.SetDlgItemText(IDC_TAG_ARTIST, L"Ana");
        messages.clear();
        editor.OnUpdate();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], CString(L"Update Success!"));
        EXPECT_EQ(PeerTitle(dir / name), "New " + std::string(name) + "|Ana");
        EXPECT_EQ(AudioMd5(dir / name), before);
    }
    // A file being played is not retagged.
    engineFile = P("tone.ogg");
    select(L"tone.ogg");
    messages.clear();
    editor.OnUpdate();
    EXPECT_EQ(messages, std::vector<CString>{L"Please stop playing or recording first!"});
    engineFile.Empty();

    // Import fills the fields from another file; the current file stays.
    SetFileDialogHook([&](const FileDialogRequest&, std::vector<CString>* paths, DWORD*) {
        paths->push_back(P("tone.flac"));
        return true;
    });
    editor.OnImport();
    EXPECT_EQ(editor.GetDlgItemText(IDC_TAG_TITLE), CString(L"New tone.flac"));
    EXPECT_EQ(editor.m_strCurrentFile, P("tone.ogg"));

    // Transfer: into the Tag Option window's entry and its idle file.
    filelist::AddChosenFiles(model, {P("tone.mp3")}, 1);
    option.SetFromFileList(0, P("tone.mp3"), TagRecord());
    messages.clear();
    editor.SetDlgItemText(IDC_TAG_TITLE, L"Moved Over");
    editor.OnTransfer();
    EXPECT_EQ(messages, std::vector<CString>{L"Transfer Tag Success!"});
    EXPECT_EQ(PeerTitle(dir / "tone.mp3"), "Moved Over|Ana");

    // Rename by the template: the list, the file list and the Tag Option
    // window follow the new path.
    select(L"tone.mp3");
    editor.SetDlgItemText(IDC_TAG_ARTIST, L"Ana");
    editor.SetDlgItemText(IDC_TAG_TITLE, L"Moved Over");
    editor.OnRenameInEditor();
    EXPECT_TRUE(fs::exists(dir / "Ana - Moved Over.mp3"));
    EXPECT_FALSE(fs::exists(dir / "tone.mp3"));
    EXPECT_EQ(editor.m_strCurrentFile, P("Ana - Moved Over.mp3"));
    EXPECT_EQ(model.GetItemPath(0), P("Ana - Moved Over.mp3"));
    EXPECT_EQ(option.m_strFilePath, P("Ana - Moved Over.mp3"));
    rows.clear();
    for (int r = 0; r < editor.m_list.GetItemCount(); ++r) rows.push_back(editor.m_list.GetItemText(r, 0));
    // The renamed file keeps its place at index 2 in the editor's sorted list.
    EXPECT_EQ(rows[2], CString(L"Ana - Moved Over.mp3"));
    // Its own name again: nothing happens.
    messages.clear();
    editor.OnRenameInEditor();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fs::exists(dir / "Ana - Moved Over.mp3"));
    // A taken name is refused and nothing is replaced.
    const auto oggSize = fs::file_size(dir / "tone.ogg");
    // RenameCurrent takes the new file name directly and returns false when it refuses.
    EXPECT_FALSE(editor.RenameCurrent(L"tone.ogg"));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(fs::file_size(dir / "tone.ogg"), oggSize);
    EXPECT_TRUE(fs::exists(dir / "Ana - Moved Over.mp3"));
    // A tag text with a path in it never leaves the folder.
    messages.clear();
    // With "../../escape" as the artist, the name made from the template would hold '/', so the
    // rename is refused with one message.
    editor.SetDlgItemText(IDC_TAG_ARTIST, L"../../escape");
    editor.OnRenameInEditor();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].Find(L"A filename cannot contain"), -1);
    EXPECT_TRUE(fs::exists(dir / "Ana - Moved Over.mp3"));
    // RenameFL: the Tag Option window's file by its own tag.
    option.m_tag.strArtist = L"Bo";
    option.m_tag.strTitle = L"Final";
    editor.OnRenameInFileList();
    EXPECT_TRUE(fs::exists(dir / "Bo - Final.mp3"));
    EXPECT_EQ(model.GetItemPath(0), P("Bo - Final.mp3"));
    EXPECT_EQ(option.m_strFilePath, P("Bo - Final.mp3"));
    EXPECT_EQ(editor.m_strCurrentFile, P("Bo - Final.mp3"));
    editor.DestroyWindow();
    option.DestroyWindow();
}

// Tag Option's Save goes by the file the window shows: a row number that
// another row's removal gave to another file is not followed, and a file no
// longer listed is refused, its file untouched.
TEST_F(PanelCommandsTest, TagOptionSavesOnlyIntoTheFileItShows) {
    // Two one-second mono MP3s with ID3v1 tags only, titled "Take a" and "Take b", by "Artist a"
    // and "Artist b".
    for (const std::string name : {"a", "b"})
        Make("sox -q -n -r 44100 -c 1 -b 16 -t wav - synth 1 sine 440 | lame --quiet --id3v1-only --tt 'Take " +
                 name + "' --ta 'Artist " + name + "' - '" + (dir / (name + ".mp3")).string() + "'",
             dir / (name + ".mp3"));
    filelist::AddChosenFiles(model, {P("a.mp3"), P("b.mp3")}, 1);
    CDlgTagOption option(&main, TagWindowHost{&model, {}, [] { return false; }, [this] { return engineFile; }});
    ASSERT_TRUE(option.Create(IDD_TAGOPTION, &main));
    // The window shows b.mp3, row 1; a.mp3 above it leaves and the window
    // is not told.
    option.SetFromFileList(1, P("b.mp3"), model.GetEntry(1)->tag);
    model.RemoveRow(0);
    option.SetDlgItemText(IDC_TAG_TITLE, L"For b");
    messages.clear();
    option.OnSave();
    EXPECT_EQ(messages, std::vector<CString>{L"Save Tag Success!"});
    EXPECT_EQ(PeerTitle(dir / "b.mp3"), "For b|Artist b");
    EXPECT_EQ(PeerTitle(dir / "a.mp3"), "Take a|Artist a");
    // The model entry that now holds b.mp3, at row 0, takes the new title too.
    EXPECT_EQ(model.GetEntry(0)->tag.strTitle, L"For b");
    // b.mp3 leaves too: refused.
    model.RemoveRow(0);
    // a.mp3 comes back as the only row, so neither the stored row number nor any listed row leads
    // to b.mp3.
    filelist::AddChosenFiles(model, {P("a.mp3")}, 1);
    option.SetDlgItemText(IDC_TAG_TITLE, L"Nowhere");
    messages.clear();
    option.OnSave();
    EXPECT_EQ(messages, std::vector<CString>{L"The file is no longer in the file list: \"" + P("b.mp3") + L"\""});
    EXPECT_EQ(PeerTitle(dir / "b.mp3"), "For b|Artist b");
    EXPECT_EQ(PeerTitle(dir / "a.mp3"), "Take a|Artist a");
    option.DestroyWindow();
}

}  // namespace
