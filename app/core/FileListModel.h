// The file list: the audio files to record into and to play, one entry and
// one row each, in row order.  This is the panel's logic without a window:
// the entries, the four row texts, the selection, the active row, the
// naming of new recordings and the panel's stored settings.  A view (the
// docked panel) shows the rows and follows the changes through
// IFileListView; it hands the user's selection back with SetSelected.
//
// The list lives only while the program runs; it starts empty.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/tagrecord.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CRecOption_Automation_FileAppend;

// One entry of the list.
struct tagItemInfo {
    CString strName;       // file name with extension: the text after the last '/'
    UINT nDuration = 0;    // whole seconds; 0 when none could be read
    ULONGLONG nSize = 0;   // bytes
    CString strFolder;     // the path up to and including the last '/'
    CString strPath;       // the full path as it was added
    TagRecord tag;
};

// The panel's settings kept in config.ini [DlgFileList].
struct FileListSettings {
    CString m_strTemplate = L"My###";  // batch-add name template
    CString m_strLocation;             // batch-add destination folder
    CString m_strInitLocation;         // start folder of the batch-add and move-to choosers
    int m_nNumFrom = 0;
    int m_nNumTo = 5;
    int m_nIncreaseNum = 1;
    int m_nFileType = 1;               // batch-add type, MediaFormat order
    int m_nDefaultFileTypeIndex = 0;   // filter index of the Add File(s) dialog
    CString m_strBtnLocation;          // start folder of the Add File(s) dialog
};

// What the model tells its view.  Every method has an empty default.
class IFileListView {
public:
    virtual ~IFileListView() = default;
    virtual void OnRowInserted(int /*row*/) {}
    virtual void OnRowDeleted(int /*row*/) {}
    // Several rows went at once (ascending row numbers before the
    // removal); by default one OnRowDeleted each, from the last.
    virtual void OnRowsDeleted(const std::vector<int>& rows) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) OnRowDeleted(*it);
    }
    virtual void OnAllRowsDeleted() {}
    virtual void OnRowTextChanged(int /*row*/, int /*column*/) {}
    virtual void OnSelectionChanged(int /*row*/) {}
    // The row drawn in the active colours changed (-1: none).
    virtual void OnActiveMarkChanged(int /*row*/) {}
    virtual void OnActiveColorsChanged() {}
    // ShowItemTag: the tag settings window, when it exists, shows the row's
    // path and the model's scratch tag.
    virtual void OnShowTag(int /*row*/, const CString& /*path*/, const TagRecord& /*tag*/) {}
    // AddNewEntry without a name: runs the Add File(s) dialog, which adds
    // rows at the end; true when it added any, or selected the one row of
    // a name already listed.
    virtual bool RunAddFilesDialog() { return false; }
};

class CFileListModel : public FileListSettings {
public:
    enum Column { COL_NAME = 0, COL_TIME = 1, COL_SIZE = 2, COL_STATUS = 3, COL_COUNT = 4 };

    CFileListModel();

    void SetView(IFileListView* view) { m_pView = view; }
    // The File Append page whose settings name new recordings.
    void SetFileAppendPage(const CRecOption_Automation_FileAppend* page) { m_pFileAppend = page; }
    const CRecOption_Automation_FileAppend* GetFileAppendPage() const { return m_pFileAppend; }
    // The clock of the date-time names (tests set it); the system's by default.
    void SetClock(std::function<__int64()> now) { m_now = std::move(now); }

    // Puts myMusic (with its trailing '/') into the batch-add folders when
    // either holds fewer than 2 characters.
    void InitList(const CString& myMusic);
    // The My Music folder InitList was given.
    const CString& GetMyMusic() const { return m_strMyMusic; }

    // Texts of the rows.
    static CString FormatDuration(UINT seconds);
    static CString FormatSize(ULONGLONG bytes);
    static CString FormatThousands(const CString& digits);

    // File information through readers of the list's own.
    UINT ReadFileInfo(const CString& path);  // fills m_tag
    __int64 GetFileDuration(const CString& path, BOOL bSeconds);

    // Adding and finding entries.
    void AddFileRow(const CString& path, const TagRecord* pTag);
    BOOL FindItem(const CString& path, BOOL bSelect);
    BOOL AddNewEntry(BOOL bAuto, const CString& path, const TagRecord* pTag);
    void RenumberRows();
    CString MakeNewRecordingPath();

    // Queries and updates used by the main window and the tag windows.
    CString GetSelectedPath(BOOL bMakeActive);
    UINT GetSelectedDuration(TagRecord* pTag);
    int GetFirstSelected() const;
    CString GetItemPath(int row) const;
    UINT GetItemDuration(int row, TagRecord* pTag) const;
    void SetActiveStatus(const CString& text);
    void SetActiveSize(ULONGLONG bytes);
    void SetActiveDuration(UINT seconds);
    // The active row's duration and size from its file as it is on disk
    // now: a recording just finished, whose last values seen while it ran
    // are short of the finished file.
    void RefreshActiveFromFile();
    // The same for every row of path (a take finished in the background,
    // whichever row is active by then).
    void RefreshFromFile(const CString& path);
    // The size alone, for every row of path (its tag was rewritten);
    // returns the size.
    ULONGLONG RefreshSizeFromFile(const CString& path);
    void RedrawActiveRow();
    void SetActiveRowColors();
    void DeselectAll();
    // -1 no such row; 2 a WAV (or unknown) file; 0 no duration; 1 idle
    // with a duration; 3 busy with a duration.
    int GetItemState(int row) const;
    BOOL IsItemIdle(int row) const;
    BOOL RenameItem(int row, const CString& newName);
    void UpdateItemTag(int row);
    void ShowItemTag(int row);

    // Rows, entries and selection.
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const tagItemInfo* GetEntry(int row) const;
    CString GetRowText(int row, int column) const;
    bool IsSelected(int row) const;
    void SetSelected(int row, bool selected);
    int GetSelectedCount() const;
    // The row drawn as active (the list control's mark), -1 none.
    int GetActiveMark() const { return m_nActiveMark; }

    // For the removing and moving commands: the active row counts as idle
    // there only when its Status is "Stop" or empty.
    bool IsRowIdleForRemoval(int row) const;
    // Removes one row and its entry; the active row follows.
    void RemoveRow(int row);
    // Removes the rows (in any order; a row once, rows past the end
    // ignored) as RemoveRow one by one would, in one pass however many
    // there are.
    void RemoveRows(std::vector<int> rows);
    // Removes every row; no active row.
    void ClearList();
    // Exchanges two rows whole (entry, texts and selection); the active row
    // and the active mark stay with their files.
    void SwapRows(int a, int b);

    TagRecord m_tag;       // scratch tag of ReadFileInfo and ShowItemTag
    int m_nActiveRow = -1; // the row being recorded or played
    int m_nSeqNumber = 0;  // last sequence number handed out; not stored
    BOOL m_bPlayList = FALSE;
    DWORD m_crActiveBk = 0xC800C8;
    DWORD m_crActiveText = 0xFFFFFF;

private:
    struct Row {
        tagItemInfo entry;
        CString text[COL_COUNT];
        bool selected = false;
    };

    bool ValidRow(int row) const { return row >= 0 && row < GetRowCount(); }
    int GetFirstSelectedOrNone() const;
    void SetText(int row, int column, const CString& text);
    void SetMark(int row);
    // A path is in use: a file or folder of that name exists or a row lists it.
    bool IsPathTaken(const CString& path) const;
    // The path index: how many rows list each path (exact, case-sensitive).
    bool IsListed(const CString& path) const { return m_pathRows.count(path) > 0; }
    void IndexPath(const CString& path);
    void UnindexPath(const CString& path);

    std::vector<Row> m_rows;
    std::unordered_map<std::wstring, int> m_pathRows;
    int m_nActiveMark = -1;
    IFileListView* m_pView = nullptr;
    const CRecOption_Automation_FileAppend* m_pFileAppend = nullptr;
    std::function<__int64()> m_now;
    CString m_strMyMusic;
};
