/*
 * Builds the About box from the kAbout control table, paints the program icon into its placeholder
 * and fills the labels when the dialog opens. The constructor hands kAbout to CDialog.
 * DoDataExchange binds m_icon and the four CAdLabel members to their table ids. OnInitDialog then
 * sets their text, link targets and cursor from a single CVersionSpecial, so it relies on that
 * binding having run first.
 */
#include "app/AboutDlg.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

#include "app/PrefsPages.h"
#include "app/core/ProductStrings.h"
#include "platform/wx/gdi.h"

using vrwx::DlgKind;

namespace {

// The icon, title and both link labels start empty and get their content at runtime. The two link
// statics carry SS_NOTIFY so that a click on them is reported to the control.
const vrwx::DlgTemplate kAbout = {
    IDD_ABOUTBOX,
    L"About Veltrisco Recorder",
    267,
    126,
    {
        {DlgKind::Custom, IDC_ABOUT_ICON, L"", 12, 12, 24, 24},
        {DlgKind::Static, IDC_ABOUT_TITLE, L"", 46, 12, 210, 12},
        {DlgKind::Static, IDC_ABOUT_LINE, L"Records what your computer plays and hears.", 46, 28, 210, 10},
        {DlgKind::Static, IDC_ABOUT_SEPARATOR, L"", 10, 48, 247, 1, SS_ETCHEDHORZ},
        {DlgKind::Static, IDC_ABOUT_HOMELABEL, L"Homepage:", 46, 58, 42, 10},
        {DlgKind::Static, IDC_ABOUT_HOMELINK, L"", 90, 58, 166, 10, SS_NOTIFY},
        {DlgKind::Static, IDC_ABOUT_SUPPORTLABEL, L"Support:", 46, 74, 42, 10},
        {DlgKind::Static, IDC_ABOUT_SUPPORTLINK, L"", 90, 74, 166, 10, SS_NOTIFY},
        {DlgKind::DefPushButton, IDOK, L"Close", 108, 102, 50, 14},
    },
    8,
};

}  // namespace

// Loads the image on each paint and draws nothing if there is no image or no wx window. Otherwise
// it clears the area to the parent's background and draws the icon scaled to the client size,
// using its mask.
void CIconPlace::OnDraw(wxDC& dc) {
    const wxImage icon = vrwx::LoadProgramImage(L"ICON", IDR_PROGRAM_ICON);
    if (!icon.IsOk() || !GetWxWindow()) return;
    const wxSize size = GetWxWindow()->GetClientSize();
    if (wxWindow* parent = GetWxWindow()->GetParent()) dc.SetBackground(parent->GetBackgroundColour());
    dc.Clear();
    if (size.x > 0 && size.y > 0)
        dc.DrawBitmap(wxBitmap(icon.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH)), 0, 0, true);
}

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(kAbout, pParent) { MapDragByBody(*this); }

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ABOUT_ICON, m_icon);
    DDX_Control(pDX, IDC_ABOUT_TITLE, m_title);
    DDX_Control(pDX, IDC_ABOUT_LINE, m_line);
    DDX_Control(pDX, IDC_ABOUT_HOMELINK, m_homeLink);
    DDX_Control(pDX, IDC_ABOUT_SUPPORTLINK, m_supportLink);
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const CVersionSpecial version;
    // With a null module, LoadCursorW looks the id up among the system's predefined cursors; the
    // one handle serves both links.
    const HCURSOR linkCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(IDC_LINK_CURSOR)));
    m_line.SetTransparent(TRUE);
    m_homeLink.SetTransparent(TRUE)
        .SetText(version.GetHomePage().c_str())
        .SetLinkUrl(version.GetHomePage().c_str())
        .SetTextColor(0xFF0000)
        .SetLink(TRUE, FALSE)
        .SetLinkCursor(linkCursor);
    if (version.m_bHideHome) {
        m_line.ShowWindow(SW_HIDE);
        m_homeLink.ShowWindow(SW_HIDE);
    }
    m_title.SetTransparent(TRUE).SetText(version.GetProductTitle(TRUE).c_str());
    m_supportLink.SetTransparent(TRUE)
        .SetText(version.GetSupportMail().c_str())
        .SetLinkUrl(version.GetSupportMailTo().c_str())
        .SetMailLink(TRUE, FALSE)
        .SetTextColor(0xFF0000)
        .SetLinkCursor(linkCursor);
    return TRUE;
}
