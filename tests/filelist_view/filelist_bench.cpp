// The file list panel's bulk commands on a long list.  Batch Add: the
// rows of a numbered series added through the panel's own path (its model,
// the progress box, the list on the screen, drawn once at the end), against
// a plain list of the same toolkit that reads the same files (their sizes;
// the series' files do not exist yet, as Batch Add's targets) and shows the
// same four texts per row.  Then, on a list of that many rows on the
// screen: every row selected (a click on the first, Shift+End), Remove
// Selected of every row and of every second row, Delete from the Disk of
// every second row (their files exist; the trash takes them at once, after
// the question), Clear FileList and the exit (the panel and its rows
// freed).
// A benchmark, not a test: run it by hand under the harness's display,
//   eval "$(scripts/harness start)"; build-bench/bin/filelist_bench
// The counter per_row is the wall time of one row: it should not grow with
// the number of rows.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/FileListPanel.h"
#include "app/core/BatchAddName.h"
#include "app/core/FileListCommands.h"
#include "ui/DlgMsg.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/wx/controls.h"
#include "platform/wx/gdi.h"
#include "platform/wx/programres.h"
#include "platform/wx/wxlayer.h"
#include "res/resources.h"

// Last: the X headers' macros clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Between two rounds the toolkit's loop runs what it has left, as the
// program's main loop does after a command: closed windows are freed.
void Settle() {
    vrwx::PumpPending();
    wxTheApp->ProcessIdle();
}

const vrwx::DlgTemplate& MainTemplate() {
    static const vrwx::DlgTemplate t = {100, L"Main window", 200, 60, {}};
    return t;
}

// The series Batch Add makes for rows names: MP3 files in a folder of
// their own that is never made.
batchadd::Series SeriesOf(int rows) {
    batchadd::Series s;
    s.folder = Utf8ToWide("/tmp/vr-filelist-bench-" + std::to_string(getpid()) + "/");
    s.tmpl = L"My#####";
    s.from = 1;
    s.to = rows;
    s.step = 1;
    s.typeIndex = 1;
    return s;
}

void PerRow(benchmark::State& state, int rows) {
    state.counters["per_row"] =
        benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PanelBatchAdd(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const batchadd::Series series = SeriesOf(rows);
    CDialog main(MainTemplate(), nullptr);
    main.Create(nullptr);
    vrwx::ShowNow(main.GetWxWindow());
    CFileListModel model;
    CDlgFileList panel(model, nullptr);
    panel.Create(IDD_FILELIST, &main);
    panel.ShowWindow(SW_SHOW);
    vrwx::ShowNow(panel.GetWxWindow());
    for (auto _ : state) {
        panel.AddSeries(series);
        panel.m_list.GetWxWindow()->Update();
        state.PauseTiming();
        if (model.GetRowCount() != rows) state.SkipWithError("rows missing");
        model.ClearList();
        Settle();
        state.ResumeTiming();
    }
    PerRow(state, rows);
    panel.DestroyWindow();
    main.DestroyWindow();
    vrwx::PumpPending();
}

void BM_PlainList(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const batchadd::Series series = SeriesOf(rows);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Plain list", wxDefaultPosition, wxSize(530, 260));
    auto* list =
        new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
    list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 190);
    list->InsertColumn(1, "Time", wxLIST_FORMAT_RIGHT, 60);
    list->InsertColumn(2, "Size", wxLIST_FORMAT_RIGHT, 70);
    list->InsertColumn(3, "Status", wxLIST_FORMAT_LEFT, 70);
    frame->Show();
    vrwx::ShowNow(frame);
    for (auto _ : state) {
        for (const CString& path : batchadd::SeriesPaths(series)) {
            ULONGLONG size = 0;
            if (!GetFileSize64(path.c_str(), &size)) size = 0;
            const long row = list->GetItemCount();
            const CString name = path.Mid(path.ReverseFind(L'/') + 1);
            list->InsertItem(row, wxString(CString::FormatNew(L"%ld. %s", row + 1, name.c_str()).c_str()));
            list->SetItem(row, 1, wxString(CFileListModel::FormatDuration(0).c_str()));
            list->SetItem(row, 2, wxString(CFileListModel::FormatSize(size).c_str()));
            list->SetItem(row, 3, " ");
        }
        list->Update();
        state.PauseTiming();
        if (list->GetItemCount() != rows) state.SkipWithError("rows missing");
        list->DeleteAllItems();
        Settle();
        state.ResumeTiming();
    }
    PerRow(state, rows);
    frame->Destroy();
    vrwx::PumpPending();
}

// The panel on the screen over a model of its own, as the main window
// holds them.
class Screen {
public:
    Screen() : m_main(MainTemplate(), nullptr), m_panel(m_model, nullptr) {
        m_main.Create(nullptr);
        vrwx::ShowNow(m_main.GetWxWindow());
        m_panel.Create(IDD_FILELIST, &m_main);
        m_panel.ShowWindow(SW_SHOW);
        vrwx::ShowNow(m_panel.GetWxWindow());
    }
    ~Screen() {
        m_panel.DestroyWindow();
        m_main.DestroyWindow();
        vrwx::PumpPending();
    }
    CFileListModel& Model() { return m_model; }
    CDlgFileList& Panel() { return m_panel; }
    // The rows of the series, the list drawn, nothing selected.
    void Fill(const batchadd::Series& series) {
        m_model.ClearList();
        filelist::AddSeries(m_model, series, nullptr);
        Drawn();
    }
    void Drawn() {
        m_panel.m_list.GetWxWindow()->Update();
        Settle();
    }
    // Every row selected as the user does it: a click on the first row,
    // then Shift+End, through the display's own input (XTest).
    void SelectAll() {
        wxWindow* rows = vrwx::ListRowsWindow(m_panel.m_list.List());
        // Never twice at the same place: two clicks in a short while there
        // would make a double click.
        static int round = 0;
        const wxPoint first = rows->ClientToScreen(wxPoint(20 + 40 * (round++ % 2), 8));
        Display* d = XOpenDisplay(nullptr);
        // A click on a window just shown may be lost: clicked again.
        for (int tries = 0; tries < 10 && m_model.GetSelectedCount() != 1; ++tries) {
            XTestFakeMotionEvent(d, -1, first.x, first.y, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
            vrwx::PumpUntil([this] { return m_model.GetSelectedCount() == 1; }, 500);
        }
        const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), end = XKeysymToKeycode(d, XK_End);
        XTestFakeKeyEvent(d, shift, True, 0);
        XTestFakeKeyEvent(d, end, True, 0);
        XTestFakeKeyEvent(d, end, False, 0);
        XTestFakeKeyEvent(d, shift, False, 0);
        XFlush(d);
        vrwx::PumpUntil([this] { return m_model.GetSelectedCount() == m_model.GetRowCount(); }, 60000);
        XCloseDisplay(d);
    }
    // Every second row selected, from the first.
    void SelectEverySecond() {
        for (int row = 0; row < m_model.GetRowCount(); row += 2) m_model.SetSelected(row, true);
    }

private:
    CDialog m_main;
    CFileListModel m_model;
    CDlgFileList m_panel;
};

// One round: prepare (untimed) on the filled screen, then the timed job,
// the list drawn at its end.
void OnFilledList(benchmark::State& state, const std::function<void(Screen&)>& prepare,
                  const std::function<void(Screen&)>& job, const std::function<bool(Screen&, int)>& check) {
    const int rows = static_cast<int>(state.range(0));
    const batchadd::Series series = SeriesOf(rows);
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        screen.Fill(series);
        if (prepare) prepare(screen);
        screen.Drawn();
        state.ResumeTiming();
        job(screen);
        screen.Panel().m_list.GetWxWindow()->Update();
        state.PauseTiming();
        if (!check(screen, rows)) {
            state.SkipWithError("the list is not as the job leaves it");
            break;
        }
        state.ResumeTiming();
    }
    PerRow(state, rows);
}

void BM_SelectAll(benchmark::State& state) {
    OnFilledList(
        state, nullptr, [](Screen& s) { s.SelectAll(); s.Drawn(); },
        [](Screen& s, int rows) { return s.Model().GetSelectedCount() == rows; });
}

void BM_RemoveEveryRow(benchmark::State& state) {
    OnFilledList(
        state, [](Screen& s) { s.SelectAll(); }, [](Screen& s) { s.Panel().RemoveSelected(FALSE); },
        [](Screen& s, int) { return s.Model().GetRowCount() == 0; });
}

void BM_RemoveEverySecondRow(benchmark::State& state) {
    OnFilledList(
        state, [](Screen& s) { s.SelectEverySecond(); }, [](Screen& s) { s.Panel().RemoveSelected(FALSE); },
        [](Screen& s, int rows) { return s.Model().GetRowCount() == rows / 2 && s.Model().GetSelectedCount() == 0; });
}

// The rows' files exist; the trash takes each at once, as the shell's job
// does once the user said Yes to its question.
void BM_DeleteEverySecondFromTheDisk(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const batchadd::Series series = SeriesOf(rows);
    std::filesystem::create_directories(WideToUtf8(series.folder));
    for (const CString& path : batchadd::SeriesPaths(series)) std::ofstream(WideToUtf8(path));
    auto trash = [](const std::vector<CString>& paths) {
        for (const CString& p : paths) std::remove(WideToUtf8(p).c_str());
        return true;
    };
    OnFilledList(
        state, [](Screen& s) { s.SelectEverySecond(); },
        [&trash](Screen& s) {
            std::optional<CProgressBox> box;
            filelist::DeleteSelectedFiles(s.Model(), CString(), trash, [&](int pos) {
                if (!box) box.emplace(&s.Panel(), s.Model().GetRowCount());
                box->SetPos(pos);
            });
        },
        [&series](Screen& s, int rows) {
            // The files come back for the next round.
            for (const CString& path : batchadd::SeriesPaths(series)) std::ofstream(WideToUtf8(path), std::ios::app);
            return s.Model().GetRowCount() == rows / 2;
        });
    std::filesystem::remove_all(WideToUtf8(series.folder));
}

void BM_ClearFileList(benchmark::State& state) {
    OnFilledList(
        state, [](Screen& s) { s.SelectAll(); }, [](Screen& s) { s.Panel().ClearList(); },
        [](Screen& s, int) { return s.Model().GetRowCount() == 0; });
}

// The exit with a long list: the panel's window goes, then the rows.
void BM_ExitWithTheList(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const batchadd::Series series = SeriesOf(rows);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        screen->Fill(series);
        screen->Model().SetSelected(0, true);
        screen->Drawn();
        state.ResumeTiming();
        screen.reset();
    }
    PerRow(state, rows);
}

BENCHMARK(BM_PanelBatchAdd)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainList)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveEveryRow)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveEverySecondRow)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteEverySecondFromTheDisk)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearFileList)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExitWithTheList)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "filelist_bench: DISPLAY is not set (eval \"$(scripts/harness start)\" first).\n");
        return 1;
    }
    setenv("GSETTINGS_BACKEND", "memory", 1);
    vrwx::SetProgramResourceFinder(FindProgramResource);
    if (!vrwx::StartWindowLayer(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vrwx::StopWindowLayer();
    return 0;
}
