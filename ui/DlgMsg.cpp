/*
 * Builds the program's message box and "Please Wait..." box from in-code dialog templates and
 * drives them. ShowMsg loads the call into m_state and offers it to DlgMsgRecordedAnswer, which
 * can answer without showing anything; otherwise it runs the modal loop. OnInitDialog shows and
 * labels the controls for the box type and then fits the text to the monitor. Each button records
 * its choice in m_state before closing, which is where ShowMsg reads the answer. CProgressBox owns
 * a modeless CDlgProgress, moves its bar through SetPos, limits immediate repaints by elapsed time
 * and filled width, and reports each box to an optional process-wide observer.
 */
#include "ui/DlgMsg.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "platform/wx/gdi.h"

namespace {

// Built once on first call and shared by every CDlgMsg. The numbers are the box's size and each
// control's place and size in the template's units; FitToMonitor later moves the controls from
// their actual pixel positions.
const vrwx::DlgTemplate& MsgTemplate() {
    using vrwx::DlgKind;
    static const vrwx::DlgTemplate t = {
        IDD_DLGMSG,
        L"Veltrisco",
        291,
        87,
        {
            {DlgKind::PushButton, IDC_DLGMSG_FUNC1, L"Func1", 137, 65, 45, 15, WS_TABSTOP},
            {DlgKind::CheckBox, IDC_DLGMSG_CHECK, L"Don't show this message again", 7, 66, 119, 11,
             BS_AUTOCHECKBOX | WS_TABSTOP},
            // The text box scrolls when a text is taller than the monitor leaves room for.
            {DlgKind::Edit, IDC_DLGMSG_TEXT, L"", 7, 12, 277, 27,
             ES_MULTILINE | ES_READONLY | ES_CENTER | WS_VSCROLL},
            {DlgKind::PushButton, IDC_DLGMSG_FUNC2, L"Func2", 189, 65, 45, 15, WS_TABSTOP},
            {DlgKind::PushButton, IDC_DLGMSG_FUNC3, L"Func3", 239, 65, 45, 15, WS_TABSTOP},
            {DlgKind::Static, IDC_DLGMSG_COUNTDOWN, L"Time before close this window: 00", 88, 48, 116, 9, SS_CENTER},
        },
    };
    return t;
}

// Holds the same kind of template with a single bar. Its range is set by OnInitDialog and then
// again by CProgressBox.
const vrwx::DlgTemplate& ProgressTemplate() {
    static const vrwx::DlgTemplate t = {
        IDD_DLGPROGRESS,
        L"Please Wait...",
        170,
        26,
        {{vrwx::DlgKind::Progress, IDC_DLGPROGRESS_BAR, L"", 7, 9, 155, 10}},
    };
    return t;
}

}  // namespace

// The click handlers are bound by control id, so they depend on the ids used in MsgTemplate. Reset
// puts m_state in order before the first ShowMsg.
CDlgMsg::CDlgMsg(CWnd* parent) : CDialog(MsgTemplate(), parent) {
    Reset();
    MapClicked(IDC_DLGMSG_CHECK, [this] { OnDontShowAgain(); });
    MapClicked(IDC_DLGMSG_FUNC1, [this] { OnFunc1(); });
    MapClicked(IDC_DLGMSG_FUNC2, [this] { OnFunc2(); });
    MapClicked(IDC_DLGMSG_FUNC3, [this] { OnFunc3(); });
}

CDlgMsg::~CDlgMsg() { DetachHandle(); }

void CDlgMsg::Reset() { m_state.Reset(); }

// Prepare stores the text and caption in m_state, and the call record reads them back from there,
// so a recorder sees exactly what the box would show.
int CDlgMsg::ShowMsg(LPCWSTR text, int type, LPCWSTR caption, int seconds, BOOL showCheck) {
    m_state.Prepare(text, type, caption, seconds, showCheck);
    DlgMsgCall call;
    call.text = m_state.text;
    call.type = type;
    call.caption = m_state.caption;
    call.seconds = seconds;
    call.showCheck = showCheck;
    // The owner handle is null when the box has no parent window.
    call.parent = GetParentWindow() ? GetParentWindow()->GetSafeHwnd() : nullptr;
    // When the recorded answer applies, the box never appears and the result is whatever m_state
    // holds after that call.
    if (DlgMsgRecordedAnswer(call, &m_state)) return m_state.result;
    DoModal();
    // The answer is the button's, not what the dialog loop returns.
    return m_state.result;
}

// Binds the member controls to the template's controls by id; LayoutButtons and FitToMonitor work
// through these members.
void CDlgMsg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DLGMSG_CHECK, m_chkDontShow);
    DDX_Control(pDX, IDC_DLGMSG_FUNC1, m_btnFunc1);
    DDX_Control(pDX, IDC_DLGMSG_FUNC2, m_btnFunc2);
    DDX_Control(pDX, IDC_DLGMSG_FUNC3, m_btnFunc3);
    DDX_Control(pDX, IDC_DLGMSG_COUNTDOWN, m_stcCountdown);
    DDX_Control(pDX, IDC_DLGMSG_TEXT, m_editText);
}

BOOL CDlgMsg::OnInitDialog() {
    // The base call runs first so the controls exist and are bound before they are shown, hidden
    // or labelled.
    CDialog::OnInitDialog();
    LayoutButtons();
    // The focus stays on the button LayoutButtons chose.
    return FALSE;
}

// Applies the prepared state: caption, check box and countdown visibility, then the three buttons
// as the layout for m_state.type gives them.
void CDlgMsg::LayoutButtons() {
    SetWindowText(m_state.caption.c_str());
    m_chkDontShow.ShowWindow(m_state.showCheck ? SW_SHOW : SW_HIDE);
    m_stcCountdown.ShowWindow(m_state.showCountdown ? SW_SHOW : SW_HIDE);
    DlgMsgLayout layout = DlgMsgLayoutForType(m_state.type);
    CButton* buttons[3] = {&m_btnFunc1, &m_btnFunc2, &m_btnFunc3};
    for (int b = 0; b < 3; ++b) {
        // A hidden button keeps its old text; only visible buttons take the layout's label.
        if (layout.button[b].visible) buttons[b]->SetWindowText(layout.button[b].text);
        buttons[b]->ShowWindow(layout.button[b].visible ? SW_SHOW : SW_HIDE);
    }
    // layout.focus indexes buttons[], so it must be 0, 1 or 2.
    buttons[layout.focus]->SetFocus();
    // The text goes into its box as the monitor leaves room for it.
    FitToMonitor();
}

void CDlgMsg::FitToMonitor() {
    wxWindow* box = GetWxWindow();
    wxWindow* edit = m_editText.GetWxWindow();
    // Without the box's or the edit's window there is nothing to measure, and the text is not
    // placed at all.
    if (!box || !edit) return;
    wxClientDC dc(edit);
    dc.SetFont(edit->GetFont());
    // Widths are measured with the edit's own font, so the wrapping FitDlgMsg computes matches
    // what the edit draws.
    const DlgMsgMeasure measure = [&dc](const CString& s) { return dc.GetTextExtent(wxString(s)).x; };

    CWnd* parent = GetParentWindow();
    // The monitor is the one under the parent's top-level window, else the one under the box
    // itself; an unknown monitor falls back to display 0.
    wxWindow* near = parent && parent->GetWxWindow() ? wxGetTopLevelParent(parent->GetWxWindow()) : box;
    int display = wxDisplay::GetFromWindow(near);
    if (display == wxNOT_FOUND) display = 0;
    const wxRect work = wxDisplay(static_cast<unsigned>(display)).GetClientArea();

    DlgMsgGeometry g;
    g.client = SIZE{box->GetClientSize().x, box->GetClientSize().y};
    const wxRect text = edit->GetRect();
    // RECT right and bottom lie one past the last pixel while wxRect's GetRight and GetBottom are
    // inclusive, hence the +1: x 10 and width 100 give left 10 and right 110.
    g.textBox = RECT{text.x, text.y, text.GetRight() + 1, text.GetBottom() + 1};
    // The text view's frame and margins, and room for its scroll bar.
    const wxSize border = edit->GetSize() - edit->GetClientSize();
    // The vertical scroll bar's width is always reserved, so text fitted here still fits once the
    // edit shows its scroll bar.
    g.textPadX = border.x + 8 + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, edit);
    g.textPadY = border.y + 6;
    g.lineHeight = dc.GetCharHeight();
    // The window manager's frame is not known before the box maps: at least
    // a title bar and borders.
    const wxSize frame = box->GetSize() - box->GetClientSize();
    // For example, an unmapped box that reports a 0 by 0 frame is treated as 16 by 48.
    g.frame = SIZE{std::max(frame.x, 16), std::max(frame.y, 48)};
    g.workArea = RECT{work.x, work.y, work.GetRight() + 1, work.GetBottom() + 1};

    // FitDlgMsg returns the text to show, the edit's new rectangle, the new client size, and how
    // far the other controls shift left and down.
    const DlgMsgFit fit = FitDlgMsg(m_state.text, g, measure);
    m_editText.SetWindowText(fit.text.c_str());
    // Controls starting right of the text box's left edge move left by shiftLeft, never past 0;
    // those at or below its bottom move down by shiftDown. With bottom 60 and shiftDown 40, a
    // button at y 65 goes to y 105.
    for (wxWindow* c : box->GetChildren()) {
        // Top-level children are separate windows and keep their own place.
        if (c == edit || c->IsTopLevel()) continue;
        wxPoint at = c->GetPosition();
        if (at.x > g.textBox.left) at.x = std::max(0, at.x - fit.shiftLeft);
        if (at.y >= g.textBox.bottom) at.y += fit.shiftDown;
        c->Move(at);
    }
    edit->SetSize(fit.textBox.left, fit.textBox.top, fit.textBox.right - fit.textBox.left,
                  fit.textBox.bottom - fit.textBox.top);
    box->SetClientSize(fit.client.cx, fit.client.cy);

    // Centred as before (over the parent, else on the screen), then wholly
    // inside the work area.
    if (parent)
        CenterWindow(parent);
    else if (auto* top = dynamic_cast<wxTopLevelWindow*>(box))
        top->CentreOnScreen();
    // The outer rectangle is built from the fitted client size plus the estimated frame rather
    // than from GetRect's size, because the frame may not be known yet.
    const wxRect now = box->GetRect();
    const RECT outer{now.x, now.y, now.x + static_cast<LONG>(fit.client.cx + g.frame.cx),
                     now.y + static_cast<LONG>(fit.client.cy + g.frame.cy)};
    // Only the kept rectangle's corner is used; the size was set above.
    const RECT kept = KeepInWorkArea(outer, g.workArea);
    box->Move(kept.left, kept.top);
}

// The state records the button before OnOK ends the modal loop, so ShowMsg finds the answer in
// m_state.result once DoModal returns.
void CDlgMsg::Press(DlgMsgButton button) {
    m_state.Press(button);
    OnOK();
}

// Func1, Func2 and Func3 are the left, middle and right buttons in that order.
void CDlgMsg::OnFunc1() { Press(DLGMSG_BTN_LEFT); }
void CDlgMsg::OnFunc2() { Press(DLGMSG_BTN_MIDDLE); }
void CDlgMsg::OnFunc3() { Press(DLGMSG_BTN_RIGHT); }

// The check mark is copied into the state at every click, so GetCheck can read it from the state
// after ShowMsg.
void CDlgMsg::OnDontShowAgain() { m_state.SetChecked(m_chkDontShow.GetCheck() == BST_CHECKED); }

// Esc and the close box: the result stays what it was (IDCANCEL unless a
// button set it).
void CDlgMsg::OnCancel() { CDialog::OnCancel(); }

// ---------------------------------------------------------------------

CDlgProgress::CDlgProgress(CWnd* parent) : CDialog(ProgressTemplate(), parent) {}

CDlgProgress::~CDlgProgress() { DetachHandle(); }

void CDlgProgress::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DLGPROGRESS_BAR, m_progress);
}

// Starts the bar at 0 of 0..100; CProgressBox overrides that range after Create.
BOOL CDlgProgress::OnInitDialog() {
    CDialog::OnInitDialog();
    m_progress.SendMessage(PBM_SETRANGE32, 0, 100);
    m_progress.SendMessage(PBM_SETPOS, 0, 0);
    // TRUE leaves the focus to the default.
    return TRUE;
}

// Hiding, or a box without a window, goes straight to the base; either way the base's return value
// is passed back.
BOOL CDlgProgress::ShowWindow(int cmdShow) {
    if (cmdShow == SW_HIDE || !GetWxWindow()) return CWnd::ShowWindow(cmdShow);
    BOOL was = CWnd::ShowWindow(cmdShow);
    vrwx::ShowNow(GetWxWindow());
    return was;
}

// ---------------------------------------------------------------------

namespace {
// A function-local static, so it exists on first use and is shared by every progress box.
CProgressBox::Observer& ProgressObserver() {
    static CProgressBox::Observer observer;
    return observer;
}
}  // namespace

// Swaps in the new observer and returns the previous one so a test can restore it; an empty
// observer turns reporting off, since each call site tests it first.
CProgressBox::Observer CProgressBox::SetObserver(Observer observer) {
    Observer previous = std::move(ProgressObserver());
    ProgressObserver() = std::move(observer);
    return previous;
}

// The box is created modeless, then gets the range 0..steps and position 0, overriding
// OnInitDialog's 0..100.
CProgressBox::CProgressBox(CWnd* parent, int steps, bool show) : m_box(new CDlgProgress(parent)) {
    m_box->Create(IDD_DLGPROGRESS, parent);
    m_box->m_progress.SendMessage(PBM_SETRANGE32, 0, steps);
    m_box->m_progress.SendMessage(PBM_SETPOS, 0, 0);
    m_box->CenterWindow(parent);
    // RepaintNow paints the whole box; Repaint then paints the bar and records its filled width,
    // which starts the repaint throttle.
    if (show) {
        m_box->ShowWindow(SW_SHOW);
        vrwx::RepaintNow(m_box->GetWxWindow());
        Repaint();
    }
    // The observer sees the box as made whether or not it is shown.
    if (ProgressObserver()) ProgressObserver()(*m_box, true);
}

// The box is owned here: its window is destroyed first, then the object is deleted.
CProgressBox::~CProgressBox() {
    m_box->DestroyWindow();
    delete m_box;
}

// pos is passed through as given. The observer is called after every SetPos, even when Repaint
// skipped painting.
void CProgressBox::SetPos(int pos) {
    m_box->m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    Repaint();
    if (ProgressObserver()) ProgressObserver()(*m_box, false);
}

// Hidden boxes never paint. After the first paint, a repaint waits kRepaintMs since the last one
// and then happens only if the filled width in pixels changed. With range 0..1000 and width 150,
// pos 500 fills 75 px and pos 505 still fills 75 px, so nothing is repainted.
void CProgressBox::Repaint() {
    if (!m_box->IsWindowVisible()) return;
    const auto now = std::chrono::steady_clock::now();
    // m_paintedFill is -1 until the first paint, so the first call skips the time check.
    if (m_paintedFill >= 0 && now - m_paintedAt < std::chrono::milliseconds(kRepaintMs)) return;
    int lower = 0, upper = 0;
    m_box->m_progress.GetRange(lower, upper);
    RECT r{};
    m_box->m_progress.GetClientRect(&r);
    // An empty or reversed range counts as 1, so the division below never divides by zero.
    const long long range = upper > lower ? upper - lower : 1;
    const int fill = static_cast<int>((m_box->m_progress.GetPos() - lower) * (r.right - r.left) / range);
    if (fill == m_paintedFill) return;
    m_paintedFill = fill;
    m_paintedAt = now;
    vrwx::RepaintNow(m_box->m_progress.GetWxWindow());
}
