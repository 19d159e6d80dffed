// Batch Add into the file list panel: the rows of a numbered series added
// through the panel's own path (its model, the progress box, the list on
// the screen, drawn once at the end), against a plain list of the same
// toolkit that reads the same files (their sizes; the series' files do not
// exist yet, as Batch Add's targets) and shows the same four texts per row.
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
#include <string>

#include "app/FileListPanel.h"
#include "app/core/BatchAddName.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/wx/gdi.h"
#include "platform/wx/programres.h"
#include "platform/wx/wxlayer.h"
#include "res/resources.h"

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

BENCHMARK(BM_PanelBatchAdd)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainList)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);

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
