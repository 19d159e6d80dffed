// The file list under the pointer as a person uses it (XTest): a click
// selects a row, Ctrl+click toggles one, Shift+click extends from the last
// clicked row, a click on the empty space below the rows selects none; the
// selection the window acts on is the one shown.
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "app/FileListPanel.h"
#include "e2e_app.h"
#include "tests/ui/x_input.h"

namespace {

class ListClicksTest : public e2e::MainWindowFixture {};

// Where the pointer clicks: the middle of a row's first column, or the
// empty space under the last row (row == rows).
wxPoint RowPoint(wxListCtrl* l, int row) {
    wxRect r;
    const int rows = l->GetItemCount();
    l->GetItemRect(row < rows ? row : rows - 1, r);
    if (row >= rows) r.y += r.height * 2;
    return l->ClientToScreen(wxPoint(r.x + 30, r.y + r.height / 2));
}

}  // namespace

TEST_F(ListClicksTest, ClicksCtrlAndShiftClicksAndAClickOnEmptySpaceSelectAsADesktopListDoes) {
    e2e::SoundForRecorder sound;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        for (const wchar_t* name : {L"clicks a.wav", L"clicks b.wav", L"clicks c.wav", L"clicks d.wav"})
            ASSERT_TRUE(dlg.FileList().AddNewEntry(FALSE, m_app.m_strMyMusicFolder + name, nullptr));
        if (!dlg.FileListPanel()->HasWindow() || !dlg.FileListPanel()->IsWindowVisible()) e2e::Click(dlg, IDC_FILELIST);
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.FileListPanel()->IsWindowVisible() && !dlg.PanelsSliding(); }, 3000));
        wxListCtrl* l = dlg.FileListPanel()->m_list.List();
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->GetItemCount(), 4);

        // What the list shows and what the window's model holds, as "0101".
        auto shown = [&] {
            std::string s;
            for (int i = 0; i < l->GetItemCount(); ++i) s += l->GetItemState(i, wxLIST_STATE_SELECTED) ? '1' : '0';
            return s;
        };
        auto held = [&] {
            std::string s;
            for (int i = 0; i < dlg.FileList().GetRowCount(); ++i) s += dlg.FileList().IsSelected(i) ? '1' : '0';
            return s;
        };
        struct Step {
            KeySym held;  // NoSymbol: a plain click
            int row;      // 4: the empty space under the rows
            const char* selected;
        };
        const Step steps[] = {
            {NoSymbol, 1, "0100"},      // the row the program selected is let go
            {XK_Control_L, 3, "0101"},  // Ctrl adds a row
            {XK_Control_L, 1, "0001"},  // and takes one away
            {XK_Shift_L, 0, "1100"},    // Shift selects the range from the last clicked row
            {NoSymbol, 2, "0010"},
            {XK_Shift_L, 3, "0011"},
            {NoSymbol, 2, "0010"},      // a plain click on a selected row keeps it alone
            {NoSymbol, 4, "0000"},      // a click on the empty space clears the selection
            {NoSymbol, 0, "1000"},
            {NoSymbol, 4, "0000"},
        };
        uitest::XInput x;
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.held == XK_Control_L ? "Ctrl+" : s.held == XK_Shift_L ? "Shift+" : "") +
                         "click on " + (s.row < 4 ? "row " + std::to_string(s.row) : "empty space"));
            const wxPoint at = RowPoint(l, s.row);
            if (s.held == NoSymbol)
                x.Click(at.x, at.y);
            else
                x.ClickWith(s.held, at.x, at.y);
            EXPECT_TRUE(e2e::WaitFor([&] { return shown() == s.selected && held() == s.selected; }, 3000))
                << "shown " << shown() << ", held " << held() << ", wanted " << s.selected;
        }

        // Nothing selected: Record makes a new file rather than taking a
        // row selected before.
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD) << (m_messages.empty() ? "" : m_messages.back());
        EXPECT_EQ(dlg.FileList().GetRowCount(), 5);
        EXPECT_EQ(dlg.FileList().m_nActiveRow, 4);
        EXPECT_EQ(held(), "00001");
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(e2e::WaitForTakes(dlg));
    });
}
