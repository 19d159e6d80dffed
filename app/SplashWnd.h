// The splash picture shown for a moment at start-up, gone at once when a
// key or mouse button is pressed anywhere in the program.
#pragma once

#include <wx/image.h>

#include "platform/message.h"
#include "platform/wx/wnd.h"

#define IDB_SPLASH 370

class CSplashWnd : public CWnd {
public:
    ~CSplashWnd() override;

    static void EnableSplash(BOOL bEnable);
    static BOOL ShowSplash(UINT elapseMs, UINT bitmapId, CWnd* pParent);
    static void HideSplash();
    static BOOL FilterAppMessage(MSG* pMsg);
    // The one splash that shows; null when none.
    static CSplashWnd* Current();

    bool HandlesPaint() const override { return true; }
    void OnDraw(wxDC& dc) override;
    void OnTimer(UINT_PTR id) override;
    void PostNcDestroy() override;

private:
    CSplashWnd() = default;
    wxImage m_bitmap;
};
