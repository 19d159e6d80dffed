// The recording schedule dialog driven as a user would, from the Tools
// menu: refused times, a typed file, and a once-schedule a few seconds ahead
// that then records by itself into that file.
#include <wx/statline.h>
#include <wx/window.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <filesystem>

#include "app/DlgRecSched.h"
#include "app/MainMenu.h"
#include "e2e_app.h"

namespace {

class ScheduleDialogTest : public e2e::MainWindowFixture {};

void ClickRadio(CDialog& d, int first, int last, int id) {
    d.CheckRadioButton(first, last, id);
    CWnd* b = d.GetDlgItem(id);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b->GetSafeHwnd()));
}

void SetCheck(CDialog& d, int id, bool on) {
    static_cast<CButton*>(d.GetDlgItem(id))->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(d.GetDlgItem(id)->GetSafeHwnd()));
}

void SetPicker(CDialog& d, int id, __int64 t) { ASSERT_TRUE(static_cast<CDateTimeCtrl*>(d.GetDlgItem(id))->SetTime(t)); }

// Runs the Tools menu's schedule command with drive acting in the dialog.
void RunScheduleDialog(CVeltriscoRecorderDlg& dlg, const std::function<void(CDlgRecSched&)>& drive) {
    auto previous = CDialog::SetModalHook([&](CDialog& d) { drive(static_cast<CDlgRecSched&>(d)); });
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOOLS_SCHEDULE, 0), 0);
    CDialog::SetModalHook(previous);
}

__int64 TimeOfDay(int h, int m, int s) { return MakeLocalTime(2026, 1, 5, h, m, s); }

}  // namespace

TEST_F(ScheduleDialogTest, RefusesTimesThatMakeNoRecordingAndRecordsAOnceScheduleIntoTheTypedFile) {
    e2e::SoundForRecorder sound;
    const CString file = m_app.m_strMyMusicFolder + L"scheduled/typed.wav";
    std::filesystem::remove_all(PathToUtf8(m_app.m_strMyMusicFolder + L"scheduled"));
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        const ScheduleSettings before = dlg.Schedule();
        ASSERT_FALSE(before.m_bEnableSched);

        // A stop time at the start and a zero duration are refused, the
        // dialog stays; Cancel leaves the schedule as it was.
        RunScheduleDialog(dlg, [&](CDlgRecSched& d) {
            EXPECT_FALSE(d.GetDlgItem(IDC_SCHED_START)->IsWindowEnabled());
            EXPECT_TRUE(d.GetDlgItem(IDC_SCHED_BROWSE)->IsWindowEnabled());
            SetCheck(d, IDC_SCHED_ENABLE, true);
            EXPECT_TRUE(d.GetDlgItem(IDC_SCHED_START)->IsWindowEnabled());
            // Beside the main window, so that the picture shows all of it.
            {
                RECT m, r;
                d.GetParentWindow()->GetWindowRect(&m);
                d.GetWindowRect(&r);
                d.MoveWindow(m.right + 8, m.top, r.right - r.left, r.bottom - r.top);
            }
            e2e::Screenshot("schedule-dialog");
            // Two etched lines: under "Enable Schedule" and over the buttons.
            {
                std::vector<int> lines;
                std::function<void(wxWindow*)> find = [&](wxWindow* w) {
                    for (wxWindow* c : w->GetChildren()) {
                        if (dynamic_cast<wxStaticLine*>(c)) lines.push_back(c->GetScreenPosition().y);
                        find(c);
                    }
                };
                find(d.GetWxWindow());
                std::sort(lines.begin(), lines.end());
                auto top = [&](int id) { return d.GetDlgItem(id)->GetWxWindow()->GetScreenPosition().y; };
                auto bottom = [&](int id) {
                    wxWindow* w = d.GetDlgItem(id)->GetWxWindow();
                    return w->GetScreenPosition().y + w->GetSize().y;
                };
                ASSERT_EQ(lines.size(), 2u);
                EXPECT_GE(lines[0], bottom(IDC_SCHED_ENABLE));
                EXPECT_LT(lines[0], top(IDC_SCHED_DATEGROUP));
                EXPECT_GE(lines[1], bottom(IDC_SCHED_SHUTDOWN));
                EXPECT_LT(lines[1], top(IDOK));
            }
            SetPicker(d, IDC_SCHED_START, TimeOfDay(10, 0, 0));
            ClickRadio(d, IDC_SCHED_STOPAT, IDC_SCHED_DURATIONMODE, IDC_SCHED_STOPAT);
            EXPECT_TRUE(d.GetDlgItem(IDC_SCHED_STOP)->IsWindowEnabled());
            EXPECT_FALSE(d.GetDlgItem(IDC_SCHED_DURATION)->IsWindowEnabled());
            SetPicker(d, IDC_SCHED_STOP, TimeOfDay(10, 0, 0));
            d.SendMessage(WM_COMMAND, IDOK, 0);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0], "The stop time must differ from the start time.");
            ClickRadio(d, IDC_SCHED_STOPAT, IDC_SCHED_DURATIONMODE, IDC_SCHED_DURATIONMODE);
            SetPicker(d, IDC_SCHED_DURATION, TimeOfDay(0, 0, 0));
            d.SendMessage(WM_COMMAND, IDOK, 0);
            ASSERT_EQ(m_messages.size(), 2u);
            EXPECT_EQ(m_messages[1], "The duration must be longer than 0 seconds.");
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_FALSE(dlg.Schedule().m_bEnableSched);
        EXPECT_EQ(dlg.Schedule().m_tTimeStart, before.m_tTimeStart);

        // Once, a few seconds ahead, for two seconds, into a typed file in a
        // folder still to be made, power-off ticked.
        const __int64 start = time(nullptr) + 4;
        RunScheduleDialog(dlg, [&](CDlgRecSched& d) {
            SetCheck(d, IDC_SCHED_ENABLE, true);
            ClickRadio(d, IDC_SCHED_ONCE, IDC_SCHED_WEEKLY, IDC_SCHED_ONCE);
            EXPECT_TRUE(d.GetDlgItem(IDC_SCHED_DATE)->IsWindowEnabled());
            EXPECT_FALSE(d.GetDlgItem(IDC_SCHED_WEEKLYLIST)->IsWindowEnabled());
            SetPicker(d, IDC_SCHED_DATE, start);
            SetPicker(d, IDC_SCHED_START, start);
            ClickRadio(d, IDC_SCHED_STOPAT, IDC_SCHED_DURATIONMODE, IDC_SCHED_DURATIONMODE);
            SetPicker(d, IDC_SCHED_DURATION, TimeOfDay(0, 0, 2));
            ClickRadio(d, IDC_SCHED_FILERULE, IDC_SCHED_SPECIFY, IDC_SCHED_SPECIFY);
            d.GetDlgItem(IDC_SCHED_FILE)->SetWindowText(file.c_str());
            SetCheck(d, IDC_SCHED_SHUTDOWN, true);
            d.SendMessage(WM_COMMAND, IDOK, 0);
        });
        ASSERT_EQ(m_messages.size(), 2u) << m_messages.back();
        EXPECT_TRUE(dlg.Schedule().m_bEnableSched);
        EXPECT_EQ(dlg.Schedule().m_strFileSpecifyName, file);
        EXPECT_EQ(dlg.Schedule().m_nDateMode, SCHEDULE_ONCE);
        EXPECT_EQ(LocalSecondsOfDay(dlg.Schedule().m_tTimeDuration), 2);
        EXPECT_EQ(LocalSecondsOfDay(dlg.Schedule().m_tTimeStart), LocalSecondsOfDay(start));
        EXPECT_TRUE(dlg.Schedule().m_bAutoShutdown);
        EXPECT_EQ(dlg.Schedule().m_nRecSchedStatus, SCHEDULE_PREPARING);

        // It records by itself, into that file, and stops.
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_RECORD; }, 10000))
            << "the schedule did not start";
        EXPECT_GE(time(nullptr), start);
        EXPECT_EQ(dlg.CurrentFilePath(), file);
        ASSERT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() != MEDIA_RECORD; }, 10000))
            << "the schedule did not stop";
        ASSERT_TRUE(e2e::WaitForTakes(dlg));
        int ch = 0, rate = 0;
        const std::vector<short> pcm = e2e::ReadWav(PathToUtf8(file), &ch, &rate);
        ASSERT_FALSE(pcm.empty()) << "no finished WAV file at " << PathToUtf8(file);
        EXPECT_GT(pcm.size(), static_cast<size_t>(rate * ch));  // more than a second
        // Its own run arms the power-off.
        EXPECT_TRUE(dlg.PowerOffAtExit());

        // A manual recording never arms it, whatever the switch says.
        dlg.ClearPowerOffAtExit();
        e2e::Click(dlg, IDC_RECORD);
        e2e::Pump(500);
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(dlg.Schedule().m_bAutoShutdown);
        EXPECT_FALSE(dlg.PowerOffAtExit());
    });
}
