/*
 * Keeps each menu as a tree of shared item records, each registered under a handle made from the
 * record's address, and builds toolkit menus from that tree only when they are shown. CMenu
 * methods edit the records. Registry maps handles to weak references, so the handle of a freed
 * menu stops resolving, while Detached holds strong references to menus let go of until they are
 * taken as a submenu. Build and Refill make wxMenu trees and tag each wxMenu with its record as
 * client data. Popups and menu-bar opens send WM_INITMENUPOPUP to the owner first; Sync then
 * brings an open menu up to date in place.
 */
#include "platform/wx/menu.h"

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/window.h>
#include <gtk/gtk.h>

#include <map>

#include "platform/wx/logic/ctrlid.h"
#include "platform/wx/wnd.h"

// isBar is true for records made by CreateMenu and LoadMenu, false for popups and template
// submenus.
struct CMenu::Data {
    bool isBar = false;
    // sub is shared, so a menu appended as a submenu stays alive as long as any item or CMenu
    // holds it; subView is a CMenu over sub, owned by the item, that GetSubMenu hands out.
    struct Item {
        UINT flags = MF_STRING;
        UINT id = 0;
        CString text;
        std::shared_ptr<Data> sub;
        std::unique_ptr<CMenu> subView;
    };
    std::vector<Item> items;
};

namespace {

// Weak references, so registering a menu never keeps it alive; Lookup drops entries whose record
// is gone.
std::map<HMENU, std::weak_ptr<CMenu::Data>>& Registry() {
    static std::map<HMENU, std::weak_ptr<CMenu::Data>> r;
    return r;
}

// Templates by id; registering an id again replaces its items.
std::map<UINT, std::vector<MenuTemplateItem>>& Templates() {
    static std::map<UINT, std::vector<MenuTemplateItem>> t;
    return t;
}

// Menus let go of by CMenu::Detach live on until a menu takes them as a
// submenu (or DestroyMenu), as the system's menus do.
std::map<HMENU, std::shared_ptr<CMenu::Data>>& Detached() {
    static std::map<HMENU, std::shared_ptr<CMenu::Data>> d;
    return d;
}

// The handle is the record's address, which is what lets a wxMenu's client data be turned back
// into a handle and checked with Lookup.
HMENU HandleOf(const std::shared_ptr<CMenu::Data>& d) { return reinterpret_cast<HMENU>(d.get()); }

// Null both for a handle never registered and for one whose record has been freed; the latter's
// entry is erased on the way.
std::shared_ptr<CMenu::Data> Lookup(HMENU h) {
    auto it = Registry().find(h);
    if (it == Registry().end()) return nullptr;
    auto d = it->second.lock();
    if (!d) Registry().erase(it);
    return d;
}

// Registered at once, so the new handle already works for Attach and as the id of an MF_POPUP
// item.
std::shared_ptr<CMenu::Data> NewData(bool bar) {
    auto d = std::make_shared<CMenu::Data>();
    d->isBar = bar;
    Registry()[HandleOf(d)] = d;
    return d;
}

// The view shares the item's record; without a submenu any old view is dropped, so GetSubMenu then
// returns null.
void MakeSubView(CMenu::Data::Item& item) {
    if (!item.sub) {
        item.subView.reset();
        return;
    }
    item.subView = std::make_unique<CMenu>();
    item.subView->m_data = item.sub;
    item.subView->m_hMenu = HandleOf(item.sub);
}

// Recursive: each MF_POPUP entry gets a fresh non-bar record filled from its children; a null text
// becomes empty.
void FillFromTemplate(CMenu::Data& d, const std::vector<MenuTemplateItem>& items) {
    for (const MenuTemplateItem& t : items) {
        CMenu::Data::Item it;
        it.flags = t.flags;
        it.id = t.id;
        it.text = t.text ? t.text : L"";
        if (t.flags & MF_POPUP) {
            it.sub = NewData(false);
            FillFromTemplate(*it.sub, t.children);
            MakeSubView(it);
        }
        d.items.push_back(std::move(it));
    }
}

// The item an id or position names; searches submenus for a command id.
CMenu::Data::Item* Find(CMenu::Data& d, UINT idOrPos, UINT flags, CMenu::Data** owner = nullptr, size_t* index = nullptr) {
    // By position only this level is looked at. By command the search is depth-first, each item's
    // submenu before its next sibling, so with id 9 inside the first submenu and again later at
    // top level, the submenu's item is found. owner and index name the list that holds the match,
    // so callers edit that list.
    if (flags & MF_BYPOSITION) {
        if (idOrPos >= d.items.size()) return nullptr;
        if (owner) *owner = &d;
        if (index) *index = idOrPos;
        return &d.items[idOrPos];
    }
    for (size_t i = 0; i < d.items.size(); ++i) {
        auto& it = d.items[i];
        // Submenus and separators carry no command, so their id of 0 never matches.
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == idOrPos) {
            if (owner) *owner = &d;
            if (index) *index = i;
            return &it;
        }
        if (it.sub)
            if (auto* f = Find(*it.sub, idOrPos, flags, owner, index)) return f;
    }
    return nullptr;
}

// MF_BYPOSITION only addresses an item and is not kept as state. For MF_POPUP idNew is a handle:
// its record becomes the submenu and leaves Detached, since the item now holds it; an unknown
// handle leaves a plain item with command id 0.
CMenu::Data::Item MakeItem(UINT flags, UINT_PTR idNew, LPCWSTR text) {
    CMenu::Data::Item it;
    it.flags = flags & ~MF_BYPOSITION;
    it.text = text ? text : L"";
    if (flags & MF_POPUP) {
        it.sub = Lookup(reinterpret_cast<HMENU>(idNew));
        Detached().erase(reinterpret_cast<HMENU>(idNew));
        if (!it.sub) it.flags &= ~MF_POPUP;
        MakeSubView(it);
    } else {
        it.id = static_cast<UINT>(idNew);
    }
    return it;
}

using MenuVisitor = std::function<void(wxMenu*)>;

// Declared ahead because Build and Refill call each other for submenus.
void Refill(wxMenu* m, const CMenu::Data& d, const MenuVisitor& visit);

// The caller owns the returned menu, or its parent does once AppendSubMenu takes it.
wxMenu* Build(const CMenu::Data& d, const MenuVisitor& visit) {
    auto* m = new wxMenu;
    Refill(m, d, visit);
    return m;
}

// Existing toolkit items are destroyed first, so a menu already on screen can be refilled.
void Refill(wxMenu* m, const CMenu::Data& d, const MenuVisitor& visit) {
    while (m->GetMenuItemCount() > 0) m->Destroy(m->FindItemByPosition(0));
    // A raw pointer to the record; readers pass it through Lookup before trusting it.
    m->SetClientData(const_cast<CMenu::Data*>(&d));
    for (const auto& it : d.items) {
        if (it.flags & MF_SEPARATOR) {
            m->AppendSeparator();
            continue;
        }
        wxString text(it.text.c_str());
        wxMenuItem* mi = nullptr;
        if (it.sub) {
            mi = m->AppendSubMenu(Build(*it.sub, visit), text);
        } else if (it.flags & MF_CHECKED) {
            mi = m->AppendCheckItem(vrwx::WxMenuIdFromCommand(it.id), text);
            mi->Check(true);
        } else {
            mi = m->Append(vrwx::WxMenuIdFromCommand(it.id), text);
        }
        if (it.flags & (MF_GRAYED | MF_DISABLED)) mi->Enable(false);
    }
    // Runs after the submenus are built, so each submenu is visited before its parent.
    if (visit) visit(m);
}

// Brings a toolkit menu that is on the screen (or opening) up to date with
// its items: state, tick and text in place, so that GTK keeps the widgets
// it is showing.  An item whose kind changed (a tick on a plain item, a
// different command) is made again at its place; a menu whose items no
// longer line up is filled again.
void Sync(wxMenu* m, const CMenu::Data& d, const MenuVisitor& visit) {
    // A different item count means positions no longer line up, so the whole menu is refilled.
    if (m->GetMenuItemCount() != d.items.size()) {
        Refill(m, d, visit);
        return;
    }
    for (size_t i = 0; i < d.items.size(); ++i) {
        const auto& it = d.items[i];
        wxMenuItem* mi = m->FindItemByPosition(i);
        const bool sep = (it.flags & MF_SEPARATOR) != 0;
        // A separator or submenu where the other kind stood also forces a refill.
        if (sep != mi->IsSeparator() || (it.sub != nullptr) != mi->IsSubMenu()) {
            Refill(m, d, visit);
            return;
        }
        if (sep) continue;
        const wxString text(it.text.c_str());
        if (it.sub) {
            if (mi->GetItemLabel() != text) mi->SetItemLabel(text);
            Sync(mi->GetSubMenu(), *it.sub, visit);
            mi->Enable(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        const int wxId = vrwx::WxMenuIdFromCommand(it.id);
        const bool checked = (it.flags & MF_CHECKED) != 0;
        // Remade when the command differs or a tick is needed on a plain item.
        if (mi->GetId() != wxId || (checked && !mi->IsCheckable())) {
            // An item that is already checkable with the same command stays so; unticking it just
            // clears the tick, without remaking it.
            const bool checkable = checked || (mi->GetId() == wxId && mi->IsCheckable());
            m->Destroy(mi);
            mi = checkable ? m->InsertCheckItem(i, wxId, text) : m->Insert(i, wxId, text);
        }
        if (mi->GetItemLabel() != text) mi->SetItemLabel(text);
        if (mi->IsCheckable() && mi->IsChecked() != checked) mi->Check(checked);
        const bool enabled = !(it.flags & (MF_GRAYED | MF_DISABLED));
        if (mi->IsEnabled() != enabled) mi->Enable(enabled);
    }
}

// Which position of its parent a submenu stands at (0 when unknown).
LPARAM PositionInParent(const CMenu::Data* root, const CMenu::Data* target) {
    // Depth-first over the tree; a position of 0 and not found both give 0, so a nested search's 0
    // just moves on.
    if (!root) return 0;
    for (size_t i = 0; i < root->items.size(); ++i) {
        if (root->items[i].sub.get() == target) return static_cast<LPARAM>(i);
        if (root->items[i].sub) {
            LPARAM p = PositionInParent(root->items[i].sub.get(), target);
            if (p) return p;
        }
    }
    return 0;
}

}  // namespace

void RegisterMenuTemplate(UINT id, std::vector<MenuTemplateItem> items) { Templates()[id] = std::move(items); }

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

// Any record held before is only released; other holders keep it alive.
BOOL CMenu::CreateMenu() {
    m_data = NewData(true);
    m_hMenu = HandleOf(m_data);
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
    m_data = NewData(false);
    m_hMenu = HandleOf(m_data);
    return TRUE;
}

// Each load makes a fresh tree, so two loads of one id give independent menus.
BOOL CMenu::LoadMenu(UINT id) {
    auto it = Templates().find(id);
    if (it == Templates().end()) return FALSE;
    m_data = NewData(true);
    m_hMenu = HandleOf(m_data);
    FillFromTemplate(*m_data, it->second);
    return TRUE;
}

// Unregistered, so the handle stops resolving; items of other menus that hold the record keep it
// working.
BOOL CMenu::DestroyMenu() {
    if (!m_data) return FALSE;
    Registry().erase(m_hMenu);
    Detached().erase(m_hMenu);
    m_data.reset();
    m_hMenu = nullptr;
    return TRUE;
}

// Parked in Detached, so the record outlives this CMenu until an item takes it or DestroyMenu is
// called through another CMenu attached to it. Gives null for an empty CMenu.
HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    if (m_data) Detached()[h] = m_data;
    m_data.reset();
    m_hMenu = nullptr;
    return h;
}

// Shares the record; FALSE for an unknown handle or one whose record is gone.
BOOL CMenu::Attach(HMENU menu) {
    auto d = Lookup(menu);
    if (!d) return FALSE;
    m_data = d;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::GetSafeHmenu() const { return m_data ? m_hMenu : nullptr; }

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNew, LPCWSTR text) {
    if (!m_data) return FALSE;
    m_data->items.push_back(MakeItem(flags, idNew, text));
    return TRUE;
}

// A position past the end appends. By command only this level is searched and the last match wins:
// with ids 5, 7, 5, inserting before 5 puts the item at index 2; no match appends.
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idNew, LPCWSTR text) {
    if (!m_data) return FALSE;
    size_t index = m_data->items.size();
    if (flags & MF_BYPOSITION) {
        if (position < index) index = position;
    } else {
        for (size_t i = 0; i < m_data->items.size(); ++i)
            if (m_data->items[i].id == position && !m_data->items[i].sub) index = i;
    }
    m_data->items.insert(m_data->items.begin() + static_cast<long>(index), MakeItem(flags, idNew, text));
    return TRUE;
}

// The whole item is replaced, submenu included; by command, items inside submenus are found too.
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idNew, LPCWSTR text) {
    if (!m_data) return FALSE;
    Data* owner = nullptr;
    size_t index = 0;
    if (!Find(*m_data, position, flags, &owner, &index)) return FALSE;
    owner->items[index] = MakeItem(flags, idNew, text);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    if (!m_data) return FALSE;
    Data* owner = nullptr;
    size_t index = 0;
    if (!Find(*m_data, position, flags, &owner, &index)) return FALSE;
    owner->items.erase(owner->items.begin() + static_cast<long>(index));
    return TRUE;
}

// Same as RemoveMenu; a removed submenu's record is freed only once nothing else holds it.
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return RemoveMenu(position, flags); }

// Only the MF_GRAYED and MF_DISABLED bits change; the bits they had before are returned.
UINT CMenu::EnableMenuItem(UINT idOrPos, UINT flags) {
    if (!m_data) return 0xFFFFFFFFu;
    Data::Item* it = Find(*m_data, idOrPos, flags);
    if (!it) return 0xFFFFFFFFu;
    UINT prev = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return prev;
}

UINT CMenu::CheckMenuItem(UINT idOrPos, UINT flags) {
    if (!m_data) return 0xFFFFFFFFu;
    Data::Item* it = Find(*m_data, idOrPos, flags);
    if (!it) return 0xFFFFFFFFu;
    UINT prev = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return prev;
}

// Only these state bits are reported; 0xFFFFFFFF means no such item.
UINT CMenu::GetMenuState(UINT idOrPos, UINT flags) const {
    if (!m_data) return 0xFFFFFFFFu;
    Data::Item* it = Find(*m_data, idOrPos, flags);
    if (!it) return 0xFFFFFFFFu;
    return it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
}

int CMenu::GetMenuItemCount() const { return m_data ? static_cast<int>(m_data->items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
    if (!m_data || position < 0 || position >= static_cast<int>(m_data->items.size())) return 0xFFFFFFFFu;
    const auto& it = m_data->items[static_cast<size_t>(position)];
    if (it.sub) return 0xFFFFFFFFu;
    if (it.flags & MF_SEPARATOR) return 0;
    return it.id;
}

// The pointer is owned by the item and is valid only while that item stays in place.
CMenu* CMenu::GetSubMenu(int position) const {
    if (!m_data || position < 0 || position >= static_cast<int>(m_data->items.size())) return nullptr;
    return m_data->items[static_cast<size_t>(position)].subView.get();
}

int CMenu::GetMenuString(UINT idOrPos, CString& out, UINT flags) const {
    out.Empty();
    if (!m_data) return 0;
    Data::Item* it = Find(*m_data, idOrPos, flags);
    if (!it) return 0;
    out = it->text;
    return out.GetLength();
}

// No visitor: nothing is bound to the menu's events. The caller owns the result.
wxMenu* CMenu::BuildWxMenu(CWnd*) const {
    if (!m_data) return nullptr;
    return Build(*m_data, nullptr);
}

// Only items with a submenu become bar menus; plain items at the bar's level are left out.
wxMenuBar* CMenu::BuildWxMenuBar(CWnd*) const {
    if (!m_data) return nullptr;
    auto* bar = new wxMenuBar;
    for (const auto& it : m_data->items) {
        if (!it.sub) continue;
        bar->Append(Build(*it.sub, nullptr), wxString(it.text.c_str()));
    }
    return bar;
}

// The opened menu's record is checked with Lookup first; lParam is its position found from this
// bar; Sync runs afterwards so the owner's changes during the message appear.
void CMenu::OnWxMenuOpen(CWnd* owner, wxMenu* opened) {
    if (!m_data || !opened || !owner) return;
    auto* d = static_cast<Data*>(opened->GetClientData());
    if (!d) return;
    auto live = Lookup(reinterpret_cast<HMENU>(d));
    if (!live) return;
    owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(reinterpret_cast<HMENU>(d)),
                       PositionInParent(m_data.get(), d));
    Sync(opened, *live, nullptr);
}

namespace {

// The top-left corner of a popup for (x, y) and the alignment flags: x is
// its left edge, its middle (TPM_CENTERALIGN) or its right edge
// (TPM_RIGHTALIGN); y its top, its middle (TPM_VCENTERALIGN) or its
// bottom edge (TPM_BOTTOMALIGN).  The popup's size is the size the
// toolkit gives the menu as it is built (its items, its skin).
wxPoint PopupOrigin(UINT flags, int x, int y, wxMenu* menu) {
    // Without alignment flags no measuring is needed.
    if (!(flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN | TPM_VCENTERALIGN | TPM_BOTTOMALIGN))) return wxPoint(x, y);
    // The menu is hidden until it pops up, and the toolkit asks no room
    // for a hidden widget: its class tells what it will take.
    GtkRequisition size{};
    // Without a widget the size stays 0 and the point is unchanged. With TPM_RIGHTALIGN, x 500 and
    // a width of 120, the left edge is 380.
    if (menu && menu->m_menu) {
        GtkWidgetClass* k = GTK_WIDGET_GET_CLASS(menu->m_menu);
        int minimum = 0;
        k->get_preferred_width(menu->m_menu, &minimum, &size.width);
        k->get_preferred_height_for_width(menu->m_menu, size.width, &minimum, &size.height);
    }
    if (flags & TPM_RIGHTALIGN)
        x -= size.width;
    else if (flags & TPM_CENTERALIGN)
        x -= size.width / 2;
    if (flags & TPM_BOTTOMALIGN)
        y -= size.height;
    else if (flags & TPM_VCENTERALIGN)
        y -= size.height / 2;
    return wxPoint(x, y);
}

}  // namespace

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
    return TrackPopupMenuDecorated(flags, x, y, owner, nullptr);
}

// keep holds the record for the whole modal popup, even if a handler destroys the menu. chosen is
// captured by reference, which holds only because PopupMenu returns after the menu has closed.
BOOL CMenu::TrackPopupMenuDecorated(UINT flags, int x, int y, CWnd* owner, PopupDecorator decorate) {
    if (!m_data || !owner || !owner->GetWxWindow()) return FALSE;
    std::shared_ptr<Data> keep = m_data;
    // The root menu's message, sent before it is built, with lParam 0.
    owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), 0);
    int chosen = 0;
    HWND ownerHwnd = owner->GetSafeHwnd();
    // Submenus tell the owner when they open; their items were brought up
    // to date before the popup opened (CWnd::RunUpdateUI).
    Data* top = keep.get();
    MenuVisitor visit = [&chosen, ownerHwnd, decorate, top](wxMenu* m) {
        m->Bind(wxEVT_MENU, [&chosen](wxCommandEvent& e) {
            unsigned id = vrwx::CommandFromWxMenuId(e.GetId());
            if (id) chosen = static_cast<int>(id);
        });
        m->Bind(wxEVT_MENU_OPEN, [ownerHwnd, m, top](wxMenuEvent& e) {
            e.Skip();
            // Opening events also reach the menus above the one opening; only the menu that is
            // itself opening sends.
            if (e.GetMenu() != m) return;
            auto* d = static_cast<Data*>(m->GetClientData());
            CWnd* w = CWnd::FromHandle(ownerHwnd);
            // The root is skipped, having had its message; a record no longer registered is not
            // announced.
            if (d && d != top && w && Lookup(reinterpret_cast<HMENU>(d)))
                w->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(reinterpret_cast<HMENU>(d)), 0);
        });
        if (decorate) decorate(m);
    };
    wxMenu* menu = Build(*keep, visit);
    wxWindow* w = owner->GetWxWindow();
    // PopupMenu wants client coordinates, x and y are on the screen.
    w->PopupMenu(menu, w->ScreenToClient(PopupOrigin(flags, x, y, menu)));
    delete menu;
    if (!chosen) return FALSE;
    // The command id itself is returned through the BOOL.
    if (flags & TPM_RETURNCMD) return chosen;
    ::PostMessage(ownerHwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

// m_nIndex is a position in m_pMenu; without a menu this does nothing.
void CCmdUI::Enable(BOOL on) {
    if (m_pMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CCmdUI::SetCheck(int check) {
    if (m_pMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

// The item's grayed, disabled and checked bits are carried over; a missing item is left alone.
void CCmdUI::SetText(LPCWSTR text) {
    if (!m_pMenu) return;
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    if (state == 0xFFFFFFFFu) return;
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)), m_nID,
                        text);
}

// Only frames take a bar; a fresh toolkit bar is built from menu, and null removes it.
BOOL CWnd::SetMenu(CMenu* menu) {
    auto* frame = dynamic_cast<wxFrame*>(m_wx);
    if (!frame) return FALSE;
    m_menu = menu;
    frame->SetMenuBar(menu ? menu->BuildWxMenuBar(this) : nullptr);
    return TRUE;
}
