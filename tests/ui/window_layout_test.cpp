// Template layouts under the X display: controls made from a template are
// at least as large as the toolkit needs to draw them, and keep clear of
// their neighbours.  (These tests run with G_DEBUG=fatal-criticals: a
// control squeezed below its minimum makes the toolkit complain, and that
// ends the run.)
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/wx/dialog.h"
#include "window_helpers.h"

using namespace uitest;
using vrwx::DlgKind;

namespace {

wxSize ToolkitMinimum(wxWindow* w) {
    GtkRequisition need{};
    gtk_widget_get_preferred_size(w->GetHandle(), &need, nullptr);
    return {need.width, need.height};
}

// Every pair of the dialog's visible controls that overlap, as "a/b" ids.
std::vector<std::string> Overlaps(CDialog& d) {
    std::vector<std::string> out;
    const auto& cs = d.GetTemplate().controls;
    for (size_t i = 0; i < cs.size(); ++i)
        for (size_t j = i + 1; j < cs.size(); ++j) {
            wxRect a = d.GetDlgItem(static_cast<int>(cs[i].id))->GetWxWindow()->GetRect();
            wxRect b = d.GetDlgItem(static_cast<int>(cs[j].id))->GetWxWindow()->GetRect();
            if (a.Intersects(b)) out.push_back(std::to_string(cs[i].id) + "/" + std::to_string(cs[j].id));
        }
    return out;
}

TEST(TemplateLayout, SpinArrowsBesideTheirEditFitWithoutOverlap) {
    // Two rows of "check box, edit, arrows, unit", as a filter page has them.
    static const vrwx::DlgTemplate t = {
        950,
        L"Filters",
        190,
        60,
        {{DlgKind::CheckBox, 11, L"HighPass", 8, 28, 50, 10},
         {DlgKind::Edit, 12, L"", 60, 26, 40, 12, ES_READONLY},
         {DlgKind::Spin, 13, L"", 102, 26, 30, 12},
         {DlgKind::Static, 14, L"Hz", 136, 28, 14, 8},
         {DlgKind::CheckBox, 21, L"LowPass", 8, 42, 50, 10},
         {DlgKind::Edit, 22, L"", 60, 40, 40, 12, ES_READONLY},
         {DlgKind::Spin, 23, L"", 102, 40, 30, 12, UDS_HORZ},
         {DlgKind::Static, 24, L"Hz", 136, 42, 14, 8}}};
    CDialog d(t);
    ASSERT_TRUE(d.Create());
    d.ShowWindow(SW_SHOW);
    Pump(50);
    for (int id : {13, 23}) {
        wxWindow* spin = d.GetDlgItem(id)->GetWxWindow();
        const wxSize min = ToolkitMinimum(spin), got = spin->GetSize();
        EXPECT_GE(got.x, min.x) << id;
        EXPECT_GE(got.y, min.y) << id;
    }
    EXPECT_EQ(Overlaps(d), std::vector<std::string>{});
    d.DestroyWindow();
}

// A list box shows a horizontal scroll bar only with WS_HSCROLL: without
// it a line wider than the list is cut, and no bar lies over the list's
// last line (the check list included).
TEST(TemplateLayout, AListBoxScrollsSidewaysOnlyWithItsStyleForIt) {
    struct Case {
        const char* what;
        DWORD style;
        bool bar;
    } cases[] = {
        {"list", WS_VSCROLL, false},
        {"check list", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL, false},
        {"list with WS_HSCROLL", WS_VSCROLL | WS_HSCROLL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vrwx::DlgTemplate t = {951, L"Lines", 120, 60, {{DlgKind::ListBox, 11, L"", 6, 6, 80, 36, c.style}}};
        CDialog d(t);
        ASSERT_TRUE(d.Create());
        auto* list = static_cast<CListBox*>(d.GetDlgItem(11));
        for (const wchar_t* line : {L"Short", L"Monitor of a sound card whose name runs far past the list's edge"})
            list->AddString(line);
        d.ShowWindow(SW_SHOW);
        Pump(50);
        wxWindow* w = list->GetWxWindow();
        ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(w->GetHandle()));
        GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(w->GetHandle()));
        EXPECT_EQ(gtk_widget_get_child_visible(bar) != FALSE, c.bar);
        // The size the template gives holds: the long line asks for no more.
        EXPECT_GE(w->GetSize().x, ToolkitMinimum(w).x);
        d.DestroyWindow();
    }
}

}  // namespace
