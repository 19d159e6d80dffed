/*
 * Shared helpers lay out, bind, initialise and read the 13 tag controls for both tag windows. The
 * Tag Option window uses them for the tag of one file-list entry. It tracks that entry by
 * m_strFilePath plus a cached row, m_nFileListRow. EntryRow finds the row again by path when the
 * cached row no longer lists the file. Save and Transfer both end in SaveIntoEntry. It checks the
 * entry's state and the engine's busy file, writes into the file when the state is 1, then stores
 * the tag in the entry and announces it.
 */
#include "app/DlgTagOption.h"

#include <vector>

#include "app/core/ProgramMessage.h"
#include "app/core/TagFiles.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaManager.h"
#include "platform/wx/filedlg.h"
#include "ui/logic/dlgmsg_logic.h"

namespace tagwindow {

namespace {

struct Field {
    int id;
    const wchar_t* label;
    bool multiLine;
};
// In the order of the left column, then the right one.
const Field kFields[] = {
    {IDC_TAG_TITLE, L"Title:", false},       {IDC_TAG_ARTIST, L"Artist:", false},
    {IDC_TAG_ALBUM, L"Album:", false},       {IDC_TAG_YEAR, L"Year:", false},
    {IDC_TAG_TRACK, L"Track:", false},       {IDC_TAG_GENRE, L"Genre:", false},
    {IDC_TAG_COMMENT, L"Comment:", true},    {IDC_TAG_COMPOSER, L"Composer:", false},
    {IDC_TAG_ORIGARTIST, L"Orig. Artist:", false}, {IDC_TAG_COPYRIGHT, L"Copyright:", false},
    {IDC_TAG_URL, L"URL:", false},           {IDC_TAG_ENCODEDBY, L"Encoded by:", false},
    {IDC_TAG_LYRICS, L"Lyrics:", true},
};
// The 12 edits, without the genre combo. Their order fixes the indices InitFieldControls uses: 3
// is Year and 4 is Track.
const int kEditIds[12] = {IDC_TAG_TITLE,    IDC_TAG_ARTIST,     IDC_TAG_ALBUM,     IDC_TAG_YEAR,
                          IDC_TAG_TRACK,    IDC_TAG_COMMENT,    IDC_TAG_COMPOSER,  IDC_TAG_ORIGARTIST,
                          IDC_TAG_COPYRIGHT, IDC_TAG_URL,       IDC_TAG_ENCODEDBY, IDC_TAG_LYRICS};

}  // namespace

// The first seven fields fill the left column and the rest fill the right, 150 units to the right.
// Each column keeps its own y. With y 4, single-line rows step by 16, so Comment sits at 100 with
// height 30 and Lyrics at 84 in the right column.
void AppendFieldControls(std::vector<vrwx::DlgControl>& controls, int x, int y) {
    using vrwx::DlgKind;
    int rowY[2] = {y, y};
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const Field& f = kFields[i];
        const int col = i < 7 ? 0 : 1;
        const int cx = x + col * 150;
        const int h = f.multiLine ? 30 : 12;
        // Labels have id 0 and sit 2 units below their control's top, to line up with the text.
        controls.push_back({DlgKind::Static, 0, f.label, cx, rowY[col] + 2, 44, 9});
        if (f.id == IDC_TAG_GENRE)
            controls.push_back({DlgKind::ComboBox, static_cast<UINT>(f.id), L"", cx + 46, rowY[col], 96, 120,
                                CBS_DROPDOWN | CBS_SORT});
        else
            controls.push_back({DlgKind::Edit, static_cast<UINT>(f.id), L"", cx + 46, rowY[col], 96, h,
                                f.multiLine ? (ES_MULTILINE | ES_AUTOVSCROLL) : ES_AUTOHSCROLL});
        rowY[col] += h + 4;
    }
}

void ExchangeFields(CDataExchange* pDX, TagRecord& t) {
    // The exchange works on the controls' own string type; each field goes
    // through one and comes back.
    const auto text = [pDX](int id, std::wstring& field, bool comboBox = false) {
        // A temporary CString is exchanged and copied back in both directions. On a write to the
        // controls, the field comes back unchanged.
        CString value(field);
        if (comboBox)
            DDX_CBString(pDX, id, value);
        else
            DDX_Text(pDX, id, value);
        field = std::move(value);
    };
    text(IDC_TAG_TITLE, t.strTitle);
    text(IDC_TAG_ARTIST, t.strArtist);
    text(IDC_TAG_ALBUM, t.strAlbum);
    text(IDC_TAG_YEAR, t.strYear);
    text(IDC_TAG_GENRE, t.strGenre, true);
    text(IDC_TAG_COMMENT, t.strComment);
    text(IDC_TAG_TRACK, t.strTrack);
    text(IDC_TAG_COMPOSER, t.strComposer);
    text(IDC_TAG_ORIGARTIST, t.strOrigArtist);
    text(IDC_TAG_COPYRIGHT, t.strCopyright);
    text(IDC_TAG_URL, t.strCopyrightURL);
    text(IDC_TAG_ENCODEDBY, t.strEncodedBy);
    text(IDC_TAG_LYRICS, t.strLyrics);
}

void InitFieldControls(CDialog& dlg, CEasyEdit (&edits)[12], CEasyComboBox& genre) {
    for (int i = 0; i < 12; ++i) dlg.SubclassDlgItem(static_cast<UINT>(kEditIds[i]), edits[i]);
    dlg.SubclassDlgItem(IDC_TAG_GENRE, genre);
    // Track is limited to 3 characters and Year to 4, both digits only.
    edits[4].LimitText(3);  // Track
    edits[4].SetInputMode(1);
    edits[3].LimitText(4);  // Year
    edits[3].SetInputMode(1);
    genre.SetToolTipText(L"Genre");
    // The genre names are added in table order; CBS_SORT on the combo sorts them.
    for (const wchar_t* name : tagfiles::kGenres) genre.AddString(name);
}

void Message(const CString& text) { ShowProgramMessage(text, DLGMSG_OK, CString(L"Veltrisco")); }

TagRecord FieldsOf(CDialog& dlg, const TagRecord& texts) {
    TagRecord fields = texts;
    if (!dlg.HasWindow()) return fields;
    // The TRUE direction reads the controls into a copy, so the dialog's own m_tag stays as it
    // was.
    CDataExchange dx(&dlg, TRUE);
    ExchangeFields(&dx, fields);
    return fields;
}

}  // namespace tagwindow

const vrwx::DlgTemplate& CDlgTagOption::Template() {
    using vrwx::DlgKind;
    static const vrwx::DlgTemplate t = [] {
        vrwx::DlgTemplate d;
        d.id = IDD_TAGOPTION;
        d.caption = L"Tag Option";
        d.cx = 300;
        d.cy = 170;
        d.controls = {
            {DlgKind::Edit, IDC_TAG_PATH, L"", 4, 4, 292, 12, ES_AUTOHSCROLL | ES_READONLY},
            {DlgKind::PushButton, IDC_TAG_IMPORT, L"Import", 190, 152, 50, 14},
            {DlgKind::PushButton, IDC_TAG_SAVE, L"Save", 246, 152, 50, 14},
        };
        // The fields start at y 22, below the full-width path edit.
        tagwindow::AppendFieldControls(d.controls, 4, 22);
        return d;
    }();
    return t;
}

CDlgTagOption::CDlgTagOption(CWnd* parent, TagWindowHost host) : CDialog(Template(), parent), m_host(std::move(host)) {
    m_tag.strEncodedBy = L"Veltrisco Recorder";
    Loaded(m_tag);
    if (m_host.tagWrites) m_host.tagWrites->Add(this);
    MapClicked(IDC_TAG_IMPORT, [this] { OnImport(); });
    MapClicked(IDC_TAG_SAVE, [this] { OnSave(); });
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return Default();
    });
}

void CDlgTagOption::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TAG_PATH, m_strFilePath);
    tagwindow::ExchangeFields(pDX, m_tag);
}

BOOL CDlgTagOption::OnInitDialog() {
    CDialog::OnInitDialog();
    SubclassDlgItem(IDC_TAG_PATH, m_edtPath);
    m_edtPath.SetReadOnly(TRUE);
    tagwindow::InitFieldControls(*this, m_edtFields, m_cmbGenre);
    SubclassDlgItem(IDC_TAG_IMPORT, m_btnImport);
    SubclassDlgItem(IDC_TAG_SAVE, m_btnSave);
    m_btnImport.SetToolTipText(L"Import tag content from a audio file");
    m_btnSave.SetToolTipText(L"Save tag settings, only effect to current file before recording");
    // Pushes the path and fields that were set before the window was created.
    UpdateData(FALSE);
    return TRUE;
}

void CDlgTagOption::OnOK() {
    ShowWindow(SW_HIDE);
    UpdateData(TRUE);
}

void CDlgTagOption::SetFromFileList(int row, const CString& path, const TagRecord& tag) {
    m_nFileListRow = row;
    m_strFilePath = path;
    ShowLoaded(tag);
}

void CDlgTagOption::FollowFileList() {
    CFileListModel* list = m_host.list;
    // Nothing changes while the list still finds the shown path.
    if (!list || m_strFilePath.IsEmpty() || list->FindItem(m_strFilePath, FALSE)) return;
    const int row = list->GetSelectedCount() > 0 ? list->GetFirstSelected() : -1;
    const tagItemInfo* entry = list->GetEntry(row);
    // When no entry comes back, the window is reset to row -1, an empty path and an empty tag.
    SetFromFileList(entry ? row : -1, entry ? entry->strPath : CString(), entry ? entry->tag : TagRecord());
}

int CDlgTagOption::EntryRow() const {
    if (!m_host.list || m_strFilePath.IsEmpty()) return -1;
    // The cached row is used only while it still holds this path. Otherwise the file's first
    // listed row is used.
    if (m_host.list->GetItemPath(m_nFileListRow) == m_strFilePath) return m_nFileListRow;
    const std::vector<int> rows = CTagWrites::RowsOf(*m_host.list, m_strFilePath);
    return rows.empty() ? -1 : rows.front();
}

void CDlgTagOption::ShowFields(const TagRecord& tag) {
    m_tag = tag;
    if (HasWindow()) UpdateData(FALSE);
}

void CDlgTagOption::ClearTag() {
    m_tag = TagRecord();
    if (HasWindow()) UpdateData(FALSE);
}

CString CDlgTagOption::GetFileFolder() const {
    const int slash = m_strFilePath.ReverseFind(L'/');
    // The folder keeps its trailing slash: "/music/a.mp3" gives "/music/". No slash, or a slash
    // only at index 0, gives an empty folder.
    return slash <= 0 ? CString() : m_strFilePath.Left(slash + 1);
}

BOOL CDlgTagOption::IsFileIdle() const {
    // No list or a non-idle entry means FALSE, before the busy file is asked.
    if (!m_host.list || !m_host.list->IsItemIdle(EntryRow())) return FALSE;
    const CString busy = m_host.busyFile ? m_host.busyFile() : CString();
    return busy.IsEmpty() || busy != m_strFilePath;
}

BOOL CDlgTagOption::RenameInFileList(const CString& newName) {
    if (!m_host.list || !m_host.list->RenameItem(EntryRow(), newName)) return FALSE;
    CString folder = GetFileFolder();
    if (!folder.IsEmpty() && folder.Right(1) != L"/") folder += L"/";
    // An empty folder leaves just the new name as the path.
    m_strFilePath = folder + newName;
    if (HasWindow()) UpdateData(FALSE);
    return TRUE;
}

CString CDlgTagOption::BuildRenameName() const {
    const renamerule::Template t = m_host.renameTemplate ? m_host.renameTemplate() : renamerule::Template();
    return renamerule::BuildStem(t, m_tag, renamerule::EmptySlot::Skip) + renamerule::ExtensionOf(m_strFilePath);
}

void CDlgTagOption::OnImport() {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                    AudioFileFilter().c_str(), this);
    if (dlg.DoModal() != IDOK) return;
    tagfiles::ReadTagByExtension(dlg.GetPathName(), &m_tag);
    UpdateData(FALSE);
}

void CDlgTagOption::OnSave() {
    UpdateData(TRUE);
    // Save reads the controls first. Transfer does not, because the editor has already set m_tag.
    SaveIntoEntry(L"Save Tag Success!");
}

void CDlgTagOption::SaveTransferredTag() { SaveIntoEntry(L"Transfer Tag Success!"); }

void CDlgTagOption::SaveIntoEntry(const wchar_t* success) {
    CFileListModel* list = m_host.list;
    // A row of -1 or an empty list means there is nothing to save into.
    if (m_nFileListRow < 0 || !list || list->GetRowCount() == 0) {
        tagwindow::Message(L"No file is selected in the file list.");
        return;
    }
    // Only ever the file shown: found by its path, not by a row number
    // that other rows' removal may have given to another file.
    const int row = EntryRow();
    if (row < 0) {
        tagwindow::Message(L"The file is no longer in the file list: \"" + m_strFilePath + L"\"");
        return;
    }
    // The cached row is refreshed to the row found by path.
    m_nFileListRow = row;
    const int state = list->GetItemState(row);
    // States -1 and 2 return silently, and state 3 is treated like a busy file. Only state 1
    // writes into the file; any other state only updates the entry.
    if (state == -1 || state == 2) return;
    const CString path = m_strFilePath;
    const CString busy = m_host.busyFile ? m_host.busyFile() : CString();
    if (state == 3 || (!busy.IsEmpty() && busy == path)) {
        tagwindow::Message(L"Please stop playing or recording first!");
        return;
    }
    TagRecord tag = m_tag;
    if (state == 1) {
        tag = EditsOnFile(path, m_tag);
        const bool unicode = m_host.unicodeId3 && m_host.unicodeId3();
        // A failed write is said and nothing is claimed; the fields stay
        // as typed.
        if (!tagfiles::WriteTagByExtension(path, tag, unicode)) {
            tagwindow::Message(L"Write Tag Error!");
            return;
        }
    }
    // The model's m_tag carries the tag that UpdateItemTag stores into row.
    list->m_tag = tag;
    list->UpdateItemTag(row);
    // Written into the file: every row of it and the Tag Editor follow.
    if (state == 1)
        Wrote(path, tag);
    else
        Loaded(FieldsNow());
    tagwindow::Message(success);
}
