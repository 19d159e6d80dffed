// What a person would see wrong in a dialog made from a template: a
// caption cut short, or two controls drawn over each other.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/wx/dialog.h"

namespace uitest {

// Every item of a tree whose text ends beyond the tree's visible width
// (scrolled into view first), as readable lines.
inline void TreeItemFaults(wxTreeCtrl* t, wxTreeItemId item, std::vector<std::string>* out) {
    for (; item.IsOk(); item = t->GetNextSibling(item)) {
        wxRect r;
        t->EnsureVisible(item);
        if (t->GetBoundingRect(item, r, true) && r.GetRight() >= t->GetClientSize().x)
            out->push_back("tree item \"" + t->GetItemText(item).utf8_string() + "\" ends at " +
                           std::to_string(r.GetRight() + 1) + " pixels, the tree shows " +
                           std::to_string(t->GetClientSize().x));
        wxTreeItemIdValue cookie;
        TreeItemFaults(t, t->GetFirstChild(item, cookie), out);
    }
}

// The faults of a made dialog, as readable lines: every static, button,
// check box, radio button and tree item whose text is wider than its control, and
// every pair of visible controls that overlap although the template does
// not overlap them (and that `allowed` does not list as {id, id}).
inline std::vector<std::string> LayoutFaults(CDialog& d, const std::set<std::pair<size_t, size_t>>& allowed = {}) {
    std::vector<std::string> out;
    const auto& cs = d.GetTemplate().controls;
    // The template's controls are the window's first children, in order.
    std::vector<wxWindow*> ws;
    for (wxWindow* w : d.GetWxWindow()->GetChildren()) ws.push_back(w);
    if (ws.size() < cs.size()) return {"the window has fewer children than its template"};
    auto name = [&](size_t i) {
        return "#" + std::to_string(i) + " \"" + wxString(cs[i].text).utf8_string() + "\"";
    };
    for (size_t i = 0; i < cs.size(); ++i) {
        if (!ws[i]->IsShown()) continue;
        if (auto* tree = dynamic_cast<wxTreeCtrl*>(ws[i])) {
            wxTreeItemIdValue cookie;
            const wxTreeItemId root = tree->GetRootItem();
            if (root.IsOk())
                TreeItemFaults(tree, tree->HasFlag(wxTR_HIDE_ROOT) ? tree->GetFirstChild(root, cookie) : root, &out);
            continue;
        }
        const int need = vrwx::TemplateTextWidth(cs[i], ws[i]);
        if (need > ws[i]->GetSize().x)
            out.push_back(name(i) + " needs " + std::to_string(need) + " pixels, has " +
                          std::to_string(ws[i]->GetSize().x));
    }
    for (size_t i = 0; i < cs.size(); ++i)
        for (size_t j = i + 1; j < cs.size(); ++j) {
            const auto& a = cs[i];
            const auto& b = cs[j];
            if (!ws[i]->IsShown() || !ws[j]->IsShown() || allowed.count({i, j})) continue;
            if (wxRect(a.x, a.y, a.cx, a.cy).Intersects(wxRect(b.x, b.y, b.cx, b.cy))) continue;  // as drawn
            if (ws[i]->GetRect().Intersects(ws[j]->GetRect())) out.push_back(name(i) + " and " + name(j) + " overlap");
        }
    return out;
}

}  // namespace uitest
