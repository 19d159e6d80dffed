// The notice shown at start-up when no WMA codec library could be bound:
// where to get WMA support, and a box to stop showing it.
#pragma once

#include "platform/wx/controls.h"
#include "platform/wx/dialog.h"
#include "ui/controls/AdLabel.h"

#define IDD_DLGWMAC 332
#define IDC_WMAC_TEXT1 1061
#define IDC_WMAC_DONTSHOW 1062
#define IDC_WMAC_TEXT2 1063
#define IDC_WMAC_LINK 1064

class CDlgWMAC : public CDialog {
public:
    explicit CDlgWMAC(CWnd* parent = nullptr);
    ~CDlgWMAC() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Set while "Don't show this message again" is ticked.
    BOOL m_bDontShow = 0;
    CAdLabel m_link;
    CButton m_chkDontShow;
};
