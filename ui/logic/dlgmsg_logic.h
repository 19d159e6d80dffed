// What the program's message box decides: its buttons for each type, the
// answer a button gives, and the box's state between ShowMsg and the
// caller reading it back.  Tests answer boxes with CDlgMsgRecorder.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/cstring.h"
#include "platform/message.h"
#include "platform/wx/logic/textfit.h"
#include "platform/wintypes.h"

#define DLGMSG_OK 0
#define DLGMSG_OKCANCEL 1
#define DLGMSG_YESNO 2
#define DLGMSG_RETRYCANCEL 3
#define DLGMSG_ABORTRETRYIGNORE 6
#define DLGMSG_YESNOCANCEL 7

// The three buttons, left to right.
enum DlgMsgButton { DLGMSG_BTN_LEFT = 0, DLGMSG_BTN_MIDDLE = 1, DLGMSG_BTN_RIGHT = 2 };

struct DlgMsgButtonSpec {
    bool visible = false;
    const wchar_t* text = L"";
    int result = IDCANCEL;
};

struct DlgMsgLayout {
    DlgMsgButtonSpec button[3];
    DlgMsgButton focus = DLGMSG_BTN_RIGHT;
};

// The buttons of a type.  A type outside the table (4, 5, ...) shows the
// box of DLGMSG_OK.
DlgMsgLayout DlgMsgLayoutForType(int type);
// The answer a button gives under a type; IDCANCEL for a hidden button.
int DlgMsgResultForButton(int type, DlgMsgButton button);

// True only for a Yes.  A question closed without an answer returns
// IDCANCEL, which is not a Yes: callers ask this instead of testing for
// IDNO.
inline bool DlgMsgIsYes(int result) { return result == IDYES; }

// The box's fields as ShowMsg and the buttons change them.
struct DlgMsgState {
    bool checkFlag = true;
    int type = DLGMSG_OK;
    bool showCountdown = false;
    bool showCheck = false;
    CString text;
    CString caption = L"Veltrisco";
    int seconds = 30;
    int result = IDCANCEL;

    void Reset();
    // ShowMsg's arguments.
    void Prepare(LPCWSTR text, int type, LPCWSTR caption, int seconds, BOOL showCheck);
    // A click on a button.
    void Press(DlgMsgButton button);
    // A click on the check box.
    void SetChecked(bool ticked) { checkFlag = ticked; }
};

struct DlgMsgCall {
    CString text;
    int type = DLGMSG_OK;
    CString caption;
    int seconds = -1;
    BOOL showCheck = FALSE;
    HWND parent = nullptr;
};

// While it lives, every CDlgMsg::ShowMsg is recorded and answered without
// a box: each box takes the next queued answer, else the default answer
// (IDCANCEL, the box closed, when not set).  An answer is the id of a
// button (IDYES ...), which presses the button that gives it; any other
// value closes the box (IDCANCEL).  The check box can be ticked or
// cleared with the answer.  Recorders nest; thread-safe.
class CDlgMsgRecorder {
public:
    explicit CDlgMsgRecorder(int defaultAnswer = IDCANCEL);
    ~CDlgMsgRecorder();
    CDlgMsgRecorder(const CDlgMsgRecorder&) = delete;
    CDlgMsgRecorder& operator=(const CDlgMsgRecorder&) = delete;

    // check: 1 tick, 0 clear, -1 leave the check box alone.
    void QueueAnswer(int answer, int check = -1);
    void SetDefaultAnswer(int answer);
    std::vector<DlgMsgCall> Calls() const;
    size_t Count() const;
    DlgMsgCall Last() const;
    void Clear();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Shared> m_previous;
};

// For CDlgMsg: answers a box from the innermost recorder; false when no
// recorder lives (the real box is shown then).
bool DlgMsgRecordedAnswer(const DlgMsgCall& call, DlgMsgState* state);

// ---------------------------------------------------------------------
// Fitting the box to the monitor.  The box keeps its template's size while
// its text fits; a longer text makes it taller, never wider, and the box
// never leaves the monitor's work area: the text is fitted to its box's
// width (vrwx::WrapToWidth: wrapped, a path broken over a few lines and
// shortened in its middle when longer), and a text still taller than the
// room left scrolls in its box.  The buttons keep their place under the
// text.

// The pixel width of a text in the box's font.
using DlgMsgMeasure = vrwx::TextMeasure;

// What the box's window is, in pixels.
struct DlgMsgGeometry {
    SIZE client{};        // the template's client size
    RECT textBox{};       // the text box in it
    int textPadX = 0;     // what the text box takes beside its lines (both sides, a scroll bar included)
    int textPadY = 0;     // and above and below them
    int lineHeight = 1;   // of one line of text
    SIZE frame{};         // what the window manager's frame adds around the client area
    RECT workArea{};      // the monitor's work area
};

struct DlgMsgFit {
    CString text;        // as shown: the wrapped lines, joined by "\r\n"
    int lines = 0;
    bool scrolls = false;  // taller than the room: the text box scrolls
    SIZE client{};       // the box's client size
    RECT textBox{};      // the text box's new place
    // How far the controls right of the text box's left edge move left
    // (a work area narrower than the box) and the controls below the text
    // box move down.
    int shiftLeft = 0;
    int shiftDown = 0;
};
DlgMsgFit FitDlgMsg(const CString& text, const DlgMsgGeometry& g, const DlgMsgMeasure& measure);

// A window's outer rectangle moved into the work area (and cut to its size
// where it is larger).
RECT KeepInWorkArea(const RECT& window, const RECT& workArea);
