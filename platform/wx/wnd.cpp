/*
 * Wraps toolkit windows (wxWidgets on GTK) in CWnd objects that speak a Win32-style message
 * interface: the hook turns toolkit events into WM_ messages, and RouteEvent sends them through
 * WindowProc to the message map, the command and notify tables and then the virtual handlers. An
 * input message that reaches DefWindowProc is handed back to the toolkit by skipping the event, so
 * overriding code keeps input only by not calling Default. Two registries find wrappers, one by
 * handle under a mutex for any thread and one by toolkit window for the GUI thread. Timers are
 * glib sources on the GUI loop, and SetTimer or KillTimer called off that thread is re-posted
 * there and looked up again by handle. Attach pushes the hook; Detach, the window's destruction
 * and the destructor undo it, deferring the freeing of anything that may be running at that
 * moment.
 */
#include "platform/wx/wnd.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "platform/wx/logic/ctrlid.h"
#include "platform/sync.h"
#include "platform/wx/menu.h"
#include "platform/wx/skinkit.h"
#include "platform/wx/wxlayer.h"

namespace {

// Guards only g_byHandle, which FromHandle reads from any thread, including the timer requests
// re-posted from other threads.
std::mutex g_regMutex;
// Keyed by GetSafeHwnd; the constructor adds the entry and the destructor erases it.
std::unordered_map<HWND, CWnd*> g_byHandle;
// Each toolkit window maps to at most one wrapper, because Attach first detaches any other wrapper
// holding the window.
std::unordered_map<const wxWindow*, CWnd*> g_byWx;  // GUI thread only

// These are exactly the mouse messages that BindHook produces from toolkit mouse events.
bool IsMouseMessage(UINT m) {
    return m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK ||
           m == WM_RBUTTONDOWN || m == WM_RBUTTONUP;
}

// For the message currently being routed, DefWindowProc treats any of these as the toolkit's job:
// it only marks the default as reached, and the caller then skips the event.
bool IsInputMessage(UINT m) {
    return IsMouseMessage(m) || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_SETCURSOR ||
           m == WM_PAINT || m == WM_ERASEBKGND || m == WM_PASTE;
}

// Builds the MK_ flag word from button and modifier state; for example, left button held with
// Shift gives MK_LBUTTON | MK_SHIFT.
WPARAM MouseKeyFlags(const wxMouseEvent& e) {
    WPARAM f = 0;
    if (e.LeftIsDown()) f |= MK_LBUTTON;
    if (e.RightIsDown()) f |= MK_RBUTTON;
    if (e.MiddleIsDown()) f |= MK_MBUTTON;
    if (e.ShiftDown()) f |= MK_SHIFT;
    if (e.ControlDown()) f |= MK_CONTROL;
    return f;
}

// Each coordinate goes through SHORT first, so a negative client coordinate keeps its sign in the
// 16-bit half. For example, x = -3 becomes 0xFFFD in the low word, and a signed read of that word
// gives back -3.
LPARAM PointParam(const wxPoint& p) { return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x)), static_cast<WORD>(static_cast<SHORT>(p.y))); }

// The toolkit tells where a window's client area lies on the screen only
// once the window exists on the display; before (a window made hidden, in
// a top-level window not shown yet) it says nothing but a debug line.  Such
// a window's place is then summed from the positions up to its top-level
// window, as the display will have it.
bool OnDisplay(const wxWindow* w) {
    // GetHandle yields the GtkWidget, and a realized widget has a window on the display.
    GtkWidget* g = static_cast<GtkWidget*>(w->GetHandle());
    return g && gtk_widget_get_realized(g);
}

// Recursive fallback that adds each window's position and client-area offset onto its parent's
// client origin. For example, an unshown top-level at (100,50) with its client area 20 below gives
// (100,70), and a child at (10,5) inside it gives (110,75).
wxPoint ClientOriginOnScreen(const wxWindow* w) {
    if (OnDisplay(w)) return w->ClientToScreen(wxPoint(0, 0));
    // A top-level window's position is already in screen coordinates, so the sum stops there even
    // when the toolkit gives it a parent.
    const wxWindow* parent = w->IsTopLevel() ? nullptr : w->GetParent();
    const wxPoint at = w->GetPosition() + w->GetClientAreaOrigin();
    return parent ? ClientOriginOnScreen(parent) + at : at;
}

}  // namespace

// Letters map to their uppercase code (VK letter codes equal uppercase ASCII), and digits pass
// through unchanged. The function-key and numpad-digit ranges map by offset, for example WXK_F3
// becomes VK_F1 + 2. Numpad navigation keys fold onto the main keys. Any other key yields 0, and
// the key message is still routed with wParam 0.
int VirtualKeyFromWx(int k) {
    if (k >= 'a' && k <= 'z') return k - 'a' + 'A';
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return k;
    if (k >= WXK_F1 && k <= WXK_F24) return VK_F1 + (k - WXK_F1);
    if (k >= WXK_NUMPAD0 && k <= WXK_NUMPAD9) return VK_NUMPAD0 + (k - WXK_NUMPAD0);
    switch (k) {
        case WXK_BACK: return VK_BACK;
        case WXK_TAB: return VK_TAB;
        case WXK_RETURN: case WXK_NUMPAD_ENTER: return VK_RETURN;
        case WXK_ESCAPE: return VK_ESCAPE;
        case WXK_SPACE: return VK_SPACE;
        case WXK_DELETE: case WXK_NUMPAD_DELETE: return VK_DELETE;
        case WXK_INSERT: case WXK_NUMPAD_INSERT: return VK_INSERT;
        case WXK_SHIFT: return VK_SHIFT;
        case WXK_CONTROL: return VK_CONTROL;
        case WXK_ALT: return VK_MENU;
        case WXK_PAUSE: return VK_PAUSE;
        case WXK_CAPITAL: return VK_CAPITAL;
        case WXK_PAGEUP: case WXK_NUMPAD_PAGEUP: return VK_PRIOR;
        case WXK_PAGEDOWN: case WXK_NUMPAD_PAGEDOWN: return VK_NEXT;
        case WXK_END: case WXK_NUMPAD_END: return VK_END;
        case WXK_HOME: case WXK_NUMPAD_HOME: return VK_HOME;
        case WXK_LEFT: case WXK_NUMPAD_LEFT: return VK_LEFT;
        case WXK_UP: case WXK_NUMPAD_UP: return VK_UP;
        case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return VK_RIGHT;
        case WXK_DOWN: case WXK_NUMPAD_DOWN: return VK_DOWN;
        case WXK_MULTIPLY: case WXK_NUMPAD_MULTIPLY: return VK_MULTIPLY;
        case WXK_ADD: case WXK_NUMPAD_ADD: return VK_ADD;
        case WXK_SUBTRACT: case WXK_NUMPAD_SUBTRACT: return VK_SUBTRACT;
        case WXK_DECIMAL: case WXK_NUMPAD_DECIMAL: return VK_DECIMAL;
        case WXK_DIVIDE: case WXK_NUMPAD_DIVIDE: return VK_DIVIDE;
        case WXK_NUMLOCK: return VK_NUMLOCK;
        case WXK_SCROLL: return VK_SCROLL;
        default: return 0;
    }
}

// ---------------------------------------------------------------------
// The event handler pushed onto every attached toolkit window.
class CWnd::Hook : public wxEvtHandler {
public:
    explicit Hook(CWnd* owner) : m_owner(owner) {}
    // Cleared by UnbindHook before the hook's deferred deletion.
    CWnd* m_owner;
};

// A window timer: a source of the GUI thread's main loop, due every period
// as the toolkit's own timer is, but without the toolkit's idle pass that
// one asks for after every tick (a walk over every window, and another
// turn of the loop).  A tick that changes nothing needs none; whatever a
// handler does that the toolkit finishes at idle wakes it as usual (queued
// events and calls, the display server's answers to a change on screen).
// A timer with a proc also ticks while its proc runs a nested loop (a box
// the heartbeat opened: the heartbeat goes on beneath it); one that sends
// WM_TIMER waits until its handler has returned, as the toolkit's does.
class CWnd::Timer {
public:
    // m_owner is cleared when the wrapper lets the timer go, and Notify then does nothing.
    Timer(CWnd* owner, UINT_PTR id) : m_owner(owner), m_id(id) {}
    ~Timer() { Stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Replaces any running source. The first tick comes one period after the call, not at once:
    // Start(50) at monotonic time T microseconds sets due to T + 50000.
    void Start(int ms) {
        Stop();
        // One function table is shared by every timer source; there is no finalize step because
        // Source owns nothing beyond its fields.
        static GSourceFuncs funcs = {&Timer::Prepare, &Timer::Check, &Timer::Dispatch, nullptr, nullptr, nullptr};
        // g_source_new allocates sizeof(Source), so the extra fields follow the GSource, and the
        // casts rely on base being the first member.
        m_source = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
        m_source->periodUs = static_cast<gint64>(ms) * 1000;
        m_source->due = g_get_monotonic_time() + m_source->periodUs;
        // The callback data is this Timer with no destroy notify, so the source never frees the
        // Timer.
        g_source_set_callback(&m_source->base, &Timer::OnTick, this, nullptr);
        // Whether the source may recurse is fixed here, which is why SetTimer sets m_proc before
        // calling Start.
        g_source_set_can_recurse(&m_source->base, m_proc != nullptr);
        // A null context attaches the source to the default main context, which the GUI loop runs.
        g_source_attach(&m_source->base, nullptr);
    }
    // Safe inside the timer's own tick: the main loop holds the source
    // until the tick returns.
    void Stop() {
        // Calling Stop again, or before any Start, does nothing.
        if (!m_source) return;
        g_source_destroy(&m_source->base);
        // Drops the reference that g_source_new returned; destroying the source has already
        // detached it from the loop.
        g_source_unref(&m_source->base);
        m_source = nullptr;
    }

    CWnd* m_owner;
    UINT_PTR m_id;
    // When set, a tick calls it directly with the owner's handle, WM_TIMER, the id and the tick
    // count; otherwise the tick goes to the owner's WindowProc.
    TIMERPROC m_proc = nullptr;

private:
    // The due time is the source's own field, read as the loop prepares
    // its wait: moving it on wakes nothing (a ready time set on a source
    // that may recurse would wake the loop for another turn).
    struct Source {
        GSource base;
        gint64 due;  // monotonic microseconds
        gint64 periodUs;
    };
    // The wait is rounded up to whole milliseconds so the loop never wakes before the due time:
    // 1500 microseconds left gives (1500 + 999) / 1000 = 2 ms. It is clamped to G_MAXINT, and the
    // source is ready with a zero wait once due has passed.
    static gboolean Prepare(GSource* s, gint* timeout) {
        const gint64 left = reinterpret_cast<Source*>(s)->due - g_source_get_time(s);
        *timeout = left <= 0 ? 0 : static_cast<gint>(std::min<gint64>((left + 999) / 1000, G_MAXINT));
        return left <= 0;
    }
    // Checked after the poll returns, against the loop's cached time for this iteration.
    static gboolean Check(GSource* s) { return reinterpret_cast<Source*>(s)->due <= g_source_get_time(s); }
    // Calls OnTick, and its return value decides whether the source stays attached.
    static gboolean Dispatch(GSource*, GSourceFunc callback, gpointer data) { return callback(data); }
    static gboolean OnTick(gpointer data) {
        auto* t = static_cast<Timer*>(data);
        // Due again a period from now, before the handler runs: a nested
        // loop inside it sees the next tick in time, not one overdue.
        t->m_source->due = g_get_monotonic_time() + t->m_source->periodUs;
        // The handler may end the timer, and free it: nothing of it is
        // touched after this.
        t->Notify();
        // The source always continues; a timer ends only through Stop.
        return G_SOURCE_CONTINUE;
    }
    void Notify() {
        if (!m_owner) return;
        if (m_proc)
            m_proc(m_owner->GetSafeHwnd(), WM_TIMER, m_id, GetTickCount());
        else
            m_owner->WindowProc(WM_TIMER, m_id, 0);
    }

    Source* m_source = nullptr;
};

// Moves the top-level window to follow the mouse while the left button is held. BeginMoveDrag
// binds the helper on the top-level window, and End unbinds it.
struct CWnd::Drag {
    class Helper : public wxEvtHandler {
    public:
        wxWindow* tlw = nullptr;
        wxPoint startMouse, startWin;
        bool active = false;
        // Reads the global button state rather than the event's state, so a release that arrived
        // elsewhere ends the drag on the next motion. The new place is startWin + (now -
        // startMouse): a window at (200,100) with the drag starting at (250,110) and the mouse now
        // at (270,140) moves to (220,130).
        void OnMotion(wxMouseEvent& e) {
            if (!wxGetMouseState().LeftIsDown()) {
                End();
                return;
            }
            wxPoint now = wxGetMousePosition();
            tlw->Move(startWin + (now - startMouse));
            e.Skip(false);
        }
        void OnUp(wxMouseEvent&) { End(); }
        // Capture is already gone here, so End does not try to release it.
        void OnLost(wxMouseCaptureLostEvent&) { End(false); }
        // The active flag makes repeated calls do nothing, which lets the destructor,
        // OnWxDestroyed and BeginMoveDrag all call End freely.
        void End(bool release = true) {
            if (!active) return;
            active = false;
            tlw->Unbind(wxEVT_MOTION, &Helper::OnMotion, this);
            tlw->Unbind(wxEVT_LEFT_UP, &Helper::OnUp, this);
            tlw->Unbind(wxEVT_MOUSE_CAPTURE_LOST, &Helper::OnLost, this);
            if (release && tlw->HasCapture()) tlw->ReleaseMouse();
        }
    };
    Helper helper;
};

// ---------------------------------------------------------------------

CWnd::CWnd() {
    // Registered under GetSafeHwnd's value at construction; the destructor erases by the value
    // GetSafeHwnd gives then.
    std::lock_guard<std::mutex> lock(g_regMutex);
    g_byHandle[GetSafeHwnd()] = this;
}

CWnd::~CWnd() {
    DetachHandle();
    {
        std::lock_guard<std::mutex> lock(g_regMutex);
        g_byHandle.erase(GetSafeHwnd());
    }
    // Timers are stopped and disowned, then freed at once by clear, unlike KillTimer, which defers
    // the delete.
    for (auto& [id, t] : m_timers) {
        t->Stop();
        t->m_owner = nullptr;
    }
    m_timers.clear();
    if (m_drag) m_drag->helper.End();
    // Tears down the same state as Detach but without calling OnDetaching.
    if (m_wx) {
        wxWindow* w = m_wx;
        bool owns = m_owns;
        UnbindHook();
        auto it = g_byWx.find(w);
        // The entry is erased only if it still names this wrapper.
        if (it != g_byWx.end() && it->second == this) g_byWx.erase(it);
        m_wx = nullptr;
        // An owned top-level window goes through Destroy, which the toolkit completes later; an
        // owned child is deleted at once.
        if (owns) {
            if (w->IsTopLevel())
                w->Destroy();
            else
                delete w;
        }
    }
}

// Takes no lock: g_byWx is read and written only on the GUI thread.
CWnd* CWnd::FromWx(const wxWindow* w) {
    if (!w) return nullptr;
    auto it = g_byWx.find(w);
    return it == g_byWx.end() ? nullptr : it->second;
}

// Locked, so it works from any thread; the result is whatever wrapper is registered under that
// handle at the time of the call.
CWnd* CWnd::FromHandle(HWND h) {
    std::lock_guard<std::mutex> lock(g_regMutex);
    auto it = g_byHandle.find(h);
    return it == g_byHandle.end() ? nullptr : it->second;
}

// Leaves the current window first and takes w from any other wrapper. The control id comes from
// the toolkit id only when none is set yet, since CreateCustom sets it before attaching. The hook
// is bound before OnAttached, so an override already receives events. owns decides whether the
// destructor destroys w.
void CWnd::Attach(wxWindow* w, bool owns) {
    if (m_wx) Detach();
    // A null w leaves the wrapper detached.
    if (!w) return;
    if (CWnd* other = FromWx(w)) other->Detach();
    m_wx = w;
    m_owns = owns;
    g_byWx[w] = this;
    if (m_ctrlId == 0) {
        int id = vrwx::CtrlIdFromWxId(w->GetId());
        m_ctrlId = id > 0 ? id : 0;
    }
    BindHook();
    OnAttached();
}

// Hands back the toolkit window without destroying it, and the caller takes over ownership.
// OnDetaching runs first, while the window is still attached. Timers are stopped and freed here.
wxWindow* CWnd::Detach() {
    wxWindow* w = m_wx;
    if (!w) return nullptr;
    OnDetaching();
    for (auto& [id, t] : m_timers) t->Stop();
    m_timers.clear();
    UnbindHook();
    auto it = g_byWx.find(w);
    if (it != g_byWx.end() && it->second == this) g_byWx.erase(it);
    m_wx = nullptr;
    m_owns = false;
    return w;
}

// Binds one new hook per attach, with every handler capturing this. The mouse and key handlers
// skip the event only when routing reached the default for that input, so a handler that never
// calls Default keeps the event from the toolkit.
void CWnd::BindHook() {
    m_hook = new Hook(this);
    Hook* h = m_hook;
    // Skipped so other handlers still see the event; the wrapper reacts only when the attached
    // window itself is destroyed.
    h->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        e.Skip();
        if (e.GetEventObject() == m_wx) OnWxDestroyed();
    });
    // Builds a handler for one message, with the position in client coordinates packed by
    // PointParam.
    auto mouse = [this](UINT msg) {
        return [this, msg](wxMouseEvent& e) {
            if (!RouteEvent(e, msg, MouseKeyFlags(e), PointParam(e.GetPosition()))) return;
            e.Skip();
        };
    };
    h->Bind(wxEVT_LEFT_DOWN, mouse(WM_LBUTTONDOWN));
    h->Bind(wxEVT_LEFT_UP, mouse(WM_LBUTTONUP));
    h->Bind(wxEVT_LEFT_DCLICK, mouse(WM_LBUTTONDBLCLK));
    h->Bind(wxEVT_RIGHT_DOWN, mouse(WM_RBUTTONDOWN));
    h->Bind(wxEVT_RIGHT_UP, mouse(WM_RBUTTONUP));
    h->Bind(wxEVT_MOTION, mouse(WM_MOUSEMOVE));
    h->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (RouteEvent(e, WM_KEYDOWN, static_cast<WPARAM>(VirtualKeyFromWx(e.GetKeyCode())), 0)) e.Skip();
    });
    h->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& e) {
        if (RouteEvent(e, WM_KEYUP, static_cast<WPARAM>(VirtualKeyFromWx(e.GetKeyCode())), 0)) e.Skip();
    });
    h->Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
        // Prefers the Unicode character and falls back to the key code when the toolkit reports
        // WXK_NONE for it.
        wxChar uc = e.GetUnicodeKey();
        WPARAM ch = uc != WXK_NONE ? static_cast<WPARAM>(uc) : static_cast<WPARAM>(e.GetKeyCode());
        if (RouteEvent(e, WM_CHAR, ch, 0)) e.Skip();
    });
    // Always skipped so the toolkit's own sizing still runs. The client size is reported rather
    // than the event's size, wParam is always SIZE_RESTORED, and each dimension keeps its low 16
    // bits.
    h->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        wxSize s = m_wx ? m_wx->GetClientSize() : e.GetSize();
        RouteEvent(e, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(s.x), static_cast<WORD>(s.y)));
    });
    h->Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        e.Skip();
        RouteEvent(e, WM_MOVE, 0, PointParam(e.GetPosition()));
    });
    // WM_CLOSE then runs through WindowProc, and its default, OnClose, calls DestroyWindow.
    h->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // Only the program decides what closing does (WM_CLOSE).
        if (e.CanVeto()) e.Veto();
        RouteEvent(e, WM_CLOSE, 0, 0);
    });
    // Menu ids the layer does not translate come back as 0 and are skipped on to the toolkit.
    // Translated ones arrive as WM_COMMAND with notification code 0 and lParam 0, the form a menu
    // command takes.
    h->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
        unsigned id = vrwx::CommandFromWxMenuId(e.GetId());
        if (!id) {
            e.Skip();
            return;
        }
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    });
    // Runs only for a wrapper that has a menu, letting the menu fill the opened toolkit menu and
    // the skin kit style it.
    h->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
        e.Skip();
        if (m_menu && e.GetMenu()) {
            m_menu->OnWxMenuOpen(this, e.GetMenu());
            vrwx::SkinKitMenuOpened(this, e.GetMenu());
        }
    });
    // Paint handling is bound only when HandlesPaint says so. The paint DC is made inside the
    // paint handler, and the empty erase handler keeps the toolkit from clearing the background
    // before OnDraw.
    if (HandlesPaint()) {
        h->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(m_wx);
            OnDraw(dc);
        });
        h->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    }
    // Pushed only after every Bind, so the hook goes onto the stack complete.
    m_wx->PushEventHandler(h);
}

// Pops the hook off the window's handler stack, if still attached, and detaches the hook from this
// wrapper.
void CWnd::UnbindHook() {
    if (!m_hook) return;
    if (m_wx) m_wx->RemoveEventHandler(m_hook);
    Hook* h = m_hook;
    m_hook = nullptr;
    // The hook may be running right now (a handler that detaches): free it
    // once the toolkit is back in its loop.
    h->m_owner = nullptr;
    // With no application object there is no loop to defer to, so the hook is deleted at once.
    if (wxTheApp)
        wxTheApp->CallAfter([h] { delete h; });
    else
        delete h;
}

// Reached from the attached window's destroy event, or directly from DestroyWindow for a top-level
// window. State is torn down first; OnDestroy runs next and PostNcDestroy last, and nothing of the
// wrapper is touched after it.
void CWnd::OnWxDestroyed() {
    for (auto& [id, t] : m_timers) {
        t->Stop();
        t->m_owner = nullptr;
    }
    // Timers are freed outside their own Notify.
    for (auto& [id, t] : m_timers) {
        Timer* raw = t.release();
        vrwx::RunOnGui([raw] { delete raw; });
    }
    m_timers.clear();
    // The window is going away, so the drag ends without releasing the capture.
    if (m_drag) m_drag->helper.End(false);
    wxWindow* w = m_wx;
    UnbindHook();
    auto it = g_byWx.find(w);
    if (it != g_byWx.end() && it->second == this) g_byWx.erase(it);
    m_wx = nullptr;
    m_owns = false;
    OnDestroy();
    PostNcDestroy();
}

wxEvtHandler* CWnd::EventHook() const { return m_hook; }

// Sends the parent WM_COMMAND with this control's id in the low word, code in the high word and
// this handle in lParam. The parent is the nearest wrapped ancestor, and there is no call when
// there is none.
void CWnd::NotifyParentCommand(UINT code) {
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(code)),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

// Fills in the sender fields of the caller's header and returns the parent's result. It returns 0
// without sending when there is no wrapped parent or no header.
LRESULT CWnd::NotifyParent(UINT code, NMHDR* hdr) {
    CWnd* parent = GetParent();
    if (!parent || !hdr) return 0;
    hdr->hwndFrom = GetSafeHwnd();
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    hdr->code = code;
    return parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(hdr));
}

void CWnd::OnAttached() {}
void CWnd::OnDetaching() {}
void CWnd::OnStyleChanged(DWORD, DWORD) {}
void CWnd::OnDraw(wxDC&) {}
// By default a skin change just repaints the attached window.
void CWnd::OnSkinChanged() {
    if (m_wx) m_wx->Refresh();
}

// Fails when already attached. Makes a child window when the parent has a toolkit window,
// otherwise a borderless frame with no taskbar entry. The RECT becomes position and size:
// {10,20,110,70} gives (10,20) at 100x50. Style and id are stored before Attach, so Attach keeps
// this id.
BOOL CWnd::CreateCustom(DWORD style, const RECT& r, CWnd* parent, UINT id) {
    if (m_wx) return FALSE;
    wxWindow* pw = parent ? parent->GetWxWindow() : nullptr;
    m_style = style;
    m_ctrlId = static_cast<int>(id);
    wxWindow* w = nullptr;
    if (pw) {
        w = new wxWindow(pw, vrwx::WxIdFromCtrlId(id), wxPoint(r.left, r.top),
                         wxSize(r.right - r.left, r.bottom - r.top), wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS);
    } else {
        auto* f = new wxFrame(nullptr, vrwx::WxIdFromCtrlId(id), wxString(), wxPoint(r.left, r.top),
                              wxSize(r.right - r.left, r.bottom - r.top), wxFRAME_NO_TASKBAR | wxBORDER_NONE);
        w = f;
    }
    // The background is left to the paint handler rather than filled by the toolkit.
    w->SetBackgroundStyle(wxBG_STYLE_PAINT);
    Attach(w, true);
    // Together with the next line, the window ends hidden in both the child and frame cases unless
    // WS_VISIBLE is given.
    if (!(style & WS_VISIBLE) && !pw) w->Hide();
    if (pw && !(style & WS_VISIBLE)) w->Hide();
    if (style & WS_DISABLED) w->Disable();
    return TRUE;
}

// ---------------------------------------------------------------------
// Window operations

BOOL CWnd::DestroyWindow() {
    if (!m_wx) return FALSE;
    // Kept because OnWxDestroyed clears m_wx before the toolkit call.
    wxWindow* w = m_wx;
    bool owns = m_owns;
    if (w->IsTopLevel()) {
        // Children go with it; the destroy event reaches every wrapper.
        w->Hide();
        OnWxDestroyed();
        // Wrappers of children learn it when the toolkit deletes them.
        w->Destroy();
    } else {
        (void)owns;
        w->Destroy();  // immediate for children; sends the destroy event
    }
    return TRUE;
}

// Returns whether the window was shown before, as Win32 does. Minimize and maximize act only on
// top-level windows. Restore clears both the iconized and maximized states, and any other command
// just shows the window.
BOOL CWnd::ShowWindow(int cmd) {
    if (!m_wx) return FALSE;
    BOOL was = m_wx->IsShown() ? TRUE : FALSE;
    auto* tlw = dynamic_cast<wxTopLevelWindow*>(m_wx);
    switch (cmd) {
        case SW_HIDE: m_wx->Hide(); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            if (tlw) tlw->Iconize(true);
            break;
        case SW_RESTORE:
            if (tlw) {
                tlw->Iconize(false);
                tlw->Maximize(false);
            }
            m_wx->Show();
            break;
        case SW_SHOWMAXIMIZED:
            if (tlw) tlw->Maximize(true);
            m_wx->Show();
            break;
        default: m_wx->Show(); break;
    }
    return was;
}

// IsShownOnScreen also needs every ancestor shown; a top-level window counts as visible once shown
// itself.
BOOL CWnd::IsWindowVisible() const {
    if (!m_wx) return FALSE;
    return m_wx->IsShownOnScreen() || (m_wx->IsTopLevel() && m_wx->IsShown()) ? TRUE : FALSE;
}

// Returns TRUE when the window was disabled before the call. IsThisEnabled reads the window's own
// flag and ignores disabled parents.
BOOL CWnd::EnableWindow(BOOL enable) {
    if (!m_wx) return FALSE;
    BOOL wasDisabled = m_wx->IsThisEnabled() ? FALSE : TRUE;
    m_wx->Enable(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_wx && m_wx->IsThisEnabled() ? TRUE : FALSE; }

// A null text sets an empty string. Top-level windows get a title, and others a label.
void CWnd::SetWindowText(LPCWSTR text) {
    if (!m_wx) return;
    wxString s(text ? text : L"");
    if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(m_wx))
        tlw->SetTitle(s);
    else
        m_wx->SetLabel(s);
}

CString CWnd::GetWindowText() const {
    if (!m_wx) return CString();
    wxString s;
    if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(m_wx))
        s = tlw->GetTitle();
    else
        s = m_wx->GetLabel();
    return CString(s.ToStdWstring());
}

// wxSIZE_ALLOW_MINUS_ONE makes -1 a literal value rather than "keep the current one".
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
    if (!m_wx) return;
    m_wx->SetSize(x, y, cx, cy, wxSIZE_ALLOW_MINUS_ONE);
    if (repaint) m_wx->Refresh();
}

void CWnd::MoveWindow(const RECT& r, BOOL repaint) { MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint); }

// The insert-after window is ignored. With SWP_NOMOVE the current x,y are used, and with
// SWP_NOSIZE the current size. SetSize runs once if either part changes. Show is applied before
// hide, so giving both flags leaves the window hidden.
BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
    if (!m_wx) return FALSE;
    wxRect cur = m_wx->GetRect();
    if (flags & SWP_NOMOVE) {
        x = cur.x;
        y = cur.y;
    }
    if (flags & SWP_NOSIZE) {
        cx = cur.width;
        cy = cur.height;
    }
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) m_wx->SetSize(x, y, cx, cy, wxSIZE_ALLOW_MINUS_ONE);
    if (flags & SWP_SHOWWINDOW) m_wx->Show();
    if (flags & SWP_HIDEWINDOW) m_wx->Hide();
    if (flags & SWP_FRAMECHANGED) m_wx->Refresh();
    return TRUE;
}

// The client rect always starts at (0,0); it is all zero when unattached or when r is null.
void CWnd::GetClientRect(RECT* r) const {
    if (!r) return;
    *r = RECT{};
    if (!m_wx) return;
    wxSize s = m_wx->GetClientSize();
    r->right = s.x;
    r->bottom = s.y;
}

// Returns screen coordinates. A child not yet on the display is placed by adding its position to
// its parent's client origin on screen.
void CWnd::GetWindowRect(RECT* r) const {
    if (!r) return;
    *r = RECT{};
    if (!m_wx) return;
    const wxWindow* parent = m_wx->GetParent();
    const wxRect rc = m_wx->IsTopLevel() || !parent || OnDisplay(m_wx)
                          ? m_wx->GetScreenRect()
                          : wxRect(ClientOriginOnScreen(parent) + m_wx->GetPosition(), m_wx->GetSize());
    r->left = rc.x;
    r->top = rc.y;
    r->right = rc.x + rc.width;
    r->bottom = rc.y + rc.height;
}

// When the window is not on the display yet, this mirrors ClientToScreen's fallback by subtracting
// the computed client origin.
void CWnd::ScreenToClient(POINT* p) const {
    if (!p || !m_wx) return;
    const wxPoint q = OnDisplay(m_wx) ? m_wx->ScreenToClient(wxPoint(p->x, p->y))
                                      : wxPoint(p->x, p->y) - ClientOriginOnScreen(m_wx);
    p->x = q.x;
    p->y = q.y;
}

// Each corner is converted on its own, so width and height are kept.
void CWnd::ScreenToClient(RECT* r) const {
    if (!r) return;
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(POINT* p) const {
    if (!p || !m_wx) return;
    const wxPoint q = OnDisplay(m_wx) ? m_wx->ClientToScreen(wxPoint(p->x, p->y))
                                      : wxPoint(p->x, p->y) + ClientOriginOnScreen(m_wx);
    p->x = q.x;
    p->y = q.y;
}

void CWnd::ClientToScreen(RECT* r) const {
    if (!r) return;
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::Invalidate(BOOL erase) {
    if (m_wx) m_wx->Refresh(erase != FALSE);
}

// A null rect invalidates everything. Otherwise the width and height come from right - left and
// bottom - top.
void CWnd::InvalidateRect(const RECT* r, BOOL erase) {
    if (!m_wx) return;
    if (!r) {
        m_wx->Refresh(erase != FALSE);
        return;
    }
    wxRect rc(r->left, r->top, r->right - r->left, r->bottom - r->top);
    m_wx->Refresh(erase != FALSE, &rc);
}

// Makes the toolkit paint pending invalid areas now, not at its next turn.
void CWnd::UpdateWindow() {
    if (m_wx) m_wx->Update();
}

void CWnd::RedrawWindow() {
    if (!m_wx) return;
    m_wx->Refresh();
    m_wx->Update();
}

// A top-level window is centred on a shown owner's screen rect: an owner at (100,100) sized
// 400x300 and a 200x100 window gives (200,200). Without a shown owner it is centred on the screen,
// and a child is centred on its parent.
void CWnd::CenterWindow(CWnd* alternateOwner) {
    if (!m_wx) return;
    wxWindow* owner = alternateOwner ? alternateOwner->GetWxWindow() : m_wx->GetParent();
    if (m_wx->IsTopLevel()) {
        if (owner && owner->IsShown()) {
            wxRect o = owner->GetScreenRect();
            wxSize s = m_wx->GetSize();
            m_wx->Move(o.x + (o.width - s.x) / 2, o.y + (o.height - s.y) / 2);
        } else if (auto* tlw = dynamic_cast<wxTopLevelWindow*>(m_wx)) {
            tlw->CentreOnScreen();
        }
    } else {
        m_wx->CentreOnParent();
    }
}

// Walks past toolkit windows that have no wrapper and returns the nearest ancestor that does.
CWnd* CWnd::GetParent() const {
    if (!m_wx) return nullptr;
    for (wxWindow* p = m_wx->GetParent(); p; p = p->GetParent())
        if (CWnd* w = FromWx(p)) return w;
    return nullptr;
}

// For a top-level window this is its own wrapper; it is null when the top-level window has no
// wrapper.
CWnd* CWnd::GetTopLevelParent() const {
    if (!m_wx) return nullptr;
    return FromWx(wxGetTopLevelParent(m_wx));
}

// The stored id wins. Otherwise the id comes from the toolkit id, and 0 means none.
int CWnd::GetDlgCtrlID() const {
    if (m_ctrlId) return m_ctrlId;
    if (m_wx) {
        int id = vrwx::CtrlIdFromWxId(m_wx->GetId());
        if (id > 0) return id;
    }
    return 0;
}

// Looks at direct children before descending, so a direct child wins over a deeper one with the
// same id. Top-level children are skipped, and unwrapped children are still searched through.
CWnd* CWnd::GetDlgItem(int id) const {
    if (!m_wx) return nullptr;
    // By the ids the wrappers keep (the toolkit cannot hold every id).
    std::function<CWnd*(wxWindow*)> find = [&](wxWindow* parent) -> CWnd* {
        for (wxWindow* c : parent->GetChildren()) {
            if (c->IsTopLevel()) continue;
            if (CWnd* w = FromWx(c))
                if (w->GetDlgCtrlID() == id) return w;
        }
        for (wxWindow* c : parent->GetChildren())
            if (!c->IsTopLevel())
                if (CWnd* w = find(c)) return w;
        return nullptr;
    };
    return find(m_wx);
}

void CWnd::SetDlgItemText(int id, LPCWSTR text) {
    if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

// Returns the text length, or 0 with an empty string when there is no such item.
int CWnd::GetDlgItemText(int id, CString& out) const {
    CWnd* w = GetDlgItem(id);
    out = w ? w->GetWindowText() : CString();
    return out.GetLength();
}

CString CWnd::GetDlgItemText(int id) const {
    CString s;
    GetDlgItemText(id, s);
    return s;
}

// Signed formatting reinterprets the bits: 0xFFFFFFFF prints as "-1".
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    CString s;
    if (isSigned)
        s.Format(L"%d", static_cast<int>(value));
    else
        s.Format(L"%u", value);
    SetDlgItemText(id, s.c_str());
}

// The whole trimmed text must be a base-10 number. " 42 " gives 42 with translated TRUE, "42x"
// gives 0 with FALSE, and "-5" gives 0 with FALSE when unsigned. When signed, "-5" comes back as
// the UINT bit pattern of -5.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    CString s = GetDlgItemText(id);
    s.Trim();
    if (translated) *translated = FALSE;
    if (s.IsEmpty()) return 0;
    wchar_t* end = nullptr;
    long long v = std::wcstoll(s.c_str(), &end, 10);
    if (!end || *end != 0) return 0;
    if (!isSigned && v < 0) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(v);
}

// Goes through BM_SETCHECK to the item's WindowProc, so the control's own handler sets the state;
// ids with no item are ignored.
void CWnd::CheckDlgButton(int id, UINT check) {
    if (CWnd* w = GetDlgItem(id)) w->SendMessage(BM_SETCHECK, check, 0);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    CWnd* w = GetDlgItem(id);
    return w ? static_cast<UINT>(w->SendMessage(BM_GETCHECK, 0, 0)) : 0;
}

// Every id in the inclusive range is set, so a checkId outside the range leaves them all
// unchecked.
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

void CWnd::SetFocus() {
    if (m_wx) m_wx->SetFocus();
}

// Returns the wrapper of the focused toolkit window, or of its nearest wrapped ancestor.
CWnd* CWnd::GetFocus() {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (CWnd* c = FromWx(w)) return c;
    return nullptr;
}

// Only raises the window; it always reports success when attached.
BOOL CWnd::SetForegroundWindow() {
    if (!m_wx) return FALSE;
    m_wx->Raise();
    return TRUE;
}

// FALSE when unattached or not top-level, because dynamic_cast of a null or non-top-level window
// yields null.
BOOL CWnd::IsIconic() const {
    auto* tlw = dynamic_cast<wxTopLevelWindow*>(m_wx);
    return tlw && tlw->IsIconized() ? TRUE : FALSE;
}

// Only the stored flags change. OnStyleChanged gets the old style and the current extended style,
// and runs only when the value actually changed. The last argument is ignored.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD old = m_style;
    m_style = (m_style & ~remove) | add;
    if (old != m_style) OnStyleChanged(old, m_exStyle);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    DWORD old = m_exStyle;
    m_exStyle = (m_exStyle & ~remove) | add;
    if (old != m_exStyle) OnStyleChanged(m_style, old);
    return TRUE;
}

// ---------------------------------------------------------------------
// Messages

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

// Goes through the global PostMessage by handle rather than calling WindowProc.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(GetSafeHwnd(), message, wParam, lParam);
}

// Sends to every wrapped descendant in depth-first pre-order, including those under top-level
// children, and walks through unwrapped windows; it always returns 0.
LRESULT CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_wx) return 0;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* c : w->GetChildren()) {
            if (CWnd* cw = FromWx(c)) cw->SendMessage(message, wParam, lParam);
            walk(c);
        }
    };
    walk(m_wx);
    return 0;
}

// When there is no application yet the message is dropped, but MessageDelivered is still called
// for it. Otherwise a copy is dispatched later on the GUI thread.
void CWnd::PostToQueue(const MSG& msg) {
    if (!wxTheApp) {
        std::fprintf(stderr, "window layer: message 0x%x posted before the window layer started; dropped\n",
                     msg.message);
        MessageDelivered(msg.hwnd, msg.message, msg.wParam);
        return;
    }
    vrwx::RunOnGui([msg] {
        MSG m = msg;
        DispatchMessage(&m);
    });
}

// Returns 0 before the window layer starts. Off the GUI thread the request is re-posted by handle
// and does nothing if no wrapper has that handle by then. The return value is the id, or 1 for id
// 0, while the timer itself stays keyed by 0.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (!vrwx::IsWindowLayerStarted()) return 0;
    if (!vrwx::IsGuiThread()) {
        HWND h = GetSafeHwnd();
        vrwx::RunOnGui([h, id, elapseMs, proc] {
            if (CWnd* w = FromHandle(h)) w->SetTimer(id, elapseMs, proc);
        });
        return id == 0 ? 1 : id;
    }
    // Periods are at least 10 ms: a request for 1 ms runs every 10 ms.
    if (elapseMs < 10) elapseMs = 10;
    auto it = m_timers.find(id);
    // An existing id is restarted with the new proc and period rather than added a second time.
    if (it == m_timers.end()) it = m_timers.emplace(id, std::make_unique<Timer>(this, id)).first;
    it->second->m_proc = proc;
    it->second->Start(static_cast<int>(elapseMs));
    return id == 0 ? 1 : id;
}

// Off the GUI thread it returns TRUE at once, without knowing whether the id exists. On the GUI
// thread an unknown id gives FALSE.
BOOL CWnd::KillTimer(UINT_PTR id) {
    if (!vrwx::IsWindowLayerStarted()) return FALSE;
    if (!vrwx::IsGuiThread()) {
        HWND h = GetSafeHwnd();
        vrwx::RunOnGui([h, id] {
            if (CWnd* w = FromHandle(h)) w->KillTimer(id);
        });
        return TRUE;
    }
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return FALSE;
    it->second->Stop();
    it->second->m_owner = nullptr;
    // The timer may be the one notifying right now: free it later.
    Timer* raw = it->second.release();
    m_timers.erase(it);
    vrwx::RunOnGui([raw] { delete raw; });
    return TRUE;
}

// Reflects only the GUI thread's table; requests still queued from other threads are not counted.
bool CWnd::HasTimer(UINT_PTR id) const { return m_timers.count(id) != 0; }

// Saves and restores the current-event state around WindowProc, so a handler that routes or sends
// another message leaves the outer state intact. Returns whether DefWindowProc took the default
// path for this message, which tells the caller to skip the event.
bool CWnd::RouteEvent(wxEvent& ev, UINT message, WPARAM wParam, LPARAM lParam) {
    wxEvent* prevEvent = m_curEvent;
    bool prevReached = m_defaultReached;
    UINT prevMsg = m_curMessage;
    WPARAM prevW = m_curWParam;
    LPARAM prevL = m_curLParam;
    m_curEvent = &ev;
    m_defaultReached = false;
    m_curMessage = message;
    m_curWParam = wParam;
    m_curLParam = lParam;
    WindowProc(message, wParam, lParam);
    bool reached = m_defaultReached;
    m_curEvent = prevEvent;
    m_defaultReached = prevReached;
    m_curMessage = prevMsg;
    m_curWParam = prevW;
    m_curLParam = prevL;
    return reached;
}

// An empty stored function counts as unmapped.
LRESULT CWnd::DispatchMaps(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = false;
    auto it = m_messages.find(message);
    if (it != m_messages.end() && it->second) {
        *handled = true;
        auto fn = it->second;  // the handler may remap itself
        return fn(wParam, lParam);
    }
    return 0;
}

// The message map is tried first, then the command and notify tables, then OnTimer. WM_TIMER never
// reaches DefWindowProc, and everything else not handled falls through to it.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    LRESULT r = DispatchMaps(message, wParam, lParam, &handled);
    if (handled) return r;
    switch (message) {
        case WM_COMMAND:
            if (OnCommand(wParam, lParam)) return 0;
            break;
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (OnNotify(wParam, lParam, &result)) return result;
            break;
        }
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            return 0;
        default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

// The message check stops a different input message, sent while one is being routed, from being
// taken for the routed one. A caption hit starts a move drag, and WM_CLOSE's default is OnClose.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
    if (m_curEvent && message == m_curMessage && IsInputMessage(message)) {
        m_defaultReached = true;
        return 0;
    }
    switch (message) {
        case WM_NCLBUTTONDOWN:
            if (wParam == HTCAPTION) BeginMoveDrag();
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case BM_GETCHECK: return 0;
        default: return 0;
    }
}

// Replays the message currently being routed. Outside routing, m_curMessage holds whatever
// RouteEvent last restored.
LRESULT CWnd::Default() { return DefWindowProc(m_curMessage, m_curWParam, m_curLParam); }

// Searches newest mapping first, so a later mapping for the same id and code wins; ranges include
// both ends. The function is copied because the handler may map more commands, and push_back can
// move the vector's storage.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
        if (id >= it->first && id <= it->last && code == it->code) {
            auto fn = it->fn;
            fn(id);
            return TRUE;
        }
    }
    return FALSE;
}

// Also newest first, needing an exact id and code match. The handler's result is written back
// through result.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr) return FALSE;
    for (auto it = m_notifies.rbegin(); it != m_notifies.rend(); ++it) {
        if (it->id == hdr->idFrom && it->code == hdr->code) {
            LRESULT r = 0;
            auto fn = it->fn;
            fn(hdr, &r);
            if (result) *result = r;
            return TRUE;
        }
    }
    return FALSE;
}

void CWnd::OnTimer(UINT_PTR) {}

// By default closing destroys the window.
void CWnd::OnClose() { DestroyWindow(); }

void CWnd::OnDestroy() {}
void CWnd::PostNcDestroy() {}

// Maps a single id as a range of one, dropping the id argument for the handler.
void CWnd::MapCommand(UINT id, UINT code, std::function<void()> fn) {
    m_commands.push_back({id, id, code, [fn = std::move(fn)](UINT) { fn(); }});
}

void CWnd::MapCommandRange(UINT firstId, UINT lastId, UINT code, std::function<void(UINT)> fn) {
    m_commands.push_back({firstId, lastId, code, std::move(fn)});
}

void CWnd::MapNotify(UINT id, UINT code, std::function<void(NMHDR*, LRESULT*)> fn) {
    m_notifies.push_back({id, code, std::move(fn)});
}

// Holds one handler per message; a new one replaces the old.
void CWnd::MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> fn) { m_messages[message] = std::move(fn); }

// Holds one update handler per id, replaced on re-mapping.
void CWnd::MapUpdateUI(UINT id, std::function<void(CCmdUI*)> fn) { m_updates[id] = std::move(fn); }

// Calls the update handler of each plain item with its index, skipping separators (id 0) and items
// reporting -1. A submenu is updated only through its first item's id at index 0. Deeper items of
// a submenu are not visited here.
void CWnd::RunUpdateUI(CMenu* menu) {
    if (!menu) return;
    int n = menu->GetMenuItemCount();
    for (int i = 0; i < n; ++i) {
        UINT id = menu->GetMenuItemID(i);
        CMenu* sub = menu->GetSubMenu(i);
        if (sub) {
            // The first item of a submenu stands for it.
            if (sub->GetMenuItemCount() > 0) {
                UINT subId = sub->GetMenuItemID(0);
                auto it = m_updates.find(subId);
                if (it != m_updates.end()) {
                    CCmdUI ui(sub, 0, subId);
                    it->second(&ui);
                }
            }
            continue;
        }
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        auto it = m_updates.find(id);
        if (it != m_updates.end()) {
            CCmdUI ui(menu, static_cast<UINT>(i), id);
            it->second(&ui);
        }
    }
}

// Does nothing unless the left button is down now. Any earlier drag is ended first, and the start
// positions are recorded before binding. The mouse is captured so that motion outside the window
// still arrives, and the Drag object is made once and kept for the wrapper's life.
void CWnd::BeginMoveDrag() {
    if (!m_wx) return;
    wxWindow* tlw = wxGetTopLevelParent(m_wx);
    if (!tlw) return;
    if (!wxGetMouseState().LeftIsDown()) return;
    if (!m_drag) m_drag = std::make_unique<Drag>();
    Drag::Helper& h = m_drag->helper;
    h.End();
    h.tlw = tlw;
    h.startMouse = wxGetMousePosition();
    h.startWin = tlw->GetPosition();
    h.active = true;
    tlw->Bind(wxEVT_MOTION, &Drag::Helper::OnMotion, &h);
    tlw->Bind(wxEVT_LEFT_UP, &Drag::Helper::OnUp, &h);
    tlw->Bind(wxEVT_MOUSE_CAPTURE_LOST, &Drag::Helper::OnLost, &h);
    if (!tlw->HasCapture()) tlw->CaptureMouse();
}
