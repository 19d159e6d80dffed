/*
 * Shows one borderless popup holding a program bitmap at start-up and removes it after a timer or
 * at the first key or mouse-button press. The shown splash lives in g_splash, and ShowSplash
 * refuses while one exists or until EnableSplash has switched the feature on. While it shows, an
 * event filter turns presses into window messages for FilterAppMessage, which hides the splash and
 * swallows the press. Hiding destroys the window, and PostNcDestroy deletes the object that
 * ShowSplash allocated.
 */
#include "app/SplashWnd.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/window.h>

#include "platform/wx/gdi.h"
#include "platform/wx/winapp.h"

#ifndef WM_SYSKEYDOWN
#define WM_SYSKEYDOWN 0x0104
#endif
#ifndef WM_MBUTTONDOWN
#define WM_MBUTTONDOWN 0x0207
#endif
#ifndef WM_NCRBUTTONDOWN
#define WM_NCRBUTTONDOWN 0x00A4
#endif
#ifndef WM_NCMBUTTONDOWN
#define WM_NCMBUTTONDOWN 0x00A7
#endif

namespace {

// FALSE until EnableSplash is called, so by default ShowSplash shows nothing.
BOOL g_enabled = FALSE;
CSplashWnd* g_splash = nullptr;

// Hands the program's key and mouse-button presses to FilterAppMessage
// while a splash shows, as the application's message pre-translation does.
class SplashEventFilter : public wxEventFilter {
public:
    // Only key-down and left, right or middle button-down events are translated; every other event
    // passes on untouched. A press that hides the splash is reported as processed, so it does not
    // also reach the window beneath.
    int FilterEvent(wxEvent& e) override {
        const wxEventType t = e.GetEventType();
        MSG msg;
        if (t == wxEVT_KEY_DOWN)
            msg.message = WM_KEYDOWN;
        else if (t == wxEVT_LEFT_DOWN)
            msg.message = WM_LBUTTONDOWN;
        else if (t == wxEVT_RIGHT_DOWN)
            msg.message = WM_RBUTTONDOWN;
        else if (t == wxEVT_MIDDLE_DOWN)
            msg.message = WM_MBUTTONDOWN;
        else
            return Event_Skip;
        return CSplashWnd::FilterAppMessage(&msg) ? Event_Processed : Event_Skip;
    }
};

SplashEventFilter* g_filter = nullptr;

// Safe to call twice: both HideSplash and the destructor call it, and the second call finds
// g_filter null.
void RemoveFilter() {
    if (!g_filter) return;
    wxEvtHandler::RemoveFilter(g_filter);
    delete g_filter;
    g_filter = nullptr;
}

}  // namespace

CSplashWnd::~CSplashWnd() {
    if (g_splash == this) g_splash = nullptr;
    RemoveFilter();
}

CSplashWnd* CSplashWnd::Current() { return g_splash; }

void CSplashWnd::EnableSplash(BOOL bEnable) { g_enabled = bEnable; }

BOOL CSplashWnd::ShowSplash(UINT elapseMs, UINT bitmapId, CWnd* pParent) {
    // Only one splash at a time: a second call while one shows returns FALSE.
    if (!g_enabled || g_splash) return FALSE;
    auto* s = new CSplashWnd;
    s->m_bitmap = vrwx::LoadProgramImage(L"BITMAP", bitmapId);
    // No window exists yet, so a plain delete is enough here; later the window owns the object.
    if (!s->m_bitmap.IsOk()) {
        delete s;
        return FALSE;
    }
    const int w = s->m_bitmap.GetWidth(), h = s->m_bitmap.GetHeight();
    if (!s->CreateCustom(WS_POPUP | WS_VISIBLE, RECT{0, 0, w, h}, nullptr, 0)) {
        delete s;
        return FALSE;
    }
    g_splash = s;
    if (wxWindow* wx = s->GetWxWindow()) wx->SetCursor(wxCursor(wxCURSOR_ARROW));
    // Centred on the owner (on the screen when it has no place yet).
    RECT r{};
    if (pParent && pParent->GetSafeHwnd()) pParent->GetWindowRect(&r);
    // r stays all zero without a parent window, which sends the splash to the screen centre.
    // Example: a parent spanning x 100..500 with a bitmap 200 wide gives left (100+500-200)/2 =
    // 200.
    if (r.right > r.left)
        s->MoveWindow((r.left + r.right - w) / 2, (r.top + r.bottom - h) / 2, w, h);
    else
        s->CenterWindow();
    s->ShowWindow(SW_SHOW);
    s->UpdateWindow();
    s->SetTimer(1, elapseMs);
    // The filter goes in only once the window exists, so no filter is left behind after a failed
    // show.
    g_filter = new SplashEventFilter;
    wxEvtHandler::AddFilter(g_filter);
    return TRUE;
}

void CSplashWnd::HideSplash() {
    if (!g_splash) return;
    CSplashWnd* s = g_splash;
    // Cleared before the window is destroyed, so a filter call during DestroyWindow finds no
    // splash and returns FALSE.
    g_splash = nullptr;
    RemoveFilter();
    s->KillTimer(1);
    s->DestroyWindow();
    // Repaints the main window where the splash covered it.
    if (CWnd* main = AfxGetMainWnd()) main->Invalidate(TRUE);
}

BOOL CSplashWnd::FilterAppMessage(MSG* pMsg) {
    if (!g_splash || !pMsg) return FALSE;
    switch (pMsg->message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN: HideSplash(); return TRUE;
        default: return FALSE;
    }
}

void CSplashWnd::OnDraw(wxDC& dc) {
    if (m_bitmap.IsOk()) dc.DrawBitmap(wxBitmap(m_bitmap), 0, 0, false);
}

void CSplashWnd::OnTimer(UINT_PTR id) {
    if (id == 1) HideSplash();
}

// Pairs with the new in ShowSplash; the destructor then clears g_splash and the filter if they
// still point here.
void CSplashWnd::PostNcDestroy() { delete this; }
