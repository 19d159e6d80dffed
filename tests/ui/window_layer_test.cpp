// The window layer under the X display: posted messages and timers reach
// windows on the GUI thread, controls report to their dialog by id,
// dialogs end as dialogs do (also under a loop nested in theirs, and with
// the toolkit's own boxes and menus above them ended first), the system
// message box answers, and a window moves with its body.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/msgbox.h"
#include "platform/wx/dialog.h"
#include "platform/wx/logic/ctrlid.h"
#include "platform/wx/menu.h"
#include "sample_dialog.h"
#include "window_helpers.h"

using namespace uitest;

namespace {

// A plain top-level window that records what reaches it.
class RecordingWnd : public CWnd {
public:
    RecordingWnd() {
        RECT r{50, 50, 250, 150};
        CreateCustom(WS_VISIBLE, r, nullptr, 0);
    }
    ~RecordingWnd() override { DetachHandle(); }
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_USER + 12 || m == WM_COMMAND || m == WM_TIMER || m == WM_USER + 1) {
            got.push_back(MSG{nullptr, m, w, l, 0});
            onGuiThread = onGuiThread && vrwx::IsGuiThread();
        }
        return CWnd::WindowProc(m, w, l);
    }
    int Count(UINT m, WPARAM w) const {
        int n = 0;
        for (const MSG& g : got)
            if (g.message == m && g.wParam == w) ++n;
        return n;
    }
    std::vector<MSG> got;
    bool onGuiThread = true;
};

TEST(WindowMessages, PostFromAnotherThreadArrivesOnTheGuiThread) {
    RecordingWnd w;
    HWND h = w.GetSafeHwnd();
    std::thread worker([h] {
        EXPECT_TRUE(PostMessage(h, WM_USER + 12, 1, 73));
        EXPECT_TRUE(PostMessage(h, WM_COMMAND, 106, 0));
    });
    worker.join();
    ASSERT_TRUE(PumpFor([&] { return w.got.size() >= 2; }));
    EXPECT_EQ(w.got[0].message, static_cast<UINT>(WM_USER + 12));
    EXPECT_EQ(w.got[0].wParam, 1u);
    EXPECT_EQ(w.got[0].lParam, 73);
    EXPECT_EQ(w.got[1].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(w.got[1].wParam), 106);
    EXPECT_TRUE(w.onGuiThread);
}

TEST(WindowMessages, CoalescedPostsAndSentMessages) {
    RecordingWnd w;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(PostMessageOnce(w.GetSafeHwnd(), WM_COMMAND, 106, 0));
    ASSERT_TRUE(PumpFor([&] { return w.Count(WM_COMMAND, 106) >= 1; }));
    Pump(30);
    EXPECT_EQ(w.Count(WM_COMMAND, 106), 1);  // one tick waits at a time
    EXPECT_TRUE(PostMessageOnce(w.GetSafeHwnd(), WM_COMMAND, 106, 0));
    ASSERT_TRUE(PumpFor([&] { return w.Count(WM_COMMAND, 106) == 2; }));
    // A sent message is a direct call.
    SendMessage(w.GetSafeHwnd(), WM_USER + 1, 5, 6);
    EXPECT_EQ(w.Count(WM_USER + 1, 5), 1);
}

TEST(WindowMessages, PostsToAWindowThatIsGoneAreDropped) {
    HWND h;
    {
        RecordingWnd w;
        h = w.GetSafeHwnd();
        EXPECT_TRUE(PostMessage(h, WM_USER + 12, 0, 0));  // queued, then the window goes
    }
    Pump(30);
    EXPECT_FALSE(PostMessage(h, WM_USER + 12, 0, 0));
    EXPECT_FALSE(IsWindow(h));
}

TEST(WindowTimers, TickUntilKilledAndCanBeSetFromAnyThread) {
    RecordingWnd w;
    EXPECT_EQ(w.SetTimer(7, 20), 7u);
    ASSERT_TRUE(PumpFor([&] { return w.Count(WM_TIMER, 7) >= 3; }));
    EXPECT_TRUE(w.KillTimer(7));
    int n = w.Count(WM_TIMER, 7);
    Pump(80);
    EXPECT_EQ(w.Count(WM_TIMER, 7), n);
    EXPECT_FALSE(w.KillTimer(7));

    HWND h = w.GetSafeHwnd();
    std::thread([h] { EXPECT_EQ(SetTimer(h, 9, 15, nullptr), 9u); }).join();
    ASSERT_TRUE(PumpFor([&] { return w.Count(WM_TIMER, 9) >= 2; }));
    EXPECT_TRUE(w.onGuiThread);
    w.KillTimer(9);
}

// A timer's tick that runs a nested loop (a box it opens): a timer with a
// proc, as the heartbeat's, ticks on inside it; a WM_TIMER handler is not
// entered again until it has returned.
struct NestedTicks {
    static inline int procTicks = 0, procDepth = 0, procMaxDepth = 0;
    static inline bool innerPumpSawTicks = false;
    static void Proc(HWND, UINT, UINT_PTR, DWORD) {
        ++procTicks;
        procMaxDepth = std::max(procMaxDepth, ++procDepth);
        if (procTicks == 1) innerPumpSawTicks = PumpFor([] { return procTicks >= 4; });
        --procDepth;
    }
};

class NestingTimerWnd : public RecordingWnd {
public:
    void OnTimer(UINT_PTR id) override {
        if (id != 7) return;
        maxDepth = std::max(maxDepth, ++depth);
        // Runs on while the proc timer ticks a few times: time enough for
        // this timer to come due again.
        if (++ticks == 1) {
            const int from = NestedTicks::procTicks;
            innerPumpDone = PumpFor([from] { return NestedTicks::procTicks >= from + 5; });
        }
        --depth;
    }
    int ticks = 0, depth = 0, maxDepth = 0;
    bool innerPumpDone = false;
};

TEST(WindowTimers, AProcTicksOnInsideItsOwnNestedLoopAndAWmTimerHandlerIsNotEnteredAgain) {
    {
        RecordingWnd w;
        ASSERT_NE(SetTimer(w.GetSafeHwnd(), 8, 10, &NestedTicks::Proc), 0u);
        ASSERT_TRUE(PumpFor([] { return NestedTicks::procTicks >= 4 && NestedTicks::procDepth == 0; }));
        w.KillTimer(8);
        EXPECT_TRUE(NestedTicks::innerPumpSawTicks) << "the proc's timer stopped while its proc ran a nested loop";
        EXPECT_EQ(NestedTicks::procMaxDepth, 2);
    }
    {
        NestingTimerWnd w;
        NestedTicks::procTicks = 4;  // past the first tick's nested loop
        ASSERT_NE(SetTimer(w.GetSafeHwnd(), 8, 10, &NestedTicks::Proc), 0u);
        w.SetTimer(7, 10);
        ASSERT_TRUE(PumpFor([&] { return w.ticks >= 2; }));
        w.KillTimer(7);
        w.KillTimer(8);
        EXPECT_TRUE(w.innerPumpDone);
        EXPECT_EQ(w.maxDepth, 1) << "the WM_TIMER handler was entered again inside its own nested loop";
    }
}

// A dialog whose handlers count what reaches them.
class CountingDlg : public CSampleDlg {
public:
    CountingDlg() {
        MapClicked(IDC_BUTTON, [this] { ++clicks; });
        MapClicked(IDC_RESERVED, [this] { ++reserved; });
        MapClicked(IDC_CHECK, [this] { ++checks; });
        MapCommand(IDC_EDIT, EN_CHANGE, [this] { ++edits; });
        MapCommand(IDC_COMBO, CBN_SELCHANGE, [this] { ++selections; });
        MapMessage(WM_HSCROLL, [this](WPARAM w, LPARAM l) {
            scrollCodes.push_back(LOWORD(w));
            scrollFrom = reinterpret_cast<HWND>(l);
            return 0;
        });
        MapNotify(IDC_SLIDER, NM_RELEASEDCAPTURE, [this](NMHDR*, LRESULT*) { ++released; });
    }
    ~CountingDlg() override { DetachHandle(); }
    void OnOK() override {
        ++oks;
        CDialog::OnOK();
    }
    void OnCancel() override {
        ++cancels;
        CDialog::OnCancel();
    }
    int clicks = 0, reserved = 0, checks = 0, edits = 0, selections = 0, released = 0, oks = 0, cancels = 0;
    std::vector<int> scrollCodes;
    HWND scrollFrom = nullptr;
};

TEST(Dialogs, ControlsReportToTheirHandlersById) {
    CountingDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_SAMPLE, nullptr));
    wxWindow* top = dlg.GetWxWindow();
    auto ctl = [&dlg](UINT id) { return dlg.GetDlgItem(static_cast<int>(id))->GetWxWindow(); };

    Fire(ctl(IDC_BUTTON), wxEVT_BUTTON);
    EXPECT_EQ(dlg.clicks, 1);
    // 5100 is the toolkit's OK id: the program's control of that id is
    // still its own.
    EXPECT_NE(ctl(IDC_RESERVED)->GetId(), wxID_OK);
    Fire(ctl(IDC_RESERVED), wxEVT_BUTTON);
    EXPECT_EQ(dlg.reserved, 1);
    EXPECT_EQ(dlg.oks, 0);
    EXPECT_EQ(dlg.GetDlgItem(IDC_RESERVED)->GetDlgCtrlID(), 5100);

    static_cast<wxCheckBox*>(ctl(IDC_CHECK))->SetValue(true);
    Fire(ctl(IDC_CHECK), wxEVT_CHECKBOX, 1);
    EXPECT_EQ(dlg.checks, 1);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_CHECKED));

    int editsBefore = dlg.edits;
    dlg.m_edit.SetWindowText(L"abc");
    EXPECT_EQ(dlg.edits, editsBefore + 1);

    static_cast<wxChoice*>(ctl(IDC_COMBO))->SetSelection(2);
    Fire(ctl(IDC_COMBO), wxEVT_CHOICE, 2);
    EXPECT_EQ(dlg.selections, 1);
    EXPECT_EQ(dlg.m_combo.GetCurSel(), 2);

    wxSlider* slider = static_cast<wxSlider*>(ctl(IDC_SLIDER));
    slider->SetValue(44);
    wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), 44);
    track.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(track);
    wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), 44);
    release.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(release);
    EXPECT_EQ(dlg.scrollCodes, (std::vector<int>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
    EXPECT_EQ(dlg.scrollFrom, dlg.GetDlgItem(IDC_SLIDER)->GetSafeHwnd());
    EXPECT_EQ(dlg.released, 1);

    // IDOK is the toolkit's OK button; pressing it runs OnOK.
    EXPECT_EQ(ctl(IDOK)->GetId(), wxID_OK);
    Fire(ctl(IDOK), wxEVT_BUTTON);
    EXPECT_EQ(dlg.oks, 1);
    EXPECT_EQ(dlg.GetResult(), IDOK);
    EXPECT_FALSE(top->IsShown());  // a modeless dialog ends by hiding
}

TEST(Dialogs, ARealClickReachesTheHandler) {
    CountingDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.ShowWindow(SW_SHOW);
    vrwx::ShowNow(dlg.GetWxWindow());
    Pump(100);
    wxWindow* button = dlg.GetDlgItem(IDC_BUTTON)->GetWxWindow();
    wxUIActionSimulator sim;
    sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(10, 6));
    Pump(50);
    sim.MouseClick();
    ASSERT_TRUE(PumpFor([&] { return dlg.clicks == 1; })) << "no click arrived";
}

TEST(Dialogs, EscapeAndCloseCancelEnterConfirms) {
    CountingDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    wxWindow* top = dlg.GetWxWindow();
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(top);
    top->GetEventHandler()->ProcessEvent(esc);
    EXPECT_EQ(dlg.cancels, 1);
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, top->GetId());
    close.SetEventObject(top);
    close.SetCanVeto(true);
    top->GetEventHandler()->ProcessEvent(close);
    EXPECT_EQ(dlg.cancels, 2);
    EXPECT_TRUE(dlg.HasWindow());  // closing never destroys behind the program's back
    dlg.m_edit.SetFocus();
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(top);
    top->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(dlg.oks, 1);
}

TEST(Dialogs, ModalDialogsEndWithTheirResult) {
    // A real modal loop, ended by a posted message's handler.
    CountingDlg dlg;
    dlg.MapMessage(WM_USER + 5, [&dlg](WPARAM, LPARAM) {
        dlg.EndDialog(IDNO);
        return 0;
    });
    HWND h = dlg.GetSafeHwnd();
    std::thread poster([h] {
        while (!PostMessage(h, WM_USER + 5, 0, 0)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_EQ(dlg.DoModal(), IDNO);
    poster.join();
    EXPECT_FALSE(dlg.HasWindow());
    EXPECT_FALSE(dlg.m_list.HasWindow());

    // The test hook drives a dialog without a loop; the same object runs again.
    CDialog::ModalHook prev = CDialog::SetModalHook([](CDialog& d) {
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.clicks, 1);
    CDialog::SetModalHook([](CDialog&) {});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // left open: cancelled
    CDialog::SetModalHook(prev);
}

namespace {

// A main window as the program's: a frame with its own modal loop.
const vrwx::DlgTemplate kFrameTemplate = {900, L"Frame", 120, 60, {}, 8, false, true, false, false};

// Runs fn from the loop of the dialog d once it shows (a posted message's
// handler, as a command of the window runs).
void WhenRunning(CDialog& d, std::function<void()> fn) {
    d.MapMessage(WM_USER + 6, [fn = std::move(fn)](WPARAM, LPARAM) {
        fn();
        return 0;
    });
    d.PostMessage(WM_USER + 6, 0, 0);
}

}  // namespace

// A modal window's end asked for while a loop nested in its own runs (a
// dialog above it) is kept until that loop has returned, not lost.
TEST(Dialogs, AnEndAskedForUnderANestedLoopEndsTheWindowOnceThatLoopReturns) {
    CDialog frame(kFrameTemplate);
    CountingDlg above;
    WhenRunning(frame, [&] {
        WhenRunning(above, [&] {
            frame.EndDialog(IDOK);
            above.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(above.DoModal(), IDCANCEL);
    });
    EXPECT_EQ(frame.DoModal(), IDOK);
}

// What opens above a modal window is ended innermost first, the toolkit's
// own windows included: a popup menu, then the system box under it, then
// the program's dialog under that; then nothing is left above it.
TEST(Dialogs, TheInnermostWindowAboveOneIsEndedTheToolkitsOwnIncluded) {
    CDialog frame(kFrameTemplate);
    CountingDlg dialog;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 40001, L"Item");
    std::vector<std::string> ended;
    WhenRunning(frame, [&] {
        WhenRunning(dialog, [&] {
            WhenShown(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget*) {
                WhenMenuShown([&](GtkWidget*) {
                    EXPECT_TRUE(CDialog::EndInnermostModalAbove(&frame));  // the menu
                });
                EXPECT_FALSE(menu.TrackPopupMenu(TPM_RETURNCMD, 60, 60, &dialog));
                ended.push_back("menu");
                EXPECT_TRUE(CDialog::EndInnermostModalAbove(&frame));  // the box
            });
            EXPECT_EQ(MessageBox(dialog.GetSafeHwnd(), L"Recording failed!", L"Veltrisco", MB_YESNO), IDNO);
            ended.push_back("box");
            EXPECT_TRUE(CDialog::EndInnermostModalAbove(&frame));  // the dialog
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        ended.push_back("dialog");
        EXPECT_FALSE(CDialog::EndInnermostModalAbove(&frame));
        frame.EndDialog(IDOK);
    });
    EXPECT_EQ(frame.DoModal(), IDOK);
    EXPECT_EQ(ended, (std::vector<std::string>{"menu", "box", "dialog"}));
}

TEST(SystemMessageBox, TheRecorderAnswersWithoutABox) {
    CMessageBoxRecorder rec(IDNO);
    EXPECT_EQ(MessageBox(nullptr, L"Recording failed!", L"Veltrisco", MB_OK | MB_ICONERROR), IDNO);
    int fromWorker = 0;
    std::thread([&] { fromWorker = MessageBox(nullptr, L"Device error", nullptr, MB_OK); }).join();
    EXPECT_EQ(fromWorker, IDNO);
    ASSERT_EQ(rec.Count(), 2u);
    EXPECT_EQ(rec.Boxes()[0].text, L"Recording failed!");
    EXPECT_EQ(FindGtkToplevel(GTK_TYPE_MESSAGE_DIALOG), nullptr);
}

TEST(SystemMessageBox, TheRealBoxAnswersAndAClosedQuestionIsNo) {
    WhenShown(GTK_TYPE_MESSAGE_DIALOG, [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_YES); });
    EXPECT_EQ(MessageBox(nullptr, L"Overwrite?", L"Veltrisco", MB_YESNO | MB_ICONQUESTION), IDYES);
    WhenShown(GTK_TYPE_MESSAGE_DIALOG,
              [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT); });
    EXPECT_EQ(MessageBox(nullptr, L"Overwrite?", L"Veltrisco", MB_YESNO), IDNO);
    // From another thread the box still shows on the GUI thread.
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = MessageBox(nullptr, L"Device error", L"Error", MB_OKCANCEL); });
    WhenShown(GTK_TYPE_MESSAGE_DIALOG, [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); });
    ASSERT_TRUE(PumpFor([&] { return answer != 0; }, 5000));
    worker.join();
    EXPECT_EQ(answer, IDCANCEL);
}

// A text of any length: the box stays inside the monitor's work area with
// its button on it; a path too long for a line is shortened in its middle,
// and a text too tall scrolls.
TEST(SystemMessageBox, AnyTextFitsTheMonitorWithItsButtonOnIt) {
    auto path = [](int chars) {
        std::wstring p = L"/tmp";
        while (static_cast<int>(p.size()) < chars - 9) p += L"/a_folder";
        return p.substr(0, chars - 9) + L"/take.wav";
    };
    std::wstring lines;
    for (int i = 0; i < 300; ++i) lines += L"Line " + std::to_wstring(i) + L" of a long report\r\n";
    const struct {
        const char* what;
        std::wstring text;
        bool shortened;
    } cases[] = {
        {"a 5,000-character path", L"Recording failed!\r\nThe file \"" + path(5000) + L"\" cannot be written", true},
        {"a 100,000-character path", L"Recording failed!\r\nThe file \"" + path(100000) + L"\" cannot be written",
         true},
        {"300 lines", lines, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ToolkitBoxLook look;
        AnswerToolkitBoxOk(&look);
        EXPECT_EQ(MessageBox(nullptr, c.text.c_str(), L"Veltrisco", MB_OK | MB_ICONERROR), IDOK);
        EXPECT_EQ(look.Faults(), "");
        if (c.shortened) {
            EXPECT_NE(look.text.find("\u2026"), std::string::npos) << "not shortened: " << look.text.substr(0, 300);
            EXPECT_NE(look.text.find("take.wav"), std::string::npos);
        }
    }
}

TEST(WindowDrag, TheBodyMovesTheWindow) {
    CSampleDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.MapMessage(WM_LBUTTONDOWN, [&dlg](WPARAM, LPARAM) {
        dlg.PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    });
    wxWindow* top = dlg.GetWxWindow();
    top->Move(100, 100);
    vrwx::ShowNow(top);
    Pump(100);
    wxPoint before = top->GetPosition();
    wxUIActionSimulator sim;
    wxPoint grab = top->GetScreenPosition() + wxPoint(top->GetClientSize().x - 8, top->GetClientSize().y / 2);
    sim.MouseMove(grab);
    Pump(50);
    sim.MouseDown();
    Pump(100);
    sim.MouseMove(grab + wxPoint(40, 25));
    Pump(100);
    sim.MouseMove(grab + wxPoint(60, 30));
    Pump(100);
    sim.MouseUp();
    PumpFor([&] { return top->GetPosition() == before + wxPoint(60, 30); });
    wxPoint after = top->GetPosition();
    EXPECT_EQ(after.x - before.x, 60);
    EXPECT_EQ(after.y - before.y, 30);
}

TEST(Menus, PopupCommandsReachTheOwnerAndUpdateHandlersRun) {
    RecordingWnd owner;
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 32822, L"Pause/Continue");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 32841, L"Disable Skin");
    EXPECT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_EQ(menu.GetMenuState(32841, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    owner.MapUpdateUI(32822, [](CCmdUI* ui) {
        ui->SetText(L"Pause");
        ui->SetCheck(1);
    });
    owner.RunUpdateUI(&menu);
    CString text;
    menu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, L"Pause");
    EXPECT_EQ(menu.GetMenuState(32822, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);

    vrwx::ShowNow(owner.GetWxWindow());
    Pump(50);
    // Choose the first item of the popup as soon as it opens.
    WhenMenuShown([](GtkWidget* m) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(m));
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(m), GTK_WIDGET(items->data), TRUE);
        g_list_free(items);
    });
    wxPoint at = owner.GetWxWindow()->GetScreenPosition() + wxPoint(20, 20);
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, &owner));
    ASSERT_TRUE(PumpFor([&] { return owner.Count(WM_COMMAND, 32822) == 1; }));
}

}  // namespace
