// The Record Option panel: a frame with a tree of pages on its left and
// the chosen page on its right, and the base of every page.
//
// Pages are added before the frame is created (AddPage); each page's
// window, a borderless child of the frame, is created the first time the
// page is shown (or asked for with CreatePage).  The frame is
// hidden and shown, never destroyed, while the program runs; its Close
// button and close box send WM_COMMAND IDC_RECOPTION (1061) to the window
// that owns it, which hides it.
#pragma once

#include <vector>

#include "app/core/PrefsLogic.h"
#include "platform/wx/dialog.h"
#include "ui/controls/VTTreeCtrl.h"

#define IDD_PREFS 216
#define IDC_PREFS_FRAME 1004
#define IDC_PREFS_TREE 1010
#define IDC_PREFS_CAPTION 1206
#define IDC_RECOPTION_CMD 1061
#define WM_PREFS_SHOWPAGE (WM_APP + 100)
#define WM_PREFS_FOCUS (WM_APP + 101)

// The base of a page.  The protocol: the page's settings live in the page
// object from the start, whether or not its window ever exists; Settle
// does to them, without a window, what the page's start does (an owner
// calls it once the settings are loaded); the frame creates the page
// window once, the first time it is needed, calls OnShowPage each time it
// shows the page, and, when asked to, Validate before leaving it and Apply
// after.  Pages write their settings as the controls change, so Apply has
// nothing left to do by default.
class CPrefsSubDlg : public CDialog {
public:
    explicit CPrefsSubDlg(const vrwx::DlgTemplate& tmpl, CWnd* pParent = nullptr);
    UINT GetTemplateId() const { return GetTemplate().id; }

    virtual void Settle() {}
    virtual void OnShowPage() {}
    virtual BOOL Validate() { return TRUE; }
    virtual void Apply() {}

    // A page template: a borderless child of 188 x 128 dialog units.
    static vrwx::DlgTemplate PageTemplate(UINT id, std::vector<vrwx::DlgControl> controls);

protected:
    // Enter and Esc do nothing on a page (an edit that wants Enter keeps it).
    void OnOK() override {}
    void OnCancel() override {}
};

class CPrefsDialog : public CDialog {
public:
    explicit CPrefsDialog(CWnd* pParent = nullptr);
    ~CPrefsDialog() override;

    // FALSE once the frame window exists, or when the parent page was not
    // added before.
    BOOL AddPage(CPrefsSubDlg& page, LPCWSTR caption, CPrefsSubDlg* parentPage = nullptr);
    void SetTitle(const CString& title) { m_strTitle = title; }
    void SetConstantText(const CString& text) { m_strConstantText = text; }
    BOOL ShowPage(int index);
    // The page's window, created (hidden) when it does not exist yet, and
    // placed where pages show; FALSE before the frame's window exists or
    // for an index outside the pages.
    BOOL CreatePage(int index);
    void RefreshPage();

    int GetCurrentPage() const { return m_nCurPage; }
    int GetPageCount() const { return m_list.Count(); }
    CPrefsSubDlg* GetPage(int index) const;
    CVTTreeCtrl& Tree() { return m_tree; }
    // The tree item of an entry (null when the window does not exist).
    HTREEITEM ItemOf(int index) const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void OnOK() override;
    void OnCancel() override {}
    void OnClose() override;
    // The tree's background follows the skin.
    void OnSkinChanged() override;

private:
    void HideToOwner();
    void OnSelChanged(NMHDR* hdr, LRESULT* result);
    // The frame widens where the tree's items or a page need more room.
    void FitTreeToItems();
    void FitFrameToPage(CPrefsSubDlg& page);

    CStatic m_frame;
    CVTTreeCtrl m_tree;
    CButton m_caption;
    COLORREF m_crBackground;
    prefs::PageList m_list;
    std::vector<CPrefsSubDlg*> m_pages;
    std::vector<HTREEITEM> m_items;
    int m_nCurPage = -1;
    RECT m_rcFrame{};
    CString m_strTitle = L" ";
    CString m_strConstantText;
};
