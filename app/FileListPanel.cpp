/*
 * Implements the docked file list panel. It is a dialog built from a template in code, and its
 * owner-data list draws rows straight from the CFileListModel through ModelRows. The model's
 * change notifications are applied to the list; the panel wraps its own list changes in
 * m_bSyncing, so the notifications they raise are not fed back to the model as user choices.
 * Commands from the button popups, the context menu and the keyboard go through OnFileListCommand.
 * List edits run here through filelist helpers under a progress box, while playback commands go on
 * to the main window as WM_COMMAND. The window may be created late, so each model callback that
 * touches the list first checks that its window exists, and FillRows catches up on rows added
 * earlier.
 */
#include "app/FileListPanel.h"

#include <optional>
#include <vector>

#include "app/core/FileListCommands.h"
#include "app/DlgBatchAdd.h"
#include "app/MainMenu.h"
#include "app/VeltriscoRecorderApp.h"
#include "app/core/OptionPages.h"
#include "app/core/ProgramMessage.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaManager.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/winapp.h"
#include "ui/DlgMsg.h"
#include "ui/controls/VTFileDialog.h"
#include "ui/logic/dlgmsg_logic.h"
#include "ui/logic/shell.h"
#include "ui/logic/shellfilejob.h"

namespace {

// Each id here gets both a command handler and an update-UI handler that enables it from the row
// count, the selection count and the engine state.
const UINT kPanelCommands[] = {ID_FILELIST_ADD_FILES, ID_FILELIST_BATCH_ADD,   ID_FILELIST_REMOVE,
                               ID_FILELIST_CLEAR,     ID_FILELIST_DELETE_FROM_DISK, ID_FILELIST_GO_TO_FOLDER,
                               ID_FILELIST_MOVE_TO,   ID_FILELIST_RECORD,      ID_FILELIST_PLAY,
                               ID_FILELIST_PAUSE,     ID_FILELIST_STOP,        ID_FILELIST_PLAY_LIST,
                               ID_FILELIST_TAG_SETTINGS};

// Returns whatever ShowProgramMessage returns for the button the user chose; the caption is always
// the program name.
int Message(const CString& text, int type) { return ShowProgramMessage(text, type, CString(L"Veltrisco")); }

// The series the panel's batch-add fields describe.
batchadd::Series SeriesOf(const CFileListModel& model) {
    batchadd::Series series;
    series.folder = model.m_strLocation;
    series.tmpl = model.m_strTemplate;
    series.from = model.m_nNumFrom;
    series.to = model.m_nNumTo;
    // Copied as is; AddSeries treats a step of zero or less as 1 when it sizes its progress box.
    series.step = model.m_nIncreaseNum;
    series.typeIndex = model.m_nFileType;
    return series;
}

}  // namespace

const vrwx::DlgTemplate& CDlgFileList::Template() {
    using vrwx::DlgKind;
    // Built once on the first call; the coordinates are dialog units, which LayOut maps again for
    // the list.
    static const vrwx::DlgTemplate t = {
        IDD_FILELIST,
        L"FileList",
        265,
        134,
        {
            {DlgKind::ListView, IDC_LIST_FILES, L"", 1, 2, 262, 111,
             LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS | LVS_OWNERDATA},
            {DlgKind::PushButton, IDC_BTN_ADD, L"Add", 83, 119, 40, 13},
            {DlgKind::PushButton, IDC_BTN_REMOVE, L"Remove", 142, 119, 40, 13},
        },
    };
    return t;
}

CDlgFileList::CDlgFileList(CFileListModel& model, MainWindowOptions* options)
    : CDialog(Template(), nullptr), m_model(model), m_pOptions(options) {
    // The destructor clears this registration, so the model never calls back into a destroyed
    // panel.
    m_model.SetView(this);
    MapNotify(IDC_LIST_FILES, LVN_ITEMCHANGED, [this](NMHDR* h, LRESULT* r) { OnItemChanged(h, r); });
    MapNotify(IDC_LIST_FILES, NM_DBLCLK, [this](NMHDR* h, LRESULT* r) { OnDblClkList(h, r); });
    MapNotify(IDC_LIST_FILES, NM_RCLICK, [this](NMHDR* h, LRESULT* r) { OnRClickList(h, r); });
    MapNotify(IDC_LIST_FILES, LVN_KEYDOWN, [this](NMHDR* h, LRESULT* r) {
        *r = 0;
        // Delete removes the rows from the list only; files on disk are left alone.
        if (reinterpret_cast<const NMLVKEYDOWN*>(h)->wVKey == VK_DELETE) RemoveSelected(FALSE);
    });
    mainmenu::Register();  // the panel's menus share resource 32774 with the Tools popup
    MapClicked(IDC_BTN_ADD, [this] { ShowButtonMenu(0, m_btnAdd); });
    MapClicked(IDC_BTN_REMOVE, [this] { ShowButtonMenu(1, m_btnRemove); });
    for (UINT id : kPanelCommands) {
        MapCommand(id, 0, [this, id] { OnFileListCommand(id); });
        MapUpdateUI(id, [this, id](CCmdUI* ui) {
            filelist::CommandState st;
            st.rows = m_model.GetRowCount();
            st.selected = m_model.GetSelectedCount();
            st.engineState = EngineState();
            // Evaluated each time the toolkit refreshes the item, so enabled states follow the
            // list and the engine without explicit updates.
            ui->Enable(filelist::IsCommandEnabled(id, st));
        });
    }
    // Dragging the panel's own area moves the main window (and the panel
    // docked under it).
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        // Posted rather than sent, so the main window handles the drag after this click has
        // finished; Default still gives the panel its own handling.
        if (CWnd* main = MainWindow()) main->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return Default();
    });
    MapMessage(WM_SIZE, [this](WPARAM, LPARAM) -> LRESULT {
        // Runs before the default handling on each resize.
        LayOut();
        return Default();
    });
    // Command 107 does nothing here.
    MapCommand(107, 0, [] {});
}

CDlgFileList::~CDlgFileList() {
    m_model.SetView(nullptr);
}

void CDlgFileList::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST_FILES, m_list);
    DDX_Control(pDX, IDC_BTN_ADD, m_btnAdd);
    DDX_Control(pDX, IDC_BTN_REMOVE, m_btnRemove);
}

BOOL CDlgFileList::OnInitDialog() {
    CDialog::OnInitDialog();
    SetUpColumns();
    FillRows();
    LayOut();
    return TRUE;
}

void CDlgFileList::LayOut() {
    // WM_SIZE can arrive before the controls are bound, and it is ignored until they are.
    if (!m_list.HasWindow() || !m_btnAdd.HasWindow()) return;
    // The list's place in the panel's resource; it takes the panel's width.
    RECT list{1, 2, 1 + 262, 2 + 111};
    MapDialogRect(&list);
    RECT client{};
    GetClientRect(&client);
    // The list's left margin is kept on both sides: if it maps to 2 pixels, a 400-pixel client
    // gives a 396-pixel list.
    const int width = client.right - client.left - 2 * list.left;
    if (width <= 0) return;
    m_list.MoveWindow(list.left, list.top, width, list.bottom - list.top);
    // The buttons keep their places beside the panel's middle.
    RECT listClient{};
    m_list.GetClientRect(&listClient);
    int others = 0;
    for (int c = 1; c < CFileListModel::COL_COUNT; ++c) others += m_list.GetColumnWidth(c);
    const int name = listClient.right - listClient.left - others;
    // The name column gets what is left after the other columns, with a floor of 60: a 396-pixel
    // list with columns of 60, 70 and 70 leaves 196.
    m_list.SetColumnWidth(CFileListModel::COL_NAME, name > 60 ? name : 60);
}

void CDlgFileList::SetUpColumns() {
    m_list.EnableCheckBoxes(FALSE);
    m_list.SetAllowFrameChange(TRUE);
    m_list.InitList(TRUE, 18);
    m_list.EnableSort(FALSE);
    // Columns are added in index order; ModelRows fills each one by its index from the model's row
    // text.
    m_list.AddColumn(190, LVCFMT_LEFT, L"Name", TRUE);
    m_list.AddColumn(60, LVCFMT_RIGHT, L"Time", TRUE);
    m_list.AddColumn(70, LVCFMT_RIGHT, L"Size", TRUE);
    m_list.AddColumn(70, LVCFMT_LEFT, L"Status", TRUE);
    m_list.SetActiveRowColors(m_model.m_crActiveBk, m_model.m_crActiveText);
    m_list.SetRowSource(&m_rows);
}

BOOL CDlgFileList::EnsureWindow() {
    // Without an owner set through SetOwner, no window is created and the result is FALSE.
    if (!HasWindow() && m_pOwner) Create(IDD_FILELIST, m_pOwner);
    return HasWindow();
}

// Rows the model had before the window existed.
void CDlgFileList::FillRows() {
    m_bSyncing = true;
    m_list.DeleteAllItems();
    // With owner data only the count is set; the list asks ModelRows for each row's text as it
    // draws.
    m_list.SetItemCountEx(m_model.GetRowCount());
    m_bSyncing = false;
    for (int row = 0; row < m_model.GetRowCount(); ++row)
        if (m_model.IsSelected(row)) OnSelectionChanged(row);
    m_list.SetActiveRow(m_model.GetActiveMark());
}

CWnd* CDlgFileList::MainWindow() const {
    if (CWnd* parent = GetParentWindow()) return parent;
    return AfxGetMainWnd();
}

// ---------------------------------------------------------------------
// What the model tells the panel

// The list reads the new row's texts from the model as it draws it.
void CDlgFileList::OnRowInserted(int row) {
    if (!m_list.HasWindow()) return;
    m_bSyncing = true;
    // Checked before inserting: a row at or beyond the current count is an append.
    const bool last = row >= m_list.GetItemCount();
    m_list.InsertItem(row, nullptr);
    // Inserting mid-list shifts later rows down; with 5 rows, an insert at 2 turns rows 2–4 into
    // 3–5, so the active row is read again from the model.
    if (!last) m_list.SetActiveRow(m_model.GetActiveMark());
    m_bSyncing = false;
    if (m_model.IsSelected(row)) OnSelectionChanged(row);
}

// While the model changes the rows, what the list reports of them is no
// choice of the user's.
void CDlgFileList::OnRowDeleted(int row) {
    if (m_list.HasWindow()) {
        m_bSyncing = true;
        m_list.DeleteItem(row);
        m_bSyncing = false;
    }
    // The rows-gone handler runs even while the panel has no window.
    if (m_onRowsGone) m_onRowsGone();
}

void CDlgFileList::OnRowsDeleted(const std::vector<int>& rows) {
    if (m_list.HasWindow()) {
        m_bSyncing = true;
        m_list.DeleteItems(rows);
        m_bSyncing = false;
    }
    if (m_onRowsGone) m_onRowsGone();
}

void CDlgFileList::OnAllRowsDeleted() {
    if (m_list.HasWindow()) {
        m_bSyncing = true;
        m_list.DeleteAllItems();
        m_bSyncing = false;
    }
    if (m_onRowsGone) m_onRowsGone();
}

void CDlgFileList::OnRowTextChanged(int row, int column) {
    if (m_list.HasWindow()) m_list.SetItemText(row, column, m_model.GetRowText(row, column).c_str());
}

void CDlgFileList::OnSelectionChanged(int row) {
    // Bounds are checked against the list's own count, which can lag the model during an insert.
    if (!m_list.HasWindow() || row < 0 || row >= m_list.GetItemCount()) return;
    const UINT want = m_model.IsSelected(row) ? LVIS_SELECTED : 0;
    // Returns early when the list already matches the model, so no change notification is raised
    // for nothing.
    if ((m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) == want) return;
    m_bSyncing = true;
    m_list.SetItemState(row, want, LVIS_SELECTED);
    m_bSyncing = false;
}

void CDlgFileList::OnActiveMarkChanged(int row) {
    if (m_list.HasWindow()) m_list.SetActiveRow(row);
}

void CDlgFileList::OnActiveColorsChanged() {
    if (!m_list.HasWindow()) return;
    m_list.SetActiveRowColors(m_model.m_crActiveBk, m_model.m_crActiveText);
    // The whole panel is repainted so every row picks up the new active colours.
    Invalidate();
}

void CDlgFileList::OnShowTag(int row, const CString& path, const TagRecord& tag) {
    if (m_onShowTag) m_onShowTag(row, path, tag);
}

bool CDlgFileList::RunAddFilesDialog() {
    EnsureWindow();
    const int before = m_model.GetRowCount();
    // The chooser here may take a new name; any row added counts as success.
    if (AddFiles(true) > 0) return true;
    // The name chosen is listed already: that row is the one to record into.
    const CString chosen = m_strLastChosen;
    // AddFiles clears m_strLastChosen before its chooser opens, so a cancelled chooser leaves it
    // empty and the result is false.
    return m_model.GetRowCount() == before && !chosen.IsEmpty() && m_model.FindItem(chosen, TRUE);
}

// ---------------------------------------------------------------------
// Commands

int CDlgFileList::EngineState() const { return m_engineState ? m_engineState() : MEDIA_STOP; }

CString CDlgFileList::BusyFile() const {
    // Empty while the engine is idle or no file probe is set, so removal and moves then skip
    // nothing as busy.
    if (filelist::IsEngineIdle(EngineState()) || !m_engineFile) return CString();
    return m_engineFile();
}

void CDlgFileList::ForwardToMain(UINT id) {
    // Sent, so the main window finishes the command before this call returns.
    if (CWnd* main = MainWindow()) main->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void CDlgFileList::OnFileListCommand(UINT id) {
    // Its choosers and boxes open over the panel, hidden or not.
    EnsureWindow();
    switch (id) {
        case ID_FILELIST_ADD_FILES: AddFiles(false); break;
        case ID_FILELIST_REMOVE: RemoveSelected(FALSE); break;
        case ID_FILELIST_DELETE_FROM_DISK: RemoveSelected(TRUE); break;
        case ID_FILELIST_MOVE_TO: MoveSelectedTo(); break;
        case ID_FILELIST_CLEAR:
            // While the engine plays or records, Clear is ignored without a message.
            if (filelist::IsEngineIdle(EngineState())) ClearList();
            break;
        case ID_FILELIST_GO_TO_FOLDER: OpenItemFolder(); break;
        case ID_FILELIST_BATCH_ADD: BatchAdd(); break;
        // Record, Play, Pause, Stop, Play FileList and Tag Settings land here.
        default: ForwardToMain(id); break;
    }
}

void CDlgFileList::BatchAdd() {
    CDlgBatchAdd dlg(this);
    dlg.m_nFrom = static_cast<UINT>(m_model.m_nNumFrom);
    dlg.m_nTo = static_cast<UINT>(m_model.m_nNumTo);
    dlg.m_nIncrease = static_cast<UINT>(m_model.m_nIncreaseNum);
    dlg.m_nTypeIndex = m_model.m_nFileType;
    dlg.m_strTemplate = m_model.m_strTemplate;
    dlg.m_strDestFolder = m_model.m_strLocation;
    dlg.m_strStartFolder = m_model.m_strInitLocation;
    // The model keeps its old values unless the dialog returns OK.
    if (dlg.DoModal() != IDOK) return;
    m_model.m_nNumFrom = static_cast<int>(dlg.m_nFrom);
    m_model.m_nNumTo = static_cast<int>(dlg.m_nTo);
    m_model.m_nIncreaseNum = static_cast<int>(dlg.m_nIncrease);
    m_model.m_nFileType = dlg.m_nTypeIndex;
    m_model.m_strTemplate = dlg.m_strTemplate;
    m_model.m_strLocation = dlg.m_strDestFolder;
    m_model.m_strInitLocation = dlg.m_strStartFolder;
    AddSeries(SeriesOf(m_model));
}

void CDlgFileList::AddSeries(const batchadd::Series& series) {
    {
        const int step = series.step > 0 ? series.step : 1;
        // The progress size counts the series' names: from 1 to 10 step 3 gives 9/3+1 = 4 (1, 4,
        // 7, 10); a to below from gives 0.
        const int names = series.to >= series.from ? (series.to - series.from) / step + 1 : 0;
        // Scoped so the box closes before the panel slides in.
        CProgressBox box(this, names);
        filelist::AddSeries(m_model, series, [&box](int pos) { box.SetPos(pos); });
    }
    SlideIn();
}

void CDlgFileList::SlideIn() {
    if (IsWindowVisible()) return;
    // Sent as a click of the main window's FileList button; that button toggles the panel, which
    // is why this runs only while the panel is hidden.
    if (CWnd* main = MainWindow()) main->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILELIST, BN_CLICKED), 0);
}

void CDlgFileList::RemoveSelected(BOOL deleteFiles) {
    if (m_model.GetSelectedCount() == 0) return;
    bool busy;
    // A long removal shows its progress; the delete's shows once the files
    // went to the trash, after the desktop's question.
    const int rows = m_model.GetRowCount();
    // The box appears for more than 50 selected rows; its range is the total row count.
    const bool show = m_model.GetSelectedCount() > 50;
    std::optional<CProgressBox> box;
    auto step = [&](int pos) {
        // Created on the first progress step, so it exists only once the helper reports progress.
        if (!box) box.emplace(this, rows, show);
        box->SetPos(pos);
    };
    if (!deleteFiles) {
        busy = filelist::RemoveSelectedRows(m_model, BusyFile(), step);
    } else {
        CWnd* main = MainWindow();
        const HWND owner = main ? main->GetSafeHwnd() : GetSafeHwnd();
        // The shell's job asks first and names the files it could not send
        // to the trash.
        auto trash = [owner](const std::vector<CString>& paths) {
            CShellFileJob job;
            // The main window owns the shell's question and error boxes, and the panel is the
            // fallback owner.
            job.SetOperation(FO_DELETE, owner, FALSE, TRUE, FALSE, FALSE, TRUE, TRUE, TRUE);
            for (const CString& p : paths) job.AddSource(p.c_str());
            BOOL started = FALSE, aborted = FALSE;
            int result = 0;
            job.Execute(&started, &result, &aborted);
            // Counts as done only when the shell job started and the user did not abort it.
            return started && !aborted;
        };
        busy = filelist::DeleteSelectedFiles(m_model, BusyFile(), trash, step).busySkipped;
    }
    // Closed before the busy message so the two boxes never show together.
    box.reset();
    if (busy)
        Message(L"Some file is being played or recorded, if you want to remove it from the list, please stop it first!",
                DLGMSG_OK);
}

void CDlgFileList::MoveSelected(const CString& folder) {
    if (m_model.GetSelectedCount() == 0) return;
    bool busy;
    {
        CProgressBox box(this, m_model.GetRowCount());
        // The box closes at the end of this scope, before any busy message.
        busy = filelist::MoveSelectedFiles(m_model, folder, BusyFile(), [&box](int pos) { box.SetPos(pos); }).busySkipped;
    }
    if (busy)
        Message(L"Some file is being played or recorded, if you want to move it from the list, please stop it first!",
                DLGMSG_OK);
}

void CDlgFileList::MoveSelectedTo() {
    if (m_model.GetSelectedCount() == 0) return;
    CSelectFolderDialog chooser;
    // Opens at the last destination used and stores the new one for next time.
    if (!chooser.Browse(L"Please select a destination folder", m_model.m_strInitLocation.c_str(), TRUE, this))
        return;
    CString folder = chooser.GetPath();
    if (folder.IsEmpty()) return;
    // The path is stored with a trailing slash: "C:/Music" becomes "C:/Music/".
    if (folder[folder.GetLength() - 1] != L'/') folder += L"/";
    m_model.m_strInitLocation = folder;
    MoveSelected(folder);
}

void CDlgFileList::ClearList() {
    // An empty list leaves the model untouched, so no clear notifications are sent.
    if (m_model.GetRowCount() > 0) m_model.ClearList();
}

// The desktop's handler for folders opens it; nothing runs through a shell.
void CDlgFileList::OpenItemFolder() {
    // Acts only when exactly one row is selected.
    if (m_model.GetSelectedCount() != 1) return;
    const tagItemInfo* e = m_model.GetEntry(m_model.GetFirstSelected());
    if (e) ShellOpen(e->strFolder);
}

void CDlgFileList::TrackMenu(CMenu* popup, UINT flags, int x, int y) {
    if (!popup) return;
    // Update-UI runs first so the popup shows the current enabled states.
    RunUpdateUI(popup);
    CVeltriscoRecorderApp* app = CVeltriscoRecorderApp::Get();
    // While a skin is active, the skin kit draws the menu, with the panel as its owner window.
    if (app && app->IsSkinActive())
        SkinKit_TrackPopupMenu(popup->GetSafeHmenu(), flags, x, y, GetSafeHwnd());
    else
        popup->TrackPopupMenu(flags, x, y, this);
}

void CDlgFileList::ShowButtonMenu(int index, CButton& button) {
    CMenu menu;
    if (!menu.LoadMenu(IDR_FILELIST_MENU)) return;
    RECT r{};
    button.GetWindowRect(&r);
    // Bottom-aligned at the button's top-left corner, so the menu opens above the button.
    TrackMenu(menu.GetSubMenu(index), TPM_BOTTOMALIGN | TPM_RIGHTBUTTON, r.left, r.top);
}

void CDlgFileList::OnRClickList(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    CMenu menu;
    if (!menu.LoadMenu(IDR_FILELIST_MENU)) return;
    CMenu* popup = menu.GetSubMenu(2);
    if (!popup) return;
    // The Pause item's text is set from the engine's state before the menu shows.
    popup->ModifyMenu(ID_FILELIST_PAUSE, MF_BYCOMMAND | MF_STRING, ID_FILELIST_PAUSE,
                      filelist::PauseItemText(EngineState()).c_str());
    POINT pt = reinterpret_cast<const NMITEMACTIVATE*>(hdr)->ptAction;
    // ptAction is in list client coordinates, and the menu needs screen coordinates.
    m_list.ClientToScreen(&pt);
    TrackMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y);
}

int CDlgFileList::AddFiles(bool newName) {
    const CRecOption_Automation_FileAppend* page = m_model.GetFileAppendPage();
    const CString start =
        filelist::AddFilesStartFolder(m_model, page ? page->Location : CString(), m_model.GetMyMusic());
    // A chooser takes either several existing files or one name that may
    // be new; one that may be new asks nothing about replacing it (the
    // recording asks before it overwrites).
    DWORD flags = OFN_EXPLORER | OFN_PATHMUSTEXIST;
    // Only the several-files chooser allows multiple selection and asks about replacing files.
    if (!newName) flags |= OFN_ALLOWMULTISELECT | OFN_OVERWRITEPROMPT;
    CVTFileDialog dlg(TRUE, nullptr, nullptr, flags, AudioFileFilter().c_str(), this);
    dlg.m_ofn.lpstrTitle = filelist::kAddFilesTitle;
    dlg.m_ofn.lpstrInitialDir = start.c_str();
    dlg.m_ofn.nFilterIndex = filelist::AddFilesFilterIndex(m_model.m_nDefaultFileTypeIndex);
    // Cleared before the chooser opens, so a cancel leaves no stale path behind.
    m_strLastChosen.Empty();
    if (dlg.DoModal() != IDOK) return 0;
    std::vector<CString> paths = dlg.GetPaths();
    if (newName)
        for (CString& p : paths) p = filelist::WithChosenExtension(p, dlg.m_ofn.nFilterIndex);
    if (!paths.empty()) m_strLastChosen = paths.back();
    int added;
    {
        CProgressBox box(this, static_cast<int>(paths.size()));
        // The progress range is the number of paths chosen, not the number of rows added.
        added = filelist::AddChosenFiles(m_model, paths, dlg.m_ofn.nFilterIndex, [&box](int pos) { box.SetPos(pos); });
    }
    // The Record command shows the list itself.
    if (!newName) SlideIn();
    return added;
}

// ---------------------------------------------------------------------
// The user

void CDlgFileList::OnItemChanged(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    // Ignores changes the panel made itself while mirroring the model.
    if (m_bSyncing) return;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    const int row = nm->iItem;
    // Rows outside the model or changes other than state are ignored.
    if (row < 0 || row >= m_model.GetRowCount() || !(nm->uChanged & LVIF_STATE)) return;
    if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)
        m_model.SetSelected(row, (nm->uNewState & LVIS_SELECTED) != 0);
    // The toolkit reports focus and selection apart: a row that is now
    // both shows its tag.
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // Either bit in the new state triggers the check, but the tag shows only once the list reports
    // both.
    if ((nm->uNewState & both) && m_list.GetItemState(row, both) == both) m_model.ShowItemTag(row);
}

void CDlgFileList::OnDblClkList(NMHDR*, LRESULT* result) {
    *result = 0;
    if (m_model.GetSelectedCount() > 0) {
        CWnd* main = MainWindow();
        if (!main) return;
        // Stop is sent and finishes first; Play or Record is then posted, so it runs after this
        // notification returns.
        main->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
        // A selection with a duration is played, and one without is recorded into.
        const UINT cmd = m_model.GetSelectedDuration(nullptr) > 0 ? IDC_PLAY : IDC_RECORD;
        main->PostMessage(WM_COMMAND, MAKEWPARAM(cmd, BN_CLICKED), 0);
    } else {
        // A double click with nothing selected adds an entry to the model.
        m_model.AddNewEntry(TRUE, CString(), nullptr);
    }
}

void CDlgFileList::OnOK() {
    CWnd* main = MainWindow();
    // The top-level parent is preferred, so the click reaches the main dialog even when MainWindow
    // returns a child window.
    if (CWnd* top = main ? main->GetTopLevelParent() : nullptr) main = top;
    if (main) main->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILELIST, BN_CLICKED), 0);
}

void CDlgFileList::OnCancel() {}

void CDlgFileList::OnClose() {
    ShowWindow(SW_HIDE);
    // Without options the panel still hides, but nothing is recorded.
    if (m_pOptions) m_pOptions->OnPanelHidden(MainWindowOptions::PANEL_FILE_LIST);
}
