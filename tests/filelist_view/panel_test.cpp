// The file list panel on the screen: its columns without a header, its rows for added files, a recording's
// row as the heartbeat updates it, the active row's colours, the double
// click and the panel's own close box.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/listctrl.h>
#include <wx/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/FileListPanel.h"
#include "app/core/FileListCommands.h"
#include "app/core/OptionPages.h"
#include "app/core/OptionsFile.h"
#include "platform/text.h"
#include "platform/wx/gdi.h"
#include "platform/wx/wxlayer.h"

namespace {

namespace fs = std::filesystem;

const vrwx::DlgTemplate& MainTemplate() {
    static const vrwx::DlgTemplate t = {100, L"Main window", 200, 60, {}};
    return t;
}

// Stands in for the main window: it counts the commands the panel sends
// and posts to it.
class FakeMainWindow : public CDialog {
public:
    FakeMainWindow() : CDialog(MainTemplate(), nullptr) {
        for (UINT id : {IDC_RECORD, IDC_STOP, IDC_PLAY,
                        IDC_FILELIST})
            MapClicked(id, [this, id] { commands.push_back(id); });
    }
    std::vector<UINT> commands;
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vr_filelist_view_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(main.Create(nullptr));
        vrwx::ShowNow(main.GetWxWindow());
        panel = std::make_unique<CDlgFileList>(model, &options);
        ASSERT_TRUE(panel->Create(IDD_FILELIST, &main));
        EXPECT_FALSE(panel->IsWindowVisible());  // the main window shows it
        panel->ShowWindow(SW_SHOW);
        vrwx::ShowNow(panel->GetWxWindow());
    }
    void TearDown() override {
        panel.reset();
        vrwx::PumpUntil([] { return false; }, 20);
        fs::remove_all(dir);
    }

    CString PathOf(const char* name) const { return Utf8ToWide((dir / name).string()); }
    // WAV files take0001 ... in the test's folder, as Batch Add names them.
    batchadd::Series TakeSeries(int count) const {
        batchadd::Series series;
        series.folder = Utf8ToWide(dir.string());
        series.tmpl = L"take####";
        series.from = 1;
        series.to = count;
        series.typeIndex = 4;  // WAV
        return series;
    }
    CString Text(int row, int column) { return panel->m_list.GetItemText(row, column); }
    std::vector<CString> Row(int row) {
        std::vector<CString> v;
        for (int c = 0; c < CFileListModel::COL_COUNT; ++c) v.push_back(Text(row, c));
        return v;
    }
    bool ListSelected(int row) { return panel->m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED; }

    fs::path dir;
    FakeMainWindow main;
    CFileListModel model;
    MainWindowOptions options;
    std::unique_ptr<CDlgFileList> panel;
};

// sox makes a sine WAV of the given length and format.
void Sox(const fs::path& path, int seconds, int rate, int channels) {
    const std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                            " -b 16 '" + path.string() + "' synth " + std::to_string(seconds) + " sine 440";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "sox is needed to make the test's WAV files: " << cmd;
    ASSERT_TRUE(fs::exists(path));
}

TEST_F(PanelTest, ShowsRowsOfAddedWavFilesWithDurationAndSize) {
    ASSERT_NO_FATAL_FAILURE(Sox(dir / "long.wav", 65, 8000, 1));      // 1,040,044 bytes
    ASSERT_NO_FATAL_FAILURE(Sox(dir / "short.wav", 3, 44100, 2));     // 529,244 bytes
    std::ofstream((dir / "empty.wav").string()).close();

    // The list is a report of four columns without a header; the name
    // column takes the width the others leave, also when the panel widens.
    CAdListCtrl& list = panel->m_list;
    ASSERT_EQ(list.GetColumnCount(), 4);
    EXPECT_EQ(list.GetColumnWidth(1), 60);
    EXPECT_EQ(list.GetColumnWidth(2), 70);
    EXPECT_EQ(list.GetColumnWidth(3), 70);
    EXPECT_TRUE(list.List()->HasFlag(wxLC_NO_HEADER));
    auto fills = [&] {
        RECT c{};
        list.GetClientRect(&c);
        return list.GetColumnWidth(0) == c.right - c.left - 200;
    };
    EXPECT_TRUE(fills()) << list.GetColumnWidth(0);
    RECT before{};
    panel->GetWindowRect(&before);
    panel->MoveWindow(before.left, before.top, before.right - before.left + 150, before.bottom - before.top);
    ASSERT_TRUE(vrwx::PumpUntil([&] {
        RECT c{};
        list.GetClientRect(&c);
        return c.right - c.left > 200 + 190 + 100 && fills();
    }, 3000)) << list.GetColumnWidth(0);

    for (const char* name : {"long.wav", "short.wav", "empty.wav"})
        ASSERT_TRUE(model.AddNewEntry(FALSE, PathOf(name), nullptr));
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Row(0), (std::vector<CString>{L"1. long.wav", L"01:05", L"1,015 KB", L" "}));
    EXPECT_EQ(Row(1), (std::vector<CString>{L"2. short.wav", L"00:03", L"516 KB", L" "}));
    EXPECT_EQ(Row(2), (std::vector<CString>{L"3. empty.wav", L"00:00", L"0 KB", L" "}));
    // The newest entry is the selected one, in the list as in the model.
    EXPECT_FALSE(ListSelected(0));
    EXPECT_TRUE(ListSelected(2));

    // A path already listed selects its row and adds none.
    ASSERT_TRUE(model.AddNewEntry(FALSE, PathOf("short.wav"), nullptr));
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_TRUE(ListSelected(1));
    EXPECT_FALSE(ListSelected(2));

    // The user's selection in the list is the model's.
    list.SetItemState(1, 0, LVIS_SELECTED);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(model.GetSelectedCount(), 1);
    EXPECT_EQ(model.GetSelectedPath(FALSE), PathOf("long.wav"));
    // A row that becomes focused and selected shows its tag.
    int tagRow = -2;
    CString tagPath;
    panel->SetShowTagHandler([&](int row, const CString& path, const TagRecord&) {
        tagRow = row;
        tagPath = path;
    });
    list.SetItemState(0, 0, LVIS_SELECTED);
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(tagRow, 1);
    EXPECT_EQ(tagPath, PathOf("short.wav"));
    list.SetItemState(1, 0, LVIS_SELECTED);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);

    // Rows follow removal and renumbering, and clearing.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    model.RemoveRow(0);
    model.RenumberRows();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_FALSE(model.IsSelected(0));
    EXPECT_FALSE(ListSelected(0));
    EXPECT_TRUE(model.IsSelected(1));
    EXPECT_TRUE(ListSelected(1));
    EXPECT_EQ(Text(0, 0), L"1. short.wav");
    EXPECT_EQ(Text(1, 0), L"2. empty.wav");
    model.ClearList();
    EXPECT_EQ(list.GetItemCount(), 0);
}

// The list reads its rows from the model: a long series added through
// Batch Add's path shows every row as the model holds it; a row far down
// takes the selection both ways and the active colours; removing rows keeps
// the selection on its rows; a sort moves the model's rows; a panel made
// later over the same rows shows them with their selection and mark.
TEST_F(PanelTest, ALongSeriesIsReadFromTheModelWithItsSelectionColoursAndSort) {
    CAdListCtrl& list = panel->m_list;
    EXPECT_TRUE(list.IsOwnerData());
    const batchadd::Series series = TakeSeries(3000);
    panel->AddSeries(series);
    ASSERT_EQ(list.GetItemCount(), 3000);
    EXPECT_EQ(Row(0), (std::vector<CString>{L"1. take0001.wav", L"00:00", L"0 KB", L" "}));
    EXPECT_EQ(Row(2999), (std::vector<CString>{L"3000. take3000.wav", L"00:00", L"0 KB", L" "}));
    // The same series again adds nothing.
    panel->AddSeries(series);
    EXPECT_EQ(list.GetItemCount(), 3000);

    list.SetItemState(2500, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(model.IsSelected(2500));
    model.SetSelected(10, true);
    EXPECT_TRUE(ListSelected(10));
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    list.SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(model.GetSelectedCount(), 0);

    model.SetSelected(2999, true);
    ASSERT_EQ(model.GetSelectedPath(TRUE), model.GetItemPath(2999));
    model.SetActiveStatus(L"Recording");
    EXPECT_EQ(list.GetActiveRow(), 2999);
    EXPECT_EQ(Text(2999, 3), L"Recording");
    list.SetItemState(2999, 0, LVIS_SELECTED);
    EXPECT_EQ(FromWxColour(list.List()->GetItemBackgroundColour(2999)), RGB(200, 0, 200));
    EXPECT_EQ(FromWxColour(list.List()->GetItemTextColour(2999)), RGB(255, 255, 255));
    EXPECT_NE(FromWxColour(list.List()->GetItemBackgroundColour(2998)), RGB(200, 0, 200));

    list.SetItemState(2500, LVIS_SELECTED, LVIS_SELECTED);
    model.RemoveRow(0);
    model.RemoveRow(0);
    ASSERT_EQ(list.GetItemCount(), 2998);
    EXPECT_TRUE(ListSelected(2498));
    EXPECT_TRUE(model.IsSelected(2498));
    EXPECT_EQ(model.GetSelectedCount(), 1);
    EXPECT_EQ(list.GetActiveRow(), 2997);
    EXPECT_EQ(Text(2997, 3), L"Recording");

    // A panel made later over the same rows.
    {
        CDlgFileList later(model, nullptr);
        ASSERT_TRUE(later.Create(IDD_FILELIST, &main));
        EXPECT_EQ(later.m_list.GetItemCount(), 2998);
        EXPECT_EQ(later.m_list.GetItemText(2997, 0), L"3000. take3000.wav");
        EXPECT_TRUE(later.m_list.GetItemState(2498, LVIS_SELECTED));
        EXPECT_EQ(later.m_list.GetSelectedCount(), 1u);
        EXPECT_EQ(later.m_list.GetActiveRow(), 2997);
    }
    model.SetView(panel.get());

    // Sorting the list by a column's text orders the model's rows.
    model.ClearList();
    for (const char* name : {"b.wav", "c.wav", "a.wav"}) model.AddFileRow(PathOf(name), nullptr);
    ASSERT_TRUE(list.SortByColumnText(0, FALSE, 0, -1));  // "3. a", "2. c", "1. b"
    EXPECT_EQ(model.GetItemPath(0), PathOf("a.wav"));
    EXPECT_EQ(model.GetItemPath(2), PathOf("b.wav"));
    EXPECT_EQ(Text(0, 0), L"3. a.wav");
    EXPECT_EQ(Text(2, 0), L"1. b.wav");
}

// A thousand of three thousand rows removed at once (the selected ones,
// but for the file being recorded): the list keeps the selection, the focus
// and the active colours with their rows, and goes on reporting the user's
// selection to the model.
TEST_F(PanelTest, ManyRowsRemovedAtOnceKeepSelectionFocusAndMarkWithTheirRows) {
    CAdListCtrl& list = panel->m_list;
    const batchadd::Series series = TakeSeries(3000);
    panel->AddSeries(series);
    ASSERT_EQ(list.GetItemCount(), 3000);
    model.SetSelected(2401, true);
    model.GetSelectedPath(TRUE);
    model.SetActiveStatus(L"Recording");
    model.SetSelected(2401, false);
    for (int row = 0; row < 3000; row += 3) list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(1500, LVIS_FOCUSED, LVIS_FOCUSED);
    ASSERT_EQ(model.GetSelectedCount(), 1000);

    // Row 2400 is being recorded by the engine: it stays, selected.
    EXPECT_TRUE(filelist::RemoveSelectedRows(model, model.GetItemPath(2400)));
    ASSERT_EQ(model.GetRowCount(), 2001);
    ASSERT_EQ(list.GetItemCount(), 2001);
    EXPECT_EQ(Row(0), (std::vector<CString>{L"1. take0002.wav", L"00:00", L"0 KB", L" "}));
    EXPECT_EQ(Text(1600, 0), L"1601. take2401.wav");
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_TRUE(ListSelected(1600));
    EXPECT_TRUE(model.IsSelected(1600));
    // Row 1500 went: the focus is on the next row that stayed, 1501.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1000);
    EXPECT_EQ(Text(1000, 0), L"1001. take1502.wav");
    EXPECT_EQ(model.m_nActiveRow, 1601);
    EXPECT_EQ(list.GetActiveRow(), 1601);
    EXPECT_EQ(Text(1601, 3), L"Recording");

    list.SetItemState(5, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(1600, 0, LVIS_SELECTED);
    vrwx::PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(model.IsSelected(5));
    EXPECT_FALSE(model.IsSelected(1600));
    EXPECT_EQ(model.GetSelectedCount(), 1);
}

TEST_F(PanelTest, RecordingRowFollowsSizeAndDurationOnEachTick) {
    CRecOption_Automation_FileAppend append;
    append.Location = Utf8ToWide(dir.string());
    append.AppendMode = 1;  // sequence number
    append.FileType = 4;    // WAV
    model.SetFileAppendPage(&append);

    // A double click with no row selected adds a new entry named by the rule.
    NMITEMACTIVATE nm;
    panel->m_list.SendMouseNotify(NM_DBLCLK, nm);
    CAdListCtrl& list = panel->m_list;
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(Row(0), (std::vector<CString>{L"1. TOQ_1.wav", L"00:00", L"0 KB", L" "}));
    EXPECT_TRUE(ListSelected(0));
    EXPECT_TRUE(main.commands.empty());

    // The main window starts recording into it.
    ASSERT_EQ(model.GetSelectedPath(TRUE), PathOf("TOQ_1.wav"));
    model.SetActiveStatus(L"Recording");
    EXPECT_EQ(list.GetActiveRow(), 0);
    EXPECT_EQ(Text(0, 3), L"Recording");

    // Each tick: the recorded bytes and seconds.
    struct Tick {
        ULONGLONG bytes;
        UINT seconds;
        const wchar_t* size;
        const wchar_t* time;
    };
    const Tick ticks[] = {
        {44, 0, L"44 bytes", L"00:00"},
        {176444, 1, L"172 KB", L"00:01"},
        {635040044ULL, 3600, L"620,156 KB", L"01:00:00"},
        {3000000000ULL, 17006, L"2,929,687 KB", L"04:43:26"},  // past 2 GB
    };
    for (const Tick& t : ticks) {
        model.SetActiveSize(t.bytes);
        model.SetActiveDuration(t.seconds);
        vrwx::PumpPending();
        EXPECT_EQ(Text(0, 2), t.size) << t.bytes;
        EXPECT_EQ(Text(0, 1), t.time) << t.seconds;
        EXPECT_EQ(model.GetEntry(0)->nSize, t.bytes);
    }

    // The active row shows its colours once the selection leaves it.
    list.SetItemState(0, 0, LVIS_SELECTED);
    EXPECT_FALSE(model.IsSelected(0));
    EXPECT_EQ(list.ColorsOfRow(0).back, RGB(200, 0, 200));
    EXPECT_EQ(list.ColorsOfRow(0).text, RGB(255, 255, 255));
    EXPECT_EQ(FromWxColour(list.List()->GetItemBackgroundColour(0)), RGB(200, 0, 200));
    model.m_crActiveBk = RGB(10, 20, 200);
    model.m_crActiveText = RGB(250, 250, 0);
    model.SetActiveRowColors();
    EXPECT_EQ(list.ColorsOfRow(0).back, RGB(10, 20, 200));
    EXPECT_EQ(list.ColorsOfRow(0).text, RGB(250, 250, 0));

    model.SetActiveStatus(L"Stop");
    EXPECT_EQ(Text(0, 3), L"Stop");
    EXPECT_TRUE(model.IsItemIdle(0));

    // A double click on a selected row with a duration stops, then plays;
    // without a duration it records.
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    panel->m_list.SendMouseNotify(NM_DBLCLK, nm);
    EXPECT_EQ(main.commands, (std::vector<UINT>{IDC_STOP}));  // sent at once
    ASSERT_TRUE(vrwx::PumpUntil([&] { return main.commands.size() == 2; }, 3000));
    EXPECT_EQ(main.commands[1], IDC_PLAY);
    model.SetActiveDuration(0);
    main.commands.clear();
    panel->m_list.SendMouseNotify(NM_DBLCLK, nm);
    ASSERT_TRUE(vrwx::PumpUntil([&] { return main.commands.size() == 2; }, 3000));
    EXPECT_EQ(main.commands, (std::vector<UINT>{IDC_STOP, IDC_RECORD}));
    EXPECT_EQ(list.GetItemCount(), 1);
}

TEST_F(PanelTest, CloseBoxHidesThePanelAndTheNextStartKeepsItHidden) {
    const CString ini = PathOf("config.ini");
    RecordOptionPages pages;
    options.m_nShowPanel = MainWindowOptions::PANEL_FILE_LIST;
    auto storedPanel = [&] {
        COptionsFile::Save(ini, pages, options, &model);
        MainWindowOptions next;
        next.m_nShowPanel = -1;
        RecordOptionPages nextPages;
        CFileListModel nextList;
        COptionsFile::Load(ini, nextPages, next, &nextList);
        return next.m_nShowPanel;
    };
    EXPECT_EQ(storedPanel(), MainWindowOptions::PANEL_FILE_LIST);

    // Esc leaves the panel as it is; Enter asks the main window to hide it.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(panel->IsWindowVisible());
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(main.commands, (std::vector<UINT>{IDC_FILELIST}));

    // The close box, as the window manager sends it.
    panel->GetWxWindow()->Close();
    ASSERT_TRUE(vrwx::PumpUntil([&] { return !panel->IsWindowVisible(); }, 3000));
    EXPECT_TRUE(panel->HasWindow());  // hidden, not destroyed
    EXPECT_EQ(options.m_nShowPanel, MainWindowOptions::PANEL_NONE);
    EXPECT_EQ(storedPanel(), MainWindowOptions::PANEL_NONE);

    // Shown again, the panel still shows the model's rows.
    model.AddFileRow(PathOf("later.wav"), nullptr);
    panel->ShowWindow(SW_SHOW);
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(panel->m_list.GetItemCount(), 1);
}

}  // namespace
