/*
 * Carries out the file list's commands on a CFileListModel. These add chosen files or a numbered
 * series, and remove, trash or move the selected rows. It also decides menu enabling and the pause
 * item's text. The removal commands first gather selected rows from the last through
 * TakeSelectedRows, skipping busy rows and the engine's open file. They then act on the files and
 * drop only the rows whose file is gone. Every command that changes rows ends with RenumberRows.
 * Progress goes to an optional StepReport callback.
 */
#include "app/core/FileListCommands.h"

#include <algorithm>

#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaManager.h"
#include "platform/files.h"

namespace filelist {

const wchar_t* const kAddFilesTitle = L"New/Open File";

namespace {

// The rows are visited from the last: once row is done, rows - row of them
// are behind.
void ReportVisited(const StepReport& step, int rows, int row) {
    // With 10 rows, finishing row 7 reports 3. The closing call with row 0 reports all 10.
    if (step) step(rows - row);
}

CString FolderOf(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    // The folder keeps its trailing slash: "/a/b.wav" gives "/a/".
    return slash < 0 ? CString() : path.Left(slash + 1);
}

}  // namespace

CString AddFilesStartFolder(const CFileListModel& model, const CString& fileAppendFolder, const CString& myMusic) {
    // Preference runs: the last folder files were added from, then the given append folder, then
    // the music folder.
    if (!model.m_strBtnLocation.IsEmpty()) return model.m_strBtnLocation;
    if (!fileAppendFolder.IsEmpty()) return fileAppendFolder;
    return myMusic;
}

// A stored index outside 0..5 falls back to 0.
DWORD AddFilesFilterIndex(int stored) { return stored >= 6 || stored < 0 ? 0 : static_cast<DWORD>(stored); }

CString WithChosenExtension(const CString& path, DWORD filterIndex) {
    const int slash = path.ReverseFind(L'/');
    const CString name = path.Mid(slash + 1);
    // A name that already has a dot, or a path ending in '/', is returned unchanged.
    if (name.IsEmpty() || name.Find(L'.') >= 0) return path;
    // The chooser's first filter is chosen when none was.
    const CodecEntry* row = FindCodecByChooserIndex(filterIndex == 0 ? 1 : static_cast<int>(filterIndex));
    // A filter index with no codec row leaves the path unchanged.
    if (!row) return path;
    return path + L"." + row->pszExtension;
}

int AddChosenFiles(CFileListModel& model, const std::vector<CString>& paths, DWORD filterIndex,
                   const StepReport& step) {
    // The filter is remembered even when no file ends up added.
    model.m_nDefaultFileTypeIndex = static_cast<int>(filterIndex);
    int added = 0;
    CString last;
    for (size_t i = 0; i < paths.size(); ++i) {
        const CString& path = paths[i];
        // Paths under 2 characters are skipped. A path already listed is not added, yet still
        // counts as the last path for the folder. The step receives the path's index, not a count.
        if (path.GetLength() < 2) continue;
        last = path;
        if (model.FindItem(path, FALSE)) continue;
        model.AddFileRow(path, nullptr);
        ++added;
        if (step) step(static_cast<int>(i));
    }
    const CString folder = FolderOf(last);
    // The next chooser opens in the folder of the last accepted path.
    if (!folder.IsEmpty()) model.m_strBtnLocation = folder;
    model.RenumberRows();
    return added;
}

int AddSeries(CFileListModel& model, const batchadd::Series& series, const StepReport& step) {
    int added = 0;
    for (const CString& path : batchadd::SeriesPaths(series)) {
        // Series paths already listed are skipped; the step receives the count added so far.
        if (model.FindItem(path, FALSE)) continue;
        model.AddFileRow(path, nullptr);
        ++added;
        if (step) step(added);
    }
    model.RenumberRows();
    return added;
}

TakenRows TakeSelectedRows(const CFileListModel& model, const CString& engineFile) {
    TakenRows out;
    for (int row = model.GetRowCount() - 1; row >= 0; --row) {
        if (!model.IsSelected(row)) continue;
        // A row is busy when the model says it is not idle for removal, or when it holds the
        // engine's file (if one is given).
        const bool busy = !model.IsRowIdleForRemoval(row) ||
                          (!engineFile.IsEmpty() && model.GetItemPath(row) == engineFile);
        if (busy)
            out.busySkipped = true;
        else
            out.rows.push_back(row);
    }
    return out;
}

bool RemoveSelectedRows(CFileListModel& model, const CString& engineFile, const StepReport& step) {
    const TakenRows taken = TakeSelectedRows(model, engineFile);
    const int rows = model.GetRowCount();
    for (int row : taken.rows) ReportVisited(step, rows, row);
    // The rows come in descending order, as TakeSelectedRows gathered them.
    model.RemoveRows(taken.rows);
    ReportVisited(step, rows, 0);
    model.RenumberRows();
    return taken.busySkipped;
}

namespace {

bool Exists(const CString& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

DeleteResult DeleteSelectedFiles(CFileListModel& model, const CString& engineFile, const TrashFiles& trash,
                                 const StepReport& step) {
    DeleteResult out;
    const TakenRows taken = TakeSelectedRows(model, engineFile);
    out.busySkipped = taken.busySkipped;
    // With nothing removable, trash is never called and the result is not marked cancelled.
    if (taken.rows.empty()) return out;
    std::vector<CString> onDisk;
    for (int row : taken.rows) {
        const CString path = model.GetItemPath(row);
        // Only files that exist are handed to trash. If trash returns false, the command is
        // cancelled and every row stays.
        if (Exists(path)) onDisk.push_back(path);
    }
    if (!onDisk.empty() && trash && !trash(onDisk)) {
        out.cancelled = true;
        return out;
    }
    const int rows = model.GetRowCount();
    std::vector<int> gone;
    for (int row : taken.rows) {
        const CString path = model.GetItemPath(row);
        // A file still present after trashing counts as failed and keeps its row; a file that is
        // gone loses its row.
        if (Exists(path))
            out.failed.push_back(path);
        else
            gone.push_back(row);
        ReportVisited(step, rows, row);
    }
    model.RemoveRows(gone);
    ReportVisited(step, rows, 0);
    // The rows were visited from the last: name the failures in list order.
    std::reverse(out.failed.begin(), out.failed.end());
    model.RenumberRows();
    return out;
}

MoveResult MoveSelectedFiles(CFileListModel& model, const CString& folderIn, const CString& engineFile,
                             const StepReport& step) {
    MoveResult out;
    CString folder = folderIn;
    // A trailing '/' is added to a non-empty folder so that the name can be appended.
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'/') folder += L"/";
    const TakenRows taken = TakeSelectedRows(model, engineFile);
    out.busySkipped = taken.busySkipped;
    const int rows = model.GetRowCount();
    std::vector<int> gone;
    for (int row : taken.rows) {
        const tagItemInfo* e = model.GetEntry(row);
        if (!e) continue;
        // A row whose file is already missing is dropped without counting as moved.
        if (!Exists(e->strPath)) {
            gone.push_back(row);
        } else if (MoveFileExW(e->strPath.c_str(), (folder + e->strName).c_str(), MOVEFILE_COPY_ALLOWED)) {
            // Never replaces: a taken name in the folder fails the move.
            gone.push_back(row);
            ++out.moved;
        } else {
            out.failed.push_back(e->strPath);
        }
        ReportVisited(step, rows, row);
    }
    model.RemoveRows(gone);
    ReportVisited(step, rows, 0);
    std::reverse(out.failed.begin(), out.failed.end());
    model.RenumberRows();
    return out;
}

bool IsEngineIdle(int engineState) { return engineState == MEDIA_MONITOR || engineState == MEDIA_STOP; }

// Remove, delete and move need only a selection, whatever the engine does. Clear and play-list
// need an idle engine and rows (two for the play list). Pause and Stop need a busy engine that is
// not closing. Unknown ids stay enabled.
bool IsCommandEnabled(UINT id, const CommandState& s) {
    const bool idle = IsEngineIdle(s.engineState);
    switch (id) {
        case ID_FILELIST_REMOVE:
        case ID_FILELIST_DELETE_FROM_DISK:
        case ID_FILELIST_MOVE_TO:
            return s.selected >= 1;
        case ID_FILELIST_CLEAR:
            return idle && s.rows > 0;
        case ID_FILELIST_GO_TO_FOLDER:
            return s.selected == 1;
        case ID_FILELIST_PLAY_LIST:
            return s.rows >= 2 && idle;
        case ID_FILELIST_RECORD:
        case ID_FILELIST_PLAY:
            return idle;
        case ID_FILELIST_PAUSE:
        case ID_FILELIST_STOP:
            return !idle && s.engineState != MEDIA_CLOSING;
        default:
            return true;
    }
}

// Recording or playing offers Pause, and a paused state offers Continue; any other state shows
// both words.
CString PauseItemText(int engineState) {
    switch (engineState) {
        case MEDIA_RECORD:
        case MEDIA_PLAY:
            return L"Pause";
        case MEDIA_PLAY_PAUSE:
        case MEDIA_RECORD_PAUSE:
            return L"Continue";
        default:
            return L"Pause/Continue";
    }
}

}  // namespace filelist
