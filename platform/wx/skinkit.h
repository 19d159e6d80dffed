// The skin kit: window skins of our own over GTK style sheets.
//
// Eight operations, as the application calls them:
//
//     SkinKit_Initialize(instance, L"Veltrisco Recorder")    non-zero on success
//     SkinKit_LoadSkinFromResource(instance, L"COFFEE", L"SKINKIT")
//     SkinKit_SkinWindow(hwnd, L"MainDialog")
//     SkinKit_UnskinWindow(hwnd)
//     SkinKit_SetDialogSkin(L"Dialog")       every dialog, now and later
//     SkinKit_ClearDialogSkin()
//     SkinKit_TrackPopupMenu(hmenu, flags, x, y, ownerHwnd)
//     SkinKit_Exit()
//
// The six skins are resources of type "SKINKIT" built into the program
// (res/skinkit).  Loading one builds a style sheet from its colour table
// and installs it for the application; a skinned window carries the skin's
// style class, so its buttons, edits, check boxes, group boxes, sliders,
// progress bars, menus and its own background take the skin's colours.
// Lists, trees and the program's owner-drawn controls read the colours
// through GetWindowSysColor (gdi.h) and are told of every change
// (CWnd::OnSkinChanged).  Loading another skin changes every skinned window
// at once.  A resource name without a skin fails to load and leaves the
// current skin as it was.  All calls belong to the GUI thread.
#pragma once

#include <string>

#include "platform/message.h"
#include "platform/wx/logic/skindef.h"
#include "platform/wx/menu.h"

class CWnd;
class CDialog;
class wxMenu;

BOOL SkinKit_Initialize(HINSTANCE instance, LPCWSTR appName);
BOOL SkinKit_LoadSkinFromResource(HINSTANCE instance, LPCWSTR resourceName, LPCWSTR resourceType);
BOOL SkinKit_SkinWindow(HWND hwnd, LPCWSTR skinObjectName);
BOOL SkinKit_UnskinWindow(HWND hwnd);
BOOL SkinKit_SetDialogSkin(LPCWSTR skinObjectName);
BOOL SkinKit_ClearDialogSkin();
// As CMenu::TrackPopupMenu, drawn in the skin.
BOOL SkinKit_TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);
void SkinKit_Exit();

namespace vrwx {

// For the window layer and the owner-drawn controls.
bool SkinKitStarted();
// The loaded skin, or null.
const SkinDef* SkinKitActiveSkin();
// The resource name of the loaded skin ("" when none).
std::wstring SkinKitActiveSkinName();
// Whether the top-level window of wnd shows the skin.
bool SkinKitIsWindowSkinned(const CWnd* wnd);
bool SkinKitWindowColor(const CWnd* wnd, int index, COLORREF* out);
bool SkinKitDialogColor(int index, COLORREF* out);
// A dialog was made: it takes the dialog skin when one is set.
void SkinKitDialogCreated(CDialog* dlg);
// A menu of a window's menu bar opened (its items may be new): it takes
// the window's skin.
void SkinKitMenuOpened(CWnd* owner, wxMenu* menu);
// The style sheet currently installed ("" when none), for checks.
std::string SkinKitInstalledCss();

}  // namespace vrwx
