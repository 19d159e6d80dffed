/*
 * Maps each message-box type to its three buttons and their answers, keeps the box's state as
 * ShowMsg fills it and a button press sets its result, and fits the box to the monitor. A
 * process-wide slot holds the shared data of the innermost CDlgMsgRecorder. DlgMsgRecordedAnswer
 * reads that slot, logs the call, and presses the button whose answer matches the queued or
 * default answer. Each recorder's data has its own mutex; the slot has another. The two are never
 * held together.
 */
#include "ui/logic/dlgmsg_logic.h"

#include <algorithm>

namespace {

// An invisible button with empty text and IDCANCEL as its answer, so pressing it answers as a
// closed box.
DlgMsgButtonSpec Hidden() { return DlgMsgButtonSpec{}; }
DlgMsgButtonSpec Shown(const wchar_t* text, int result) { return DlgMsgButtonSpec{true, text, result}; }

}  // namespace

// Buttons fill from the right: two-button types leave the left slot hidden, and the OK box uses
// only the right slot.
DlgMsgLayout DlgMsgLayoutForType(int type) {
    DlgMsgLayout l;
    switch (type) {
        case DLGMSG_OKCANCEL:
            l.button[0] = Hidden();
            l.button[1] = Shown(L"OK", IDOK);
            l.button[2] = Shown(L"Cancel", IDCANCEL);
            l.focus = DLGMSG_BTN_RIGHT;
            break;
        case DLGMSG_YESNO:
            l.button[0] = Hidden();
            l.button[1] = Shown(L"Yes", IDYES);
            l.button[2] = Shown(L"No", IDNO);
            l.focus = DLGMSG_BTN_RIGHT;
            break;
        case DLGMSG_RETRYCANCEL:
            l.button[0] = Hidden();
            l.button[1] = Shown(L"Retry", IDRETRY);
            l.button[2] = Shown(L"Cancel", IDCANCEL);
            // Focus starts on Retry, the middle button, while the other two-button types focus the
            // right one.
            l.focus = DLGMSG_BTN_MIDDLE;
            break;
        case DLGMSG_ABORTRETRYIGNORE:
            l.button[0] = Shown(L"Abort", IDABORT);
            l.button[1] = Shown(L"Retry", IDRETRY);
            l.button[2] = Shown(L"Ignore", IDIGNORE);
            l.focus = DLGMSG_BTN_RIGHT;
            break;
        case DLGMSG_YESNOCANCEL:
            l.button[0] = Shown(L"Yes", IDYES);
            l.button[1] = Shown(L"No", IDNO);
            l.button[2] = Shown(L"Cancel", IDCANCEL);
            // Focus starts on Yes, the left button.
            l.focus = DLGMSG_BTN_LEFT;
            break;
        case DLGMSG_OK:
        // Unknown types fall through to the OK box.
        default:
            l.button[0] = Hidden();
            l.button[1] = Hidden();
            l.button[2] = Shown(L"OK", IDOK);
            l.focus = DLGMSG_BTN_RIGHT;
            break;
    }
    return l;
}

int DlgMsgResultForButton(int type, DlgMsgButton button) {
    // A value outside 0..2, e.g. 3, answers IDCANCEL before it can index the three-entry array.
    if (button < DLGMSG_BTN_LEFT || button > DLGMSG_BTN_RIGHT) return IDCANCEL;
    DlgMsgButtonSpec b = DlgMsgLayoutForType(type).button[button];
    // A hidden button answers IDCANCEL; e.g. the left button under DLGMSG_OKCANCEL.
    return b.visible ? b.result : IDCANCEL;
}

// Restores every field to its default, including the caption and the 30-second count.
void DlgMsgState::Reset() { *this = DlgMsgState(); }

void DlgMsgState::Prepare(LPCWSTR t, int ty, LPCWSTR cap, int secs, BOOL check) {
    // A null text or caption becomes empty rather than being dereferenced.
    text = t ? t : L"";
    type = ty;
    caption = cap ? cap : L"";
    // A zero or negative count turns the countdown off and stores 0; e.g. -5 gives showCountdown
    // false and seconds 0.
    showCountdown = secs > 0;
    seconds = secs > 0 ? secs : 0;
    // The check box is both shown and ticked when requested, and both are off otherwise.
    checkFlag = check != FALSE;
    showCheck = check != FALSE;
    // The result stays IDCANCEL until a button is pressed, so a box closed any other way reads as
    // cancelled.
    result = IDCANCEL;
}

void DlgMsgState::Press(DlgMsgButton button) {
    result = IDCANCEL;
    result = DlgMsgResultForButton(type, button);
}

// ---------------------------------------------------------------------

struct CDlgMsgRecorder::Shared {
    // Guards calls, answers and defaultAnswer. It is mutable so the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<DlgMsgCall> calls;
    // Pairs of (button answer, check value), taken first-in first-out.
    std::deque<std::pair<int, int>> answers;
    int defaultAnswer = IDCANCEL;
};

namespace {

// g_slotMutex guards only g_current, which is the innermost recorder's data, or null when none
// lives.
std::mutex g_slotMutex;
std::shared_ptr<CDlgMsgRecorder::Shared> g_current;

}  // namespace

// Remembers the slot's previous holder and installs this recorder, which is how recorders nest.
CDlgMsgRecorder::CDlgMsgRecorder(int defaultAnswer) : m_shared(std::make_shared<Shared>()) {
    m_shared->defaultAnswer = defaultAnswer;
    std::lock_guard<std::mutex> lock(g_slotMutex);
    m_previous = g_current;
    g_current = m_shared;
}

CDlgMsgRecorder::~CDlgMsgRecorder() {
    std::lock_guard<std::mutex> lock(g_slotMutex);
    // The slot is restored only while this recorder still holds it. If an outer recorder is
    // destroyed first, the slot stays as it is.
    if (g_current == m_shared) g_current = m_previous;
}

// check is 1 to tick, 0 to clear, or -1 to leave the check box alone.
void CDlgMsgRecorder::QueueAnswer(int answer, int check) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->answers.emplace_back(answer, check);
}

void CDlgMsgRecorder::SetDefaultAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->defaultAnswer = answer;
}

std::vector<DlgMsgCall> CDlgMsgRecorder::Calls() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->calls;
}

size_t CDlgMsgRecorder::Count() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->calls.size();
}

// An empty log gives a default-constructed call.
DlgMsgCall CDlgMsgRecorder::Last() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->calls.empty() ? DlgMsgCall() : m_shared->calls.back();
}

// The default answer is kept.
void CDlgMsgRecorder::Clear() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->calls.clear();
    m_shared->answers.clear();
}

bool DlgMsgRecordedAnswer(const DlgMsgCall& call, DlgMsgState* state) {
    // The shared pointer is copied under the slot lock. The recorder's data therefore outlives the
    // lock, even if the recorder is destroyed meanwhile.
    std::shared_ptr<CDlgMsgRecorder::Shared> rec;
    {
        std::lock_guard<std::mutex> lock(g_slotMutex);
        rec = g_current;
    }
    if (!rec) return false;
    int answer;
    int check = -1;
    {
        std::lock_guard<std::mutex> lock(rec->mutex);
        rec->calls.push_back(call);
        // A queued answer carries its own check value; the default answer leaves check at -1.
        if (!rec->answers.empty()) {
            answer = rec->answers.front().first;
            check = rec->answers.front().second;
            rec->answers.pop_front();
        } else {
            answer = rec->defaultAnswer;
        }
    }
    if (state) {
        // The check value is applied only when the box shows its check box.
        if (check >= 0 && state->showCheck) state->SetChecked(check != 0);
        DlgMsgLayout l = DlgMsgLayoutForType(state->type);
        // If the answer matches no visible button, the result stays IDCANCEL; e.g. IDYES on a
        // DLGMSG_OKCANCEL box.
        state->result = IDCANCEL;
        // Within each layout the answers are distinct, so at most one button is pressed.
        for (int b = 0; b < 3; ++b)
            if (l.button[b].visible && l.button[b].result == answer) state->Press(static_cast<DlgMsgButton>(b));
    }
    return true;
}

// ---------------------------------------------------------------------

DlgMsgFit FitDlgMsg(const CString& text, const DlgMsgGeometry& g, const DlgMsgMeasure& measure) {
    DlgMsgFit fit;
    // The work area less the frame gives the largest client area the window can have.
    const int workWidth = (g.workArea.right - g.workArea.left) - g.frame.cx;
    const int workHeight = (g.workArea.bottom - g.workArea.top) - g.frame.cy;
    const int lineHeight = std::max(g.lineHeight, 1);
    // For example, a client width of 500 in a work width of 420 shifts by 80. A box that fits
    // shifts by 0.
    fit.shiftLeft = std::max(0, static_cast<int>(g.client.cx) - workWidth);
    fit.textBox = g.textBox;
    // The text box keeps at least one pixel of width, however far it shifts.
    fit.textBox.right = std::max(fit.textBox.right - fit.shiftLeft, fit.textBox.left + 1);

    // Wrapping uses the text box's inner width, after removing the horizontal padding and scroll
    // bar allowance.
    const std::vector<CString> lines =
        vrwx::WrapToWidth(text, (fit.textBox.right - fit.textBox.left) - g.textPadX, measure);
    fit.lines = static_cast<int>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) fit.text += (i ? L"\r\n" : L"") + lines[i];

    const int has = g.textBox.bottom - g.textBox.top;
    const int need = fit.lines * lineHeight + g.textPadY;
    // Taller by what the text lacks, as far as the work area lets it; a
    // work area lower than the box itself takes from the text box, down to
    // one line.
    const int room = workHeight - static_cast<int>(g.client.cy);
    int grow = std::max(0, need - has);
    // Example: has 100, lineHeight 16, textPadY 8. With room 50, grow is 50. With room -40, the
    // box shrinks by 40. With room -200, it shrinks only by 76, leaving one 24-pixel line.
    if (grow > room) grow = std::max(room, std::min(0, lineHeight + g.textPadY - has));
    fit.shiftDown = grow;
    fit.textBox.bottom += grow;
    // For example, need 300 in a box of 150 scrolls.
    fit.scrolls = need > fit.textBox.bottom - fit.textBox.top;
    // The client loses what was shifted left and changes height by grow, which may be negative.
    fit.client = SIZE{g.client.cx - fit.shiftLeft, g.client.cy + grow};
    return fit;
}

RECT KeepInWorkArea(const RECT& window, const RECT& work) {
    // Capping the size first keeps std::clamp's upper bound at or above its lower bound. For
    // example, a 1200-wide window in a 1000-wide area becomes 1000 wide at the area's left edge.
    const LONG width = std::min(window.right - window.left, work.right - work.left);
    const LONG height = std::min(window.bottom - window.top, work.bottom - work.top);
    const LONG left = std::clamp(window.left, work.left, work.right - width);
    const LONG top = std::clamp(window.top, work.top, work.bottom - height);
    return RECT{left, top, left + width, top + height};
}
