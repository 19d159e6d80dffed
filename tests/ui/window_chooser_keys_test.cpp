// The native choosers under the keyboard, as a person types into them (XTest).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/display.h>

#include <cstdio>
#include <string>

#include "platform/text.h"
#include "sample_dialog.h"
#include "ui/controls/VTFileDialog.h"
#include "window_helpers.h"
// Last: the X headers' macros clash with names above.
#include "x_input.h"

using namespace uitest;

namespace {

const wchar_t kFilter[] = L"MP3 File(*.mp3)|*.mp3|WAV File(*.wav)|*.wav||";

TEST(FileDialogs, OneEnterInTheNameFieldOfASaveChooserAcceptsTheTypedName) {
    char dirTmpl[] = "/tmp/vr-ui-enter-XXXXXX";
    const std::string dir = mkdtemp(dirTmpl);
    const CString folder(Utf8ToWide(dir));
    // A file already there: the chooser's completion offers it while the
    // name is typed.
    const std::string existing = dir + "/take one.mp3";
    std::fclose(std::fopen(existing.c_str(), "w"));
    for (const char* typed : {"take two.mp3", "take"}) {
        SCOPED_TRACE(typed);
        bool typedIn = false;
        guint giveUp = 0;
        WhenShown(GTK_TYPE_FILE_CHOOSER_DIALOG, [&typedIn, &giveUp, typed](GtkWidget* w) {
            // The pointer over the chooser gives it the keyboard; the name
            // is typed and Enter pressed once, as a person does.
            XInput input;
            int x = 0, y = 0;
            ASSERT_TRUE(ScreenCentre(w, &x, &y));
            input.MoveTo(x, y);
            input.Type(typed);
            input.Key(XK_Return);
            typedIn = true;
            // A chooser that ignores the Enter stays open: it is cancelled
            // after a while so that the test ends.
            giveUp = g_timeout_add(5000, [](gpointer id) -> gboolean {
                *static_cast<guint*>(id) = 0;
                if (GtkWidget* still = FindGtkToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG))
                    gtk_dialog_response(GTK_DIALOG(still), GTK_RESPONSE_CANCEL);
                return G_SOURCE_REMOVE;
            }, &giveUp);
        });
        CVTFileDialog save(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT, kFilter, nullptr);
        save.m_ofn.lpstrInitialDir = folder.c_str();
        EXPECT_EQ(save.DoModal(), IDOK) << "one Enter did not accept";
        if (giveUp) g_source_remove(giveUp);
        EXPECT_TRUE(typedIn);
        EXPECT_EQ(save.GetPathName(), CString(Utf8ToWide(dir + "/" + typed)));
    }
    std::remove(existing.c_str());
    rmdir(dir.c_str());
}

// The program's file chooser opens near the middle of the screen: its
// top-left corner 230 pixels left of and 180 pixels above the middle, with
// an owner window or without, to open or to save.  The test display runs
// no window manager, so the position asked for is the one it has.
TEST(FileDialogs, OpenNearTheMiddleOfTheScreen) {
    wxRect screen;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        if (wxDisplay(i).IsPrimary()) screen = wxDisplay(i).GetGeometry();
    const wxPoint middle(screen.x + screen.width / 2, screen.y + screen.height / 2);
    CSampleDlg owner;
    ASSERT_TRUE(owner.Create(nullptr));
    owner.MoveWindow(0, 0, 300, 200);
    owner.ShowWindow(SW_SHOW);
    const struct {
        BOOL open;
        CWnd* parent;
    } cases[] = {{TRUE, nullptr}, {TRUE, &owner}, {FALSE, &owner}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.open ? "open" : "save") + (c.parent ? ", owned" : ""));
        wxPoint at(-1, -1);
        WhenShown(GTK_TYPE_FILE_CHOOSER_DIALOG, [&at](GtkWidget* w) {
            // Read once the chooser is on the screen, then cancelled.
            struct Look {
                GtkWidget* w;
                wxPoint* at;
                int triesLeft;
            };
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, 10,
                [](gpointer data) -> gboolean {
                    auto* look = static_cast<Look*>(data);
                    GdkWindow* win = gtk_widget_get_window(look->w);
                    if (!gtk_widget_get_mapped(look->w) || !win)
                        return --look->triesLeft > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
                    gdk_window_get_origin(win, &look->at->x, &look->at->y);
                    gtk_dialog_response(GTK_DIALOG(look->w), GTK_RESPONSE_CANCEL);
                    return G_SOURCE_REMOVE;
                },
                new Look{w, &at, 300}, [](gpointer data) { delete static_cast<Look*>(data); });
        });
        const DWORD flags = c.open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT;
        CVTFileDialog dlg(c.open, nullptr, nullptr, flags, kFilter, c.parent);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(at.x, middle.x - 230);
        EXPECT_EQ(at.y, middle.y - 180);
    }
    owner.DestroyWindow();
}

}  // namespace
