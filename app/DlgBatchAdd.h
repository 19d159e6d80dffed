// The Batch Add dialog: a folder, a name template in which runs of '#'
// stand for a number, a first and last number, a step and a file type, with
// a preview of the first names.  The file list runs it modally and, on OK,
// makes the names by the same rule (app/core/BatchAddName.h).
#pragma once

#include "platform/wx/controls.h"
#include "platform/wx/dialog.h"
#include "ui/controls/EasyCtrls.h"

#define IDD_BATCHADD 241
#define IDC_BATCH_FROM 1056
#define IDC_BATCH_INCREASE 1057
#define IDC_BATCH_TO 1058
#define IDC_BATCH_TEMPLATE 1060
#define IDC_BATCH_FOLDER 1061
#define IDC_BATCH_SPIN_FROM 1073
#define IDC_BATCH_SPIN_INCREASE 1075
#define IDC_BATCH_SPIN_TO 1077
#define IDC_BATCH_GROUP 1135
#define IDC_BATCH_TYPE 1137
#define IDC_BATCH_BROWSE 1138
#define IDC_BATCH_PREVIEW 1140

class CDlgBatchAdd : public CDialog {
public:
    static const vrwx::DlgTemplate& Template();
    explicit CDlgBatchAdd(CWnd* parent = nullptr);

    int m_nTypeIndex = 1;
    CString m_strStartFolder;
    CString m_strDestFolder;
    BOOL m_bReady = FALSE;
    std::vector<CString> m_names;  // the preview's paths
    UINT m_nFrom = 0;
    UINT m_nTo = 1;
    UINT m_nIncrease = 1;
    CString m_strTemplate = L"My###";

    CEasyComboBox m_cmbType;
    CEasyEdit m_edtFolder, m_edtFrom, m_edtTo, m_edtIncrease, m_edtTemplate, m_edtPreview;
    CSpinButtonCtrl m_spinFrom, m_spinTo, m_spinIncrease;

    // The preview of the current fields, written to the preview edit.
    void Preview();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Past 999 names it asks first; No keeps the dialog open.
    void OnOK() override;

private:
    // The fields from the controls; false when one is not a number in its range.
    bool ReadFields();
    void OnBrowse();
    void OnSpin(int which, NMHDR* hdr, LRESULT* result);
};
