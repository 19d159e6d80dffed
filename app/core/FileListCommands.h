// The file list panel's commands without a window: what the Add File(s)
// chooser starts with and what its answer adds, and which commands are
// enabled.  The panel (app/FileListPanel) shows the choosers, menus and
// boxes; the main window routes the menu commands to it.
#pragma once

#include <functional>
#include <vector>

#include "app/core/BatchAddName.h"
#include "app/core/FileListModel.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

// Commands of the panel's menus (menu resource 32774) and of the main
// window's menu.
#define ID_FILELIST_ADD_FILES 32795
#define ID_FILELIST_REMOVE 32796
#define ID_FILELIST_BATCH_ADD 32797
#define ID_FILELIST_CLEAR 32798
#define ID_FILELIST_TAG_SETTINGS 32799
#define ID_FILELIST_RECORD 32801
#define ID_FILELIST_PLAY 32802
#define ID_FILELIST_STOP 32803
#define ID_FILELIST_GO_TO_FOLDER 32810
#define ID_TAG_EDITOR 32811
#define ID_FILELIST_MOVE_TO 32816
#define ID_FILELIST_PLAY_LIST 32821
#define ID_FILELIST_PAUSE 32822
#define ID_FILELIST_DELETE_FROM_DISK 32845
#define IDR_FILELIST_MENU 32774

namespace filelist {

// The position of a long job after one of its steps, for the panel's
// progress box; may be empty.
using StepReport = std::function<void(int position)>;

// The chooser's title.
extern const wchar_t* const kAddFilesTitle;

// Where the Add File(s) chooser opens: the folder of the last files added;
// else the File Append folder; else My Music.
CString AddFilesStartFolder(const CFileListModel& model, const CString& fileAppendFolder, const CString& myMusic);
// The filter index the chooser opens with: the stored one, 0 (the first
// filter) once it is 6 or more.
DWORD AddFilesFilterIndex(int stored);
// A name typed without an extension gets the extension of the single type
// the chooser's filter showed (index 1..6); other names are kept.
CString WithChosenExtension(const CString& path, DWORD filterIndex);
// The chooser's answer: stores the filter index, adds a row for every path
// not yet listed (paths shorter than 2 characters are dropped), remembers
// the folder of the last path and renumbers the rows.  Returns the number
// of rows added.  The position reported after a row is added is the index
// of its path.
int AddChosenFiles(CFileListModel& model, const std::vector<CString>& paths, DWORD filterIndex,
                   const StepReport& step = {});

// Batch Add: a row for every name of the series not yet listed (nothing is
// made on disk); renumbers.  Returns the number of rows added, which is
// also the position reported after each.
int AddSeries(CFileListModel& model, const batchadd::Series& series, const StepReport& step = {});

// The selected rows a remove or a move may take, from the last to the
// first.  The active row is busy unless its Status is "Stop" or empty, and
// so is any row of engineFile (the file the engine records or plays; empty
// while it is idle): busy rows are left in place.
struct TakenRows {
    std::vector<int> rows;
    bool busySkipped = false;
};
TakenRows TakeSelectedRows(const CFileListModel& model, const CString& engineFile);

// Removes the selected rows that are not busy; renumbers.  True when a
// busy row was left.  The rows are visited from the last to the first; the
// position reported is the number of rows visited, the row count at the end
// (as for the delete and the move).
bool RemoveSelectedRows(CFileListModel& model, const CString& engineFile, const StepReport& step = {});

// Sends files to the trash; false when the user cancelled (nothing went).
// Tests put a stand-in here; the default is the desktop shell's job, which
// asks first.
using TrashFiles = std::function<bool(const std::vector<CString>& paths)>;
struct DeleteResult {
    bool busySkipped = false;
    bool cancelled = false;
    std::vector<CString> failed;  // files that are still where they were
};
// Delete from the Disk: the selected rows that are not busy go to the trash
// in one job, which asks first; only the rows whose files really left are
// removed (and those whose files were not on disk at all); a cancelled job
// keeps every row and file.
DeleteResult DeleteSelectedFiles(CFileListModel& model, const CString& engineFile, const TrashFiles& trash,
                                 const StepReport& step = {});

struct MoveResult {
    bool busySkipped = false;
    int moved = 0;
    std::vector<CString> failed;  // kept: the target's name is taken, or the move failed
};
// Moves the selected rows' files into folder (with or without its trailing
// '/') under their own names; a name taken there is never replaced.  Rows
// whose files moved, and rows whose files no longer exist, are removed.
MoveResult MoveSelectedFiles(CFileListModel& model, const CString& folder, const CString& engineFile,
                             const StepReport& step = {});

// What the enabling rules look at.
struct CommandState {
    int rows = 0;
    int selected = 0;
    int engineState = 0;  // MEDIA_STATE
};
// The engine is idle: monitoring or stopped.
bool IsEngineIdle(int engineState);
// Whether a command of the file list's menus is enabled.  Commands not of
// these menus are enabled.
bool IsCommandEnabled(UINT id, const CommandState& s);
// The text of the Pause/Continue item for an engine state.
CString PauseItemText(int engineState);

}  // namespace filelist
