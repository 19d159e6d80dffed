// The main window's menus: the main menu (346), the Tools popup's source
// (32774), and the wiring that makes the enable and check rules of
// app/core/MenuCommands.h reach the menus and buttons the user sees.
#pragma once

#include <functional>

#include "app/core/MenuCommands.h"

class CWnd;

namespace mainmenu {

constexpr UINT kMainMenu = 346;
constexpr UINT kToolsMenuSource = 32774;
constexpr int kToolsSubmenu = 3;

// Registers both menu resources (once).
void Register();

// Maps an update handler for every command on wnd, each applying
// menucmd::MenuRule on the context of the moment, and handles
// WM_INITMENUPOPUP by running them on the menu that opens.
void WireRules(CWnd& wnd, std::function<MenuContext()> context);

// Disables the buttons of wnd whose command is pending.
void DisablePendingButtons(CWnd& wnd);

}  // namespace mainmenu
