#include "app/AboutDlg.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

#include "app/core/VersionSpecial.h"
#include "platform/wx/gdi.h"

using vrwx::DlgKind;

namespace {

const vrwx::DlgTemplate kAbout = {
    IDD_ABOUTBOX,
    L"About Veltrisco Recorder",
    267,
    126,
    {
        {DlgKind::Custom, IDC_ABOUT_ICON, L"", 12, 12, 24, 24},
        {DlgKind::Static, IDC_ABOUT_TITLE, L"", 46, 12, 210, 12},
        {DlgKind::Static, IDC_ABOUT_LINE, L"Records what your computer plays and hears.", 46, 28, 210, 10},
        {DlgKind::Static, IDC_ABOUT_SEPARATOR, L"", 10, 48, 247, 1},
        {DlgKind::Static, IDC_ABOUT_HOMELABEL, L"Homepage:", 46, 58, 42, 10},
        {DlgKind::Static, IDC_ABOUT_HOMELINK, L"", 90, 58, 166, 10, SS_NOTIFY},
        {DlgKind::Static, IDC_ABOUT_SUPPORTLABEL, L"Support:", 46, 74, 42, 10},
        {DlgKind::Static, IDC_ABOUT_SUPPORTLINK, L"", 90, 74, 166, 10, SS_NOTIFY},
        {DlgKind::DefPushButton, IDOK, L"Close", 108, 102, 50, 14},
    },
    8,
};

const vrwx::DlgTemplate kWmac = {
    IDD_WMAC,
    L"Windows Media Audio Codecs",
    290,
    78,
    {
        {DlgKind::Static, IDC_WMAC_TEXT1, L"Windows Media Audio 8 - 11 Codecs are not installed in this system!", 7, 7,
         276, 10},
        {DlgKind::Static, IDC_WMAC_TEXT2,
         L"If you with to use Windows Media Audio formats in Veltrisco Recorder, you must first install Windows "
         L"Media Audio Codec from the following URL:",
         7, 19, 276, 18},
        {DlgKind::Static, IDC_WMAC_LINK, L"", 7, 39, 276, 10, SS_NOTIFY},
        {DlgKind::CheckBox, IDC_WMAC_DONTSHOW, L"Don't show this message again", 7, 58, 160, 12},
        {DlgKind::DefPushButton, IDOK, L"Continue", 233, 57, 50, 14},
    },
    8,
};

}  // namespace

void CIconPlace::OnDraw(wxDC& dc) {
    const wxImage icon = vrwx::LoadProgramImage(L"ICON", IDR_PROGRAM_ICON);
    if (!icon.IsOk() || !GetWxWindow()) return;
    const wxSize size = GetWxWindow()->GetClientSize();
    if (wxWindow* parent = GetWxWindow()->GetParent()) dc.SetBackground(parent->GetBackgroundColour());
    dc.Clear();
    if (size.x > 0 && size.y > 0)
        dc.DrawBitmap(wxBitmap(icon.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH)), 0, 0, true);
}

CAboutDlg::CAboutDlg(CWnd* pParent) : CDialog(kAbout, pParent) {}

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

CDlgWMAC::CDlgWMAC(CWnd* pParent) : CDialog(kWmac, pParent) {
    MapClicked(IDC_WMAC_DONTSHOW, [this] { m_bDontShow = IsDlgButtonChecked(IDC_WMAC_DONTSHOW) == BST_CHECKED; });
}

void CDlgWMAC::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WMAC_LINK, m_link);
}

BOOL CDlgWMAC::OnInitDialog() {
    CDialog::OnInitDialog();
    const CVersionSpecial version;
    m_link.SetText(version.GetWmaDownloadPage().c_str())
        .SetLinkUrl(version.GetWmaDownloadPage().c_str())
        .SetTextColor(0xFF0000)
        .SetLink(TRUE, FALSE)
        .SetLinkCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(IDC_LINK_CURSOR))));
    SetForegroundWindow();
    return TRUE;
}
