/*
 * Implements the Record Option frame: a tree of page captions on the left and the chosen page in a
 * framed area on the right. AddPage records each page's caption and parent index in m_list and the
 * page itself in m_pages, in the same order. One index therefore addresses the list entry, the
 * page and, after OnInitDialog, its tree item in m_items. OnInitDialog builds the tree and shows
 * page 0. Later switches go from the tree's selection notification, through a posted
 * WM_PREFS_SHOWPAGE, to ShowPage, which creates each page window the first time it is needed. The
 * frame widens itself when the tree's captions or a page do not fit.
 */
#include "app/PrefsDialog.h"

#include <algorithm>

#include <wx/colour.h>
#include <wx/settings.h>
#include <wx/treectrl.h>

#include "platform/wx/gdi.h"

using vrwx::DlgKind;

namespace {

// The frame's layout in dialog units: the tree on the left, then the caption group box with the
// frame static inside it, whose rectangle OnInitDialog repeats to place pages. The Close button
// sends IDOK, which OnOK handles.
const vrwx::DlgTemplate kPrefsTemplate = {
    IDD_PREFS,
    L"Record Option",
    263,
    141,
    {
        {DlgKind::TreeView, IDC_PREFS_TREE, L"", 0, 2, 58, 119},
        {DlgKind::GroupBox, IDC_PREFS_CAPTION, L"Record Source", 62, 0, 199, 137},
        {DlgKind::Static, IDC_PREFS_FRAME, L"", 66, 10, 193, 124, 0, 0, true},
        {DlgKind::PushButton, IDOK, L"Close", 1, 124, 54, 15},
    },
};

}  // namespace

// ---------------------------------------------------------------------
// Page base

CPrefsSubDlg::CPrefsSubDlg(const vrwx::DlgTemplate& tmpl, CWnd* pParent) : CDialog(tmpl, pParent) {}

// Every page gets this size and is marked a child, so it sits inside the frame; the template
// fields not set here keep their default values.
vrwx::DlgTemplate CPrefsSubDlg::PageTemplate(UINT id, std::vector<vrwx::DlgControl> controls) {
    vrwx::DlgTemplate t;
    t.id = id;
    t.cx = 188;
    t.cy = 128;
    t.controls = std::move(controls);
    t.child = true;
    return t;
}

// ---------------------------------------------------------------------
// Frame

CPrefsDialog::CPrefsDialog(CWnd* pParent) : CDialog(kPrefsTemplate, pParent), m_crBackground(GetSysColor(COLOR_WINDOW)) {
    // Returning 0 lets every selection change go ahead.
    MapNotify(IDC_PREFS_TREE, TVN_SELCHANGINGW, [](NMHDR*, LRESULT* r) { *r = 0; });
    MapNotify(IDC_PREFS_TREE, TVN_SELCHANGEDW, [this](NMHDR* h, LRESULT* r) { OnSelChanged(h, r); });
    // Only an index that ShowPage could show becomes m_nCurPage.
    MapMessage(WM_PREFS_SHOWPAGE, [this](WPARAM w, LPARAM) -> LRESULT {
        const int index = static_cast<int>(w);
        if (ShowPage(index)) m_nCurPage = index;
        return 0;
    });
    MapMessage(WM_PREFS_FOCUS, [](WPARAM w, LPARAM) -> LRESULT {
        if (CWnd* wnd = CWnd::FromHandle(reinterpret_cast<HWND>(w))) wnd->SetFocus();
        return 0;
    });
    // Dragging the frame's background moves the main window (and the
    // docked panel with it).
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        // Posting a non-client click on the caption to the owner makes the system start its usual
        // drag on the owner window.
        if (CWnd* owner = GetParentWindow()) owner->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return Default();
    });
    MapMessage(WM_MOVING, [](WPARAM, LPARAM) -> LRESULT { return 0; });
}

CPrefsDialog::~CPrefsDialog() {
    // The pages are the owner's members: their windows go before the frame's.
    for (CPrefsSubDlg* p : m_pages)
        if (p && p->HasWindow()) p->DestroyWindow();
}

// The parent is looked up by pointer among the pages already added, so a parent always has a
// smaller index than its children; OnInitDialog relies on this to find the parent's tree item
// before it inserts the child. Nothing is pushed on failure, which keeps m_list and m_pages the
// same length.
BOOL CPrefsDialog::AddPage(CPrefsSubDlg& page, LPCWSTR caption, CPrefsSubDlg* parentPage) {
    if (HasWindow()) m_list.Lock();
    int parent = -1;
    if (parentPage) {
        for (size_t i = 0; i < m_pages.size(); ++i)
            if (m_pages[i] == parentPage) parent = static_cast<int>(i);
        if (parent < 0) return FALSE;
    }
    if (!m_list.Add(caption ? caption : L"", parent)) return FALSE;
    m_pages.push_back(&page);
    return TRUE;
}

// m_list's validity check serves as the bounds check for m_pages only because AddPage grows both
// together.
CPrefsSubDlg* CPrefsDialog::GetPage(int index) const {
    return m_list.IsValid(index) ? m_pages[static_cast<size_t>(index)] : nullptr;
}

HTREEITEM CPrefsDialog::ItemOf(int index) const {
    return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(index)] : nullptr;
}

void CPrefsDialog::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREFS_FRAME, m_frame);
    DDX_Control(pDX, IDC_PREFS_TREE, m_tree);
    DDX_Control(pDX, IDC_PREFS_CAPTION, m_caption);
}

BOOL CPrefsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.Lock();
    // Where pages show: the frame static's rectangle, 2 pixels in.
    RECT r = {66, 10, 66 + 193, 10 + 124};
    MapDialogRect(&r);
    m_rcFrame = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    SetWindowText(m_strTitle.c_str());

    // Because each entry's parent comes before it, m_items[parent] is already set when the child
    // is inserted; the item data keeps the entry's index.
    m_items.assign(m_pages.size(), nullptr);
    for (int i = 0; i < m_list.Count(); ++i) {
        const int parent = m_list.At(i).parent;
        HTREEITEM parentItem = parent >= 0 && m_items[static_cast<size_t>(parent)] ? m_items[static_cast<size_t>(parent)]
                                                                                   : TVI_ROOT;
        HTREEITEM item = m_tree.InsertItem(m_list.At(i).caption.c_str(), parentItem, TVI_LAST);
        m_tree.SetItemData(item, static_cast<DWORD_PTR>(i));
        m_items[static_cast<size_t>(i)] = item;
    }
    m_tree.ExpandAll();
    // Fitting the tree can shift m_rcFrame right, so it has to run before ShowPage places the
    // first page.
    FitTreeToItems();

    if (ShowPage(0)) m_nCurPage = 0;
    // The fixed text stays only when page 0 could not be shown; otherwise page 0's caption
    // replaces it.
    m_caption.SetWindowText(m_strConstantText.c_str());
    if (m_nCurPage >= 0) m_caption.SetWindowText(m_list.At(m_nCurPage).caption.c_str());
    return TRUE;
}

// The current page is hidden and the caption cleared before the index is checked, so an invalid
// index leaves no page visible and a blank caption. m_nCurPage is left to the callers, which set
// it on TRUE.
BOOL CPrefsDialog::ShowPage(int index) {
    if (m_caption.HasWindow()) m_caption.SetWindowText(L"");
    if (CPrefsSubDlg* cur = GetPage(m_nCurPage); cur && cur->HasWindow()) cur->ShowWindow(SW_HIDE);
    CPrefsSubDlg* page = GetPage(index);
    if (!page) return FALSE;
    if (m_caption.HasWindow()) m_caption.SetWindowText(m_list.At(index).caption.c_str());
    if (!CreatePage(index)) return FALSE;
    page->OnShowPage();
    page->ShowWindow(SW_SHOW);
    // Selecting only when the item differs avoids a second selection change when the user's own
    // click led here.
    if (HTREEITEM item = ItemOf(index); item && m_tree.GetSelectedItem() != item) m_tree.SelectItem(item);
    // The keys go on moving through the tree: focusing the page would hand
    // them to its first control.
    m_tree.SetFocus();
    return TRUE;
}

// The window is created once; every later call only refits the frame and moves the page, so a page
// wider than the frame widens it before it is placed.
BOOL CPrefsDialog::CreatePage(int index) {
    CPrefsSubDlg* page = GetPage(index);
    if (!page || !HasWindow()) return FALSE;
    if (!page->HasWindow() && !page->Create(this)) return FALSE;
    FitFrameToPage(*page);
    page->MoveWindow(m_rcFrame.left, m_rcFrame.top, m_rcFrame.right - m_rcFrame.left, m_rcFrame.bottom - m_rcFrame.top);
    return TRUE;
}

// Example: items reaching x 119 give right = 120, and a 4-pixel border makes need 130, plus the
// scroll bar width when the items overflow vertically. A 100-pixel tree then lacks 30, so the
// dialog widens by 30 at the tree's right edge and the page rectangle moves 30 right to stay
// beside the tree.
void CPrefsDialog::FitTreeToItems() {
    wxTreeCtrl* t = m_tree.Tree();
    if (!t) return;
    int right = 0, bottom = 0;
    for (HTREEITEM h : m_items) {
        wxRect r;
        if (h && t->GetBoundingRect(wxTreeItemId(static_cast<void*>(h)), r, true)) {
            right = std::max(right, r.GetRight() + 1);
            bottom = std::max(bottom, r.GetBottom() + 1);
        }
    }
    // The text, a margin, the border and, when the items are taller than
    // the tree, the scroll bar beside them.
    int need = right + 6 + (t->GetSize().x - t->GetClientSize().x);
    if (bottom > t->GetClientSize().y) need += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, t);
    const wxRect now = t->GetRect();
    const int lack = need - now.width;
    if (lack <= 0) return;
    WidenAt(now.GetRight() + 1, lack);
    t->SetSize(now.x, now.y, need, now.height);
    m_rcFrame.left += lack;
    m_rcFrame.right += lack;
}

// The difference between the page window's width and the page rectangle's width is added at the
// rectangle's right edge; a narrower page changes nothing.
void CPrefsDialog::FitFrameToPage(CPrefsSubDlg& page) {
    RECT r{};
    page.GetWindowRect(&r);
    const int lack = (r.right - r.left) - (m_rcFrame.right - m_rcFrame.left);
    if (lack <= 0) return;
    WidenAt(m_rcFrame.right, lack);
    m_rcFrame.right += lack;
}

void CPrefsDialog::OnSelChanged(NMHDR*, LRESULT* result) {
    *result = 0;
    HTREEITEM item = m_tree.GetSelectedItem();
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] == item && static_cast<int>(i) != m_nCurPage) {
            // Posting defers the switch until the tree has finished its notification, and the
            // index check skips the page that is already current.
            PostMessage(WM_PREFS_SHOWPAGE, static_cast<WPARAM>(i), 0);
            break;
        }
    }
}

// Showing the current page again runs its OnShowPage again; the fixed caption text comes back only
// when no page is current.
void CPrefsDialog::RefreshPage() {
    Invalidate(TRUE);
    if (m_nCurPage >= 0) ShowPage(m_nCurPage);
    if (wxTreeCtrl* t = m_tree.Tree())
        t->SetBackgroundColour(ToWxColour(m_crBackground));
    if (m_nCurPage < 0) m_caption.SetWindowText(m_strConstantText.c_str());
}

void CPrefsDialog::OnSkinChanged() {
    CDialog::OnSkinChanged();
    // The colour is read through the skin-aware lookup rather than the system colour used in the
    // constructor.
    m_crBackground = GetWindowSysColor(this, COLOR_WINDOW);
    if (wxTreeCtrl* t = m_tree.Tree()) t->SetBackgroundColour(ToWxColour(m_crBackground));
}

// The owner handles IDC_RECOPTION_CMD, and without an owner the frame hides itself; in both cases
// the window is kept.
void CPrefsDialog::HideToOwner() {
    if (CWnd* owner = GetParentWindow())
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RECOPTION_CMD, BN_CLICKED), 0);
    else
        ShowWindow(SW_HIDE);
}

void CPrefsDialog::OnOK() { HideToOwner(); }

void CPrefsDialog::OnClose() { HideToOwner(); }
