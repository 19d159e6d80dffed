// What a person would see wrong in a dialog made from a template: a
// caption or a value cut short, a control cut off by the window or the
// group box it sits in, or two controls drawn over each other.
#pragma once

#include <gtk/gtk.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gdicmn.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/window.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/wx/dialog.h"
#include "ui/controls/AdLabel.h"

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

// The width a control needs for the text it shows now (0: nothing to
// check): a static's one line, a button's or check box's caption as the
// toolkit lays it out, a drop-down list's widest entry with its arrow.
inline int ShownTextWidth(wxWindow* w) {
    GtkWidget* g = static_cast<GtkWidget*>(w->GetHandle());
    if (auto* st = dynamic_cast<wxStaticText*>(w)) {
        const wxString text = st->GetLabel();
        if (text.empty() || text.Contains(wxS("\n"))) return 0;
        int tw = 0, th = 0;
        w->GetTextExtent(text, &tw, &th);
        // Text taller than one line wraps within its width.
        if (th > 0 && w->GetSize().y >= 2 * th) return 0;
        return tw + 1;
    }
    if (auto* label = dynamic_cast<CAdLabel*>(CWnd::FromWx(w))) {
        const CString text = label->GetWindowText();
        if (text.IsEmpty() || text.Find(L'\n') >= 0) return 0;
        int tw = 0, th = 0;
        w->GetTextExtent(wxString(text.c_str()), &tw, &th);
        return tw + 1;
    }
    if (dynamic_cast<wxStaticBox*>(w) || dynamic_cast<wxTextCtrl*>(w)) return 0;
    if (g && (GTK_IS_BUTTON(g) || GTK_IS_COMBO_BOX(g))) {
        int minW = 0, natW = 0;
        gtk_widget_get_preferred_width(g, &minW, &natW);
        // A drop-down list asks for its widest entry; a caption label that
        // gives way (an ellipsis) only for its natural width.
        return GTK_IS_COMBO_BOX(g) ? minW : natW;
    }
    return 0;
}

// A read-only edit whose text, as the toolkit lays it out, ends below (or
// beside) what the edit shows; false for an edit that scrolls its text
// (a scroll bar, or ES_AUTOHSCROLL in its style).
inline bool EditCutsItsText(wxTextCtrl* t, DWORD style) {
    if (t->IsEditable() || t->GetValue().empty()) return false;
    GtkWidget* g = static_cast<GtkWidget*>(t->GetHandle());
    if (!t->IsMultiLine()) {
        if (style & ES_AUTOHSCROLL) return false;
        int tw = 0, th = 0;
        t->GetTextExtent(t->GetValue(), &tw, &th);
        return tw > t->GetClientSize().x;
    }
    // The text view inside its scrolled window: a scroll bar that shows
    // means the text scrolls, not that it is cut.
    if (!g || !GTK_IS_SCROLLED_WINDOW(g)) return false;
    GtkPolicyType h = GTK_POLICY_NEVER, v = GTK_POLICY_NEVER;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(g), &h, &v);
    if (v != GTK_POLICY_NEVER) return false;
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(g));
    if (!view || !GTK_IS_TEXT_VIEW(view)) return false;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    int y = 0, height = 0;
    gtk_text_view_get_line_yrange(GTK_TEXT_VIEW(view), &end, &y, &height);
    GdkRectangle visible{};
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(view), &visible);
    return y + height > visible.y + visible.height;
}

inline std::string Describe(wxWindow* w) {
    const wxRect r = w->GetRect();
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// The faults of a made dialog, as readable lines:
// - every static, button, check box, radio button, drop-down list and tree
//   item whose text (the text it shows now) is wider than its control, and
//   every read-only edit that cuts its text;
// - every visible child that the dialog's client area, or a group box it
//   starts in, does not hold whole (a page in the option frame's box too);
// - every pair of visible controls that overlap although the template does
//   not overlap them (and that `allowed` does not list as {id, id}).
inline std::vector<std::string> LayoutFaults(CDialog& d, const std::set<std::pair<size_t, size_t>>& allowed = {}) {
    std::vector<std::string> out;
    const auto& cs = d.GetTemplate().controls;
    // The template's controls are the window's first children, in order.
    std::vector<wxWindow*> ws;
    for (wxWindow* w : d.GetWxWindow()->GetChildren()) ws.push_back(w);
    if (ws.size() < cs.size()) return {"the window has fewer children than its template"};
    auto name = [&](size_t i) {
        if (i >= cs.size()) return "the window " + Describe(ws[i]);
        std::string text = wxString(cs[i].text).utf8_string();
        if (text.empty()) text = ws[i]->GetLabel().utf8_string();
        return "#" + std::to_string(i) + " \"" + text + "\"";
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
        if (auto* edit = dynamic_cast<wxTextCtrl*>(ws[i])) {
            if (EditCutsItsText(edit, cs[i].style))
                out.push_back(name(i) + " shows its text cut: \"" + edit->GetValue().utf8_string() + "\"");
            continue;
        }
        const int need = std::max(vrwx::TemplateTextWidth(cs[i], ws[i]), ShownTextWidth(ws[i]));
        if (need > ws[i]->GetSize().x)
            out.push_back(name(i) + " needs " + std::to_string(need) + " pixels, has " +
                          std::to_string(ws[i]->GetSize().x));
    }
    // Held whole by the client area and by a group box it starts in.
    const wxRect client(wxPoint(0, 0), d.GetWxWindow()->GetClientSize());
    for (size_t i = 0; i < ws.size(); ++i) {
        if (!ws[i]->IsShown() || ws[i]->IsTopLevel()) continue;
        const wxRect r = ws[i]->GetRect();
        if (!client.Contains(r))
            out.push_back(name(i) + " at " + Describe(ws[i]) + " lies outside the window's " +
                          std::to_string(client.width) + "x" + std::to_string(client.height));
        for (size_t j = 0; j < ws.size(); ++j) {
            if (j == i || !ws[j]->IsShown() || !dynamic_cast<wxStaticBox*>(ws[j])) continue;
            const wxRect box = ws[j]->GetRect();
            if (box.Contains(r.GetTopLeft()) && !box.Contains(r))
                out.push_back(name(i) + " at " + Describe(ws[i]) + " runs out of the group box " + name(j) + " at " +
                              Describe(ws[j]));
        }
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
