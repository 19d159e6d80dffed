// The system's standard message box, drawn with the toolkit's message
// dialog.  Boxes from other threads are shown on the GUI thread while the
// caller waits, as the system's box blocks its caller.  A box never leaves
// the monitor's work area, whatever its text.
#include <gtk/gtk.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <string>

#include "platform/wx/sysmsgbox.h"
#include "platform/wx/logic/textfit.h"
#include "platform/wx/wnd.h"
#include "platform/wx/wxlayer.h"

namespace vrwx {

namespace {

MessageBoxHandler g_previous;
bool g_installed = false;

// What the window manager's frame adds to a box's height, at least.
constexpr int kFrameHeight = 48;
// The widest line of a box's text, in average characters.
constexpr int kLineChars = 50;

// The work area of the monitor a window shows on (the first monitor's
// before it shows).
GdkRectangle WorkAreaOf(GtkWidget* w) {
    GdkRectangle work{0, 0, 1024, 768};
    GdkDisplay* display = gtk_widget_get_display(w);
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(w));
    GdkWindow* at = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    GdkMonitor* monitor =
        at ? gdk_display_get_monitor_at_window(display, at) : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &work);
    return work;
}

// The text as the box shows it: wrapped to kLineChars average characters
// of the toolkit's font (less where the monitor is narrower), a path too
// long for a line shortened in its middle.
std::wstring FitToWidth(const std::wstring& text, wxWindow* near) {
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    int display = near ? wxDisplay::GetFromWindow(near) : 0;
    if (display == wxNOT_FOUND) display = 0;
    const int workWidth = wxDisplay(static_cast<unsigned>(display)).GetClientArea().width;
    const int width = std::min(kLineChars * dc.GetCharWidth(), workWidth - 160);
    const vrwx::TextMeasure measure = [&dc](const CString& s) { return dc.GetTextExtent(wxString(s)).x; };
    std::wstring out;
    for (const CString& line : vrwx::WrapToWidth(CString(text), width, measure))
        out += (out.empty() ? L"" : L"\n") + line;
    return out;
}

// As the toolkit's box is made, before it takes its size: its text goes
// into a scrolled window that grows with the text as far as the work area
// lets the box grow.
void ScrollTallText(GtkMessageDialog* dlg) {
    GtkWidget* area = gtk_message_dialog_get_message_area(dlg);
    const GdkRectangle work = WorkAreaOf(GTK_WIDGET(dlg));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    int position = 0;
    for (GList* l = children; l; l = l->next, ++position) {
        GtkWidget* label = GTK_WIDGET(l->data);
        if (!GTK_IS_LABEL(label) || !gtk_widget_get_visible(label)) continue;
        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroll), TRUE);
        gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroll), TRUE);
        g_object_ref(label);
        gtk_container_remove(GTK_CONTAINER(area), label);
        gtk_container_add(GTK_CONTAINER(scroll), label);
        g_object_unref(label);
        gtk_box_pack_start(GTK_BOX(area), scroll, TRUE, TRUE, 0);
        gtk_box_reorder_child(GTK_BOX(area), scroll, position);
        gtk_widget_show(scroll);
        // As tall as its text, unless the work area is lower: then the text
        // scrolls.
        int textHeight = 0, boxHeight = 0, unused = 0;
        gtk_widget_get_preferred_height(label, &unused, &textHeight);
        gtk_widget_get_preferred_height(GTK_WIDGET(dlg), &unused, &boxHeight);
        const int excess = boxHeight - (work.height - kFrameHeight);
        if (excess > 0)
            gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroll), std::max(1, textHeight - excess));
    }
    g_list_free(children);
}

// A toplevel window is realized (its window made) before it is laid out
// and mapped: the place to change what a toolkit box holds.
gboolean OnRealize(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 1) return TRUE;
    GObject* made = G_OBJECT(g_value_get_object(&params[0]));
    if (GTK_IS_MESSAGE_DIALOG(made)) ScrollTallText(GTK_MESSAGE_DIALOG(made));
    return TRUE;  // stays for the next box
}

int ShowOnGui(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    wxWindow* parent = nullptr;
    if (CWnd* w = CWnd::FromHandle(owner))
        if (w->GetWxWindow()) parent = wxGetTopLevelParent(w->GetWxWindow());
    long style = wxCENTRE;
    UINT buttons = type & 0x0Fu;
    switch (buttons) {
        case MB_OKCANCEL: style |= wxOK | wxCANCEL; break;
        case MB_ABORTRETRYIGNORE: style |= wxYES_NO | wxCANCEL; break;
        case MB_YESNOCANCEL: style |= wxYES_NO | wxCANCEL; break;
        case MB_YESNO: style |= wxYES_NO; break;
        case MB_RETRYCANCEL: style |= wxOK | wxCANCEL; break;
        default: style |= wxOK; break;
    }
    switch (type & 0xF0u) {
        case MB_ICONERROR: style |= wxICON_ERROR; break;
        case MB_ICONQUESTION: style |= wxICON_QUESTION; break;
        case MB_ICONWARNING: style |= wxICON_WARNING; break;
        case MB_ICONINFORMATION: style |= wxICON_INFORMATION; break;
        default: break;
    }
    wxMessageDialog dlg(parent, wxString(FitToWidth(text, parent)), wxString(caption), style);
    if (buttons == MB_ABORTRETRYIGNORE) dlg.SetYesNoCancelLabels(wxS("&Abort"), wxS("&Retry"), wxS("&Ignore"));
    if (buttons == MB_RETRYCANCEL) dlg.SetOKCancelLabels(wxS("&Retry"), wxS("Cancel"));
    const guint realize = g_signal_lookup("realize", GTK_TYPE_WIDGET);
    const gulong hook = g_signal_add_emission_hook(realize, 0, OnRealize, nullptr, nullptr);
    int r = dlg.ShowModal();
    g_signal_remove_emission_hook(realize, hook);
    switch (buttons) {
        case MB_OKCANCEL: return r == wxID_OK ? IDOK : IDCANCEL;
        case MB_ABORTRETRYIGNORE: return r == wxID_YES ? IDABORT : (r == wxID_NO ? IDRETRY : IDIGNORE);
        case MB_YESNOCANCEL: return r == wxID_YES ? IDYES : (r == wxID_NO ? IDNO : IDCANCEL);
        // A yes/no box closed without an answer is a No, never a Yes.
        case MB_YESNO: return r == wxID_YES ? IDYES : IDNO;
        case MB_RETRYCANCEL: return r == wxID_OK ? IDRETRY : IDCANCEL;
        default: return IDOK;
    }
}

}  // namespace

MessageBoxHandler SystemMessageBoxHandler() {
    return [](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) -> int {
        int result = IDCANCEL;
        RunOnGuiAndWait([&] { result = ShowOnGui(owner, text, caption, type); });
        return result;
    };
}

void InstallSystemMessageBox() {
    if (g_installed) return;
    g_previous = SetMessageBoxHandler(SystemMessageBoxHandler());
    g_installed = true;
}

void RemoveSystemMessageBox() {
    if (!g_installed) return;
    SetMessageBoxHandler(g_previous);
    g_previous = nullptr;
    g_installed = false;
}

}  // namespace vrwx
