// The splash, the About box and its links, the program's icon and link
// cursor.
#include <wx/cursor.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include "app/AboutDlg.h"
#include "app/MainMenu.h"
#include "app/SplashWnd.h"
#include "e2e_app.h"
#include "platform/wx/gdi.h"
#include "ui/logic/shell.h"

namespace {

class AboutSplashTest : public e2e::MainWindowFixture {
protected:
    // Hides and disables the splash and removes the shell hook before the base teardown, so that
    // none of them carries into the next test.
    void TearDown() override {
        CSplashWnd::HideSplash();
        CSplashWnd::EnableSplash(FALSE);
        SetShellOpenHook(nullptr);
        e2e::MainWindowFixture::TearDown();
    }
};

}  // namespace

TEST_F(AboutSplashTest, SplashShowsOnceGoesAfterASecondAndAKeyHidesItWithoutReachingTheWindow) {
    // While disabled, ShowSplash refuses. Once enabled, it shows, and a second call while one is
    // up is refused.
    CSplashWnd::EnableSplash(FALSE);
    EXPECT_FALSE(CSplashWnd::ShowSplash(1000, IDB_SPLASH, nullptr));
    CSplashWnd::EnableSplash(TRUE);
    ASSERT_TRUE(CSplashWnd::ShowSplash(1000, IDB_SPLASH, nullptr));
    EXPECT_FALSE(CSplashWnd::ShowSplash(1000, IDB_SPLASH, nullptr));
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_TRUE(e2e::WaitFor([] { return CSplashWnd::Current() && CSplashWnd::Current()->IsWindowVisible(); }, 2000));
    RECT r;
    CSplashWnd::Current()->GetWindowRect(&r);
    // The splash window is 400 by 220 pixels.
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 220);
    e2e::Screenshot("splash");
    // Timing starts only after the wait for visibility and the screenshot, so it measures just the
    // rest of the 1000 ms display; the test therefore asks for more than 500 ms and allows up to 3
    // s.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(e2e::WaitFor([] { return CSplashWnd::Current() == nullptr; }, 3000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GT(ms, 500);

    // A key pressed in a window of the program while it shows: the splash
    // goes and the window never sees the key.
    CDialog other(vrwx::DlgTemplate{1, L"other", 100, 40, {}, 8, true});
    ASSERT_TRUE(other.Create(nullptr));
    int keys = 0;
    other.MapMessage(WM_KEYDOWN, [&](WPARAM, LPARAM) -> LRESULT {
        ++keys;
        return 0;
    });
    ASSERT_TRUE(CSplashWnd::ShowSplash(1000, IDB_SPLASH, &other));
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    key.SetEventObject(other.GetWxWindow());
    // The key goes synchronously through the dialog's wx handler. Right after it the splash must
    // be gone and the counter must still be zero.
    other.GetWxWindow()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(keys, 0);
    // Lets pending events run before the dialog is destroyed.
    e2e::Pump(100);
    other.DestroyWindow();
}

TEST_F(AboutSplashTest, AboutBoxFromTheHelpMenuShowsTheProductAndOpensItsLinksAsOneArgument) {
    std::vector<std::string> opened;
    // Records each URI instead of opening it; returning true reports that the open worked.
    SetShellOpenHook([&](const CString& uri) {
        opened.push_back(PathToUtf8(uri));
        return true;
    });
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        auto* tlw = dynamic_cast<wxTopLevelWindow*>(dlg.GetWxWindow());
        ASSERT_NE(tlw, nullptr);
        // Exactly one program icon is set, 48 pixels wide.
        ASSERT_EQ(tlw->GetIcons().GetIconCount(), 1u) << "no program icon";
        EXPECT_EQ(tlw->GetIcons().GetIconByIndex(0).GetWidth(), 48);
        EXPECT_FALSE(menucmd::IsPending(ID_HELP_ABOUT));
        bool shown = false;
        // The callback gets the About dialog when it goes modal. The hook it replaces is kept and
        // restored once the command returns.
        auto previous = CDialog::SetModalHook([&](CDialog& d) {
            auto& about = static_cast<CAboutDlg&>(d);
            shown = true;
            EXPECT_EQ(about.GetWindowText(), CString(L"About Veltrisco Recorder"));
            EXPECT_EQ(about.m_title.GetWindowText(), CString(L"Veltrisco Recorder 3.26"));
            EXPECT_TRUE(about.m_homeLink.IsWindowVisible());
            EXPECT_EQ(about.m_homeLink.GetWindowText().Left(8), CString(L"https://"));
            EXPECT_EQ(about.m_supportLink.GetTextColor(), static_cast<COLORREF>(0xFF0000));
            // Beside the main window, so that the picture shows all of it.
            {
                RECT m, r;
                about.GetParentWindow()->GetWindowRect(&m);
                about.GetWindowRect(&r);
                about.MoveWindow(m.right + 8, m.top, r.right - r.left, r.bottom - r.top);
            }
            e2e::Screenshot("about");
            // A press on its body drags it.
            {
                wxWindow* top = about.GetWxWindow();
                const wxPoint before = top->GetPosition();
                // Grabs 4 pixels in from the bottom-left corner of the client area, on the
                // dialog's body rather than on a control.
                const wxPoint grab = top->GetScreenPosition() + wxPoint(4, top->GetClientSize().y - 4);
                wxUIActionSimulator sim;
                sim.MouseMove(grab);
                sim.MouseDown();
                // The drag holds the pointer once the press has reached it.
                EXPECT_TRUE(e2e::WaitFor([] { return wxWindow::GetCapture() != nullptr; }, 3000));
                sim.MouseMove(grab + wxPoint(40, 20));
                // Moving the pointer by (40, 20) must move the window by the same offset.
                const bool moved = e2e::WaitFor([&] { return top->GetPosition() == before + wxPoint(40, 20); }, 3000);
                sim.MouseUp();
                EXPECT_TRUE(e2e::WaitFor([] { return wxWindow::GetCapture() == nullptr; }, 3000));
                EXPECT_TRUE(moved) << "the About box was not dragged by its body";
            }
            about.m_homeLink.SendMessage(WM_LBUTTONDOWN, 0, 0);
            about.m_supportLink.SendMessage(WM_LBUTTONDOWN, 0, 0);
            // IDOK ends the modal dialog, which lets the command sent below return.
            about.SendMessage(WM_COMMAND, IDOK, 0);
        });
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP_ABOUT, 0), 0);
        CDialog::SetModalHook(previous);
        EXPECT_TRUE(shown);
    });
    // Each link press opens exactly one URI, in the order pressed: the home page, then the mail
    // address.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://veltrisco.example/recorder/");
    EXPECT_EQ(opened[1], "mailto:support@veltrisco.example");
}

TEST_F(AboutSplashTest, TheLinkCursorIsTheProgramsOwnPicture) {
    // The program's link-cursor id loads with a null instance and gives a usable wx cursor; an id
    // with no cursor gives null.
    const HCURSOR c = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(IDC_LINK_CURSOR)));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(CursorOf(c).IsOk());
    EXPECT_EQ(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(4321))), nullptr);
}
