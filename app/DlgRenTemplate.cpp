/*
 * Runs the rename template dialog. Six check boxes choose tag tokens, the list box holds the
 * chosen tokens in naming order, five edits hold the separators, and a read-only edit shows the
 * resulting name. Each change goes through UpdatePreview, which can copy the list rows into
 * m_tmpl.slots and then recomputes the preview with renamerule::PreviewOf. m_bLoading keeps the
 * separators' EN_CHANGE handlers from running while the code itself writes the edits.
 * EditRenameTemplate copies the options in, runs the dialog modally and copies m_tmpl back only on
 * IDOK.
 */
#include "app/DlgRenTemplate.h"

#include "app/core/OptionsFile.h"
#include "app/core/ProgramMessage.h"
#include "engine/MediaManager.h"
#include "ui/logic/dlgmsg_logic.h"

namespace {

// The separator ids are not consecutive, so a table maps a separator index to its control.
const int kSeparatorIds[5] = {IDC_REN_SEP1, IDC_REN_SEP2, IDC_REN_SEP3, IDC_REN_SEP4, IDC_REN_SEP5};
const wchar_t* const kBoxTexts[6] = {L"Artist", L"Title", L"Album", L"Year", L"Comment", L"Track"};

}  // namespace

const vrwx::DlgTemplate& CDlgRenTemplate::Template() {
    using vrwx::DlgKind;
    // The template is built once, on the first call. The six check boxes are appended with ids
    // IDC_REN_ARTIST+i, 15 units apart from y 16; for example, i 5 gives y 91, which is inside the
    // Tags group.
    static const vrwx::DlgTemplate t = [] {
        vrwx::DlgTemplate d;
        d.id = IDD_RENTEMPLATE;
        d.caption = L"Rename Template Settings";
        d.cx = 250;
        d.cy = 170;
        d.controls = {
            {DlgKind::GroupBox, 0, L"Tags", 4, 4, 70, 104},
            {DlgKind::ListBox, IDC_REN_LIST, L"", 80, 10, 110, 98},
            {DlgKind::PushButton, IDC_REN_UP, L"Up", 196, 10, 48, 14},
            {DlgKind::PushButton, IDC_REN_DOWN, L"Down", 196, 28, 48, 14},
            {DlgKind::PushButton, IDC_REN_SELECT_ALL, L"Select All", 196, 56, 48, 14},
            {DlgKind::PushButton, IDC_REN_REMOVE_ALL, L"Remove All", 196, 74, 48, 14},
            {DlgKind::Static, 0, L"Separator:", 4, 116, 40, 9},
            {DlgKind::Edit, IDC_REN_SEP1, L"", 46, 114, 36, 12, ES_AUTOHSCROLL},
            {DlgKind::Edit, IDC_REN_SEP2, L"", 86, 114, 36, 12, ES_AUTOHSCROLL},
            {DlgKind::Edit, IDC_REN_SEP3, L"", 126, 114, 36, 12, ES_AUTOHSCROLL},
            {DlgKind::Edit, IDC_REN_SEP4, L"", 166, 114, 36, 12, ES_AUTOHSCROLL},
            {DlgKind::Edit, IDC_REN_SEP5, L"", 206, 114, 36, 12, ES_AUTOHSCROLL},
            {DlgKind::Static, 0, L"Format Preview:", 4, 134, 56, 9},
            {DlgKind::Edit, IDC_REN_PREVIEW, L"", 62, 132, 182, 12, ES_AUTOHSCROLL | ES_READONLY},
            {DlgKind::DefPushButton, IDOK, L"OK", 72, 152, 48, 14},
            {DlgKind::PushButton, IDCANCEL, L"Cancel", 130, 152, 48, 14},
        };
        for (int i = 0; i < 6; ++i)
            d.controls.push_back({DlgKind::CheckBox, static_cast<UINT>(IDC_REN_ARTIST + i), kBoxTexts[i], 10,
                                  16 + 15 * i, 60, 10});
        return d;
    }();
    return t;
}

CDlgRenTemplate::CDlgRenTemplate(CWnd* parent) : CDialog(Template(), parent) {
    // i is captured by value, so each box passes its own index.
    for (int i = 0; i < 6; ++i) MapClicked(static_cast<UINT>(IDC_REN_ARTIST + i), [this, i] { OnTokenBox(i); });
    for (int k = 0; k < 5; ++k)
        MapCommand(static_cast<UINT>(kSeparatorIds[k]), EN_CHANGE, [this, k] {
            // The guard stops edits written by DoDataExchange or by LoadTemplate from being
            // treated as typing.
            if (!m_bLoading) OnSeparatorChange(k);
        });
    MapClicked(IDC_REN_UP, [this] { OnUp(); });
    MapClicked(IDC_REN_DOWN, [this] { OnDown(); });
    MapClicked(IDC_REN_SELECT_ALL, [this] { OnSelectAll(); });
    MapClicked(IDC_REN_REMOVE_ALL, [this] { OnRemoveAll(); });
}

void CDlgRenTemplate::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_REN_LIST, m_lstTokens);
    DDX_Control(pDX, IDC_REN_PREVIEW, m_edtPreview);
    for (int i = 0; i < 6; ++i) DDX_Control(pDX, IDC_REN_ARTIST + i, m_chkToken[i]);
    for (int k = 0; k < 5; ++k) DDX_Control(pDX, kSeparatorIds[k], m_edtSeparator[k]);
    // The flag is saved and restored rather than cleared, because OnSeparatorChange calls
    // UpdateData while the flag is already set.
    const bool loading = m_bLoading;
    m_bLoading = true;  // writing the separators is no typing
    for (int k = 0; k < 5; ++k) DDX_Text(pDX, kSeparatorIds[k], m_tmpl.separators[k]);
    DDX_Text(pDX, IDC_REN_PREVIEW, m_tmpl.preview);
    m_bLoading = loading;
}

BOOL CDlgRenTemplate::OnInitDialog() {
    CDialog::OnInitDialog();
    m_edtPreview.SetReadOnly(TRUE);
    for (CEasyEdit& e : m_edtSeparator) e.LimitText(6);
    // Without a template from the caller, the dialog opens with an empty list and no boxes
    // checked.
    if (m_bTemplateSet) LoadTemplate();
    return TRUE;
}

std::vector<CString> CDlgRenTemplate::Rows() const {
    std::vector<CString> rows;
    for (int i = 0; i < m_lstTokens.GetCount(); ++i) {
        CString t;
        m_lstTokens.GetText(i, t);
        rows.push_back(t);
    }
    return rows;
}

void CDlgRenTemplate::LoadTemplate() {
    m_lstTokens.ResetContent();
    for (CButton& b : m_chkToken) b.SetCheck(0);
    for (const CString& slot : m_tmpl.slots) {
        // Slots shorter than two characters, including empty ones, produce no row.
        if (slot.GetLength() < 2) continue;
        m_lstTokens.AddString(slot.c_str());
        CString lower = slot;
        lower.MakeLower();
        for (int i = 0; i < 6; ++i) {
            CString token = renamerule::kTokens[i];
            token.MakeLower();
            // The comparison ignores case, so a slot written in another case still checks its box,
            // while the row keeps the slot's own text.
            if (token == lower) m_chkToken[i].SetCheck(1);
        }
    }
    // The separators and the preview are written as they were loaded; the preview is not
    // recomputed here.
    UpdateData(FALSE);
}

void CDlgRenTemplate::UpdatePreview(bool keepSlots) {
    const std::vector<CString> rows = Rows();
    if (!keepSlots) {
        for (CString& s : m_tmpl.slots) s.Empty();
        // Only the first six rows fill slots, and slots beyond the last row are left empty.
        for (size_t i = 0; i < rows.size() && i < 6; ++i) m_tmpl.slots[i] = rows[i];
    }
    m_tmpl.preview = renamerule::PreviewOf(rows, m_tmpl.separators);
    UpdateData(FALSE);
}

void CDlgRenTemplate::OnTokenBox(int index) {
    const wchar_t* token = renamerule::kTokens[index];
    if (m_chkToken[index].GetCheck()) {
        m_lstTokens.AddString(token);
    } else {
        // Unchecking removes the first row that matches the token.
        const int row = m_lstTokens.FindStringExact(-1, token);
        if (row >= 0) m_lstTokens.DeleteString(static_cast<UINT>(row));
    }
    UpdatePreview(false);
}

void CDlgRenTemplate::MoveSelected(bool up) {
    const int row = m_lstTokens.GetCurSel();
    const int count = m_lstTokens.GetCount();
    if (row < 0 || count < 1) return;
    CString text;
    m_lstTokens.GetText(row, text);
    // The selected row is removed first, and the target row is worked out from its old position
    // and the old count. It is then reselected so that repeated presses keep moving the same
    // token.
    m_lstTokens.DeleteString(static_cast<UINT>(row));
    const int to = up ? renamerule::RowAfterUp(row, count) : renamerule::RowAfterDown(row, count);
    m_lstTokens.InsertString(to, text.c_str());
    m_lstTokens.SetCurSel(to);
    UpdatePreview(false);
}

void CDlgRenTemplate::OnUp() { MoveSelected(true); }
void CDlgRenTemplate::OnDown() { MoveSelected(false); }

void CDlgRenTemplate::OnSelectAll() {
    for (int i = 0; i < 6; ++i) {
        if (m_chkToken[i].GetCheck()) continue;
        m_lstTokens.AddString(renamerule::kTokens[i]);
        m_chkToken[i].SetCheck(1);
    }
    UpdatePreview(false);
}

void CDlgRenTemplate::OnRemoveAll() {
    m_lstTokens.ResetContent();
    UpdatePreview(false);
    for (CButton& b : m_chkToken) b.SetCheck(0);
}

void CDlgRenTemplate::OnSeparatorChange(int k) {
    m_bLoading = true;
    // Reading the controls runs DoDataExchange, and m_bLoading is set around it.
    UpdateData(TRUE);
    m_bLoading = false;
    if (!renamerule::IsSeparatorValid(m_tmpl.separators[k])) {
        ShowProgramMessage(CString(L"a filename can't contain any of the following ") + renamerule::kBadSeparatorChars,
                           DLGMSG_OK, CString(L"Veltrisco"));
        // A separator that fails the check is replaced by " - ". The UpdateData(FALSE) in
        // UpdatePreview then writes that back into the edit.
        m_tmpl.separators[k] = L" - ";
    }
    // The slots are kept because only a separator changed.
    UpdatePreview(true);
}

bool EditRenameTemplate(CWnd* parent, MainWindowOptions& options) {
    CDlgRenTemplate dlg(parent);
    dlg.m_bTemplateSet = options.m_bRenTemplateLoaded ? TRUE : FALSE;
    // The options are converted only when they hold a loaded template; otherwise m_tmpl keeps its
    // default.
    if (dlg.m_bTemplateSet) dlg.m_tmpl = renamerule::FromOptions(options);
    if (dlg.DoModal() != IDOK) return false;
    renamerule::ToOptions(dlg.m_tmpl, options);
    return true;
}
