/*
 * Keeps the file list as a vector of rows, each holding an entry, its four display texts and a
 * selected flag, plus a count of rows per path that every add, rename and removal updates so that
 * path lookups need no scan. Cell texts, selection and the active mark change only through
 * SetText, SetSelected and SetMark, which notify the view, and the first two only when the value
 * really changes. The active row and the active mark are plain row indices, so each removal or
 * swap shifts them to follow their files. Names for new recordings come from the File Append page
 * through the naming rule, using the clock held in m_now.
 */
#include "app/core/FileListModel.h"

#include <algorithm>
#include <ctime>

#include "app/core/FileInfoReader.h"
#include "app/core/NamingRule.h"
#include "app/core/OptionPages.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/files.h"

namespace {

// "0%d" below 10, else "%d".
CString TwoDigits(UINT v) { return CString::FormatNew(v < 10 ? L"0%u" : L"%u", v); }

// A status shorter than 2 characters counts as idle, so the single space AddFileRow writes into a
// new row reads as idle here.
bool IsIdleStatus(const CString& status) { return status == L"Stop" || status.GetLength() < 2; }

}  // namespace

// The default clock gives seconds since the epoch; SetClock replaces it.
CFileListModel::CFileListModel() : m_now([] { return static_cast<__int64>(std::time(nullptr)); }) {}

void CFileListModel::InitList(const CString& myMusic) {
    m_strMyMusic = myMusic;
    // Both folders are replaced together when either is too short, so a usable start folder is
    // overwritten whenever the destination folder is empty.
    if (m_strLocation.GetLength() < 2 || m_strInitLocation.GetLength() < 2) {
        m_strLocation = myMusic;
        m_strInitLocation = myMusic;
    }
}

// Hours appear only when nonzero: 3725 s gives h=1, m=2, sec=5, shown as "01:02:05", while 65 s
// gives "01:05".
CString CFileListModel::FormatDuration(UINT s) {
    const UINT h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    CString text;
    if (h > 0) text += TwoDigits(h) + L":";
    text += TwoDigits(m) + L":";
    text += TwoDigits(sec);
    return text;
}

// A comma goes before digit i when the digits left from i are a multiple of three: "1234567" (n=7)
// gets commas before i=1 and i=4, giving "1,234,567".
CString CFileListModel::FormatThousands(const CString& digits) {
    CString out;
    const int n = digits.GetLength();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += L',';
        out += digits.GetAt(i);
    }
    return out;
}

// Sizes of 1024 bytes and up are whole KB, rounded down: 1536 bytes shows "1 KB", and 2,097,152
// bytes shows "2,048 KB".
CString CFileListModel::FormatSize(ULONGLONG bytes) {
    if (bytes == 0) return L"0 KB";
    if (bytes < 1024) return FormatThousands(CString::FormatNew(L"%llu", static_cast<unsigned long long>(bytes))) + L" bytes";
    return FormatThousands(CString::FormatNew(L"%llu", static_cast<unsigned long long>(bytes / 1024))) + L" KB";
}

UINT CFileListModel::ReadFileInfo(const CString& path) { return CFileInfoReader::ReadFileInfo(path, &m_tag); }

__int64 CFileListModel::GetFileDuration(const CString& path, BOOL bSeconds) {
    return CFileInfoReader::GetFileDuration(path, bSeconds);
}

// With no '/' in path, ReverseFind gives -1, so the name is the whole path and the folder is
// empty. No duplicate check or renumbering is done here; AddNewEntry does both.
void CFileListModel::AddFileRow(const CString& path, const TagRecord* pTag) {
    Row row;
    tagItemInfo& e = row.entry;
    const int slash = path.ReverseFind(L'/');
    e.strName = path.Mid(slash + 1);
    e.strFolder = path.Left(slash + 1);
    e.strPath = path;
    ULONGLONG size = 0;
    if (!GetFileSize64(path.c_str(), &size)) size = 0;
    e.nSize = size;
    // Files under 2 bytes, or whose size can't be read, are not opened, and the scratch tag is
    // reset so no earlier file's tag is copied in.
    if (size < 2) {
        m_tag = TagRecord();
        e.nDuration = 0;
    } else {
        e.nDuration = ReadFileInfo(path);
    }
    e.tag = pTag ? *pTag : m_tag;
    const int index = GetRowCount();
    row.text[COL_NAME] = CString::FormatNew(L"%d. %s", index + 1, e.strName.c_str());
    row.text[COL_TIME] = FormatDuration(e.nDuration);
    row.text[COL_SIZE] = FormatSize(e.nSize);
    row.text[COL_STATUS] = L" ";
    // The path is indexed before the row is pushed, and the view hears of the row only once it is
    // in m_rows.
    IndexPath(path);
    m_rows.push_back(std::move(row));
    if (m_pView) m_pView->OnRowInserted(index);
}

// With bSelect, the first row of path becomes the only selected row; a path that isn't listed
// leaves every row deselected and returns false.
BOOL CFileListModel::FindItem(const CString& path, BOOL bSelect) {
    if (!bSelect) return IsListed(path) ? TRUE : FALSE;
    int found = -1;
    if (IsListed(path))
        for (int i = 0; i < GetRowCount() && found < 0; ++i)
            if (m_rows[static_cast<size_t>(i)].entry.strPath == path) found = i;
    for (int i = 0; i < GetRowCount(); ++i) SetSelected(i, i == found);
    return found >= 0;
}

void CFileListModel::IndexPath(const CString& path) { ++m_pathRows[path]; }

void CFileListModel::UnindexPath(const CString& path) {
    auto it = m_pathRows.find(path);
    // The entry is erased when its count reaches zero, so IsListed stays exact after the last row
    // of a path goes.
    if (it != m_pathRows.end() && --it->second <= 0) m_pathRows.erase(it);
}

BOOL CFileListModel::AddNewEntry(BOOL bAuto, const CString& path, const TagRecord* pTag) {
    // A path longer than 2 characters is added directly; with bAuto a shorter path is replaced by
    // a generated recording name. A path of exactly 2 characters without bAuto falls through to
    // the dialog.
    if (path.GetLength() > 2 || bAuto) {
        const CString file = path.GetLength() >= 2 ? path : MakeNewRecordingPath();
        // No name to record into (no usable folder): no nameless row.
        if (file.IsEmpty()) return FALSE;
        // A path that is already listed is only selected and still counts as success.
        if (FindItem(file, TRUE)) return TRUE;
        AddFileRow(file, pTag);
        RenumberRows();
        DeselectAll();
        SetSelected(GetRowCount() - 1, true);
        return TRUE;
    }
    // Rows the dialog adds start at index first, and the first of them is selected.
    const int first = GetRowCount();
    if (!m_pView || !m_pView->RunAddFilesDialog()) return FALSE;
    // A name already listed: the view selected its row.
    if (GetRowCount() <= first) return GetSelectedCount() > 0;
    DeselectAll();
    SetSelected(first, true);
    return TRUE;
}

// Keeps the text after the first '.', so "3. a.wav" becomes "1. a.wav", with the space kept. A
// name with no '.' is kept whole, since Find gives -1.
void CFileListModel::RenumberRows() {
    for (int i = 0; i < GetRowCount(); ++i) {
        const CString& old = m_rows[static_cast<size_t>(i)].text[COL_NAME];
        const int dot = old.Find(L'.');
        SetText(i, COL_NAME, CString::FormatNew(L"%d.%s", i + 1, old.Mid(dot + 1).c_str()));
    }
}

CString CFileListModel::MakeNewRecordingPath() {
    // Without a File Append page no name can be made, and the empty result tells AddNewEntry to
    // add nothing.
    if (!m_pFileAppend) return CString();
    NamingRuleInput in;
    in.folder = m_pFileAppend->Location;
    in.appendMode = m_pFileAppend->AppendMode;
    in.fileType = m_pFileAppend->FileType;
    in.mainName = m_pFileAppend->MainName;
    in.now = m_now();
    // The sequence number is passed by address so the naming rule can advance it. Each candidate
    // name is rejected if it exists on disk or is already listed.
    return ::MakeNewRecordingPath(in, &m_nSeqNumber, [this](const CString& p) { return IsPathTaken(p); });
}

bool CFileListModel::IsPathTaken(const CString& path) const {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || IsListed(path);
}

CString CFileListModel::GetSelectedPath(BOOL bMakeActive) {
    const int row = GetFirstSelectedOrNone();
    if (row < 0) return CString();
    // Only m_nActiveRow changes here; the active mark and colours stay where they were.
    if (bMakeActive) m_nActiveRow = row;
    return m_rows[static_cast<size_t>(row)].entry.strPath;
}

int CFileListModel::GetFirstSelectedOrNone() const {
    for (int i = 0; i < GetRowCount(); ++i)
        if (m_rows[static_cast<size_t>(i)].selected) return i;
    return -1;
}

UINT CFileListModel::GetSelectedDuration(TagRecord* pTag) {
    const int row = GetFirstSelectedOrNone();
    if (row < 0) return 0;
    const tagItemInfo& e = m_rows[static_cast<size_t>(row)].entry;
    if (pTag) *pTag = e.tag;
    return e.nDuration;
}

int CFileListModel::GetFirstSelected() const {
    const int row = GetFirstSelectedOrNone();
    // Also 0 when nothing is selected; GetSelectedCount tells the two cases apart.
    return row < 0 ? 0 : row;
}

CString CFileListModel::GetItemPath(int row) const {
    return ValidRow(row) ? m_rows[static_cast<size_t>(row)].entry.strPath : CString();
}

UINT CFileListModel::GetItemDuration(int row, TagRecord* pTag) const {
    if (!ValidRow(row)) return 0;
    const tagItemInfo& e = m_rows[static_cast<size_t>(row)].entry;
    if (pTag) *pTag = e.tag;
    return e.nDuration;
}

void CFileListModel::SetActiveStatus(const CString& text) {
    if (!ValidRow(m_nActiveRow)) return;
    // An unchanged status skips the redraw. Otherwise the active row is marked before its text
    // changes.
    if (m_rows[static_cast<size_t>(m_nActiveRow)].text[COL_STATUS] == text) return;
    SetMark(m_nActiveRow);
    SetText(m_nActiveRow, COL_STATUS, text);
}

void CFileListModel::SetActiveSize(ULONGLONG bytes) {
    if (!ValidRow(m_nActiveRow)) return;
    m_rows[static_cast<size_t>(m_nActiveRow)].entry.nSize = bytes;
    SetText(m_nActiveRow, COL_SIZE, FormatSize(bytes));
}

void CFileListModel::SetActiveDuration(UINT seconds) {
    if (!ValidRow(m_nActiveRow)) return;
    m_rows[static_cast<size_t>(m_nActiveRow)].entry.nDuration = seconds;
    SetText(m_nActiveRow, COL_TIME, FormatDuration(seconds));
}

void CFileListModel::RefreshActiveFromFile() {
    if (!ValidRow(m_nActiveRow)) return;
    RefreshFromFile(m_rows[static_cast<size_t>(m_nActiveRow)].entry.strPath);
}

void CFileListModel::RefreshFromFile(const CString& path) {
    const ULONGLONG size = RefreshSizeFromFile(path);
    // Size comes first, since a file under 2 bytes gets duration 0 without being read. Every row
    // of the path is updated, as AddFileRow lets a path be listed more than once.
    const UINT seconds = size < 2 ? 0 : static_cast<UINT>(GetFileDuration(path, TRUE));
    for (int row = 0; row < GetRowCount(); ++row) {
        Row& r = m_rows[static_cast<size_t>(row)];
        if (r.entry.strPath != path) continue;
        r.entry.nDuration = seconds;
        SetText(row, COL_TIME, FormatDuration(seconds));
    }
}

ULONGLONG CFileListModel::RefreshSizeFromFile(const CString& path) {
    ULONGLONG size = 0;
    if (!GetFileSize64(path.c_str(), &size)) size = 0;
    // An unlisted path returns its size without touching any row.
    if (!IsListed(path)) return size;
    for (int row = 0; row < GetRowCount(); ++row) {
        Row& r = m_rows[static_cast<size_t>(row)];
        if (r.entry.strPath != path) continue;
        r.entry.nSize = size;
        SetText(row, COL_SIZE, FormatSize(size));
    }
    return size;
}

void CFileListModel::RedrawActiveRow() { SetMark(m_nActiveRow); }

void CFileListModel::SetActiveRowColors() {
    if (m_pView) m_pView->OnActiveColorsChanged();
}

void CFileListModel::DeselectAll() {
    for (int i = 0; i < GetRowCount(); ++i) SetSelected(i, false);
    // Deselecting also drops the active mark.
    SetMark(-1);
}

int CFileListModel::GetItemState(int row) const {
    if (!ValidRow(row)) return -1;
    const Row& r = m_rows[static_cast<size_t>(row)];
    // The WAV check comes first, so a WAV file reports 2 whatever its duration or status.
    if (FormatOfPath(r.entry.strName) == FMT_WAV) return 2;
    if (r.entry.nDuration == 0) return 0;
    return IsIdleStatus(r.text[COL_STATUS]) ? 1 : 3;
}

BOOL CFileListModel::IsItemIdle(int row) const {
    return ValidRow(row) && IsIdleStatus(m_rows[static_cast<size_t>(row)].text[COL_STATUS]);
}

// Busy rows are refused. Only the model changes, not the file on disk; the old path leaves the
// index and the new one enters it.
BOOL CFileListModel::RenameItem(int row, const CString& newName) {
    if (!IsItemIdle(row)) return FALSE;
    tagItemInfo& e = m_rows[static_cast<size_t>(row)].entry;
    e.strName = newName;
    CString folder = e.strFolder;
    // A folder lacking its trailing '/' gets one so the new path joins correctly.
    if (folder.Right(1) != L"/") folder += L"/";
    UnindexPath(e.strPath);
    e.strPath = folder + newName;
    IndexPath(e.strPath);
    SetText(row, COL_NAME, CString::FormatNew(L"%d. %s", row + 1, newName.c_str()));
    return TRUE;
}

void CFileListModel::UpdateItemTag(int row) {
    if (ValidRow(row)) m_rows[static_cast<size_t>(row)].entry.tag = m_tag;
}

void CFileListModel::ShowItemTag(int row) {
    m_tag = TagRecord();
    if (row != -1) {
        // A row that is neither -1 nor valid returns with the scratch tag cleared and no view
        // call.
        if (!ValidRow(row)) return;
        m_tag = m_rows[static_cast<size_t>(row)].entry.tag;
    }
    if (m_pView) m_pView->OnShowTag(row, row == -1 ? CString() : GetItemPath(row), m_tag);
}

const tagItemInfo* CFileListModel::GetEntry(int row) const {
    return ValidRow(row) ? &m_rows[static_cast<size_t>(row)].entry : nullptr;
}

CString CFileListModel::GetRowText(int row, int column) const {
    if (!ValidRow(row) || column < 0 || column >= COL_COUNT) return CString();
    return m_rows[static_cast<size_t>(row)].text[column];
}

bool CFileListModel::IsSelected(int row) const { return ValidRow(row) && m_rows[static_cast<size_t>(row)].selected; }

void CFileListModel::SetSelected(int row, bool selected) {
    if (!ValidRow(row) || m_rows[static_cast<size_t>(row)].selected == selected) return;
    m_rows[static_cast<size_t>(row)].selected = selected;
    if (m_pView) m_pView->OnSelectionChanged(row);
}

int CFileListModel::GetSelectedCount() const {
    int n = 0;
    for (const Row& r : m_rows) n += r.selected ? 1 : 0;
    return n;
}

// Rows other than the active one are always removable. The active row needs "Stop" or an empty
// status, which is stricter than IsIdleStatus: its single-space status counts as busy here.
bool CFileListModel::IsRowIdleForRemoval(int row) const {
    if (!ValidRow(row)) return false;
    if (row != m_nActiveRow) return true;
    const CString& status = m_rows[static_cast<size_t>(row)].text[COL_STATUS];
    return status == L"Stop" || status.IsEmpty();
}

void CFileListModel::RemoveRow(int row) {
    if (!ValidRow(row)) return;
    UnindexPath(m_rows[static_cast<size_t>(row)].entry.strPath);
    m_rows.erase(m_rows.begin() + row);
    if (m_pView) m_pView->OnRowDeleted(row);
    // Indices shift after the erase: with the active row at 5, removing row 2 makes it 4, and
    // removing row 5 makes it -1.
    if (row == m_nActiveRow)
        m_nActiveRow = -1;
    else if (row < m_nActiveRow)
        --m_nActiveRow;
    if (row == m_nActiveMark)
        m_nActiveMark = -1;
    else if (row < m_nActiveMark)
        --m_nActiveMark;
    if (m_pView) m_pView->OnActiveMarkChanged(m_nActiveMark);
}

void CFileListModel::RemoveRows(std::vector<int> rows) {
    // Sorting, removing duplicates and dropping invalid rows make the removal list ascending and
    // unique, as follow and the compaction loop need.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return !ValidRow(row); }), rows.end());
    if (rows.empty()) return;
    // A row's new number: its old one less the rows removed before it.
    auto follow = [&rows](int& row) {
        if (row < 0) return;
        const auto at = std::lower_bound(rows.begin(), rows.end(), row);
        // lower_bound counts the removed rows below row: removing {1,3} moves an active row 4 to
        // 4-2=2, while an active row 3 is itself removed and becomes -1.
        row = at != rows.end() && *at == row ? -1 : row - static_cast<int>(at - rows.begin());
    };
    size_t kept = 0, next = 0;
    // One pass shifts each kept row down to slot kept and unindexes each removed one, so the cost
    // doesn't depend on how many rows go.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (next < rows.size() && rows[next] == static_cast<int>(i)) {
            UnindexPath(m_rows[i].entry.strPath);
            ++next;
            continue;
        }
        if (kept != i) m_rows[kept] = std::move(m_rows[i]);
        ++kept;
    }
    m_rows.resize(kept);
    // The view gets the old, ascending row numbers after m_rows is already compacted.
    if (m_pView) m_pView->OnRowsDeleted(rows);
    follow(m_nActiveRow);
    follow(m_nActiveMark);
    if (m_pView) m_pView->OnActiveMarkChanged(m_nActiveMark);
}

void CFileListModel::ClearList() {
    // Clearing an empty list sends no notification.
    if (m_rows.empty()) return;
    m_rows.clear();
    m_pathRows.clear();
    if (m_pView) m_pView->OnAllRowsDeleted();
    m_nActiveRow = -1;
    SetMark(-1);
}

void CFileListModel::SwapRows(int a, int b) {
    if (!ValidRow(a) || !ValidRow(b) || a == b) return;
    std::swap(m_rows[static_cast<size_t>(a)], m_rows[static_cast<size_t>(b)]);
    // The active row and mark swap along with the rows they point at. Paths stay the same, so the
    // path index needs no change.
    auto follow = [a, b](int& row) { row = row == a ? b : row == b ? a : row; };
    follow(m_nActiveRow);
    follow(m_nActiveMark);
    if (!m_pView) return;
    for (int row : {a, b}) {
        for (int c = 0; c < COL_COUNT; ++c) m_pView->OnRowTextChanged(row, c);
        m_pView->OnSelectionChanged(row);
    }
    m_pView->OnActiveMarkChanged(m_nActiveMark);
}

// No bounds check here; every caller passes a valid row and column.
void CFileListModel::SetText(int row, int column, const CString& text) {
    CString& cell = m_rows[static_cast<size_t>(row)].text[column];
    if (cell == text) return;
    cell = text;
    if (m_pView) m_pView->OnRowTextChanged(row, column);
}

void CFileListModel::SetMark(int row) {
    // An invalid row clears the mark, and the view is told even when the mark did not change.
    m_nActiveMark = ValidRow(row) ? row : -1;
    if (m_pView) m_pView->OnActiveMarkChanged(m_nActiveMark);
}
