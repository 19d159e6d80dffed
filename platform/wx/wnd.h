// Windows of the program: the class library's window class over the
// toolkit's windows.
//
// A CWnd is a message target (message.h): its HWND is valid from
// construction to destruction, PostMessage from any thread queues a message
// that runs on the GUI thread, SendMessage calls WindowProc directly.  The
// toolkit window behind it (GetWxWindow) exists between Create/attachment
// and destruction; all calls that touch it belong to the GUI thread.
//
// Message handling reads like a message map, registered in the
// constructor:
//
//     MapClicked(1224, [this] { OnFunc1(); });          // BN_CLICKED of 1224
//     MapCommand(1233, EN_CHANGE, [this] { ... });
//     MapNotify(1010, NM_DBLCLK, [this](NMHDR* h, LRESULT* r) { ... });
//     MapMessage(WM_USER + 12, [this](WPARAM w, LPARAM l) { ...; return 0; });
//
// Controls report to their parent window as the Windows controls do:
// WM_COMMAND with (id, notification code) and the control's HWND, WM_NOTIFY
// with an NMHDR, WM_HSCROLL/WM_VSCROLL for sliders.  Menu commands arrive
// as WM_COMMAND with the command id; window timers as WM_TIMER (OnTimer).
// Mouse and key messages (WM_LBUTTONDOWN, WM_CHAR, ...) reach WindowProc
// too; the toolkit's own handling runs only when the message reaches
// DefWindowProc (so a handler that does not call the base consumes it).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/message.h"
#include "platform/wx/winconst.h"

class wxWindow;
class wxDC;
class wxEvent;
class wxEvtHandler;
class wxFont;
class CMenu;
class CCmdUI;

class CWnd : public CMsgTarget {
public:
    CWnd();
    ~CWnd() override;

    // ---- the toolkit window
    wxWindow* GetWxWindow() const { return m_wx; }
    bool HasWindow() const { return m_wx != nullptr; }
    // The wrapper that currently speaks for a toolkit window, or null.
    static CWnd* FromWx(const wxWindow* w);
    // The CWnd an HWND names, or null (GUI thread).
    static CWnd* FromHandle(HWND h);

    // Makes this wrapper speak for w.  owns: destroy w with this object.
    void Attach(wxWindow* w, bool owns = false);
    // Stops speaking for the window (which lives on) and returns it.
    wxWindow* Detach();

    // A plain window of our own that draws itself (OnDraw), as a child of
    // parent (or a top-level window when parent is null).
    BOOL CreateCustom(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // ---- the class library's window operations
    virtual BOOL DestroyWindow();
    BOOL ShowWindow(int cmdShow);
    BOOL IsWindowVisible() const;
    // Returns TRUE when the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    virtual void SetWindowText(LPCWSTR text);
    virtual CString GetWindowText() const;
    void GetWindowText(CString& out) const { out = GetWindowText(); }
    int GetWindowTextLength() const { return GetWindowText().GetLength(); }
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    void MoveWindow(const RECT& r, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetClientRect(RECT* r) const;
    // In screen coordinates.
    void GetWindowRect(RECT* r) const;
    void ScreenToClient(POINT* p) const;
    void ScreenToClient(RECT* r) const;
    void ClientToScreen(POINT* p) const;
    void ClientToScreen(RECT* r) const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* r, BOOL erase = TRUE);
    void UpdateWindow();
    void RedrawWindow();
    void CenterWindow(CWnd* alternateOwner = nullptr);
    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    int GetDlgCtrlID() const;
    void SetDlgCtrlID(int id) { m_ctrlId = id; }
    virtual CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, LPCWSTR text);
    int GetDlgItemText(int id, CString& out) const;
    CString GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    void SetFocus();
    static CWnd* GetFocus();
    BOOL SetForegroundWindow();
    BOOL IsIconic() const;
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const { return m_menu; }

    // Window styles as the Windows styles (WS_, ES_, SS_ ...); changing them
    // calls OnStyleChanged so the window can follow.
    DWORD GetStyle() const { return m_style; }
    DWORD GetExStyle() const { return m_exStyle; }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    void SetStyleBits(DWORD style, DWORD exStyle) {
        m_style = style;
        m_exStyle = exStyle;
    }

    // ---- messages
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Window timers on the GUI thread's own loop (no thread of their own):
    // WM_TIMER (id) reaches WindowProc, and OnTimer by default, or the proc
    // when one is given.  A proc's timer ticks on inside a nested loop its
    // proc runs; a WM_TIMER handler is not entered again before it returns.
    // Setting an id again restarts it.  Callable from any thread (the timer
    // is made on the GUI thread).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr) override;
    BOOL KillTimer(UINT_PTR id) override;
    bool HasTimer(UINT_PTR id) const;

    // The window's message handler.  Runs the mapped handlers, then the
    // virtual hooks below, then DefWindowProc.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The default handling: for mouse and key messages it lets the toolkit
    // handle the event as it would without us; WM_NCLBUTTONDOWN with
    // HTCAPTION moves the top-level window with the mouse; WM_CLOSE calls
    // OnClose.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // As in the class library: the default handling of the current message.
    LRESULT Default();

    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    // Called when the toolkit window goes away, then PostNcDestroy.
    virtual void OnDestroy();
    virtual void PostNcDestroy();

    // ---- message map
    void MapCommand(UINT id, UINT code, std::function<void()> fn);
    void MapClicked(UINT id, std::function<void()> fn) { MapCommand(id, BN_CLICKED, std::move(fn)); }
    void MapCommandRange(UINT firstId, UINT lastId, UINT code, std::function<void(UINT id)> fn);
    void MapNotify(UINT id, UINT code, std::function<void(NMHDR*, LRESULT*)> fn);
    void MapMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> fn);
    void MapUpdateUI(UINT id, std::function<void(CCmdUI*)> fn);
    // Runs the update handlers of every item of menu (and of the first
    // item of each submenu), as a window does on WM_INITMENUPOPUP.
    void RunUpdateUI(CMenu* menu);

    // Moves the top-level window with the mouse while the left button is
    // held (what WM_NCLBUTTONDOWN with HTCAPTION does).  Nothing when the
    // button is not down.
    void BeginMoveDrag();

    // Owner-drawn windows: return true from HandlesPaint and draw in OnDraw.
    virtual bool HandlesPaint() const { return false; }
    virtual void OnDraw(wxDC& dc);

    // The skin kit tells every window when the look changed.
    virtual void OnSkinChanged();

    void PostToQueue(const MSG& msg) override;

    // Whether control notifications of the window's descendants stop here
    // (dialogs and frames) instead of travelling further up.
    bool IsContainer() const { return m_isContainer; }

protected:
    void SetContainer(bool on) { m_isContainer = on; }
    // The toolkit window is attached: bind what the class needs.
    virtual void OnAttached();
    // Before detaching: undo what OnAttached did beyond the hook.
    virtual void OnDetaching();
    virtual void OnStyleChanged(DWORD oldStyle, DWORD oldExStyle);

    // The toolkit event that WindowProc is handling right now (null for
    // sent and posted messages).
    wxEvent* CurrentEvent() const { return m_curEvent; }
    // The event handler that sits in front of the toolkit window while it
    // is attached: controls bind their toolkit events here.
    wxEvtHandler* EventHook() const;
    // Feeds a toolkit event through WindowProc as a message; true when the
    // message reached DefWindowProc (the toolkit should then handle the
    // event as usual).
    bool RouteEvent(wxEvent& ev, UINT message, WPARAM wParam, LPARAM lParam);
    // Sends WM_COMMAND (id, code) with this window's handle to the parent.
    void NotifyParentCommand(UINT code);
    // Sends WM_NOTIFY to the parent; hdr's hwndFrom, idFrom and code are
    // filled in here.  Returns the parent's result.
    LRESULT NotifyParent(UINT code, NMHDR* hdr);
    // Dialog templates and DDX_Control: the toolkit window a wrapper wants
    // in place of the one made from the template (the default keeps it; a
    // class that draws a control itself makes its own window and destroys
    // the old one).
    virtual wxWindow* SubclassNative(wxWindow* existing) { return existing; }
    friend class CDialog;

private:
    class Hook;
    class Timer;
    friend class Hook;
    friend class Timer;

    void BindHook();
    void UnbindHook();
    void OnWxDestroyed();
    LRESULT DispatchMaps(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

    wxWindow* m_wx = nullptr;
    bool m_owns = false;
    bool m_isContainer = false;
    Hook* m_hook = nullptr;
    int m_ctrlId = 0;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    CMenu* m_menu = nullptr;

    wxEvent* m_curEvent = nullptr;
    bool m_defaultReached = false;
    UINT m_curMessage = 0;
    WPARAM m_curWParam = 0;
    LPARAM m_curLParam = 0;

    std::map<UINT_PTR, std::unique_ptr<Timer>> m_timers;

    struct CommandEntry {
        UINT first, last, code;
        std::function<void(UINT)> fn;
    };
    struct NotifyEntry {
        UINT id, code;
        std::function<void(NMHDR*, LRESULT*)> fn;
    };
    std::vector<CommandEntry> m_commands;
    std::vector<NotifyEntry> m_notifies;
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM)>> m_messages;
    std::map<UINT, std::function<void(CCmdUI*)>> m_updates;

    struct Drag;
    std::unique_ptr<Drag> m_drag;
};

// Windows virtual-key code of a toolkit key code (0 when none).
int VirtualKeyFromWx(int wxKeyCode);
