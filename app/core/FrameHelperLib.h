// The extended frame rectangle of a window (its outline including the
// frame the window manager draws).  No library is loaded for it here: the
// window layer installs a provider that asks the window system, and Load
// binds to it.
#pragma once

#include <functional>
#include <string>

#include "platform/message.h"
#include "platform/wintypes.h"

class CFrameHelperLib {
public:
    using BoundsFn = std::function<BOOL(HWND, RECT*)>;

    CFrameHelperLib() = default;
    ~CFrameHelperLib() { Unload(); }
    CFrameHelperLib(const CFrameHelperLib&) = delete;
    CFrameHelperLib& operator=(const CFrameHelperLib&) = delete;

    // Installed (or removed, with an empty function) by the window layer
    // for the whole process; objects loaded before keep what they bound.
    static void SetBoundsProvider(BoundsFn provider);

    // Binds the installed provider; true only when there is one.  The
    // variant is accepted for the callers' sake and means nothing here.
    bool Load(int variant = 60);
    void Unload();
    bool IsLoaded() const { return static_cast<bool>(m_pfnGetBounds); }

    // out is cleared; with a window and a bound provider, the provider's
    // rectangle and result; otherwise FALSE.
    BOOL GetExtendedFrameBounds(HWND hwnd, RECT* out) const;

private:
    BoundsFn m_pfnGetBounds;
};
