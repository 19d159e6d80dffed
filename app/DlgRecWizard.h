// The record wizard: a recording in five steps (the source, the file, the
// encoder settings of the file's format, the tag, a closing page), each on
// a page of the option frame's page base.  The wizard edits its own copies
// of the main window's pages; the main window runs it modally and, after
// Finish, takes the settings back and records into the chosen file with the
// entered tag (CVeltriscoRecorderDlg::RunRecordWizard).
#pragma once

#include <memory>

#include "app/PrefsPages.h"
#include "app/core/WizardLogic.h"

#define IDD_RECWIZARD 352
#define IDD_WZD_ADDFILE 353
#define IDD_WZD_TAGOPTION 354
#define IDD_WZD_END 355
#define IDC_WZD_PREVIOUS 3
#define IDC_WZD_FRAME 1004
#define IDC_WZD_CAPTION 1206
#define IDC_WZD_NEXT 1215
#define IDC_WZD_DESCGROUP 1216
#define IDC_WZD_DESCRIPTION 1217
// The file page.
#define IDC_WZD_FILE 1061
#define IDC_WZD_BROWSE 1218
// The tag page.
#define IDC_WZD_TITLE 1058
#define IDC_WZD_ARTIST 1060
#define IDC_WZD_ALBUM 1062
#define IDC_WZD_COMMENT 1064
#define IDC_WZD_YEAR 1066
#define IDC_WZD_TRACK 1067
#define IDC_WZD_GENRE 1068
#define IDC_WZD_COPYRIGHT 1077
#define IDC_WZD_ENCODEDBY 1081
// The closing page.
#define IDC_WZD_END_TEXT 1219

class CPageRecSource;

// Where the file page's chooser starts, and where it remembers the folder.
struct WizardFolders {
    CString* lastFolder = nullptr;  // the file list's Add File(s) folder
    CString appendFolder;           // the File Append page's folder
    CString musicFolder;            // My Music
};

class CDlgWzdAddFile : public CPrefsSubDlg {
public:
    explicit CDlgWzdAddFile(WizardFolders folders);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnBrowse();

    CString m_strFilePath;
    CEasyEdit m_edFile;

private:
    WizardFolders m_folders;
};

class CDlgWzdTagOption : public CPrefsSubDlg {
public:
    explicit CDlgWzdTagOption(wizard::WizardTag& tag);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Takes the controls' texts into the tag.
    void Apply() override { UpdateData(TRUE); }

    CEasyEdit m_edTrack, m_edYear;
    CEasyComboBox m_cbGenre;

private:
    wizard::WizardTag& m_tag;
};

class CDlgWzdEnd : public CPrefsSubDlg {
public:
    CDlgWzdEnd();
    BOOL OnInitDialog() override;
};

class CDlgRecWizard : public CDialog {
public:
    // host: what the record-source and WMA pages ask of the main window;
    // pages: the main window's settings, copied in.
    CDlgRecWizard(CWnd* pParent, IPrefsHost* host, const RecordOptionPages& pages, WizardFolders folders);
    ~CDlgRecWizard() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;

    // Shows the page of a step; FALSE when the step has none.
    BOOL ShowPage(int step);
    void Go(bool bNext);
    void UpdateButtons();

    const wizard::CWizardSteps& Steps() const { return m_steps; }
    // The page of an entry (wizard::Entry); null outside.
    CPrefsSubDlg* GetPage(int entry);
    // What the wizard hands back.
    const wizard::WizardSettings& Settings() const { return m_settings; }
    const wizard::WizardTag& Tag() const { return m_tag; }
    const CString& FilePath() const { return m_file.m_strFilePath; }

    CButton m_btnPrevious, m_btnNext, m_btnFinish, m_btnCancel;
    CButton m_caption;
    CStatic m_frame;
    CEdit m_description;

private:
    void BuildPages();
    void FitToPages();

    wizard::CWizardSteps m_steps;
    wizard::WizardSettings m_settings;
    wizard::WizardTag m_tag;
    IPrefsHost* m_host;
    const RecordOptionPages& m_mainPages;
    // In page order (entries 0 to 7).
    std::unique_ptr<CPageRecSource> m_recSource;
    CDlgWzdAddFile m_file;
    CPageEncoderWAV m_wav;
    CPageEncoderMP3 m_mp3;
    CPageEncoderWMA m_wma;
    CPageEncoderOGG m_ogg;
    CDlgWzdTagOption m_tagPage;
    CDlgWzdEnd m_end;
    RECT m_rcPage{};
};
