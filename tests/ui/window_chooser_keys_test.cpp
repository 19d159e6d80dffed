// The native choosers under the keyboard, as a person types into them (XTest).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/text.h"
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

}  // namespace
