/*
 * Binds each object to one process-wide bounds provider kept under a mutex: SetBoundsProvider
 * replaces it, Load copies whatever is installed at that moment, and GetExtendedFrameBounds
 * forwards to that copy, so a later change of provider does not reach objects already loaded.
 */
#include "app/core/FrameHelperLib.h"

#include <mutex>

namespace {

std::mutex g_providerMutex;
CFrameHelperLib::BoundsFn g_provider;

}  // namespace

void CFrameHelperLib::SetBoundsProvider(BoundsFn provider) {
    std::lock_guard<std::mutex> lock(g_providerMutex);
    g_provider = std::move(provider);
}

bool CFrameHelperLib::Load(int /*variant*/) {
    Unload();
    std::lock_guard<std::mutex> lock(g_providerMutex);
    m_pfnGetBounds = g_provider;
    return IsLoaded();
}

void CFrameHelperLib::Unload() { m_pfnGetBounds = nullptr; }

BOOL CFrameHelperLib::GetExtendedFrameBounds(HWND hwnd, RECT* out) const {
    if (out) *out = RECT{};
    if (!hwnd || !m_pfnGetBounds) return FALSE;
    RECT r{};
    BOOL ok = m_pfnGetBounds(hwnd, &r);
    if (out) *out = r;
    return ok;
}
