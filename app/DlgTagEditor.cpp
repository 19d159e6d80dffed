/*
 * Lists one folder's tag-bearing files, reads the selected file's tag into the 13 shared field
 * controls, and writes the edited fields back into that file. The same window can also import
 * another file's tag, pass the fields to the Tag Option window, or rename a file. The current file
 * is held as a full path in m_strCurrentFile, built from m_strFolder and the row text. Updates and
 * renames work from that path and not from a row index. After a rename, the list row, the Tag
 * Option window's path and m_strCurrentFile all move to the new path. Each std::function in the
 * host is tested before it is called.
 */
#include "app/DlgTagEditor.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <type_traits>
#include <vector>

#include "app/core/TagFiles.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/text.h"
#include "platform/wx/filedlg.h"
#include "ui/DlgMsg.h"
#include "ui/controls/VTFileDialog.h"

namespace {

// Joins a folder and a file name: "/music" becomes "/music/", while "/music/" comes back
// unchanged. An empty folder also comes back unchanged, so joining it with a row text gives the
// bare file name.
CString WithSlash(const CString& folder) {
    return folder.IsEmpty() || folder.Right(1) == L"/" ? folder : folder + L"/";
}

}  // namespace

const vrwx::DlgTemplate& CDlgTagEditor::Template() {
    using vrwx::DlgKind;
    // Built once, on the first call, by a lambda that initialises a function-local static; every
    // later call returns that same template.
    static const vrwx::DlgTemplate t = [] {
        vrwx::DlgTemplate d;
        d.id = IDD_TAGEDITOR;
        d.caption = L"Tag Editor";
        d.cx = 430;
        d.cy = 200;
        d.controls = {
            {DlgKind::Edit, IDC_TE_FOLDER, L"", 4, 4, 100, 12, ES_AUTOHSCROLL | ES_READONLY},
            {DlgKind::PushButton, IDC_TE_BROWSE, L"...", 106, 3, 18, 14},
            {DlgKind::ListView, IDC_TE_LIST, L"", 4, 20, 120, 140,
             LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS},
            {DlgKind::Static, IDC_TE_FORMAT_LABEL, L"Rename Format", 4, 166, 50, 9},
            {DlgKind::Edit, IDC_TE_FORMAT, L"", 56, 164, 140, 12, ES_AUTOHSCROLL | ES_READONLY},
            {DlgKind::PushButton, IDC_TE_SETTINGS, L"Settings...", 200, 163, 50, 14},
            {DlgKind::PushButton, IDC_TE_RENAME_TE, L"RenameTE", 254, 163, 50, 14},
            {DlgKind::PushButton, IDC_TE_RENAME_FL, L"RenameFL", 308, 163, 50, 14},
            {DlgKind::PushButton, IDC_TE_TRANSFER, L"Transfer", 362, 163, 50, 14},
            {DlgKind::PushButton, IDC_TE_UPDATE, L"Update", 254, 182, 50, 14},
            {DlgKind::PushButton, IDC_TE_IMPORT, L"Import", 308, 182, 50, 14},
            {DlgKind::DefPushButton, IDOK, L"Close", 362, 182, 50, 14},
        };
        // The two field columns start at x 130, just right of the folder edit and the list, which
        // end at x 124.
        tagwindow::AppendFieldControls(d.controls, 130, 4);
        return d;
    }();
    return t;
}

CDlgTagEditor::CDlgTagEditor(CWnd* parent, TagEditorHost host) : CDialog(Template(), parent), m_host(std::move(host)) {
    m_tag.strEncodedBy = L"Veltrisco Recorder";
    // The starting fields carry an Encoded-by text and are passed to Loaded as the window's first
    // tag, before any file is selected.
    Loaded(m_tag);
    // Registering with the shared tag-write hub lets this window be told of tags the Tag Option
    // window writes.
    if (m_host.tagWrites) m_host.tagWrites->Add(this);
    MapClicked(IDC_TE_BROWSE, [this] { OnBrowse(); });
    MapClicked(IDC_TE_UPDATE, [this] { OnUpdate(); });
    MapClicked(IDC_TE_IMPORT, [this] { OnImport(); });
    MapClicked(IDC_TE_TRANSFER, [this] { OnTransfer(); });
    MapClicked(IDC_TE_SETTINGS, [this] { OnRenameSettings(); });
    MapClicked(IDC_TE_RENAME_TE, [this] { OnRenameInEditor(); });
    MapClicked(IDC_TE_RENAME_FL, [this] { OnRenameInFileList(); });
    MapNotify(IDC_TE_LIST, LVN_ITEMCHANGED, [this](NMHDR* h, LRESULT* r) { OnItemChanged(h, r); });
    MapNotify(IDC_TE_LIST, LVN_ENDLABELEDITW, [this](NMHDR* h, LRESULT* r) { OnEndLabelEdit(h, r); });
    // A left click on the dialog's own background is reposted as a caption click, so the window
    // can be dragged by its body.
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return Default();
    });
}

void CDlgTagEditor::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TE_LIST, m_list);
    tagwindow::ExchangeFields(pDX, m_tag);
    DDX_Text(pDX, IDC_TE_FORMAT, m_strRenameFormat);
}

BOOL CDlgTagEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    // A start folder shorter than two characters, which includes an empty one, is replaced by the
    // host's music folder.
    if (m_strStartFolder.GetLength() < 2) m_strStartFolder = m_host.myMusic;
    SubclassDlgItem(IDC_TE_FOLDER, m_edtFolder);
    m_edtFolder.SetReadOnly(TRUE);
    SubclassDlgItem(IDC_TE_FORMAT, m_edtFormat);
    m_edtFormat.SetReadOnly(TRUE);
    tagwindow::InitFieldControls(*this, m_edtFields, m_cmbGenre);
    static const struct {
        int id;
        const wchar_t* tip;
    } kButtons[] = {
        {IDC_TE_BROWSE, L"Select a Folder"},
        {IDC_TE_UPDATE, L"Update"},
        {IDC_TE_IMPORT, L"Import tag content from a audio file"},
        {IDC_TE_TRANSFER, L"Transfer current tag content to the selected file in File List"},
        {IDC_TE_SETTINGS, L"Set rename template"},
        {IDC_TE_RENAME_TE, L"Rename current select file in TagEditor"},
        {IDC_TE_RENAME_FL, L"Rename current select file in File List"},
        {IDOK, L"Exit"},
    };
    // Keeps the tooltip table and m_buttons[8] the same length. A new button needs an entry in
    // both, or this fails to compile.
    static_assert(std::size(kButtons) == std::extent_v<decltype(m_buttons)>);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        // Index i ties each table entry to m_buttons[i], so the table's order decides which member
        // wraps which button.
        SubclassDlgItem(kButtons[i].id, m_buttons[i]);
        m_buttons[i].SetToolTipText(kButtons[i].tip);
    }
    m_list.InitList(TRUE, 18);
    m_list.SetAllowFrameChange(TRUE);
    m_list.AddColumn(165, LVCFMT_LEFT, L"Name", TRUE);
    const int advanced[] = {IDC_TE_FORMAT_LABEL, IDC_TE_FORMAT, IDC_TE_SETTINGS, IDC_TE_RENAME_TE,
                            IDC_TE_RENAME_FL, IDC_TE_TRANSFER};
    for (int id : advanced)
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(m_host.advanced ? SW_SHOW : SW_HIDE);
    if (!m_host.advanced) {
        RECT r{};
        m_list.GetWindowRect(&r);
        ScreenToClient(&r);
        // With the advanced row hidden, the list takes its space by growing to 23/18 of its
        // height. For example, 180 pixels becomes 180*23/18 = 230.
        m_list.MoveWindow(r.left, r.top, r.right - r.left, (r.bottom - r.top) * 23 / 18);
    }
    Refresh();
    return TRUE;
}

void CDlgTagEditor::Refresh() {
    // Without a template callback, the preview keeps its previous text.
    if (m_host.renameTemplate) m_strRenameFormat = m_host.renameTemplate().preview;
    // Before the window exists, only the member changes; the controls pick it up at the exchange
    // in Refresh from OnInitDialog.
    if (HasWindow()) UpdateData(FALSE);
}

void CDlgTagEditor::OnOK() {
    // The controls are read back after hiding, so typed values survive the next show. Nothing is
    // written to disk here.
    ShowWindow(SW_HIDE);
    UpdateData(TRUE);
}

void CDlgTagEditor::ShowFields(const TagRecord& tag) {
    // Replaces all 13 texts. Without a window, only m_tag changes.
    m_tag = tag;
    if (HasWindow()) UpdateData(FALSE);
}

void CDlgTagEditor::ClearTag() {
    m_tag = TagRecord();
    UpdateData(FALSE);
}

void CDlgTagEditor::OnBrowse() {
    CSelectFolderDialog chooser;
    // A cancelled browse leaves the folder, the list and the current file as they were.
    if (!chooser.Browse(L"Please select a destination folder", m_strStartFolder.c_str(), TRUE, this)) return;
    m_strFolder = chooser.GetPath();
    m_strStartFolder = m_strFolder;
    m_edtFolder.SetWindowText(m_strFolder.c_str());
    m_list.DeleteAllItems();
    ListFolder(m_strFolder);
    // Cleared after the list is refilled, because OnItemChanged skips a path equal to the current
    // one. Without this, reselecting the same name would not reread its tag.
    m_strCurrentFile.Empty();
}

// The folder's tagged files that are not hidden, by name.
void CDlgTagEditor::ListFolder(const CString& folder) {
    namespace fs = std::filesystem;
    std::vector<CString> names;
    std::error_code ec;
    // The error_code form never throws. An unreadable folder or any later iteration error ends the
    // loop and leaves whatever rows were gathered so far.
    for (fs::directory_iterator it(PathToUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const CString name = PathFromUtf8(it->path().filename().string());
        // Names that start with '.' and directories are skipped. An error from is_directory sets
        // ec, which stops the loop at the next test.
        if (name.IsEmpty() || name[0] == L'.' || it->is_directory(ec)) continue;
        if (tagfiles::IsTagExtension(name)) names.push_back(name);
    }
    // Names are ordered by CString::Compare before insertion, so rows appear in that order.
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.Compare(b.c_str()) < 0; });
    // The progress box is sized to the file count and advances once per inserted row.
    CProgressBox box(this, static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        m_list.InsertItem(m_list.GetItemCount(), names[i].c_str());
        box.SetPos(static_cast<int>(i));
    }
}

// A linear scan that rebuilds each row's full path with WithSlash and compares it whole. It
// returns -1 when no row matches.
int CDlgTagEditor::RowOfPath(const CString& path) const {
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (WithSlash(m_strFolder) + m_list.GetItemText(row, 0) == path) return row;
    return -1;
}

void CDlgTagEditor::OnItemChanged(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // Only a row that is now both selected and focused counts. Deselection and focus-only
    // notifications are ignored.
    if (nm->iItem < 0 || m_list.GetItemState(nm->iItem, both) != both) return;
    m_nCurrentRow = nm->iItem;
    const CString path = WithSlash(m_strFolder) + m_list.GetItemText(nm->iItem, 0);
    // Reselecting the file already shown does not reread its tag, so unsaved edits in the fields
    // stay.
    if (path == m_strCurrentFile) return;
    m_strCurrentFile = path;
    TagRecord tag;
    // The return value is not checked; whatever the record holds afterwards is shown.
    tagfiles::ReadTagByExtension(path, &tag);
    ShowLoaded(tag);
}

void CDlgTagEditor::OnUpdate() {
    // Paths shorter than two characters, including the empty path after a browse, mean nothing is
    // selected.
    if (m_strCurrentFile.GetLength() < 2) return;
    UpdateData(TRUE);
    const CString busy = BusyFile();
    // The file the engine is recording or playing is refused before any write.
    if (!busy.IsEmpty() && busy == m_strCurrentFile) {
        tagwindow::Message(L"Please stop playing or recording first!");
        return;
    }
    const TagRecord tag = EditsOnFile(m_strCurrentFile, m_tag);
    // Unicode is used only when the callback exists and returns true.
    const bool unicode = m_host.unicodeId3 && m_host.unicodeId3();
    if (tagfiles::WriteTagByExtension(m_strCurrentFile, tag, unicode)) {
        // Every row of the file and the Tag Option window follow.
        Wrote(m_strCurrentFile, tag);
        tagwindow::Message(L"Update Success!");
    } else {
        tagwindow::Message(L"Write Tag Error!");
        // Both messages are shown, one after the other.
        tagwindow::Message(L"Update Failed!");
    }
}

void CDlgTagEditor::OnImport() {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                    AudioFileFilter().c_str(), this);
    if (dlg.DoModal() != IDOK) return;
    // A cancelled dialog leaves the fields untouched; otherwise the read replaces m_tag before it
    // is shown.
    tagfiles::ReadTagByExtension(dlg.GetPathName(), &m_tag);
    UpdateData(FALSE);
}

void CDlgTagEditor::OnTransfer() {
    // The typed values are taken first, so the Tag Option window gets what is on screen.
    UpdateData(TRUE);
    CDlgTagOption* option = m_host.tagOption ? m_host.tagOption() : nullptr;
    if (!option) return;
    option->m_tag = m_tag;
    if (option->HasWindow()) option->UpdateData(FALSE);
    // The Tag Option window's fields are refreshed, then stored into its file list entry, with its
    // own checks and messages.
    option->SaveTransferredTag();
}

void CDlgTagEditor::OnRenameSettings() {
    UpdateData(TRUE);
    if (m_host.editTemplate) m_host.editTemplate();
    // Refreshes the preview after the template may have changed.
    Refresh();
}

CString CDlgTagEditor::BuildRenameName() const {
    const renamerule::Template t = m_host.renameTemplate ? m_host.renameTemplate() : renamerule::Template();
    // The editor passes EmptySlot::Stop, where the Tag Option window passes Skip. The extension
    // always comes from the current file.
    return renamerule::BuildStem(t, m_tag, renamerule::EmptySlot::Stop) + renamerule::ExtensionOf(m_strCurrentFile);
}

// Codes 1 to 3 come from the name check: too long, forbidden character, otherwise invalid. Any
// other code shows nothing.
void CDlgTagEditor::ShowNameError(int code) {
    switch (code) {
        case 1: tagwindow::Message(L"The file length is too long!"); break;
        case 2:
            tagwindow::Message(CString(L"A filename cannot contain any of the following characters:\r\n") +
                               L"\"/*?<>|:\\");
            break;
        case 3: tagwindow::Message(L"The filename is invalid!"); break;
        default: break;
    }
}

// By path: the row of the current file is found by its path, not by an
// index that may have drifted; a taken name is refused; the file list and
// the Tag Option window follow.
bool CDlgTagEditor::RenameCurrent(const CString& name) {
    if (m_strCurrentFile.IsEmpty()) return false;
    CString newPath;
    // check receives the code for a bad name; error receives the code that RenameFailedText turns
    // into a message.
    int check = 0, error = 0;
    const tagfiles::RenameResult r =
        tagfiles::RenameFile(m_strCurrentFile, name, BusyFile(), m_host.list, &newPath, &check, &error);
    switch (r) {
        case tagfiles::RenameResult::BadName: ShowNameError(check); return false;
        // Keeping the same name counts as success, with nothing to update.
        case tagfiles::RenameResult::SameName: return true;
        case tagfiles::RenameResult::Taken:
            tagwindow::Message(L"A file of that name is already there: \"" + name + L"\"");
            return false;
        case tagfiles::RenameResult::Busy: tagwindow::Message(L"Please stop playing or recording first!"); return false;
        case tagfiles::RenameResult::Failed:
            tagwindow::Message(tagfiles::RenameFailedText(m_strCurrentFile, name, error));
            return false;
        case tagfiles::RenameResult::Renamed: break;
    }
    // Looked up by the old path, before m_strCurrentFile moves, since the row still holds the old
    // name.
    const int row = RowOfPath(m_strCurrentFile);
    if (row >= 0) m_list.SetItemText(row, 0, name.c_str());
    // The Tag Option window follows only when it shows this same file.
    if (CDlgTagOption* option = m_host.tagOption ? m_host.tagOption() : nullptr)
        if (option->m_strFilePath == m_strCurrentFile) {
            option->m_strFilePath = newPath;
            if (option->HasWindow()) option->UpdateData(FALSE);
        }
    // Moved last, because the steps above match on the old path.
    m_strCurrentFile = newPath;
    return true;
}

void CDlgTagEditor::OnRenameInEditor() {
    if (m_strCurrentFile.IsEmpty()) return;
    UpdateData(TRUE);
    RenameCurrent(BuildRenameName());
}

void CDlgTagEditor::OnEndLabelEdit(NMHDR* hdr, LRESULT* result) {
    *result = 0;
    const auto* nm = reinterpret_cast<const NMLVDISPINFOW*>(hdr);
    // A cancelled edit arrives with null text and is ignored. Setting the result to 0 keeps the
    // control from taking the label itself; a successful rename sets the row text.
    if (m_strCurrentFile.IsEmpty() || !nm->item.pszText || nm->item.iItem < 0) return;
    // The edited row is the current file's only when its path says so.
    if (WithSlash(m_strFolder) + m_list.GetItemText(nm->item.iItem, 0) != m_strCurrentFile) return;
    RenameCurrent(CString(nm->item.pszText));
}

// Renames the Tag Option window's file by that window's template. The name is checked first, so a
// bad name is reported before the disk is touched.
void CDlgTagEditor::OnRenameInFileList() {
    CDlgTagOption* option = m_host.tagOption ? m_host.tagOption() : nullptr;
    if (!option || option->m_strFilePath.IsEmpty()) return;
    const CString name = option->BuildRenameName();
    const int check = renamerule::CheckName(name);
    if (check != 0) {
        ShowNameError(check);
        return;
    }
    // A busy entry returns without a message.
    if (!option->IsFileIdle()) return;
    const CString oldPath = option->m_strFilePath;
    CString newPath;
    int error = 0;
    const tagfiles::RenameResult r =
        tagfiles::RenameFile(oldPath, name, BusyFile(), m_host.list, &newPath, nullptr, &error);
    if (r == tagfiles::RenameResult::Taken)
        tagwindow::Message(L"A file of that name is already there: \"" + name + L"\"");
    if (r == tagfiles::RenameResult::Failed) tagwindow::Message(tagfiles::RenameFailedText(oldPath, name, error));
    if (r != tagfiles::RenameResult::Renamed) return;
    option->m_strFilePath = newPath;
    if (option->HasWindow()) option->UpdateData(FALSE);
    // This editor's list follows too.
    const int row = RowOfPath(oldPath);
    if (row >= 0) m_list.SetItemText(row, 0, name.c_str());
    // The editor's own current file moves too, when it was the renamed one.
    if (m_strCurrentFile == oldPath) m_strCurrentFile = newPath;
}
