/*
 * Shows a notice that the WMA codecs are missing, with a link to a download page and a "don't show
 * again" check box. The click handler keeps the box's state in m_bDontShow, so the flag outlives
 * the window's controls.
 */
#include "app/DlgWMAC.h"

#include "app/core/ProductStrings.h"
#include "platform/wx/gdi.h"

namespace {

// Where WMA support for this program comes from: the FFmpeg codec library.
constexpr const wchar_t* kDownloadPage = CVersionSpecial::kWmaRuntimePage;

const vrwx::DlgTemplate& Template() {
    using vrwx::DlgKind;
    // A static aggregate built once on the first call, in the order id, caption, width, height,
    // controls.
    static const vrwx::DlgTemplate t = {
        IDD_DLGWMAC,
        L"Windows Media Audio Codecs",
        290,
        78,
        {
            {DlgKind::Static, IDC_WMAC_TEXT1, L"Windows Media Audio 8 - 11 Codecs are not installed in this system!", 7,
             7, 276, 9},
            {DlgKind::Static, IDC_WMAC_TEXT2,
             L"If you with to use Windows Media Audio formats in Veltrisco Recorder, you must first install Windows "
             L"Media Audio Codec from the following URL:",
             7, 19, 276, 18},
            {DlgKind::Custom, IDC_WMAC_LINK, kDownloadPage, 7, 39, 276, 10},
            {DlgKind::CheckBox, IDC_WMAC_DONTSHOW, L"Don't show this message again", 7, 58, 150, 11,
             BS_AUTOCHECKBOX | WS_TABSTOP},
            {DlgKind::DefPushButton, IDOK, L"Continue", 233, 56, 50, 15, WS_TABSTOP},
        },
    };
    return t;
}

}  // namespace

CDlgWMAC::CDlgWMAC(CWnd* parent) : CDialog(Template(), parent) {
    // Runs on every click of the box, so the flag always matches the last state shown.
    MapClicked(IDC_WMAC_DONTSHOW, [this] { m_bDontShow = m_chkDontShow.GetCheck() == BST_CHECKED ? TRUE : FALSE; });
}

CDlgWMAC::~CDlgWMAC() { DetachHandle(); }

void CDlgWMAC::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WMAC_LINK, m_link);
    DDX_Control(pDX, IDC_WMAC_DONTSHOW, m_chkDontShow);
}

BOOL CDlgWMAC::OnInitDialog() {
    CDialog::OnInitDialog();
    m_link.SetText(kDownloadPage);
    m_link.SetLinkUrl(kDownloadPage);
    // Blue link text, with the target and shown text both set from the same page constant.
    m_link.SetTextColor(RGB(0, 0, 0xFF));
    m_link.SetLink(TRUE, FALSE);
    m_link.SetLinkCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(322))));
    return TRUE;
}
