/*
 * Builds the record wizard's dialog and its file, tag and closing pages from in-code templates,
 * and moves between pages by asking the step logic in m_steps. OnInitDialog records the frame's
 * rectangle, creates every page hidden, widens the dialog if any page outgrew that rectangle, and
 * shows the source step. Previous and Next both call Go and then UpdateButtons: Go asks m_steps to
 * move, which is refused while no file is chosen, and then swaps the visible page. Finish applies
 * each created, enabled page in entry order and ends with IDOK. The page objects are constructed
 * from m_settings' members and m_tag, so the caller reads the results back through Settings(),
 * Tag() and FilePath().
 */
#include "app/DlgRecWizard.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/window.h>

#include "app/RecSourcePage.h"
#include "app/core/FileListCommands.h"
#include "app/core/ProgramMessage.h"
#include "app/core/TagFiles.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/msgbox.h"
#include "ui/DlgMsg.h"
#include "ui/controls/VTFileDialog.h"

using vrwx::DlgKind;

namespace {

// The description box sits on the left and the caption group on the right. The frame static inside
// the caption group only marks where pages go: OnInitDialog turns its rectangle into m_rcPage.
// Below them are an etched line and the row of four buttons.
const vrwx::DlgTemplate kWizardTemplate = {
    IDD_RECWIZARD,
    L"Record Wizard",
    311,
    174,
    {
        {DlgKind::GroupBox, IDC_WZD_DESCGROUP, L"", 10, 3, 75, 140},
        {DlgKind::Edit, IDC_WZD_DESCRIPTION, L"", 16, 12, 63, 122, ES_MULTILINE | ES_READONLY},
        {DlgKind::GroupBox, IDC_WZD_CAPTION, L"Record Wizard", 96, 3, 208, 140},
        {DlgKind::Static, IDC_WZD_FRAME, L"", 101, 12, 200, 128, 0, 0, true},
        {DlgKind::Static, 0xFFFF, L"", 7, 147, 297, 1, SS_ETCHEDHORZ},
        {DlgKind::PushButton, IDC_WZD_PREVIOUS, L"< Previous", 81, 153, 50, 15},
        {DlgKind::PushButton, IDC_WZD_NEXT, L"Next >", 139, 153, 50, 15},
        {DlgKind::PushButton, IDOK, L"Finish", 197, 153, 50, 15},
        {DlgKind::PushButton, IDCANCEL, L"Cancel", 255, 153, 50, 15},
    },
};

// A borderless child page of the wizard's own size.
vrwx::DlgTemplate WizardPageTemplate(UINT id, std::vector<vrwx::DlgControl> controls) {
    // Starts from the base page template and sets the page's own size. ShowPage moves every page
    // onto the frame rectangle anyway, and FitToPages widens the dialog when a created page turns
    // out wider than that rectangle.
    vrwx::DlgTemplate t = CPrefsSubDlg::PageTemplate(id, std::move(controls));
    t.cx = 190;
    t.cy = 129;
    return t;
}

vrwx::DlgTemplate AddFileTemplate() {
    return WizardPageTemplate(IDD_WZD_ADDFILE, {{DlgKind::Static, 0xFFFF, L"File Name:", 3, 25, 60, 8},
                                                {DlgKind::Edit, IDC_WZD_FILE, L"", 3, 39, 166, 12, ES_AUTOHSCROLL},
                                                {DlgKind::PushButton, IDC_WZD_BROWSE, L"...", 171, 38, 14, 13}});
}

vrwx::DlgTemplate TagTemplate() {
    return WizardPageTemplate(
        IDD_WZD_TAGOPTION,
        {{DlgKind::Static, 0xFFFF, L"Title:", 3, 5, 44, 8},
         {DlgKind::Edit, IDC_WZD_TITLE, L"", 48, 3, 139, 12, ES_AUTOHSCROLL},
         {DlgKind::Static, 0xFFFF, L"Artist:", 3, 19, 44, 8},
         {DlgKind::Edit, IDC_WZD_ARTIST, L"", 48, 17, 139, 12, ES_AUTOHSCROLL},
         {DlgKind::Static, 0xFFFF, L"Album:", 3, 33, 44, 8},
         {DlgKind::Edit, IDC_WZD_ALBUM, L"", 48, 31, 139, 12, ES_AUTOHSCROLL},
         {DlgKind::Static, 0xFFFF, L"Track #:", 3, 47, 44, 8},
         {DlgKind::Edit, IDC_WZD_TRACK, L"", 48, 45, 30, 12, ES_AUTOHSCROLL},
         {DlgKind::Static, 0xFFFF, L"Year:", 84, 47, 22, 8},
         {DlgKind::Edit, IDC_WZD_YEAR, L"", 108, 45, 30, 12, ES_AUTOHSCROLL},
         {DlgKind::Static, 0xFFFF, L"Genre:", 3, 61, 44, 8},
         {DlgKind::ComboBox, IDC_WZD_GENRE, L"", 48, 59, 139, 120, CBS_DROPDOWN | CBS_SORT},
         {DlgKind::Static, 0xFFFF, L"Comment:", 3, 75, 44, 8},
         {DlgKind::Edit, IDC_WZD_COMMENT, L"", 48, 73, 139, 22, ES_MULTILINE | ES_AUTOVSCROLL},
         {DlgKind::Static, 0xFFFF, L"Copyright:", 3, 99, 44, 8},
         {DlgKind::Edit, IDC_WZD_COPYRIGHT, L"", 48, 97, 139, 12, ES_AUTOHSCROLL},
         {DlgKind::Static, 0xFFFF, L"Encoded By:", 3, 113, 44, 8},
         {DlgKind::Edit, IDC_WZD_ENCODEDBY, L"", 48, 111, 139, 12, ES_AUTOHSCROLL}});
}

vrwx::DlgTemplate EndTemplate() {
    return WizardPageTemplate(IDD_WZD_END, {{DlgKind::Edit, IDC_WZD_END_TEXT, L"", 3, 3, 184, 122,
                                             ES_MULTILINE | ES_READONLY}});
}

}  // namespace

// ---------------------------------------------------------------------
// The file page

CDlgWzdAddFile::CDlgWzdAddFile(WizardFolders folders)
    : CPrefsSubDlg(AddFileTemplate()), m_folders(std::move(folders)) {
    // The handler is mapped in the constructor, before the page window exists, and it fires once
    // the page is created.
    MapClicked(IDC_WZD_BROWSE, [this] { OnBrowse(); });
}

void CDlgWzdAddFile::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WZD_FILE, m_edFile);
    // Go reads m_strFilePath directly rather than through UpdateData, so the path is only current
    // because OnBrowse sets the member itself as well as the edit.
    DDX_Text(pDX, IDC_WZD_FILE, m_strFilePath);
}

BOOL CDlgWzdAddFile::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    // The edit is read-only, so the path only ever comes from the chooser in OnBrowse.
    m_edFile.SetReadOnly(TRUE);
    return TRUE;
}

void CDlgWzdAddFile::OnBrowse() {
    // The chooser starts in the first non-empty folder, tried in order: the remembered one, then
    // the append folder, then the music folder. For example, a null lastFolder with an empty
    // appendFolder leaves musicFolder as the start.
    CString start = m_folders.lastFolder ? *m_folders.lastFolder : CString();
    if (start.IsEmpty()) start = m_folders.appendFolder;
    if (start.IsEmpty()) start = m_folders.musicFolder;
    CVTFileDialog dlg(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT,
                      AudioFileFilter().c_str(), this);
    dlg.m_ofn.lpstrTitle = L"New/Open File";
    dlg.m_ofn.lpstrInitialDir = start.c_str();
    // Cancelling the chooser leaves both the path and the remembered folder as they were.
    if (dlg.DoModal() != IDOK) return;
    m_strFilePath = dlg.GetPathName();
    m_edFile.SetWindowText(m_strFilePath.c_str());
    // When a folder slot was given, it receives the folder the chooser was opened in.
    if (m_folders.lastFolder) *m_folders.lastFolder = start;
}

// ---------------------------------------------------------------------
// The tag page

CDlgWzdTagOption::CDlgWzdTagOption(wizard::WizardTag& tag) : CPrefsSubDlg(TagTemplate()), m_tag(tag) {}

void CDlgWzdTagOption::DoDataExchange(CDataExchange* pDX) {
    CPrefsSubDlg::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WZD_TRACK, m_edTrack);
    DDX_Control(pDX, IDC_WZD_YEAR, m_edYear);
    DDX_Control(pDX, IDC_WZD_GENRE, m_cbGenre);
    // The fields are bound straight into m_tag, which refers to the wizard's own tag. Apply's
    // UpdateData(TRUE) therefore writes the entered texts into the wizard with no copy step.
    DDX_Text(pDX, IDC_WZD_TITLE, m_tag.title);
    DDX_Text(pDX, IDC_WZD_ARTIST, m_tag.artist);
    DDX_Text(pDX, IDC_WZD_TRACK, m_tag.track);
    DDX_Text(pDX, IDC_WZD_ALBUM, m_tag.album);
    DDX_Text(pDX, IDC_WZD_YEAR, m_tag.year);
    DDX_CBString(pDX, IDC_WZD_GENRE, m_tag.genre);
    DDX_Text(pDX, IDC_WZD_COMMENT, m_tag.comment);
    DDX_Text(pDX, IDC_WZD_COPYRIGHT, m_tag.copyright);
    DDX_Text(pDX, IDC_WZD_ENCODEDBY, m_tag.encodedBy);
}

BOOL CDlgWzdTagOption::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    // The track number is limited to 3 characters and the year to 4.
    m_edTrack.LimitText(3);
    m_edTrack.SetInputMode(1);
    m_edYear.LimitText(4);
    m_edYear.SetInputMode(1);
    m_cbGenre.SetToolTipText(L"Genre");
    // The combo box is created with CBS_SORT, so the list appears in sorted order rather than in
    // kGenres order. Being a drop-down, it also accepts a genre typed by hand.
    for (const wchar_t* name : tagfiles::kGenres) m_cbGenre.AddString(name);
    return TRUE;
}

// ---------------------------------------------------------------------
// The closing page

CDlgWzdEnd::CDlgWzdEnd() : CPrefsSubDlg(EndTemplate()) {}

BOOL CDlgWzdEnd::OnInitDialog() {
    CPrefsSubDlg::OnInitDialog();
    // The closing page is information only: it binds no data and its Apply is the base one.
    SetDlgItemText(IDC_WZD_END_TEXT,
                   L"\r\n\r\nThe settings of this wizard is completed now.\r\nWhen you press Finish button, the "
                   L"Recorder would record immediately.");
    return TRUE;
}

// ---------------------------------------------------------------------
// The wizard

CDlgRecWizard::CDlgRecWizard(CWnd* pParent, IPrefsHost* host, const RecordOptionPages& pages, WizardFolders folders)
    : CDialog(kWizardTemplate, pParent),
      m_host(host),
      m_mainPages(pages),
      m_recSource(std::make_unique<CPageRecSource>(m_settings.recSource, host)),
      m_file(std::move(folders)),
      m_wav(m_settings.wav),
      m_mp3(m_settings.mp3),
      m_wma(m_settings.wma, host),
      m_ogg(m_settings.ogg),
      m_tagPage(m_tag) {
    // Previous and Next refresh the buttons after every press, even when Go refused the move, so
    // the buttons always match m_steps.
    MapClicked(IDC_WZD_PREVIOUS, [this] {
        Go(false);
        UpdateButtons();
    });
    MapClicked(IDC_WZD_NEXT, [this] {
        Go(true);
        UpdateButtons();
    });
}

// The destructor is defined here because the header only forward-declares CPageRecSource. The
// unique_ptr needs the complete type where it is destroyed, and that type comes from
// RecSourcePage.h, included in this file.
CDlgRecWizard::~CDlgRecWizard() = default;

void CDlgRecWizard::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WZD_PREVIOUS, m_btnPrevious);
    DDX_Control(pDX, IDC_WZD_NEXT, m_btnNext);
    DDX_Control(pDX, IDOK, m_btnFinish);
    DDX_Control(pDX, IDCANCEL, m_btnCancel);
    DDX_Control(pDX, IDC_WZD_CAPTION, m_caption);
    DDX_Control(pDX, IDC_WZD_FRAME, m_frame);
    DDX_Control(pDX, IDC_WZD_DESCRIPTION, m_description);
}

CPrefsSubDlg* CDlgRecWizard::GetPage(int entry) {
    // Pages are listed in wizard::Entry order, which is the same order in which the page members
    // are declared.
    CPrefsSubDlg* const pages[wizard::ENTRY_COUNT] = {m_recSource.get(), &m_file, &m_wav,     &m_mp3,
                                                      &m_wma,            &m_ogg,  &m_tagPage, &m_end};
    return entry >= 0 && entry < wizard::ENTRY_COUNT ? pages[entry] : nullptr;
}

BOOL CDlgRecWizard::OnInitDialog() {
    CDialog::OnInitDialog();
    // The page rectangle: where the frame lies, as the layout placed it.
    const wxRect frame = m_frame.GetWxWindow()->GetRect();
    // The wxRect's position and size become a RECT's edges. For example, x 150 and width 300 give
    // left 150 and right 450.
    m_rcPage = RECT{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
    // m_rcPage must be set first: FitToPages measures the pages against it, and ShowPage moves
    // each page onto it.
    BuildPages();
    ShowPage(wizard::STEP_SOURCE);
    UpdateButtons();
    return TRUE;
}

void CDlgRecWizard::BuildPages() {
    // The main window's settings are copied into m_settings before any page window is created.
    // m_mainPages is a reference, so the caller's pages must outlive the wizard.
    wizard::CopySettingsIn(m_mainPages, m_settings);
    for (int i = 0; i < wizard::ENTRY_COUNT; ++i) {
        CPrefsSubDlg* page = GetPage(i);
        // Every page is created up front, so FitToPages can measure each one and OnOK can apply
        // each one. The HasWindow check keeps a page from being created twice.
        if (!page->HasWindow()) page->Create(this);
        page->ShowWindow(SW_HIDE);
    }
    FitToPages();
}

// A page whose text took more room than its template gave (the toolkit's
// font) is wider than the page rectangle: the wizard widens by the widest
// such page, the page box with it; the buttons keep their row at the
// right edge.
void CDlgRecWizard::FitToPages() {
    // lack is the widest page width minus the width of the page rectangle, and a page with no
    // window counts as width 0. For example, a rectangle 300 wide with pages of 290 and 340 gives
    // a lack of 40.
    int lack = 0;
    for (int i = 0; i < wizard::ENTRY_COUNT; ++i) {
        RECT r{};
        if (GetPage(i)->HasWindow()) GetPage(i)->GetWindowRect(&r);
        lack = std::max(lack, static_cast<int>((r.right - r.left) - (m_rcPage.right - m_rcPage.left)));
    }
    if (lack <= 0) return;
    // The button rectangles are read before the dialog widens, so afterwards each button moves
    // exactly lack to the right of where it was.
    std::vector<std::pair<CWnd*, RECT>> buttons;
    for (CWnd* b : {static_cast<CWnd*>(&m_btnPrevious), static_cast<CWnd*>(&m_btnNext),
                    static_cast<CWnd*>(&m_btnFinish), static_cast<CWnd*>(&m_btnCancel)}) {
        const wxRect r = b->GetWxWindow()->GetRect();
        buttons.emplace_back(b, RECT{r.x, r.y, r.x + r.width, r.y + r.height});
    }
    WidenAt(m_rcPage.right, lack);
    m_rcPage.right += lack;
    // For example, with a lack of 40, a button at left 400 moves to 440 and keeps its size and
    // row.
    for (auto& [b, r] : buttons) b->MoveWindow(r.left + lack, r.top, r.right - r.left, r.bottom - r.top);
}

BOOL CDlgRecWizard::ShowPage(int step) {
    // The page that is current before the step changes is hidden first.
    if (CPrefsSubDlg* cur = GetPage(m_steps.GetCurrentEntry()); cur && cur->HasWindow()) cur->ShowWindow(SW_HIDE);
    if (!m_steps.ShowStep(step)) return FALSE;
    const int entry = m_steps.GetCurrentEntry();
    const wizard::PageEntry& e = m_steps.At(entry);
    m_caption.SetWindowText(e.caption.c_str());
    m_description.SetWindowText(e.description.c_str());
    CPrefsSubDlg* page = GetPage(entry);
    if (!page->HasWindow()) page->Create(this);
    // The page stays hidden while it is moved into the rectangle and OnShowPage runs. It is then
    // shown and given the focus.
    page->ShowWindow(SW_HIDE);
    page->MoveWindow(m_rcPage.left, m_rcPage.top, m_rcPage.right - m_rcPage.left, m_rcPage.bottom - m_rcPage.top);
    page->OnShowPage();
    page->ShowWindow(SW_SHOW);
    page->SetFocus();
    return TRUE;
}

void CDlgRecWizard::Go(bool bNext) {
    // The entry before the move is kept so that its page can be hidden once the logic has moved
    // on.
    const int from = m_steps.GetCurrentEntry();
    // The step logic is given the chosen path so it can refuse to leave the file step while the
    // path is empty.
    const wizard::GoResult r = m_steps.Go(bNext, m_file.m_strFilePath);
    if (r == wizard::GoResult::NeedFile) {
        ShowProgramMessage(L"Please select a file first!", DLGMSG_OK, CString(L"Veltrisco"));
        return;
    }
    // Any result other than Moved or NeedFile changes nothing on screen.
    if (r != wizard::GoResult::Moved) return;
    // The step moved in the logic; the windows follow.
    const int to = m_steps.GetCurrentEntry();
    // The old page is hidden only when the new entry shows a different page. ShowPage then hides
    // and reshows the new page itself.
    if (CPrefsSubDlg* old = GetPage(from); old && old != GetPage(to) && old->HasWindow()) old->ShowWindow(SW_HIDE);
    ShowPage(m_steps.GetCurrentStep());
}

void CDlgRecWizard::UpdateButtons() {
    // All four buttons take their enabled state from the step logic, with no state of their own.
    const wizard::ButtonStates b = m_steps.GetButtons();
    m_btnPrevious.EnableWindow(b.previous ? TRUE : FALSE);
    m_btnNext.EnableWindow(b.next ? TRUE : FALSE);
    m_btnFinish.EnableWindow(b.finish ? TRUE : FALSE);
    m_btnCancel.EnableWindow(b.cancel ? TRUE : FALSE);
}

void CDlgRecWizard::OnOK() {
    // Enter reaches here on any page: only the last step finishes.
    if (!m_steps.GetButtons().finish) return;
    // Finish records at once, which a running take or playback rules out:
    // the wizard says so and stays open with everything entered.
    if (m_host && !filelist::IsEngineIdle(m_host->PrefsEngineState())) {
        ShowProgramMessage(CString(L"A file is being recorded or played now, so the wizard cannot record.\r\n"
                                   L"Please stop it, then press Finish again."),
                           DLGMSG_OK, CString(L"Veltrisco"));
        return;
    }
    // Pages are applied in entry order. A page is skipped if it has no window or if the step logic
    // marks its entry disabled.
    for (int i = 0; i < wizard::ENTRY_COUNT; ++i) {
        CPrefsSubDlg* page = GetPage(i);
        if (page->HasWindow() && m_steps.At(i).enabled) page->Apply();
    }
    EndDialog(IDOK);
}

// Cancel ends the dialog without applying any page, so m_settings and m_tag keep whatever they
// held before.
void CDlgRecWizard::OnCancel() { EndDialog(IDCANCEL); }
