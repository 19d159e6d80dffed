// The About box.
#pragma once

#include "platform/wx/dialog.h"
#include "ui/controls/AdLabel.h"

// DDX_Control finds controls by these numbers when it binds the members, so no two controls in the
// box may share one.
#define IDD_ABOUTBOX 100
#define IDC_ABOUT_ICON 1221
#define IDC_ABOUT_TITLE 1072
#define IDC_ABOUT_LINE 1073
#define IDC_ABOUT_HOMELINK 1074
#define IDC_ABOUT_SUPPORTLABEL 1075
#define IDC_ABOUT_HOMELABEL 1076
#define IDC_ABOUT_SUPPORTLINK 1077
#define IDC_ABOUT_SEPARATOR 1078

#define IDR_PROGRAM_ICON 369
#define IDC_LINK_CURSOR 322

// The program icon, drawn in its place.
class CIconPlace : public CWnd {
public:
    // Returning true sends this window's painting to OnDraw.
    bool HandlesPaint() const override { return true; }
    void OnDraw(wxDC& dc) override;
};

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CIconPlace m_icon;
    // Bound in CAboutDlg::DoDataExchange and set up in OnInitDialog.
    CAdLabel m_title, m_line, m_homeLink, m_supportLink;
};
