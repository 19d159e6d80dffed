/*
 * Expands the whole tree by taking each root item in turn and expanding it depth-first through
 * ExpandBranch.
 */
#include "ui/controls/VTTreeCtrl.h"

CVTTreeCtrl::~CVTTreeCtrl() { DetachHandle(); }

void CVTTreeCtrl::ExpandAll() {
    for (HTREEITEM item = GetNextItem(nullptr, TVGN_ROOT); item; item = GetNextItem(item, TVGN_NEXT)) ExpandBranch(item);
}

void CVTTreeCtrl::ExpandBranch(HTREEITEM item) {
    if (ItemHasChildren(item)) {
        Expand(item, TVE_EXPAND);
        for (HTREEITEM child = GetNextItem(item, TVGN_CHILD); child; child = GetNextItem(child, TVGN_NEXT))
            ExpandBranch(child);
    }
    // This runs at every level of the recursion, including for items without children, so the
    // caret item is scrolled into view once per visited item.
    EnsureVisible(GetNextItem(nullptr, TVGN_CARET));
}
