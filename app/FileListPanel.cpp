#include "app/FileListPanel.h"

#include <vector>

#include "app/core/FileListCommands.h"
#include "app/core/OptionPages.h"
#include "platform/wx/winapp.h"
#include "ui/controls/VTFileDialog.h"

const vrwx::DlgTemplate& CDlgFileList::Template() {
    using vrwx::DlgKind;
    static const vrwx::DlgTemplate t = {
        IDD_FILELIST,
        L"FileList",
        265,
        134,
        {
            {DlgKind::ListView, IDC_LIST_FILES, L"", 1, 2, 262, 111,
             LVS_REPORT | LVS_SHOWSELALWAYS},
            {DlgKind::PushButton, IDC_BTN_ADD, L"Add", 83, 119, 40, 13},
            {DlgKind::PushButton, IDC_BTN_REMOVE, L"Remove", 142, 119, 40, 13},
        },
    };
    return t;
}

CDlgFileList::CDlgFileList(CFileListModel& model, MainWindowOptions* options)
    : CDialog(Template(), nullptr), m_model(model), m_pOptions(options) {
    m_model.SetView(this);
    MapNotify(IDC_LIST_FILES, LVN_ITEMCHANGED, [this](NMHDR* h, LRESULT* r) { OnItemChanged(h, r); });
    MapNotify(IDC_LIST_FILES, NM_DBLCLK, [this](NMHDR* h, LRESULT* r) { OnDblClkList(h, r); });
    // Dragging the panel's own area moves the main window (and the panel
    // docked under it).
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        if (CWnd* main = MainWindow()) main->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return Default();
    });
    MapMessage(WM_SIZE, [this](WPARAM, LPARAM) -> LRESULT {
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
    if (!m_list.HasWindow() || !m_btnAdd.HasWindow()) return;
    RECT client{}, list{};
    GetClientRect(&client);
    m_list.GetWindowRect(&list);
    ScreenToClient(&list);
    const int margin = list.left > 0 ? list.left : 0;
    const int width = client.right - client.left - 2 * margin;
    if (width <= 0) return;
    if (width != list.right - list.left) m_list.MoveWindow(list.left, list.top, width, list.bottom - list.top);
    // The buttons keep their places beside the panel's middle.
    RECT listClient{};
    m_list.GetClientRect(&listClient);
    int others = 0;
    for (int c = 1; c < CFileListModel::COL_COUNT; ++c) others += m_list.GetColumnWidth(c);
    const int name = listClient.right - listClient.left - others;
    m_list.SetColumnWidth(CFileListModel::COL_NAME, name > 60 ? name : 60);
}

void CDlgFileList::SetUpColumns() {
    m_list.EnableCheckBoxes(FALSE);
    m_list.SetAllowFrameChange(TRUE);
    m_list.InitList(TRUE, 18);
    m_list.EnableSort(FALSE);
    m_list.AddColumn(190, LVCFMT_LEFT, L"Name", TRUE);
    m_list.AddColumn(60, LVCFMT_RIGHT, L"Time", TRUE);
    m_list.AddColumn(70, LVCFMT_RIGHT, L"Size", TRUE);
    m_list.AddColumn(70, LVCFMT_LEFT, L"Status", TRUE);
    m_list.SetActiveRowColors(m_model.m_crActiveBk, m_model.m_crActiveText);
}

// Rows the model had before the window existed.
void CDlgFileList::FillRows() {
    m_list.DeleteAllItems();
    for (int row = 0; row < m_model.GetRowCount(); ++row) OnRowInserted(row);
    m_list.SetActiveRow(m_model.GetActiveMark());
}

CWnd* CDlgFileList::MainWindow() const {
    if (CWnd* parent = GetParentWindow()) return parent;
    return AfxGetMainWnd();
}

// ---------------------------------------------------------------------
// What the model tells the panel

void CDlgFileList::OnRowInserted(int row) {
    if (!m_list.HasWindow()) return;
    m_bSyncing = true;
    std::vector<CString> texts;
    for (int c = 0; c < CFileListModel::COL_COUNT; ++c) texts.push_back(m_model.GetRowText(row, c));
    if (row >= m_list.GetItemCount()) {
        m_list.AddRow(texts);
    } else {
        m_list.InsertItem(row, texts[0].c_str());
        for (int c = 1; c < CFileListModel::COL_COUNT; ++c) m_list.SetItemText(row, c, texts[c].c_str());
        m_list.SetActiveRow(m_model.GetActiveMark());
    }
    m_bSyncing = false;
    if (m_model.IsSelected(row)) OnSelectionChanged(row);
}

// While the model changes the rows, what the list reports of them is no
// choice of the user's.
void CDlgFileList::OnRowDeleted(int row) {
    if (!m_list.HasWindow()) return;
    m_bSyncing = true;
    m_list.DeleteItem(row);
    m_bSyncing = false;
}

void CDlgFileList::OnAllRowsDeleted() {
    if (!m_list.HasWindow()) return;
    m_bSyncing = true;
    m_list.DeleteAllItems();
    m_bSyncing = false;
}

void CDlgFileList::OnRowTextChanged(int row, int column) {
    if (m_list.HasWindow()) m_list.SetItemText(row, column, m_model.GetRowText(row, column).c_str());
}

void CDlgFileList::OnSelectionChanged(int row) {
    if (!m_list.HasWindow() || row < 0 || row >= m_list.GetItemCount()) return;
    const UINT want = m_model.IsSelected(row) ? LVIS_SELECTED : 0;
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
    Invalidate();
}

void CDlgFileList::OnShowTag(int row, const CString& path, const TagRecord& tag) {
    if (m_onShowTag) m_onShowTag(row, path, tag);
}

bool CDlgFileList::RunAddFilesDialog() { return AddFiles(true) > 0; }

// ---------------------------------------------------------------------
// Commands

int CDlgFileList::AddFiles(bool newName) {
    const CRecOption_Automation_FileAppend* page = m_model.GetFileAppendPage();
    const CString start =
        filelist::AddFilesStartFolder(m_model, page ? page->Location : CString(), m_model.GetMyMusic());
    // A chooser takes either several existing files or one name that may
    // be new; one that may be new asks nothing about replacing it (the
    // recording asks before it overwrites).
    DWORD flags = OFN_EXPLORER | OFN_PATHMUSTEXIST;
    if (!newName) flags |= OFN_ALLOWMULTISELECT | OFN_OVERWRITEPROMPT;
    CVTFileDialog dlg(TRUE, nullptr, nullptr, flags, filelist::kAddFilesFilter, this);
    dlg.m_ofn.lpstrTitle = filelist::kAddFilesTitle;
    dlg.m_ofn.lpstrInitialDir = start.c_str();
    dlg.m_ofn.nFilterIndex = filelist::AddFilesFilterIndex(m_model.m_nDefaultFileTypeIndex);
    if (dlg.DoModal() != IDOK) return 0;
    std::vector<CString> paths = dlg.GetPaths();
    if (newName)
        for (CString& p : paths) p = filelist::WithChosenExtension(p, dlg.m_ofn.nFilterIndex);
    return filelist::AddChosenFiles(m_model, paths, dlg.m_ofn.nFilterIndex);
}

// ---------------------------------------------------------------------
// The user

void CDlgFileList::OnItemChanged(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    if (m_bSyncing) return;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    const int row = nm->iItem;
    if (row < 0 || row >= m_model.GetRowCount() || !(nm->uChanged & LVIF_STATE)) return;
    if ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)
        m_model.SetSelected(row, (nm->uNewState & LVIS_SELECTED) != 0);
    // The toolkit reports focus and selection apart: a row that is now
    // both shows its tag.
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    if ((nm->uNewState & both) && m_list.GetItemState(row, both) == both) m_model.ShowItemTag(row);
}

void CDlgFileList::OnDblClkList(NMHDR*, LRESULT* result) {
    *result = 0;
    if (m_model.GetSelectedCount() > 0) {
        CWnd* main = MainWindow();
        if (!main) return;
        main->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
        const UINT cmd = m_model.GetSelectedDuration(nullptr) > 0 ? IDC_PLAY : IDC_RECORD;
        main->PostMessage(WM_COMMAND, MAKEWPARAM(cmd, BN_CLICKED), 0);
    } else {
        m_model.AddNewEntry(TRUE, CString(), nullptr);
    }
}

void CDlgFileList::OnOK() {
    CWnd* main = MainWindow();
    if (CWnd* top = main ? main->GetTopLevelParent() : nullptr) main = top;
    if (main) main->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILELIST, BN_CLICKED), 0);
}

void CDlgFileList::OnCancel() {}

void CDlgFileList::OnClose() {
    ShowWindow(SW_HIDE);
    if (m_pOptions) m_pOptions->OnPanelHidden(MainWindowOptions::PANEL_FILE_LIST);
}
