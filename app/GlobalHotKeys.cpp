/*
 * Delivers system-wide key presses on X11 to an owner window as WM_HOTKEY messages. The
 * constructor opens a display connection of its own and an eventfd, then starts a thread that
 * sleeps in poll on both. Register grabs a key on the root window once for each combination in
 * kIgnored. Run matches incoming KeyPress events against m_grabs and posts the id of each match.
 * Register, Unregister and Run's event loop make their Xlib calls under m_mutex, and the eventfd
 * is how other threads make Run look at the connection again or stop.
 */
#include "app/GlobalHotKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

// Extra modifier bits grabbed along with each key, so a press still matches with LockMask,
// Mod2Mask, both or neither set. Run strips the same two bits before it compares.
const unsigned int kIgnored[4] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// The grab's error handler: only BadAccess on our connection counts; any
// other error goes to the handler that was there before.
Display* g_grabDisplay = nullptr;
bool g_grabRefused = false;
XErrorHandler g_previous = nullptr;

// Installed only while Register's grabs are in flight. Errors on the grab connection are swallowed
// and a BadAccess is recorded, so a refused grab becomes a false return instead of reaching the
// previous handler.
int OnGrabError(Display* d, XErrorEvent* e) {
    if (d == g_grabDisplay) {
        if (e->error_code == BadAccess) g_grabRefused = true;
        return 0;
    }
    return g_previous ? g_previous(d, e) : 0;
}

}  // namespace

CGlobalHotKeys::CGlobalHotKeys(HWND owner) : m_owner(owner) {
    m_display = XOpenDisplay(nullptr);
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread starts only when both the connection and the eventfd exist, since Run polls both.
    if (m_display && m_wake >= 0) m_thread = std::thread([this] { Run(); });
}

CGlobalHotKeys::~CGlobalHotKeys() {
    UnregisterAll();
    // m_stop is set before Wake so that Run, woken from poll, sees it and leaves. The join must
    // finish before the eventfd and the connection it uses are closed.
    m_stop = true;
    Wake();
    if (m_thread.joinable()) m_thread.join();
    if (m_wake >= 0) close(m_wake);
    if (m_display) XCloseDisplay(static_cast<Display*>(m_display));
}

void CGlobalHotKeys::Wake() {
    const uint64_t one = 1;
    // Adds 1 to the eventfd counter, which makes its descriptor readable. A failed write is
    // ignored: Run only needs the descriptor to be readable.
    if (m_wake >= 0) (void)!write(m_wake, &one, sizeof one);
}

unsigned long CGlobalHotKeys::KeySymOfVirtualKey(UINT vk) {
    // Letters map to lowercase keysyms: 'C' (0x43) gives XK_a + 2, which is XK_c. Codes 0x60–0x69
    // run from XK_KP_0, and the 24 codes 0x70–0x87 run from XK_F1. Anything not listed returns 0,
    // which Register refuses.
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    switch (vk) {
        case 0x08: return XK_BackSpace;
        case 0x09: return XK_Tab;
        case 0x0D: return XK_Return;
        case 0x13: return XK_Pause;
        case 0x1B: return XK_Escape;
        case 0x20: return XK_space;
        case 0x21: return XK_Page_Up;
        case 0x22: return XK_Page_Down;
        case 0x23: return XK_End;
        case 0x24: return XK_Home;
        case 0x25: return XK_Left;
        case 0x26: return XK_Up;
        case 0x27: return XK_Right;
        case 0x28: return XK_Down;
        case 0x2D: return XK_Insert;
        case 0x2E: return XK_Delete;
        case 0x6A: return XK_KP_Multiply;
        case 0x6B: return XK_KP_Add;
        case 0x6D: return XK_KP_Subtract;
        case 0x6E: return XK_KP_Decimal;
        case 0x6F: return XK_KP_Divide;
        case 0xBA: return XK_semicolon;
        case 0xBB: return XK_equal;
        case 0xBC: return XK_comma;
        case 0xBD: return XK_minus;
        case 0xBE: return XK_period;
        case 0xBF: return XK_slash;
        case 0xC0: return XK_grave;
        case 0xDB: return XK_bracketleft;
        case 0xDC: return XK_backslash;
        case 0xDD: return XK_bracketright;
        case 0xDE: return XK_apostrophe;
        default: return 0;
    }
}

unsigned int CGlobalHotKeys::MaskOfModifiers(UINT m) {
    unsigned int mask = 0;
    // Each MOD_ flag maps to one X modifier bit: MOD_CONTROL | MOD_ALT (0x3) gives ControlMask |
    // Mod1Mask, and MOD_WIN gives Mod4Mask.
    if (m & MOD_ALT) mask |= Mod1Mask;
    if (m & MOD_CONTROL) mask |= ControlMask;
    if (m & MOD_SHIFT) mask |= ShiftMask;
    if (m & MOD_WIN) mask |= Mod4Mask;
    return mask;
}

bool CGlobalHotKeys::Register(int id, UINT modifiers, UINT vk) {
    // Any earlier grab under this id is dropped first, so a re-registration that fails leaves the
    // id unregistered.
    Unregister(id);
    if (!m_display) return false;
    const unsigned long sym = KeySymOfVirtualKey(vk);
    if (!sym) return false;
    std::lock_guard<std::mutex> lk(m_mutex);
    Display* d = static_cast<Display*>(m_display);
    const int code = XKeysymToKeycode(d, sym);
    // XKeysymToKeycode returns 0 when no key of the current keymap produces the keysym.
    if (code == 0) return false;
    const Grab g{code, MaskOfModifiers(modifiers)};
    const Window root = DefaultRootWindow(d);
    // Flushes earlier requests first, so their errors reach the previous handler and not
    // OnGrabError.
    XSync(d, False);
    g_grabDisplay = d;
    g_grabRefused = false;
    g_previous = XSetErrorHandler(OnGrabError);
    for (unsigned int extra : kIgnored) XGrabKey(d, code, g.mask | extra, root, False, GrabModeAsync, GrabModeAsync);
    // The second XSync waits until the server has answered all four grabs, so every error they
    // raise arrives while OnGrabError is installed.
    XSync(d, False);
    XSetErrorHandler(g_previous);
    g_grabDisplay = nullptr;
    if (g_grabRefused) {
        // Some of the four grabs may have succeeded before the refusal, so all four are released
        // and none is left half-held.
        UngrabLocked(g);
        XSync(d, False);
        return false;
    }
    m_grabs[id] = g;
    // XSync may have queued key events that the connection will not
    // announce again: let the thread look.
    Wake();
    return true;
}

void CGlobalHotKeys::UngrabLocked(const Grab& g) {
    Display* d = static_cast<Display*>(m_display);
    for (unsigned int extra : kIgnored) XUngrabKey(d, g.keycode, g.mask | extra, DefaultRootWindow(d));
}

void CGlobalHotKeys::Unregister(int id) {
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_grabs.find(id);
    if (it == m_grabs.end()) return;
    UngrabLocked(it->second);
    // XFlush sends the ungrab requests without waiting for the server to answer.
    XFlush(static_cast<Display*>(m_display));
    m_grabs.erase(it);
}

void CGlobalHotKeys::UnregisterAll() {
    std::lock_guard<std::mutex> lk(m_mutex);
    // Without a connection Register never stores a grab, so there is nothing to release.
    if (!m_display) return;
    for (const auto& [id, g] : m_grabs) UngrabLocked(g);
    m_grabs.clear();
    XFlush(static_cast<Display*>(m_display));
}

void CGlobalHotKeys::Run() {
    Display* d = static_cast<Display*>(m_display);
    // Sleeps until the server sends something or the owner wakes it.
    pollfd p[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake, POLLIN, 0}};
    while (!m_stop) {
        poll(p, 2, -1);
        // Reading the eventfd resets its counter to zero, so the next poll blocks until a new Wake
        // or new server data arrives.
        if (p[1].revents & POLLIN) {
            uint64_t n = 0;
            (void)!read(m_wake, &n, sizeof n);
        }
        if (m_stop) break;
        std::lock_guard<std::mutex> lk(m_mutex);
        // XPending also reads whatever the socket holds into Xlib's queue, so the loop drains
        // every queued event under the lock before sleeping again.
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type != KeyPress) continue;
            // Example: Ctrl+Shift+A pressed with LockMask set has state ShiftMask | ControlMask |
            // LockMask. Dropping Lock and Mod2 leaves ShiftMask | ControlMask, which equals the
            // mask stored for MOD_CONTROL | MOD_SHIFT. Every id whose keycode and mask match gets
            // its own message.
            const unsigned int state = ev.xkey.state & ~(LockMask | Mod2Mask);
            for (const auto& [id, g] : m_grabs)
                if (g.keycode == static_cast<int>(ev.xkey.keycode) && g.mask == (state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)))
                    PostMessage(m_owner, WM_HOTKEY, static_cast<WPARAM>(id), 0);
        }
    }
}
