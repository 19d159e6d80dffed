/*
 * Runs the Batch Add dialog. The three numbers, template, folders and type index live in members,
 * are written to the controls through DoDataExchange, and are turned into preview text by
 * batchadd::PreviewText. m_bReady gates the live handlers: EN_CHANGE and spin events preview only
 * after OnInitDialog finishes, and never while the dialog writes its own fields. ReadFields checks
 * the fields silently for live updates, while the saving side of DoDataExchange checks them with a
 * message and a focused field.
 */
#include "app/DlgBatchAdd.h"

#include "app/core/BatchAddName.h"
#include "app/core/PathUtil.h"
#include "app/core/ProgramMessage.h"
#include "codecs/registry/FormatRegistry.h"
#include "engine/MediaManager.h"
#include "ui/controls/VTFileDialog.h"
#include "ui/logic/dlgmsg_logic.h"

namespace {

// A number field as the dialog takes it: digits only, within min..max.
bool ParseUInt(const CString& text, UINT min, UINT max, UINT* out) {
    // Takes at most 9 digits after trimming, so the value, at most 999,999,999, cannot overflow
    // before the range check. For example, " 42 " gives 42, while "4 2", "-1" and "" give false.
    // On failure *out is left unchanged.
    CString t = text;
    t.Trim();
    if (t.IsEmpty() || t.GetLength() > 9) return false;
    unsigned long long v = 0;
    for (int i = 0; i < t.GetLength(); ++i) {
        if (t[i] < L'0' || t[i] > L'9') return false;
        v = v * 10 + static_cast<unsigned>(t[i] - L'0');
    }
    if (v < min || v > max) return false;
    *out = static_cast<UINT>(v);
    return true;
}

struct NumberField {
    int id;
    UINT min, max;
};
// The order From, To, Increase matches the values arrays in DoDataExchange and ReadFields and the
// spin index 0, 1, 2 in OnSpin.
const NumberField kFields[] = {{IDC_BATCH_FROM, 0, 99999}, {IDC_BATCH_TO, 1, 99999}, {IDC_BATCH_INCREASE, 1, 9}};

}  // namespace

const vrwx::DlgTemplate& CDlgBatchAdd::Template() {
    using vrwx::DlgKind;
    static const vrwx::DlgTemplate t = {
        IDD_BATCHADD,
        L"Batch Add",
        267,
        166,
        {
            {DlgKind::Static, 0, L"Location:", 3, 8, 31, 9},
            {DlgKind::Edit, IDC_BATCH_FOLDER, L"", 36, 6, 206, 12, ES_AUTOHSCROLL | ES_READONLY},
            {DlgKind::PushButton, IDC_BATCH_BROWSE, L"...", 244, 5, 14, 13},
            {DlgKind::GroupBox, IDC_BATCH_GROUP, L"Template", 2, 23, 261, 64},
            {DlgKind::Static, 0, L".Use # to insert numeric enumerator in pattern.", 5, 33, 163, 9},
            {DlgKind::Static, 0, L"From:", 31, 45, 22, 9},
            {DlgKind::Edit, IDC_BATCH_FROM, L"", 54, 44, 33, 12, ES_AUTOHSCROLL},
            {DlgKind::Spin, IDC_BATCH_SPIN_FROM, L"", 87, 44, 12, 12},
            {DlgKind::Static, 0, L"To:", 106, 45, 11, 9},
            {DlgKind::Edit, IDC_BATCH_TO, L"", 118, 44, 33, 12, ES_AUTOHSCROLL},
            {DlgKind::Spin, IDC_BATCH_SPIN_TO, L"", 151, 44, 12, 12},
            {DlgKind::Static, 0, L"Increase by:", 170, 45, 42, 9},
            {DlgKind::Edit, IDC_BATCH_INCREASE, L"", 213, 44, 13, 12, ES_AUTOHSCROLL},
            {DlgKind::Spin, IDC_BATCH_SPIN_INCREASE, L"", 225, 44, 12, 12},
            {DlgKind::Static, 0, L"Template:", 6, 62, 36, 9},
            {DlgKind::Edit, IDC_BATCH_TEMPLATE, L"", 43, 62, 133, 12, ES_AUTOHSCROLL},
            {DlgKind::Static, 0, L".", 180, 65, 6, 9},
            {DlgKind::ComboBox, IDC_BATCH_TYPE, L"", 188, 62, 33, 65},
            {DlgKind::Static, 0, L"Sample: My### . wma", 12, 76, 205, 8},
            {DlgKind::Static, 0, L"Preview:", 4, 90, 40, 9},
            {DlgKind::Edit, IDC_BATCH_PREVIEW, L"", 2, 101, 261, 39, ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY},
            {DlgKind::DefPushButton, IDOK, L"OK", 89, 147, 40, 13},
            {DlgKind::PushButton, IDCANCEL, L"Cancel", 137, 147, 40, 13},
        },
    };
    return t;
}

CDlgBatchAdd::CDlgBatchAdd(CWnd* parent) : CDialog(Template(), parent) {
    // Each keystroke rereads all three numbers and the template. While any field is invalid, the
    // members keep their last good values and the preview stays as it was.
    for (const NumberField& f : kFields)
        MapCommand(static_cast<UINT>(f.id), EN_CHANGE, [this] {
            if (m_bReady && ReadFields()) Preview();
        });
    MapCommand(IDC_BATCH_TEMPLATE, EN_CHANGE, [this] {
        if (m_bReady && ReadFields()) Preview();
    });
    MapCommand(IDC_BATCH_TYPE, CBN_SELCHANGE, [this] {
        // A type change needs no parsing, so it previews at once when ready.
        m_nTypeIndex = m_cmbType.GetCurSel();
        if (m_bReady) Preview();
    });
    MapClicked(IDC_BATCH_BROWSE, [this] { OnBrowse(); });
    MapNotify(IDC_BATCH_SPIN_FROM, UDN_DELTAPOS, [this](NMHDR* h, LRESULT* r) { OnSpin(0, h, r); });
    MapNotify(IDC_BATCH_SPIN_TO, UDN_DELTAPOS, [this](NMHDR* h, LRESULT* r) { OnSpin(1, h, r); });
    MapNotify(IDC_BATCH_SPIN_INCREASE, UDN_DELTAPOS, [this](NMHDR* h, LRESULT* r) { OnSpin(2, h, r); });
    // A press on the dialog's body drags it.
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        // Posting a caption hit makes the system treat the press as one on the title bar and start
        // a move; Default() then handles the press normally.
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        return Default();
    });
}

void CDlgBatchAdd::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BATCH_TYPE, m_cmbType);
    DDX_Control(pDX, IDC_BATCH_FOLDER, m_edtFolder);
    DDX_Control(pDX, IDC_BATCH_FROM, m_edtFrom);
    DDX_Control(pDX, IDC_BATCH_TO, m_edtTo);
    DDX_Control(pDX, IDC_BATCH_INCREASE, m_edtIncrease);
    DDX_Control(pDX, IDC_BATCH_TEMPLATE, m_edtTemplate);
    DDX_Control(pDX, IDC_BATCH_PREVIEW, m_edtPreview);
    DDX_Control(pDX, IDC_BATCH_SPIN_FROM, m_spinFrom);
    DDX_Control(pDX, IDC_BATCH_SPIN_TO, m_spinTo);
    DDX_Control(pDX, IDC_BATCH_SPIN_INCREASE, m_spinIncrease);
    // Loading writes the members into the controls and returns; no checks run in that direction.
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemInt(IDC_BATCH_FROM, m_nFrom, FALSE);
        SetDlgItemInt(IDC_BATCH_TO, m_nTo, FALSE);
        SetDlgItemInt(IDC_BATCH_INCREASE, m_nIncrease, FALSE);
        SetDlgItemText(IDC_BATCH_TEMPLATE, m_strTemplate.c_str());
        return;
    }
    // OK: every number within its range, else the standard message and the
    // field gets the focus.
    UINT* values[] = {&m_nFrom, &m_nTo, &m_nIncrease};
    for (int i = 0; i < 3; ++i) {
        CString text;
        GetDlgItemText(kFields[i].id, text);
        // The first failing field ends the loop. Fields before it have already been written into
        // their members by ParseUInt, and Fail() aborts the exchange.
        if (!ParseUInt(text, kFields[i].min, kFields[i].max, values[i])) {
            ShowProgramMessage(CString::FormatNew(L"Please enter an integer between %u and %u.", kFields[i].min,
                                                  kFields[i].max),
                               DLGMSG_OK, CString(L"Veltrisco"));
            if (CWnd* w = GetDlgItem(kFields[i].id)) w->SetFocus();
            pDX->Fail();
            return;
        }
    }
    GetDlgItemText(IDC_BATCH_TEMPLATE, m_strTemplate);
}

bool CDlgBatchAdd::ReadFields() {
    UINT* values[] = {&m_nFrom, &m_nTo, &m_nIncrease};
    // Parses into a scratch array first, so the members change only when all three fields are
    // valid.
    UINT read[3] = {};
    for (int i = 0; i < 3; ++i) {
        CString text;
        GetDlgItemText(kFields[i].id, text);
        if (!ParseUInt(text, kFields[i].min, kFields[i].max, &read[i])) return false;
    }
    for (int i = 0; i < 3; ++i) *values[i] = read[i];
    GetDlgItemText(IDC_BATCH_TEMPLATE, m_strTemplate);
    return true;
}

BOOL CDlgBatchAdd::OnInitDialog() {
    CDialog::OnInitDialog();
    // My Music when the folders are not set.
    if (m_strStartFolder.GetLength() < 2 || m_strDestFolder.GetLength() < 2) {
        // A folder string shorter than two characters counts as unset.
        const CString myMusic = CPathUtil::GetMyMusicFolder();
        if (m_strStartFolder.GetLength() < 2) m_strStartFolder = myMusic;
        if (m_strDestFolder.GetLength() < 2) m_strDestFolder = myMusic;
    }
    m_edtFolder.SetReadOnly(TRUE);
    m_edtFolder.SetWindowText(m_strDestFolder.c_str());
    m_edtPreview.SetReadOnly(TRUE);
    // Adds one combo entry per CodecTable row in table order, so m_nTypeIndex indexes that table.
    for (const CodecEntry& row : CodecTable()) m_cmbType.AddString(row.pszName);
    m_cmbType.SetToolTipText(L"File Type");
    m_spinFrom.SetRange32(0, 99999);
    m_spinTo.SetRange32(0, 99999);
    m_spinIncrease.SetRange32(1, 9);
    // m_bReady stays false while UpdateData(FALSE) fills the fields, because each write raises
    // EN_CHANGE and would preview with half-written fields. An out-of-range type index falls back
    // to entry 0.
    m_bReady = FALSE;
    UpdateData(FALSE);
    m_cmbType.SetCurSel(m_nTypeIndex >= 0 && m_nTypeIndex < m_cmbType.GetCount() ? m_nTypeIndex : 0);
    m_nTypeIndex = m_cmbType.GetCurSel();
    m_bReady = TRUE;
    Preview();
    return TRUE;
}

void CDlgBatchAdd::Preview() {
    // Needs a destination longer than two characters. m_names is emptied, and only the text from
    // batchadd::PreviewText is shown.
    if (m_strDestFolder.GetLength() <= 2) return;
    batchadd::Series s;
    s.folder = m_strDestFolder;
    s.tmpl = m_strTemplate;
    s.from = static_cast<int>(m_nFrom);
    s.to = static_cast<int>(m_nTo);
    s.step = static_cast<int>(m_nIncrease);
    s.typeIndex = m_nTypeIndex;
    m_names.clear();
    const CString text = batchadd::PreviewText(s);
    m_edtPreview.SetWindowText(text.c_str());
}

void CDlgBatchAdd::OnBrowse() {
    // The chooser opens at the current destination when one is set; Cancel keeps it.
    if (m_strDestFolder.GetLength() > 2) m_strStartFolder = m_strDestFolder;
    CSelectFolderDialog chooser;
    if (!chooser.Browse(L"Please select a destination folder", m_strStartFolder.c_str(), TRUE, this)) return;
    m_strDestFolder = chooser.GetPath();
    m_edtFolder.SetWindowText(m_strDestFolder.c_str());
    if (m_bReady) Preview();
}

void CDlgBatchAdd::OnSpin(int which, NMHDR* hdr, LRESULT* result) {
    *result = 0;
    // Setting the result to zero lets the spin control take the change. The typed values are read
    // first so the step applies to what is shown, and the batchadd Spin helpers compute the new
    // value. The single Preview at the end replaces the ones the rewritten fields would have
    // triggered.
    const int delta = reinterpret_cast<const NMUPDOWN*>(hdr)->iDelta;
    ReadFields();
    switch (which) {
        case 0: m_nFrom = batchadd::SpinFrom(m_nFrom, delta); break;
        case 1: m_nTo = batchadd::SpinTo(m_nTo, delta); break;
        default: m_nIncrease = batchadd::SpinStep(m_nIncrease, delta); break;
    }
    const BOOL ready = m_bReady;
    m_bReady = FALSE;  // writing the fields is no typing
    UpdateData(FALSE);
    m_bReady = ready;
    if (m_bReady) Preview();
}

void CDlgBatchAdd::OnOK() {
    // An unreadable field skips the question and goes straight to CDialog::OnOK.
    if (ReadFields() && batchadd::AsksBeforeAdding(m_nFrom, m_nTo, m_nIncrease)) {
        CString q = L"The files that you want to be added are too many, and maybe it will need a long time.\r\n";
        q += L"Do you want to continue?";
        if (ShowProgramMessage(q, DLGMSG_YESNO, CString(L"Veltrisco")) == IDNO) return;
    }
    CDialog::OnOK();
}
