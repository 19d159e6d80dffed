// The program's message and progress boxes and its custom controls under
// the X display: made, drawn into bitmaps and sampled, driven by their
// events.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/dataobj.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>

#include "platform/text.h"
#include "platform/wx/filedlg.h"
#include "sample_dialog.h"
#include "ui/DlgMsg.h"
#include "ui/controls/VTFileDialog.h"
#include "ui/logic/shell.h"
#include "window_helpers.h"

using namespace uitest;

namespace {

// ---------------------------------------------------------------------
// CDlgMsg

struct BoxLook {
    // Index 0..2 follows m_btnFunc1..m_btnFunc3, the same order LookOf reads them in and the
    // cases' press values use.
    bool visible[3];
    CString text[3];
    // Index of the button that holds the keyboard focus, or -1 when none of the three has it.
    int focus;
};

// Reads the three function buttons' shown state, captions and focus. Every caller runs it inside
// the modal hook, so it sees the box while the box is up.
BoxLook LookOf(CDlgMsg& d) {
    BoxLook l{};
    CButton* b[3] = {&d.m_btnFunc1, &d.m_btnFunc2, &d.m_btnFunc3};
    for (int i = 0; i < 3; ++i) {
        l.visible[i] = b[i]->GetWxWindow()->IsShown();
        l.text[i] = b[i]->GetWindowText();
    }
    l.focus = -1;
    // Compares window pointers, so focus counts only when it is on one of these three CButton
    // objects; focus anywhere else leaves -1.
    for (int i = 0; i < 3; ++i)
        if (CWnd::GetFocus() == b[i]) l.focus = i;
    return l;
}

// Each case shows a box of one type and presses one slot, or Esc, from inside the modal hook. It
// then compares the return value, caption and text, and each button's visibility, caption and
// focus, with what DlgMsgLayoutForType gives for that type.
TEST(MessageBoxWindow, ShowsTheButtonsOfItsTypeAndReturnsThePressedOne) {
    struct Case {
        int type;
        int press;  // button 0..2, or -1 for Esc
        int result;
    } cases[] = {
        {DLGMSG_OK, 2, IDOK},         {DLGMSG_OK, -1, IDCANCEL},     {DLGMSG_OKCANCEL, 1, IDOK},
        {DLGMSG_YESNO, 1, IDYES},     {DLGMSG_YESNO, 2, IDNO},       {DLGMSG_YESNO, -1, IDCANCEL},
        {DLGMSG_YESNOCANCEL, 0, IDYES}, {DLGMSG_ABORTRETRYIGNORE, 0, IDABORT}, {DLGMSG_RETRYCANCEL, 1, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " press " << c.press);
        CDlgMsg dlg;
        BoxLook look{};
        CString caption, text;
        // The hook runs once the dialog is modal. It records what is shown, then ends the box by
        // sending the WM_COMMAND a click would send, so ShowMsg returns without user input. The
        // earlier hook is put back after each case, so no case's hook runs in the next one.
        CDialog::ModalHook prev = CDialog::SetModalHook([&](CDialog& d) {
            auto& m = static_cast<CDlgMsg&>(d);
            look = LookOf(m);
            caption = m.GetWindowText();
            text = m.m_editText.GetWindowText();
            if (c.press < 0)
                d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // Esc
            else
                d.SendMessage(WM_COMMAND, MAKEWPARAM(c.press == 0 ? IDC_DLGMSG_FUNC1 : c.press == 1 ? IDC_DLGMSG_FUNC2
                                                                                                   : IDC_DLGMSG_FUNC3,
                                                     BN_CLICKED),
                              0);
        });
        // The -1 and FALSE ask for neither a countdown nor a check box; the next test turns both
        // on with 5 and TRUE.
        int r = dlg.ShowMsg(L"Some file is being played", c.type, L"Veltrisco", -1, FALSE);
        CDialog::SetModalHook(prev);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(caption, L"Veltrisco");
        EXPECT_EQ(text, L"Some file is being played");
        // Button captions are compared only for buttons the layout marks visible; hidden buttons
        // are checked for visibility alone.
        DlgMsgLayout want = DlgMsgLayoutForType(c.type);
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(look.visible[b], want.button[b].visible) << "button " << b;
            if (want.button[b].visible) {
                EXPECT_EQ(look.text[b], want.button[b].text);
            }
        }
        EXPECT_EQ(look.focus, static_cast<int>(want.focus));
    }
}

TEST(MessageBoxWindow, CheckBoxAndCountdownShowOnlyWhenAsked) {
    CDlgMsg dlg;
    // Both flags start true, so a hook that never ran would fail the EXPECT_FALSE checks below.
    bool checkShown = true, countdownShown = true;
    CDialog::ModalHook prev = CDialog::SetModalHook([&](CDialog& d) {
        auto& m = static_cast<CDlgMsg&>(d);
        checkShown = m.m_chkDontShow.GetWxWindow()->IsShown();
        countdownShown = m.m_stcCountdown.GetWxWindow()->IsShown();
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DLGMSG_FUNC3, BN_CLICKED), 0);
    });
    dlg.ShowMsg(L"x", DLGMSG_OK, L"Veltrisco", -1, FALSE);
    EXPECT_FALSE(checkShown);
    EXPECT_FALSE(countdownShown);
    EXPECT_FALSE(dlg.GetCheck());

    CDialog::SetModalHook([&](CDialog& d) {
        auto& m = static_cast<CDlgMsg&>(d);
        checkShown = m.m_chkDontShow.GetWxWindow()->IsShown();
        countdownShown = m.m_stcCountdown.GetWxWindow()->IsShown();
        // Checked and then unchecked, each followed by the notification a click sends. GetCheck
        // after the box closes must give the last state, not the first change.
        m.m_chkDontShow.SetCheck(BST_CHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DLGMSG_CHECK, BN_CLICKED), 0);
        m.m_chkDontShow.SetCheck(BST_UNCHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DLGMSG_CHECK, BN_CLICKED), 0);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DLGMSG_FUNC3, BN_CLICKED), 0);
    });
    // A countdown of 5 with TRUE is the call that must show both the check box and the countdown
    // label.
    dlg.ShowMsg(L"x", DLGMSG_OK, L"System Hotkey Conflict", 5, TRUE);
    CDialog::SetModalHook(prev);
    EXPECT_TRUE(checkShown);
    EXPECT_TRUE(countdownShown);
    EXPECT_FALSE(dlg.GetCheck());
}

// A text of any length: the box stays inside the monitor's work area with
// its buttons on it; a path too long for a line is shortened in its middle,
// and a text too tall scrolls.
TEST(MessageBoxWindow, AnyTextFitsTheMonitorWithItsButtonsOnIt) {
    // Three hundred short lines are far taller than any monitor, so the box cannot simply grow to
    // hold them.
    CString longLines;
    for (int i = 0; i < 300; ++i) longLines += CString::FormatNew(L"Line %d of a long report\r\n", i);
    // Builds a path of exactly `chars` characters: '/a_folder' pieces are added until the text is
    // at least chars-9 long, it is cut to chars-9, and the 9-character '/take.wav' is appended.
    // For 5000 this gives 4991 characters of folders plus the file name.
    auto path = [](int chars) {
        CString p = L"/tmp";
        while (p.GetLength() < chars - 9) p += L"/a_folder";
        return p.Left(chars - 9) + L"/take.wav";
    };
    const struct {
        const char* what;
        CString text;
        // True when the shown text must hold the ellipsis U+2026 that marks a middle-shortened
        // path.
        bool shortened;
    } cases[] = {
        {"a 5,000-character path", L"Free space on \"" + path(5000) + L"\" is not enough!", true},
        {"a 100,000-character path", L"Free space on \"" + path(100000) + L"\" is not enough!", true},
        {"300 lines", longLines, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDlgMsg dlg;
        bool shown = false;
        CDialog::ModalHook prev = CDialog::SetModalHook([&](CDialog& d) {
            shown = true;
            auto& m = static_cast<CDlgMsg&>(d);
            wxWindow* box = m.GetWxWindow();
            // The client area of display 0 is its work area, without panels. The whole box, and
            // its OK button, must lie inside it.
            const wxRect work = wxDisplay(0u).GetClientArea();
            const wxRect outer = box->GetScreenRect();
            EXPECT_TRUE(work.Contains(outer)) << outer.x << "," << outer.y << " " << outer.width << "x" << outer.height;
            // The client width comes from 291 dialog units and the box's own base units. It is the
            // same for a 5,000-character path as for 300 lines.
            EXPECT_EQ(box->GetClientSize().x, vrwx::DluToPixelsX(291, m.GetBaseUnits()));  // never wider
            const wxRect ok = m.m_btnFunc3.GetWxWindow()->GetScreenRect();
            EXPECT_TRUE(outer.Contains(ok) && work.Contains(ok)) << "OK at " << ok.x << "," << ok.y;
            const wxRect text = m.m_editText.GetWxWindow()->GetScreenRect();
            // The bottom of the text control must not pass the top of the OK button.
            EXPECT_LE(text.GetBottom(), ok.y) << "the text runs under the buttons";
            const CString shownText = m.m_editText.GetWindowText();
            // The two paths must show an ellipsis and the 300 lines must not: a text too tall is
            // scrolled, not shortened.
            EXPECT_EQ(shownText.Find(L"\u2026") >= 0, c.shortened);
            if (c.shortened) {
                // The head survives shortening. 'Free space on' is 13 characters and the break 2,
                // which makes 15; the quote and '/tmp' bring the total to exactly 20.
                EXPECT_EQ(shownText.Left(20), L"Free space on\r\n\"/tmp");
                CString oneLine = shownText;
                // Breaks are turned into spaces before the tail is checked, because wrapping may
                // put a break inside the last 24 characters ('take.wav' 8, the quote 1, ' is not
                // enough!' 15).
                oneLine.Replace(L"\r\n", L" ");
                EXPECT_EQ(oneLine.Right(24), L"take.wav\" is not enough!");
            }
            d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DLGMSG_FUNC3, BN_CLICKED), 0);
        });
        // IDOK shows that the click on the OK slot reached the box whatever the size of the text.
        EXPECT_EQ(dlg.ShowMsg(c.text.c_str(), DLGMSG_OK, L"Veltrisco", -1, FALSE), IDOK);
        CDialog::SetModalHook(prev);
        // Every layout check sits in the hook, so a box that never opened would pass them all
        // without this check.
        EXPECT_TRUE(shown);
    }
}

// While a CDlgMsgRecorder lives, ShowMsg answers from its queue; the hook sets `shown` if a real
// box comes up all the same.
TEST(MessageBoxWindow, TheRecorderAnswersWithoutShowingIt) {
    CDlgMsgRecorder rec;
    // Only one answer is queued. The first call must be a yes; the second, with the queue empty,
    // must not be one. Neither call may show a box, and the recorder counts both.
    rec.QueueAnswer(IDYES);
    bool shown = false;
    CDialog::ModalHook prev = CDialog::SetModalHook([&](CDialog& d) {
        shown = true;
        d.EndDialog(IDOK);
    });
    CDlgMsg dlg;
    EXPECT_TRUE(DlgMsgIsYes(dlg.ShowMsg(L"Overwrite?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE)));
    EXPECT_FALSE(DlgMsgIsYes(dlg.ShowMsg(L"Overwrite?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE)));
    CDialog::SetModalHook(prev);
    EXPECT_FALSE(shown);
    EXPECT_EQ(rec.Count(), 2u);
}

TEST(ProgressBox, IgnoresEnterAndEscAndShowsItsPosition) {
    // Made with new and freed only after DestroyWindow, so the window goes before the object that
    // wraps it.
    CDlgProgress* box = new CDlgProgress(nullptr);
    ASSERT_TRUE(box->Create(IDD_DLGPROGRESS, nullptr));
    EXPECT_EQ(box->GetWindowText(), L"Please Wait...");
    // Before any range or step is set, the position reads 0.
    EXPECT_EQ(box->m_progress.SendMessage(PBM_GETPOS), 0);
    box->m_progress.SendMessage(PBM_SETRANGE32, 0, 50);
    box->CenterWindow();
    box->ShowWindow(SW_SHOW);
    EXPECT_TRUE(box->GetWxWindow()->IsShown());
    // IDOK and IDCANCEL are the commands Enter and Esc send; the box must stay shown after both.
    box->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    box->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(box->GetWxWindow()->IsShown());
    box->m_progress.SendMessage(PBM_SETPOS, 25, 0);
    // The progress control is a wxGauge underneath, so range and value are also read back from the
    // widget, not only through messages.
    auto* gauge = dynamic_cast<wxGauge*>(box->m_progress.GetWxWindow());
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRange(), 50);
    EXPECT_EQ(gauge->GetValue(), 25);
    box->m_progress.SendMessage(PBM_SETPOS, 80, 0);
    // Setting 80 on a range of 0..50 reads back as the top, 50.
    EXPECT_EQ(box->m_progress.GetPos(), 50);  // within its range
    box->DestroyWindow();
    delete box;
    Pump(20);
}

// A long job keeps the event loop waiting: the box must still come up and
// its bar advance on the screen as the steps go on (at most once every
// kRepaintMs: a job's steps come faster than that).
TEST(ProgressBox, AppearsAndAdvancesOnTheScreenWhileItsJobKeepsTheLoopWaiting) {
    // The observer notes the bar's position each time CProgressBox calls it; the bool it is passed
    // is not used here.
    std::vector<int> seen;
    auto previous = CProgressBox::SetObserver([&](CDlgProgress& b, bool) { seen.push_back(b.m_progress.GetPos()); });
    {
        // The test treats 100 as a full bar, so 50 must fill half of it.
        CProgressBox box(nullptr, 100);
        // From here on nothing runs the event loop.
        wxWindow* bar = box.Box().m_progress.GetWxWindow();
        // The bar is already on the screen when the constructor returns, before any event loop has
        // run.
        ASSERT_TRUE(bar->IsShownOnScreen());
        auto column = [](const wxImage& img, int x) {
            std::vector<COLORREF> c;
            for (int y = 0; y < img.GetHeight(); ++y) c.push_back(PixelAt(img, x, y));
            return c;
        };
        const wxImage empty = ScreenNow(bar);
        ASSERT_TRUE(empty.IsOk());
        // Columns are sampled at a quarter and three quarters of the width: 50 of 100 must fill
        // only the left one, 100 both.
        const int left = empty.GetWidth() / 4, right = empty.GetWidth() * 3 / 4;
        // A column that is all black is taken as a capture with nothing on the screen.
        EXPECT_NE(column(empty, left), std::vector<COLORREF>(empty.GetHeight(), RGB(0, 0, 0))) << "the box is not on the screen";
        EXPECT_EQ(column(empty, left), column(empty, right)) << "an empty bar shows the same trough all along";
        // The job's step repeated, as a job's steps come, until the bar
        // shows it (bounded); the loop stays waiting meanwhile.
        auto stepUntilShown = [&](int pos, int x) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            wxImage img;
            do {
                box.SetPos(pos);
                img = ScreenNow(bar);
            } while (column(img, x) == column(empty, x) && std::chrono::steady_clock::now() < giveUp);
            return img;
        };
        const wxImage half = stepUntilShown(50, left);
        EXPECT_NE(column(half, left), column(empty, left)) << "the first half was not filled on the screen";
        // At half, the right column must still look like the empty trough.
        EXPECT_EQ(column(half, right), column(empty, right));
        const wxImage full = stepUntilShown(100, right);
        EXPECT_NE(column(full, right), column(empty, right)) << "the second half was not filled on the screen";
        // A filled right column must equal a filled left column, so both halves are drawn in the
        // same fill.
        EXPECT_EQ(column(full, right), column(half, left));
    }
    CProgressBox::SetObserver(previous);
    // SetPos runs many times with one value, so runs of equal values are merged (std::unique only
    // merges neighbours). What is left must be exactly 0, 50, 100; the 0 means the observer also
    // fired for the empty bar.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 50, 100}));
    Pump(20);
}

// ---------------------------------------------------------------------
// The sample dialog's controls

class SampleTest : public ::testing::Test {
protected:
    // Shows the sample dialog at a fixed place at once, so screenshots and simulated mouse input
    // find its controls in the same spot on every run.
    void SetUp() override {
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.GetWxWindow()->Move(40, 40);
        vrwx::ShowNow(dlg.GetWxWindow());
        Pump(50);
    }
    CSampleDlg dlg;
};

TEST_F(SampleTest, HeaderClicksSortAscendingThenDescendingWithAnArrow) {
    CAdListCtrl& list = dlg.m_list;
    auto names = [&] {
        std::vector<CString> v;
        for (int i = 0; i < list.GetItemCount(); ++i) v.push_back(list.GetItemText(i, 0));
        return v;
    };
    // Builds the column-click event the list sends itself and processes it on the list's own
    // handler, so the sort runs without real mouse input.
    auto click = [&](int col) {
        wxListEvent e(wxEVT_LIST_COL_CLICK, list.GetWxWindow()->GetId());
        e.SetEventObject(list.GetWxWindow());
        e.m_col = col;
        list.GetWxWindow()->GetEventHandler()->ProcessEvent(e);
    };
    list.SetItemData(0, 111);  // "b.mp3" keeps its data through the sort
    click(0);
    EXPECT_EQ(names(), (std::vector<CString>{L"a.wav", L"b.mp3", L"c.ogg"}));
    // Row 1 is where 'b.mp3' sorted to, and its data 111 moved with it.
    EXPECT_EQ(list.GetItemData(1), 111u);
    EXPECT_EQ(list.Header().GetSortColumn(), 0);
    EXPECT_TRUE(list.Header().IsSortAscending());
    click(0);
    EXPECT_EQ(names(), (std::vector<CString>{L"c.ogg", L"b.mp3", L"a.wav"}));
    EXPECT_FALSE(list.Header().IsSortAscending());
    click(1);  // sizes as text: "10 KB" < "100 KB" < "9 KB"
    EXPECT_EQ(list.GetItemText(0, 1), L"10 KB");
    EXPECT_EQ(list.GetItemText(2, 1), L"9 KB");

    // The arrow is drawn in the sort column: the header's pixels there
    // are not all background.
    wxImage img = PaintToImage(list.Header());
    // The arrow is looked for between 3 and 1 arrow units left of the sort column's right edge,
    // which is column 1 after the last click. With unit 4 and the edge at 250, x runs from 238 to
    // 245, skipping 2 rows at the top and the bottom.
    COLORREF back = list.Header().BackColor();
    int col0 = list.GetColumnWidth(0), w = list.GetColumnWidth(1);
    int unit = list.Header().GetArrowUnit();
    int marks = 0;
    for (int x = col0 + w - 3 * unit; x < col0 + w - unit; ++x)
        for (int y = 2; y < img.GetHeight() - 2; ++y)
            if (ColorDistance(PixelAt(img, x, y), back) > 30) ++marks;
    EXPECT_GT(marks, 3);

    // Without sorting a click moves no row.
    list.EnableSort(FALSE);
    std::vector<CString> before = names();
    click(0);
    EXPECT_EQ(names(), before);
}

TEST_F(SampleTest, ActiveRowColoursAndSelectionWins) {
    CAdListCtrl& list = dlg.m_list;
    wxListCtrl* l = list.List();
    // Row 1 is the sample's active row; its colours are read both from the wx list and through
    // ColorsOfRow.
    EXPECT_EQ(FromWxColour(l->GetItemBackgroundColour(1)), RGB(200, 0, 200));
    EXPECT_EQ(FromWxColour(l->GetItemTextColour(1)), RGB(255, 255, 255));
    RowColors c = list.ColorsOfRow(1);
    EXPECT_EQ(c.back, RGB(200, 0, 200));
    // Once row 1 is selected, ColorsOfRow no longer gives the active background: selection takes
    // precedence.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    c = list.ColorsOfRow(1);
    EXPECT_NE(c.back, RGB(200, 0, 200));
    // Moving the active row to 2 gives row 1 the list's plain background and row 2 the active one.
    list.SetActiveRow(2);
    EXPECT_NE(FromWxColour(l->GetItemBackgroundColour(1)), RGB(200, 0, 200));
    EXPECT_EQ(l->GetItemBackgroundColour(1), l->GetBackgroundColour());
    EXPECT_EQ(FromWxColour(l->GetItemBackgroundColour(2)), RGB(200, 0, 200));
    // Adding an empty row must leave the count at the sample's three rows.
    list.AddRow({});
    EXPECT_EQ(list.GetItemCount(), 3);
}

TEST_F(SampleTest, TheListTellsItsParentAboutClicksAndSelection) {
    std::vector<UINT> codes;
    int dblItem = -2;
    // MapNotify sends WM_NOTIFY codes from IDC_LIST to the lambda; hwndFrom must be the list
    // itself.
    dlg.MapNotify(IDC_LIST, LVN_ITEMCHANGED, [&](NMHDR* h, LRESULT*) {
        codes.push_back(h->code);
        EXPECT_EQ(h->hwndFrom, dlg.m_list.GetSafeHwnd());
    });
    dlg.MapNotify(IDC_LIST, NM_DBLCLK, [&](NMHDR* h, LRESULT*) { dblItem = reinterpret_cast<NMITEMACTIVATE*>(h)->iItem; });
    // Selecting from code must also raise LVN_ITEMCHANGED.
    dlg.m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_FALSE(codes.empty());
    // A double click on the empty space under the rows.
    wxWindow* rows = vrwx::ListRowsWindow(dlg.m_list.List());
    wxUIActionSimulator sim;
    sim.MouseMove(rows->GetScreenRect().GetBottomLeft() + wxPoint(20, -4));
    Pump(50);
    sim.MouseDblClick();
    // dblItem starts at -2, so a reported -1 can be told apart from no notification at all.
    ASSERT_TRUE(PumpFor([&] { return dblItem != -2; }));
    EXPECT_EQ(dblItem, -1);
}

TEST_F(SampleTest, LabelsPaintTheirGradientAndZeroWidthIsSafe) {
    wxImage img = PaintToImage(dlg.m_label);
    int w = img.GetWidth(), h = img.GetHeight();
    // The gradient runs from one colour at the left edge to the other at the right. Red goes from
    // 0 to 160, so at half the width it lies between them, about 80 for an even blend.
    EXPECT_COLOR_NEAR(PixelAt(img, 0, 1), RGB(0, 64, 160), 6);
    EXPECT_COLOR_NEAR(PixelAt(img, w - 1, 1), RGB(160, 220, 255), 12);
    EXPECT_GT(GetRValue(PixelAt(img, w / 2, 1)), 40);
    EXPECT_LT(GetRValue(PixelAt(img, w / 2, 1)), 120);
    // Text in white in the middle.
    int whites = 0;
    for (int x = 0; x < w; ++x)
        if (ColorDistance(PixelAt(img, x, h / 2), RGB(255, 255, 255)) < 60) ++whites;
    EXPECT_GT(whites, 3);

    CAdLabel zero;
    // This label's rect is 0 wide and 10 high, so the gradient has no width to spread over.
    ASSERT_TRUE(zero.Create(L"nothing", WS_VISIBLE, RECT{0, 0, 0, 10}, &dlg, 1100));
    zero.SetBkColor(RGB(1, 2, 3), RGB(200, 200, 200), TRUE);
    wxBitmap bmp(1, 10, 24);
    wxMemoryDC dc(bmp);
    zero.Paint(dc);  // no band, no division by zero
}

TEST_F(SampleTest, LabelFramesComeAndGo) {
    CAdLabel& label = dlg.m_label;
    label.SetSunken(TRUE);
    EXPECT_TRUE(label.GetExStyle() & WS_EX_STATICEDGE);
    label.SetSunken(FALSE);
    EXPECT_FALSE(label.GetExStyle() & WS_EX_STATICEDGE);
    // SetBorder returns the label, so calls chain; the last call decides the style.
    label.SetBorder(TRUE).SetBorder(FALSE);
    EXPECT_FALSE(label.GetStyle() & WS_BORDER);
    // Rotated text paints (its baseline starts at the middle).
    label.SetRotationAngle(90, TRUE);
    EXPECT_EQ(label.GetLogFont().lfEscapement, 900);
    wxImage rotated = PaintToImage(label);
    EXPECT_TRUE(rotated.IsOk());
    // A face name holds at most 31 characters.
    label.SetFontName(L"An Extremely Long Font Family Name That Goes On");
    EXPECT_EQ(std::wstring(label.GetLogFont().lfFaceName).size(), 31u);
}

TEST(Fonts, TheDigitalFaceFallsBackToTheSevenSegmentFont) {
    ASSERT_TRUE(IsFontInstalled(L"DSEG7 Classic")) << "fonts-dseg is not installed (scripts/setup installs it)";
    // The fallback is checked only when the digital face itself is missing. An installed face
    // resolves to itself, and an unknown face resolves to nothing.
    if (!IsFontInstalled(L"VeltriscoDigital")) {
        EXPECT_EQ(ResolveFontFace(L"VeltriscoDigital"), L"DSEG7 Classic");
    }
    EXPECT_EQ(ResolveFontFace(L"DejaVu Sans"), L"DejaVu Sans");
    EXPECT_EQ(ResolveFontFace(L"No Such Font Anywhere"), L"");
}

TEST_F(SampleTest, LabelFlashesItsTextEveryHalfSecond) {
    CAdLabel& label = dlg.m_label;
    label.SetBkColor(RGB(250, 250, 250)).SetTextColor(RGB(0, 0, 200));
    // Flashing starts with the timer running and in its off half.
    label.FlashText(TRUE);
    EXPECT_TRUE(label.IsFlashTimerRunning());
    EXPECT_FALSE(label.IsFlashOn());
    // Counts pixels within 90 of the text colour anywhere in the painted label.
    auto blueText = [&] {
        wxImage img = PaintToImage(label);
        int n = 0;
        for (int x = 0; x < img.GetWidth(); ++x)
            for (int y = 0; y < img.GetHeight(); ++y)
                if (ColorDistance(PixelAt(img, x, y), RGB(0, 0, 200)) < 90) ++n;
        return n;
    };
    EXPECT_EQ(blueText(), 0);  // the "off" half: text in the background's colour
    // Waits up to 1.5 seconds, three half-second periods, for the timer to turn the text on.
    ASSERT_TRUE(PumpFor([&] { return label.IsFlashOn() != FALSE; }, 1500));
    EXPECT_GT(blueText(), 5);
    label.FlashText(FALSE);
    EXPECT_FALSE(label.IsFlashTimerRunning());
    EXPECT_EQ(label.GetFlashType(), LABEL_FLASH_NONE);
}

TEST_F(SampleTest, LinkLabelsOpenTheirTargetOrTellTheParent) {
    std::vector<CString> opened;
    // The hook notes each URI the labels would open and reports success, so nothing is launched.
    ShellOpenHook prev = SetShellOpenHook([&](const CString& uri) {
        opened.push_back(uri);
        return true;
    });
    dlg.m_link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // In mail mode the click must open 'mailto:' followed by the window text.
    dlg.m_link.SetMailLink(TRUE, FALSE);
    dlg.m_link.SetWindowText(L"support@example.com");
    dlg.m_link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    int notified = 0;
    // The handler is mapped before the third click. With SetLink(TRUE, TRUE) that click must go to
    // the parent as NM_ADLABEL_CLICKED and open nothing, so `opened` keeps two entries.
    dlg.MapNotify(IDC_LINK, NM_ADLABEL_CLICKED, [&](NMHDR*, LRESULT*) { ++notified; });
    dlg.m_link.SetLink(TRUE, TRUE);
    dlg.m_link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SetShellOpenHook(prev);
    EXPECT_EQ(opened, (std::vector<CString>{L"http://www.example.com", L"mailto:support@example.com"}));
    EXPECT_EQ(notified, 1);
}

TEST_F(SampleTest, GlyphButtonsDrawShapesWithoutTheSymbolFont) {
    // The test needs the symbol font to be missing, because that is the case in which the button
    // draws shapes.
    ASSERT_FALSE(IsFontInstalled(L"VeltriscoSymbol"));
    EXPECT_TRUE(dlg.m_record.DrawsGlyphAsShape());
    // The button keeps its symbol text and its symbol LOGFONT even though it draws shapes.
    EXPECT_EQ(dlg.m_record.GetWindowText(), L"A");
    EXPECT_STREQ(dlg.m_record.GetSymbolFont().lfFaceName, L"VeltriscoSymbol");
    EXPECT_EQ(dlg.m_record.GetSymbolFont().lfCharSet, SYMBOL_CHARSET);
    // The shapes themselves: a record dot fills its middle, a pause glyph
    // has a gap there.
    auto draw = [](ButtonGlyph g) {
        wxBitmap bmp(40, 40, 24);
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CEasyButton::DrawGlyph(dc, g, RECT{0, 0, 40, 40}, RGB(0, 0, 0));
        dc.SelectObject(wxNullBitmap);
        return bmp.ConvertToImage();
    };
    // The centre 20,20 is filled for record and is the gap for pause; 8,20 lies in pause's left
    // bar; play leaves the corner 36,2 white.
    EXPECT_COLOR_NEAR(PixelAt(draw(GLYPH_RECORD), 20, 20), RGB(0, 0, 0), 10);
    EXPECT_COLOR_NEAR(PixelAt(draw(GLYPH_PAUSE), 20, 20), RGB(255, 255, 255), 10);
    EXPECT_COLOR_NEAR(PixelAt(draw(GLYPH_PAUSE), 8, 20), RGB(0, 0, 0), 10);
    EXPECT_COLOR_NEAR(PixelAt(draw(GLYPH_PLAY), 36, 2), RGB(255, 255, 255), 10);
    // On the screen the record button shows its dot.
    wxImage shot = Screenshot(dlg.m_record.GetWxWindow());
    ASSERT_TRUE(shot.IsOk());
    // The dot must show in the button text colour, within a wide margin of 60.
    COLORREF text = GetWindowSysColor(&dlg.m_record, COLOR_BTNTEXT);
    EXPECT_COLOR_NEAR(PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2), text, 60);
}

TEST_F(SampleTest, TooltipsHaveOneToolWhoseTextChanges) {
    dlg.m_play.SetToolTipText(L"Play (Ctrl+P)");
    EXPECT_EQ(dlg.m_play.GetToolTip().GetToolCount(), 1);
    EXPECT_EQ(dlg.m_play.GetWxWindow()->GetToolTipText(), wxString(L"Play (Ctrl+P)"));
    // After the FALSE call the tool count is still one, while the wx window reports no tooltip
    // text.
    dlg.m_play.SetToolTipText(L"Play", FALSE);
    EXPECT_EQ(dlg.m_play.GetToolTip().GetToolCount(), 1);
    EXPECT_TRUE(dlg.m_play.GetWxWindow()->GetToolTipText().empty());
    EXPECT_EQ(dlg.m_play.GetToolTip().GetMaxTipWidth(), 400);
    dlg.m_combo.SetToolTipText(L"Format");
    EXPECT_EQ(dlg.m_combo.GetWxWindow()->GetToolTipText(), wxString(L"Format"));
}

TEST_F(SampleTest, EditFiltersHoldForTypedAndPastedText) {
    CEasyEdit& edit = dlg.m_edit;
    wxTextCtrl* t = edit.Text();
    // Typed: digits only; letters refused, backspace works.
    edit.SetInputMode(EDIT_DIGITS);
    edit.SetFileNameFilter(FALSE);
    edit.SetWindowText(L"");
    t->SetFocus();
    Pump(50);
    wxUIActionSimulator sim;
    // '12ab3' must end as '123', and backspace must then remove the 3.
    sim.Text("12ab3");
    ASSERT_TRUE(PumpFor([&] { return edit.GetWindowText() == L"123"; })) << edit.GetWindowText();
    sim.Char(WXK_BACK);
    ASSERT_TRUE(PumpFor([&] { return edit.GetWindowText() == L"12"; })) << edit.GetWindowText();

    // Pasted: a file name never gains '/' or "..".
    edit.SetInputMode(EDIT_ANY);
    edit.SetFileNameFilter(TRUE);
    edit.SetWindowText(L"song");
    t->SetInsertionPointEnd();
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(wxS("/../../etc/passwd")));
    wxTheClipboard->Close();
    t->Paste();
    ASSERT_TRUE(PumpFor([&] { return edit.GetWindowText() != L"song"; }));
    EXPECT_EQ(edit.GetWindowText(), L"song.etcpasswd");
    // Typed with the file-name filter: '/' refused, ':' '*' '?' accepted.
    edit.SetWindowText(L"");
    t->SetFocus();
    // 'a/b:c' must become 'ab:c': only the slash is dropped.
    sim.Text("a/b:c");
    ASSERT_TRUE(PumpFor([&] { return edit.GetWindowText() == L"ab:c"; })) << edit.GetWindowText();

    // Input disabled: pasting and typing change nothing, code still can.
    edit.EnableInput(FALSE);
    edit.SetWindowText(L"/music/keep.mp3");
    t->Paste();
    sim.Text("zz");
    Pump(100);
    EXPECT_EQ(edit.GetWindowText(), L"/music/keep.mp3");
    edit.SetWindowText(L"changed by code");
    EXPECT_EQ(edit.GetWindowText(), L"changed by code");
}

TEST_F(SampleTest, TreeExpandsEveryBranch) {
    CVTTreeCtrl& tree = dlg.m_tree;
    HTREEITEM root = tree.InsertItem(L"Deep");
    HTREEITEM mid = tree.InsertItem(L"Middle", root);
    HTREEITEM leaf = tree.InsertItem(L"Leaf", mid);
    tree.Expand(root, TVE_COLLAPSE);
    EXPECT_FALSE(tree.GetItemState(root, TVIS_EXPANDED));
    tree.ExpandAll();
    // The sample's first root item, 'Deep' and 'Middle' must all be expanded; 'Leaf' has no
    // children to expand.
    for (HTREEITEM h : {tree.GetRootItem(), root, mid}) EXPECT_TRUE(tree.GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_FALSE(tree.ItemHasChildren(leaf));
    // The selected item is scrolled into view.
    tree.SelectItem(leaf);
    // Scrolls to the top, then ExpandAll must bring the selected leaf back into view.
    tree.Tree()->ScrollTo(wxTreeItemId(static_cast<void*>(tree.GetRootItem())));
    Pump(50);
    tree.ExpandAll();
    EXPECT_TRUE(PumpFor([&] { return tree.Tree()->IsVisible(wxTreeItemId(static_cast<void*>(leaf))); }));
    // The three items added here plus the five the sample's tree already holds.
    EXPECT_EQ(tree.GetCount(), 8u);
    // The user can still collapse.
    tree.Expand(mid, TVE_COLLAPSE);
    EXPECT_FALSE(tree.GetItemState(mid, TVIS_EXPANDED));
}

// ---------------------------------------------------------------------
// File dialogs

const wchar_t kFilter[] = L"MP3 File(*.mp3)|*.mp3|WAV File(*.wav)|*.wav||";

TEST(FileDialogs, TheHookSeesExactlyTheCallersRequest) {
    FileDialogRequest seen;
    // While it is set, the hook receives the request and supplies the answer: two paths and filter
    // index 2, which DoModal copies into nFilterIndex.
    FileDialogHook prev = SetFileDialogHook([&](const FileDialogRequest& r, std::vector<CString>* paths, DWORD* index) {
        seen = r;
        paths->push_back(L"/music/a.mp3");
        paths->push_back(L"/music/b.mp3");
        *index = 2;
        return true;
    });
    wchar_t buffer[512] = L"start.mp3";
    // Only the text up to the first null is the initial file; the 'x' at index 20 lies past it and
    // must not reach initialFile.
    buffer[20] = L'x';  // a stale name after the initial one
    CVTFileDialog dlg(TRUE, nullptr, nullptr, 0x80A02, kFilter, nullptr);
    dlg.m_ofn.lpstrFile = buffer;
    dlg.m_ofn.nMaxFile = 512;
    dlg.m_ofn.lpstrTitle = L"New/Open File";
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen.flags, 0x80A02u);  // exactly the caller's flags
    // The test expects these flags to ask for a chooser that opens several files.
    EXPECT_EQ(seen.mode, vrwx::FileChooserMode::OpenMultiple);
    EXPECT_EQ(seen.title, L"New/Open File");
    EXPECT_EQ(seen.initialFile, L"start.mp3");
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
    std::vector<CString> got;
    for (POSITION pos = dlg.GetStartPosition(); pos;) got.push_back(dlg.GetNextPathName(pos));
    EXPECT_EQ(got, (std::vector<CString>{L"/music/a.mp3", L"/music/b.mp3"}));
    // The buffer as the common dialog fills it for several files.
    EXPECT_EQ(std::wstring(buffer), L"/music");
    EXPECT_EQ(std::wstring(buffer + 7), L"a.mp3");

    // A hook that returns false means the user cancelled, so DoModal returns IDCANCEL.
    SetFileDialogHook([](const FileDialogRequest&, std::vector<CString>*, DWORD*) { return false; });
    CVTFileDialog save(FALSE, L"mp3", L"rec", OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    SetFileDialogHook([](const FileDialogRequest&, std::vector<CString>* p, DWORD*) {
        p->push_back(L"/music/typed");
        return true;
    });
    EXPECT_EQ(save.DoModal(), IDOK);
    // A typed name without an extension gets the default 'mp3', and extension and title are taken
    // from the full path.
    EXPECT_EQ(save.GetPathName(), L"/music/typed.mp3");  // the default extension
    EXPECT_EQ(save.GetFileExt(), L"mp3");
    EXPECT_EQ(save.GetFileTitle(), L"typed");
    SetFileDialogHook(prev);
}

TEST(FileDialogs, TheNativeChooserSavesForFilesThatNeedNotExistAndCancels) {
    bool saveMode = false, caseFree = false;
    // WhenShown runs the callback once a dialog of this GTK type comes up, so the test can read it
    // and close it.
    WhenShown(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* w) {
        GtkFileChooser* fc = GTK_FILE_CHOOSER(w);
        saveMode = gtk_file_chooser_get_action(fc) == GTK_FILE_CHOOSER_ACTION_SAVE;
        // The filter takes upper-case names too.
        GSList* filters = gtk_file_chooser_list_filters(fc);
        if (filters) {
            GtkFileFilterInfo info{};
            info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
            info.display_name = "SONG.MP3";
            caseFree = gtk_file_filter_filter(GTK_FILE_FILTER(filters->data), &info);
        }
        g_slist_free(filters);
        // Cancelling closes the chooser, so DoModal returns IDCANCEL.
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    });
    CVTFileDialog dlg(TRUE, nullptr, nullptr, 0x802, kFilter, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(saveMode);
    EXPECT_TRUE(caseFree);

    char dirTmpl[] = "/tmp/vr-ui-chooser-XXXXXX";
    // mkdtemp fills in the X's in place and returns the name of the folder it made.
    std::string dir = mkdtemp(dirTmpl);
    // dir is captured by value because the callback runs later, once the chooser is up.
    WhenShown(GTK_TYPE_FILE_CHOOSER_DIALOG, [dir](GtkWidget* w) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), dir.c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), "new take.mp3");
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
    });
    CVTFileDialog save(TRUE, nullptr, nullptr, 0x80802, kFilter, nullptr);
    EXPECT_EQ(save.DoModal(), IDOK);
    // The chosen UTF-8 path comes back as a wide string made of the folder and the typed name.
    EXPECT_EQ(save.GetPathName(), CString(Utf8ToWide(dir + "/new take.mp3")));
    rmdir(dir.c_str());
}

// While it lives, $HOME is a temp folder with a Music folder in it.
class TempHome {
public:
    // Keeps HOME and XDG_CONFIG_HOME if they are set, points HOME at the temp folder and removes
    // XDG_CONFIG_HOME, so paths under the home folder lead into the temp folder.
    TempHome() {
        char tmpl[] = "/tmp/vr-ui-home-XXXXXX";
        home = mkdtemp(tmpl);
        music = home + "/Music";
        mkdir(music.c_str(), 0700);
        for (const char* v : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* old = getenv(v)) saved.emplace_back(v, old);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    // Puts back the saved values. rmdir removes only empty folders, so a test that makes files
    // here must delete them first, as the start-folder test does with take.mp3.
    ~TempHome() {
        unsetenv("XDG_CONFIG_HOME");
        for (const auto& [v, old] : saved) setenv(v.c_str(), old.c_str(), 1);
        rmdir(music.c_str());
        rmdir(home.c_str());
    }
    std::string home, music;
    std::vector<std::pair<std::string, std::string>> saved;
};

// The chooser's size in pixels and its current folder; the folder is empty when GTK reports none.
struct ChooserLook {
    int cx = 0, cy = 0;
    std::string folder;
};

// Shows the next native chooser, notes its size and folder, gives it the
// size `resizeTo` (when set) and cancels it once the size has taken.
void LookAtNextChooser(ChooserLook* look, wxSize resizeTo = wxDefaultSize) {
    // look and resizeTo are captured by value because the callback runs when the chooser appears.
    WhenShown(GTK_TYPE_FILE_CHOOSER_DIALOG, [look, resizeTo](GtkWidget* w) {
        gtk_window_get_size(GTK_WINDOW(w), &look->cx, &look->cy);
        gchar* f = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
        look->folder = f ? f : "";
        g_free(f);
        if (resizeTo != wxDefaultSize) {
            gtk_window_resize(GTK_WINDOW(w), resizeTo.x, resizeTo.y);
            // Waits until the window really has the new size before cancelling, so the next
            // chooser can be checked for that size.
            EXPECT_TRUE(PumpFor([&] {
                int cx = 0, cy = 0;
                gtk_window_get_size(GTK_WINDOW(w), &cx, &cy);
                return cx == resizeTo.x && cy == resizeTo.y;
            }));
        }
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    });
}

TEST(FileDialogs, NativeChoosersStartInTheMusicFolderAtADialogsSizeAndKeepTheSizeGiven) {
    TempHome home;
    ChooserLook first, second, folder;
    // No start folder: the music folder (never the working directory).
    LookAtNextChooser(&first, wxSize(640, 430));
    CVTFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, kFilter, nullptr);
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_EQ(first.folder, home.music);
    EXPECT_GT(first.cx, 300);
    EXPECT_GT(first.cy, 200);
    // Under three quarters of a 1280x1024 screen in each direction, that is under 960 by 768.
    EXPECT_LT(first.cx, 1280 * 3 / 4) << "a chooser as wide as the screen";
    EXPECT_LT(first.cy, 1024 * 3 / 4) << "a chooser as high as the screen";
    // The next one, a save chooser, opens at the size the user gave.
    LookAtNextChooser(&second);
    CVTFileDialog save(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT, kFilter, nullptr);
    EXPECT_EQ(save.DoModal(), IDCANCEL);
    EXPECT_EQ(second.folder, home.music);
    EXPECT_EQ(second.cx, 640);
    EXPECT_EQ(second.cy, 430);
    // The folder chooser too.
    LookAtNextChooser(&folder);
    CSelectFolderDialog chooser;
    // Browse returns false when the chooser is cancelled; the folder chooser also opens in the
    // music folder at the width given.
    EXPECT_FALSE(chooser.Browse(L"Please select a destination folder", L"", TRUE, nullptr));
    EXPECT_EQ(folder.folder, home.music);
    EXPECT_EQ(folder.cx, 640);
}

// A start folder that is no folder (a stored Location that names a file,
// or a folder since removed) opens the nearest folder above it, never the
// root of the file system.
TEST(FileDialogs, AStartFolderThatIsNoFolderOpensTheNearestFolderAboveIt) {
    TempHome home;
    const std::string file = home.music + "/take.mp3";
    // Creates an empty take.mp3, so one start path names a file rather than a folder.
    std::fclose(std::fopen(file.c_str(), "w"));
    const struct {
        std::string start, opens;
    } cases[] = {
        {home.music, home.music},
        {file, home.music},
        {home.music + "/gone/deeper", home.music},
        {"/no such folder/at all", home.music},  // nothing above it: the music folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // start must live through DoModal, because lpstrInitialDir points into it.
        const CString start(Utf8ToWide(c.start));
        ChooserLook look;
        LookAtNextChooser(&look);
        CVTFileDialog save(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT, kFilter, nullptr);
        save.m_ofn.lpstrInitialDir = start.c_str();
        EXPECT_EQ(save.DoModal(), IDCANCEL);
        EXPECT_EQ(look.folder, c.opens);
        ChooserLook folder;
        LookAtNextChooser(&folder);
        CSelectFolderDialog chooser;
        EXPECT_FALSE(chooser.Browse(L"Please select a destination folder", start.c_str(), TRUE, nullptr));
        EXPECT_EQ(folder.folder, c.opens);
    }
    // Deletes take.mp3 so TempHome can remove the now empty Music folder.
    std::remove(file.c_str());
}

TEST(FileDialogs, FolderChooserReturnsTheChosenFolder) {
    FolderDialogRequest seen;
    // The hook notes the request and answers with a path well over a hundred characters long.
    FolderDialogHook prev = SetFolderDialogHook([&](const FolderDialogRequest& r, CString* out) {
        seen = r;
        *out = L"/home/user/Music/a folder with a rather long name that no fixed buffer of old would hold";
        return true;
    });
    CSelectFolderDialog chooser;
    EXPECT_TRUE(chooser.Browse(L"Please select a destination folder", L"/home/user", TRUE, nullptr));
    EXPECT_EQ(seen.title, L"Please select a destination folder");
    EXPECT_EQ(seen.initialFolder, L"/home/user");
    // The tail 'hold' shows that the whole long path was kept.
    EXPECT_EQ(chooser.GetPath().Right(4), L"hold");
    // A hook that returns false makes Browse return false.
    SetFolderDialogHook([](const FolderDialogRequest&, CString*) { return false; });
    EXPECT_FALSE(chooser.Browse(L"t", L"", TRUE, nullptr));
    SetFolderDialogHook(prev);

    // With the earlier hook back, the GTK chooser appears and is cancelled, and Browse must again
    // return false.
    WhenShown(GTK_TYPE_FILE_CHOOSER_DIALOG, [](GtkWidget* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL); });
    EXPECT_FALSE(chooser.Browse(L"Please select a destination folder", L"", TRUE, nullptr));
}

}  // namespace
