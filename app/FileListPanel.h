// The docked file list panel: the window of the file list.  It shows the
// rows of a CFileListModel in the program's list control and follows the
// model's changes (IFileListView); the user's selection goes back into the
// model.  The panel holds no entries of its own: the list is an owner-data
// list that reads the rows it draws from the model.
//
// The main window makes it once: construct with its model and the main
// window's options, and SetOwner(mainDlg); its window is created (hidden,
// with the model's rows) the first time it is needed (EnsureWindow: shown,
// or a command or Record's chooser run through it), or at once with
// Create(IDD_FILELIST, mainDlg).  The main window shows, docks and hides it.  Its own close box hides it and
// records that the panel is hidden, so it is not shown at the next start.
#pragma once

#include <functional>

#include "app/core/BatchAddName.h"
#include "app/core/FileListModel.h"
#include "app/core/OptionsFile.h"
#include "platform/wx/dialog.h"
#include "platform/wx/menu.h"
#include "ui/controls/AdListCtrl.h"

// The panel's resource and controls.
#define IDD_FILELIST 214
#define IDC_LIST_FILES 1127
#define IDC_BTN_ADD 1197
#define IDC_BTN_REMOVE 1198
// Commands of the main window the panel sends or posts (the main window's
// button ids; the same definitions as there).
#define IDC_RECORD 1000
#define IDC_STOP 1001
#define IDC_PLAY 1004
#define IDC_FILELIST 1062

class CDlgFileList : public CDialog, public IFileListView {
public:
    static const vrwx::DlgTemplate& Template();

    // options may be null (nothing is recorded when the panel is closed).
    CDlgFileList(CFileListModel& model, MainWindowOptions* options);
    ~CDlgFileList() override;

    CFileListModel& Model() { return m_model; }
    // The window EnsureWindow creates has owner as its parent.
    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    // The window, created when it does not exist yet; FALSE without one.
    BOOL EnsureWindow();

    // The tag settings window shows a row's tag (row -1: none).  Until one
    // is set, showing a tag does nothing.
    using ShowTagHandler = std::function<void(int row, const CString& path, const TagRecord& tag)>;
    void SetShowTagHandler(ShowTagHandler fn) { m_onShowTag = std::move(fn); }
    // Rows left the list (removed, moved away or cleared).
    void SetRowsGoneHandler(std::function<void()> fn) { m_onRowsGone = std::move(fn); }

    CAdListCtrl m_list;
    CButton m_btnAdd;
    CButton m_btnRemove;

    // IFileListView
    void OnRowInserted(int row) override;
    void OnRowDeleted(int row) override;
    void OnRowsDeleted(const std::vector<int>& rows) override;
    void OnAllRowsDeleted() override;
    void OnRowTextChanged(int row, int column) override;
    void OnSelectionChanged(int row) override;
    void OnActiveMarkChanged(int row) override;
    void OnActiveColorsChanged() override;
    void OnShowTag(int row, const CString& path, const TagRecord& tag) override;
    // Record with nothing to record into: the chooser, where a new name can
    // be typed.
    bool RunAddFilesDialog() override;

    // Add File(s): the chooser opens at the folder of the last files added;
    // the chosen files not yet listed become rows at the end.  newName: the
    // chooser takes one file, existing or a new name typed there; else it
    // takes several existing files.  Returns the number of rows added.
    int AddFiles(bool newName);
    // The panel's commands (the ids of app/core/FileListCommands.h); the
    // main window hands its menu's file list commands here.  Record, Play,
    // Pause/Continue, Stop, Play FileList and Tag Settings go on to the main
    // window.
    void OnFileListCommand(UINT id);
    // Batch Add: the dialog, then a row for each name of the series.
    void BatchAdd();
    // A row for each name of the series not yet listed, under a progress
    // box; the panel slides in.
    void AddSeries(const batchadd::Series& series);
    // Remove Selected (deleteFiles FALSE) and Delete from the Disk (TRUE).
    void RemoveSelected(BOOL deleteFiles);
    // Moves the selected rows' files into folder; a taken name there is
    // never replaced and keeps its row.
    void MoveSelected(const CString& folder);
    // Move Selected Files to: the folder chooser, then MoveSelected.
    void MoveSelectedTo();
    void ClearList();
    void OpenItemFolder();

    // What the engine is doing: its state (MEDIA_STATE) and the file it
    // records or plays.  Without them the engine counts as stopped.
    void SetEngineProbe(std::function<int()> state, std::function<CString()> file) {
        m_engineState = std::move(state);
        m_engineFile = std::move(file);
    }
    int EngineState() const;
    // The engine's file while it is not idle, else empty.
    CString BusyFile() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter: the main window hides the panel as its FileList button does.
    void OnOK() override;
    // Esc does nothing.
    void OnCancel() override;
    // The close box hides the panel and records it as hidden.
    void OnClose() override;

private:
    // The window the panel reports to: its parent, else the program's main window.
    CWnd* MainWindow() const;
    void SetUpColumns();
    // The list fills the panel above its buttons; the name column takes
    // the width the other columns leave.
    void LayOut();
    void FillRows();
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnDblClkList(NMHDR* hdr, LRESULT* result);
    void OnRClickList(NMHDR* hdr, LRESULT* result);
    // Shows popup 0 ("BtnAdd") or 1 ("BtnRemove") above the button.
    void ShowButtonMenu(int popup, CButton& button);
    // Brings the popup's items up to date and shows it at the screen point.
    void TrackMenu(CMenu* popup, UINT flags, int x, int y);
    void ForwardToMain(UINT id);
    // The main window shows the panel when it is hidden.
    void SlideIn();

    // The model's rows as the list reads and sorts them.
    class ModelRows : public IListRows {
    public:
        explicit ModelRows(CFileListModel& model) : m_model(model) {}
        int RowCount() const override { return m_model.GetRowCount(); }
        int ColumnCount() const override { return CFileListModel::COL_COUNT; }
        CString Text(int row, int column) const override { return m_model.GetRowText(row, column); }
        void SwapRows(int a, int b) override { m_model.SwapRows(a, b); }

    private:
        CFileListModel& m_model;
    };

    CWnd* m_pOwner = nullptr;
    CFileListModel& m_model;
    ModelRows m_rows{m_model};
    MainWindowOptions* m_pOptions;
    ShowTagHandler m_onShowTag;
    std::function<void()> m_onRowsGone;
    std::function<int()> m_engineState;
    std::function<CString()> m_engineFile;
    // The last path the Add File(s) chooser gave.
    CString m_strLastChosen;
    // Set while the panel itself changes the list's selection.
    bool m_bSyncing = false;
};
