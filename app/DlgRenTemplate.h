// The Rename Template Settings dialog: which tag fields name a file, in
// which order, and the separators between them (app/core/RenameRule.h).
// The main window runs it modally (EditRenameTemplate) and keeps the
// template in config.ini.
#pragma once

#include <vector>

#include "app/core/RenameRule.h"
#include "platform/wx/controls.h"
#include "platform/wx/dialog.h"
#include "ui/controls/EasyCtrls.h"

#define IDD_RENTEMPLATE 323
#define IDC_REN_UP 1049
#define IDC_REN_ARTIST 1053  // .. 1058 Track, in the order of renamerule::kTokens
#define IDC_REN_PREVIEW 1059
#define IDC_REN_SEP1 1060
#define IDC_REN_DOWN 1061
#define IDC_REN_SELECT_ALL 1062
#define IDC_REN_REMOVE_ALL 1063
#define IDC_REN_SEP2 1064
#define IDC_REN_SEP3 1065
#define IDC_REN_LIST 1066
#define IDC_REN_SEP4 1067
#define IDC_REN_SEP5 1068

class CDlgRenTemplate : public CDialog {
public:
    static const vrwx::DlgTemplate& Template();
    explicit CDlgRenTemplate(CWnd* parent = nullptr);

    // The template the dialog edits; the caller copies it in and, on IDOK,
    // back out.
    renamerule::Template m_tmpl;
    BOOL m_bTemplateSet = FALSE;

    CListBox m_lstTokens;
    CButton m_chkToken[6];
    CEasyEdit m_edtPreview;
    CEasyEdit m_edtSeparator[5];

    // The rows of the token list, in order.
    std::vector<CString> Rows() const;
    void OnTokenBox(int index);
    void OnUp();
    void OnDown();
    void OnSelectAll();
    void OnRemoveAll();
    void OnSeparatorChange(int k);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    void LoadTemplate();
    // keepSlots false: the slots become the list's rows first.
    void UpdatePreview(bool keepSlots);
    void MoveSelected(bool up);
    bool m_bLoading = false;
};

struct MainWindowOptions;
// The main window's template edited in the dialog: copied in when one is
// set, copied back (and marked set) on OK; Cancel changes nothing.  True
// on OK.
bool EditRenameTemplate(CWnd* parent, MainWindowOptions& options);
