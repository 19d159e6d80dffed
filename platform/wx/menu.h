// Menus: the class library's menu over the toolkit's menus.
//
// A CMenu holds its items itself (text, command id, enabled, checked,
// submenus); the toolkit's menu is built from it when it shows, so every
// change made before (or while handling WM_INITMENUPOPUP) appears.  A
// popup sends WM_INITMENUPOPUP (wParam = HMENU, lParam = position) to its
// owner before it opens, and the chosen command reaches the owner as a
// posted WM_COMMAND (or is returned, with TPM_RETURNCMD).
//
// Menu resources: RegisterMenuTemplate(id, items) once (e.g. where the menu's
// users live), then CMenu::LoadMenu(id), as with a menu resource.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/wx/winconst.h"

class CWnd;
class wxMenu;
class wxMenuBar;

struct HMENU__;
using HMENU = HMENU__*;

struct MenuTemplateItem {
    UINT flags = MF_STRING;  // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED
    UINT id = 0;
    const wchar_t* text = L"";
    std::vector<MenuTemplateItem> children;  // for MF_POPUP
};
void RegisterMenuTemplate(UINT id, std::vector<MenuTemplateItem> items);

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // A registered menu template; FALSE when none has that id.
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    // Lets go of the menu without destroying it (a menu it was appended to
    // keeps it).
    HMENU Detach();
    BOOL Attach(HMENU menu);
    HMENU GetSafeHmenu() const;
    HMENU m_hMenu = nullptr;

    // flags: MF_STRING / MF_SEPARATOR / MF_POPUP (id is then an HMENU),
    // with MF_GRAYED, MF_DISABLED, MF_CHECKED.
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCWSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, LPCWSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, LPCWSTR text = nullptr);
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    // Return the previous state (MF_GRAYED / MF_CHECKED bits), or
    // 0xFFFFFFFF when there is no such item.
    UINT EnableMenuItem(UINT idOrPosition, UINT flags);
    UINT CheckMenuItem(UINT idOrPosition, UINT flags);
    UINT GetMenuState(UINT idOrPosition, UINT flags) const;
    int GetMenuItemCount() const;
    // 0 for a separator, -1 (as UINT) for a submenu.
    UINT GetMenuItemID(int position) const;
    CMenu* GetSubMenu(int position) const;
    int GetMenuString(UINT idOrPosition, CString& out, UINT flags) const;

    // x, y in screen coordinates: the popup's left edge and top, or where
    // the alignment flags put it (TPM_CENTERALIGN, TPM_RIGHTALIGN,
    // TPM_VCENTERALIGN, TPM_BOTTOMALIGN: TPM_BOTTOMALIGN opens it above
    // y).  FALSE when nothing was chosen; with TPM_RETURNCMD the chosen
    // command id instead, and nothing is posted.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);

    // For the window layer: the toolkit menus made from this one.
    wxMenu* BuildWxMenu(CWnd* owner) const;
    wxMenuBar* BuildWxMenuBar(CWnd* owner) const;
    // A menu of a menu bar is opening: ask the owner (WM_INITMENUPOPUP)
    // and refresh the toolkit menu.
    void OnWxMenuOpen(CWnd* owner, wxMenu* opened);
    // Style class hook for skinned popups (set by the skin kit).
    using PopupDecorator = void (*)(wxMenu*);
    BOOL TrackPopupMenuDecorated(UINT flags, int x, int y, CWnd* owner, PopupDecorator decorate);

    struct Data;
    std::shared_ptr<Data> m_data;
};

// The update-UI object of a menu item (see CWnd::MapUpdateUI).
class CCmdUI {
public:
    CCmdUI(CMenu* menu, UINT index, UINT id) : m_nID(id), m_nIndex(index), m_pMenu(menu) {}
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    virtual void SetText(LPCWSTR text);

    UINT m_nID;
    UINT m_nIndex;
    CMenu* m_pMenu;
    CWnd* m_pOther = nullptr;
};
