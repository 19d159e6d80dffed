// The Tag Option window: the tag of the file list entry selected for the
// next recording.  Save stores it in the entry and, when the entry's file
// exists and is idle, writes it into the file by its format; Import fills
// the fields from any audio file's tag.  The main window makes it once,
// shows it on "Tag Settings..." and hands its tag to every recording it
// starts while the window exists.  Closing only hides it.
#pragma once

#include <functional>

#include "app/core/FileListModel.h"
#include "app/core/RenameRule.h"
#include "app/core/TagWrites.h"
#include "platform/tagrecord.h"
#include "platform/wx/controls.h"
#include "platform/wx/dialog.h"
#include "ui/controls/EasyCtrls.h"

#define IDD_TAGOPTION 244
#define IDC_TAG_TITLE 1058
#define IDC_TAG_ARTIST 1060
#define IDC_TAG_ALBUM 1062
#define IDC_TAG_COMMENT 1064
#define IDC_TAG_YEAR 1066
#define IDC_TAG_TRACK 1067
#define IDC_TAG_GENRE 1068
#define IDC_TAG_LYRICS 1071
#define IDC_TAG_COMPOSER 1073
#define IDC_TAG_ORIGARTIST 1075
#define IDC_TAG_COPYRIGHT 1077
#define IDC_TAG_URL 1079
#define IDC_TAG_ENCODEDBY 1081
#define IDC_TAG_PATH 1171
#define IDC_TAG_IMPORT 1150
#define IDC_TAG_SAVE 1151

// What the tag windows ask of the program.
struct TagWindowHost {
    CFileListModel* list = nullptr;
    // The rename template.
    std::function<renamerule::Template()> renameTemplate;
    // The MP3 encoder page's "Unicode ID3 Tag".
    std::function<bool()> unicodeId3;
    // The file the engine records or plays; empty while it is idle.
    std::function<CString()> busyFile;
    // Where the window tells of the tags it writes and hears of the others'.
    CTagWrites* tagWrites = nullptr;
};

namespace tagwindow {
// The 13 tag fields of both tag windows: labels, edits and the genre combo
// at (x, y), two columns.
void AppendFieldControls(std::vector<vrwx::DlgControl>& controls, int x, int y);
// The 13 texts exchanged with their controls.
void ExchangeFields(CDataExchange* pDX, TagRecord& tag);
// Limits, digits-only fields and the genre list.
void InitFieldControls(CDialog& dlg, CEasyEdit (&edits)[12], CEasyComboBox& genre);
// The program's message box of the tag windows.
void Message(const CString& text);
// The 13 texts dlg's fields hold now (texts while it has no window).
TagRecord FieldsOf(CDialog& dlg, const TagRecord& texts);
}  // namespace tagwindow

class CDlgTagOption : public CDialog, public CTagView {
public:
    static const vrwx::DlgTemplate& Template();
    CDlgTagOption(CWnd* parent, TagWindowHost host);

    int m_nFileListRow = -1;
    TagRecord m_tag;  // the 13 texts
    CString m_strFilePath;

    CEasyEdit m_edtPath;
    CEasyEdit m_edtFields[12];
    CEasyComboBox m_cmbGenre;
    CEasyButton m_btnImport, m_btnSave;

    // The file list selected a row (-1: none).
    void SetFromFileList(int row, const CString& path, const TagRecord& tag);
    // Rows left the file list: when the file shown is no longer listed,
    // the window shows the row now selected, or nothing.
    void FollowFileList();
    // The tag the next recording takes.
    const TagRecord& GetTag() const { return m_tag; }
    void ClearTag();
    CString GetFileFolder() const;
    BOOL IsFileIdle() const;
    // The file list entry (and this window's path) take the new name; the
    // disk is not touched.
    BOOL RenameInFileList(const CString& newName);
    // The name by the rename template (empty slots skipped), with the
    // file's extension.
    CString BuildRenameName() const;

    void OnImport();
    void OnSave();
    // The tag editor's Transfer: the texts are set already.
    void SaveTransferredTag();

    CString ShownFile() const override { return m_strFilePath; }
    TagRecord FieldsNow() override { return tagwindow::FieldsOf(*this, m_tag); }
    void ShowFields(const TagRecord& tag) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter and the close box hide the window and keep the typed values.
    void OnOK() override;
    void OnCancel() override { OnOK(); }
    void OnClose() override { OnOK(); }

private:
    // The file list row of the file shown: its own row while that still
    // lists the file, else the file's first row; -1 when it is not listed.
    int EntryRow() const;
    // Save's steps after taking the fields; success: the text reported.
    void SaveIntoEntry(const wchar_t* success);
    TagWindowHost m_host;
};
