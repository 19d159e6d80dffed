// The file list panel's commands without a window: what the Add File(s)
// chooser starts with and what its answer adds, and which commands are
// enabled.  The panel (app/FileListPanel) shows the choosers, menus and
// boxes; the main window routes the menu commands to it.
#pragma once

#include <vector>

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
#define ID_FILELIST_MOVE_TO 32816
#define ID_FILELIST_PLAY_LIST 32821
#define ID_FILELIST_PAUSE 32822
#define ID_FILELIST_DELETE_FROM_DISK 32845
#define IDR_FILELIST_MENU 32774

namespace filelist {

// The Add File(s) chooser's filter; 1-based indexes 1..6 are one type
// each, 7 every type.
extern const wchar_t* const kAddFilesFilter;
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
// of rows added.
int AddChosenFiles(CFileListModel& model, const std::vector<CString>& paths, DWORD filterIndex);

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
