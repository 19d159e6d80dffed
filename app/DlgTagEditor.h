// The Tag Editor window: a folder's MP3, WMA, OGG, FLAC and APE files by
// name; selecting one reads its tag into the 13 fields and Update writes
// them back, through the codec table.  Import takes another file's tag,
// Transfer hands the fields to the Tag Option window's entry, and files
// are renamed in place or by the rename template.  Renames go by path:
// a taken name is refused, never replaced, and the file list and the Tag
// Option window follow the new path.
#pragma once

#include <functional>

#include "app/DlgTagOption.h"
#include "ui/controls/AdListCtrl.h"

#define IDD_TAGEDITOR 243
#define IDC_TE_FOLDER 1072
#define IDC_TE_LIST 1144
#define IDC_TE_BROWSE 1146
#define IDC_TE_UPDATE 1147
#define IDC_TE_IMPORT 1148
#define IDC_TE_TRANSFER 1149
#define IDC_TE_SETTINGS 1150
#define IDC_TE_RENAME_TE 1151
#define IDC_TE_RENAME_FL 1152
#define IDC_TE_FORMAT 1172
#define IDC_TE_FORMAT_LABEL 1173

struct TagEditorHost : TagWindowHost {
    // The Tag Option window when it exists.
    std::function<CDlgTagOption*()> tagOption;
    // Runs the rename template dialog.
    std::function<void()> editTemplate;
    // "Enable advanced feature in TagEditor".
    bool advanced = false;
    CString myMusic;
};

class CDlgTagEditor : public CDialog, public CTagView {
public:
    static const vrwx::DlgTemplate& Template();
    CDlgTagEditor(CWnd* parent, TagEditorHost host);

    CString m_strStartFolder;
    CString m_strFolder;
    CString m_strCurrentFile;
    int m_nCurrentRow = -1;
    TagRecord m_tag;
    CString m_strRenameFormat;

    CAdListCtrl m_list;
    CEasyEdit m_edtFolder, m_edtFormat;
    CEasyEdit m_edtFields[12];
    CEasyComboBox m_cmbGenre;
    // "...", Update, Import, Transfer, Settings..., RenameTE, RenameFL, Close.
    CEasyButton m_buttons[8];

    // The main window shows it: the template's preview is brought up to date.
    void Refresh();
    void ListFolder(const CString& folder);
    void OnBrowse();
    void OnUpdate();
    void OnImport();
    void OnTransfer();
    void OnRenameSettings();
    void OnRenameInEditor();
    void OnRenameInFileList();
    // Renames the current file to name (the in-place edit and RenameTE).
    bool RenameCurrent(const CString& name);
    void ClearTag();
    CString BuildRenameName() const;
    static void ShowNameError(int code);

    CString ShownFile() const override { return m_strCurrentFile; }
    TagRecord FieldsNow() override { return tagwindow::FieldsOf(*this, m_tag); }
    void ShowFields(const TagRecord& tag) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Close hides the window and keeps the typed values.
    void OnOK() override;
    void OnCancel() override { OnOK(); }
    void OnClose() override { OnOK(); }

private:
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnEndLabelEdit(NMHDR* hdr, LRESULT* result);
    CString BusyFile() const { return m_host.busyFile ? m_host.busyFile() : CString(); }
    // The row whose file is path, -1 none.
    int RowOfPath(const CString& path) const;
    TagEditorHost m_host;
};
