/*
 * Drives the toolkit's tree through the CTreeCtrl interface, with one hidden root item standing
 * for the top level so that several top-level items can exist. An HTREEITEM is the toolkit's item
 * id as a raw pointer, valid only while its item lives. Each method fetches the tree through
 * Tree() and gives null, FALSE or 0 when there is none. OnAttached makes the hidden root and turns
 * selection and expansion events into notifications the parent may veto.
 */
#include "platform/wx/controls_shared.h"

// ---------------------------------------------------------------------
// CTreeCtrl

namespace {

// Holds the value given to SetItemData; the toolkit tree owns and deletes these objects with their
// items.
class TreeData : public wxTreeItemData {
public:
    explicit TreeData(DWORD_PTR v) : value(v) {}
    DWORD_PTR value;
};

// Handles and ids convert both ways without lookup; an invalid id becomes null, which every method
// treats as no item.
wxTreeItemId Id(HTREEITEM h) { return wxTreeItemId(static_cast<void*>(h)); }
HTREEITEM Handle(const wxTreeItemId& id) { return id.IsOk() ? static_cast<HTREEITEM>(id.GetID()) : nullptr; }

}  // namespace

wxTreeCtrl* CTreeCtrl::Tree() const { return dynamic_cast<wxTreeCtrl*>(GetWxWindow()); }

HTREEITEM CTreeCtrl::InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after) {
    wxTreeCtrl* t = Tree();
    if (!t) return nullptr;
    wxTreeItemId root = t->GetRootItem();
    if (!root.IsOk()) root = t->AddRoot(wxString());
    // A null parent or TVI_ROOT puts the item at the top level.
    wxTreeItemId p = (!parent || parent == TVI_ROOT) ? root : Id(parent);
    wxString s(text ? text : L"");
    wxTreeItemId id;
    if (!after || after == TVI_LAST)
        id = t->AppendItem(p, s);
    else if (after == TVI_FIRST)
        id = t->PrependItem(p, s);
    else if (after == TVI_SORT) {
        // Appends, then sorts every child of the parent, so siblings inserted earlier without
        // sorting are reordered too.
        id = t->AppendItem(p, s);
        t->SortChildren(p);
    } else
        id = t->InsertItem(p, Id(after), s);
    return Handle(id);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    // TVI_ROOT empties the tree but, like DeleteAllItems, keeps the hidden root.
    if (item == TVI_ROOT) return DeleteAllItems();
    t->Delete(Id(item));
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
    wxTreeCtrl* t = Tree();
    if (!t) return FALSE;
    wxTreeItemId root = t->GetRootItem();
    if (root.IsOk()) t->DeleteChildren(root);
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    wxTreeCtrl* t = Tree();
    if (!t || !t->GetRootItem().IsOk()) return nullptr;
    wxTreeItemIdValue cookie;
    // The first visible item is the first child of the hidden root; null when the tree is empty.
    return Handle(t->GetFirstChild(t->GetRootItem(), cookie));
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return nullptr;
    wxTreeItemIdValue cookie;
    return Handle(t->GetFirstChild(Id(item), cookie));
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item ? Handle(t->GetNextSibling(Id(item))) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item ? Handle(t->GetPrevSibling(Id(item))) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return nullptr;
    wxTreeItemId p = t->GetItemParent(Id(item));
    // A top-level item reports no parent, so the hidden root is never handed to callers.
    if (!p.IsOk() || p == t->GetRootItem()) return nullptr;
    return Handle(p);
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
    switch (code) {
        case TVGN_ROOT: return GetRootItem();
        case TVGN_NEXT: return GetNextSiblingItem(item);
        case TVGN_PREVIOUS: return GetPrevSiblingItem(item);
        case TVGN_PARENT: return GetParentItem(item);
        case TVGN_CHILD: return GetChildItem(item);
        case TVGN_CARET: return GetSelectedItem();
        // Codes other than these six give null.
        default: return nullptr;
    }
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    wxTreeCtrl* t = Tree();
    return t ? Handle(t->GetSelection()) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item && t->ItemHasChildren(Id(item)) ? TRUE : FALSE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    wxTreeItemId id = Id(item);
    switch (code) {
        case TVE_EXPAND: t->Expand(id); break;
        case TVE_COLLAPSE: t->Collapse(id); break;
        case TVE_TOGGLE: t->Toggle(id); break;
        default: return FALSE;
    }
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
    wxTreeCtrl* t = Tree();
    if (!t) return FALSE;
    // A null item clears the selection.
    if (!item)
        t->UnselectAll();
    else
        t->SelectItem(Id(item));
    return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    t->EnsureVisible(Id(item));
    return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    return t && item ? CString(t->GetItemText(Id(item)).ToStdWstring()) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCWSTR text) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    t->SetItemText(Id(item), wxString(text ? text : L""));
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return FALSE;
    // A new TreeData each call; GetItemData reads it back by dynamic_cast, so other data types on
    // the item read as 0.
    t->SetItemData(Id(item), new TreeData(data));
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return 0;
    auto* d = dynamic_cast<TreeData*>(t->GetItemData(Id(item)));
    return d ? d->value : 0;
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
    wxTreeCtrl* t = Tree();
    if (!t || !item) return 0;
    UINT s = 0;
    // Only the expanded and selected states are reported; any other bit in mask comes back clear.
    if (t->IsExpanded(Id(item))) s |= TVIS_EXPANDED;
    if (t->IsSelected(Id(item))) s |= TVIS_SELECTED;
    return s & mask;
}

UINT CTreeCtrl::GetCount() const {
    UINT n = 0;
    // Each level walks its siblings and recurses into their children, so recursion depth follows
    // tree depth. Example: two top-level items, the first with three children, count 1+3+1 = 5.
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM h) {
        for (; h; h = GetNextSiblingItem(h)) {
            ++n;
            walk(GetChildItem(h));
        }
    };
    walk(GetRootItem());
    return n;
}

void CTreeCtrl::OnAttached() {
    CWnd::OnAttached();
    wxTreeCtrl* t = Tree();
    if (!t) return;
    if (!t->GetRootItem().IsOk()) t->AddRoot(wxString());
    wxEvtHandler* h = EventHook();
    // Builds one handler per event: for a vetoable event a nonzero answer vetoes the change,
    // otherwise the event is skipped on so the toolkit completes it.
    auto notify = [this](UINT code, bool vetoable, UINT action) {
        // Expanding and collapsing both carry TVN_ITEMEXPANDINGW and go through the virtual
        // OnItemExpanding; action tells them apart (TVE_EXPAND or TVE_COLLAPSE).
        const bool expanding = code == TVN_ITEMEXPANDINGW;
        return [this, code, vetoable, action, expanding](wxTreeEvent& e) {
            NMTREEVIEWW nm;
            nm.action = action;
            nm.itemOld.hItem = Handle(e.GetOldItem());
            nm.itemNew.hItem = Handle(e.GetItem());
            // Only the handle and lParam are filled; lParam is the item's SetItemData value, or 0
            // for none.
            nm.itemNew.mask = nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
            nm.itemNew.lParam = static_cast<LPARAM>(GetItemData(nm.itemNew.hItem));
            nm.itemOld.lParam = static_cast<LPARAM>(GetItemData(nm.itemOld.hItem));
            LRESULT r = expanding ? OnItemExpanding(&nm) : NotifyParent(code, &nm.hdr);
            if (vetoable && r != 0)
                e.Veto();
            else
                e.Skip();
        };
    };
    h->Bind(wxEVT_TREE_SEL_CHANGING, notify(TVN_SELCHANGINGW, true, TVC_UNKNOWN));
    h->Bind(wxEVT_TREE_SEL_CHANGED, notify(TVN_SELCHANGEDW, false, TVC_UNKNOWN));
    h->Bind(wxEVT_TREE_ITEM_EXPANDING, notify(TVN_ITEMEXPANDINGW, true, TVE_EXPAND));
    h->Bind(wxEVT_TREE_ITEM_COLLAPSING, notify(TVN_ITEMEXPANDINGW, true, TVE_COLLAPSE));
    h->Bind(wxEVT_TREE_ITEM_EXPANDED, notify(TVN_ITEMEXPANDEDW, false, TVE_EXPAND));
    h->Bind(wxEVT_TREE_ITEM_COLLAPSED, notify(TVN_ITEMEXPANDEDW, false, TVE_COLLAPSE));
}

// By default the parent's answer decides; a nonzero result vetoes the expansion or collapse.
LRESULT CTreeCtrl::OnItemExpanding(NMTREEVIEWW* nm) { return NotifyParent(TVN_ITEMEXPANDINGW, &nm->hdr); }
