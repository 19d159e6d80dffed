// The application's settings file, the volume slider against the sound
// server, and the power-off at exit.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/PowerOff.h"
#include "e2e_app.h"
#include "platform/msgbox.h"
#include "platform/wx/skinkit.h"

namespace {

class AppTest : public e2e::MainWindowFixture {};

// A power-off that only records the request, and whether the settings were
// already written when it came.
struct RecordingPowerOff : IPowerOff {
    // Expected to end with a separator, since the file names are appended to it directly.
    std::string folder;
    int requests = 0;
    bool settingsWritten = false;
    bool RequestPowerOff() override {
        ++requests;
        // Captures whether all three settings files existed at the moment of the request.
        settingsWritten = std::filesystem::exists(folder + "baseinfo.ini") &&
                          std::filesystem::exists(folder + "config.ini") &&
                          std::filesystem::exists(folder + "VODuvOdivu.ini");
        return true;
    }
};

}  // namespace

TEST_F(AppTest, BaseInfoValuesSkinIndexMapAndWriteBack) {
    std::filesystem::remove(Folder() + "baseinfo.ini");
    {
        std::ofstream f(Folder() + "baseinfo.ini");
        // Writes stored values in forms the loader must tolerate: a non-boolean flag, a
        // non-numeric X and an empty Y.
        f << "[SkinInfo]\nSkinIndex=3\nEnableSkin=5\n[FrameWnd]\nX=abc\nY=\n";
    }
    m_app.LoadBaseInfo();
    EXPECT_EQ(m_app.m_nSkinIndex, 3);
    // The flag is read as the number written, not reduced to 0 or 1.
    EXPECT_EQ(m_app.m_bEnableSkin, 5);
    EXPECT_EQ(m_app.m_nPosX, 0);   // not a number
    EXPECT_EQ(m_app.m_nPosY, -1);  // empty keeps the value

    ASSERT_TRUE(SkinKit_Initialize(nullptr, L"Veltrisco Recorder"));
    // LoadSkin maps stored index 3 to 6. An index with no skin fails and resets the index to 0.
    EXPECT_TRUE(m_app.LoadSkin(3));
    EXPECT_EQ(m_app.m_nSkinIndex, 6);  // LIGHTBLUE
    EXPECT_FALSE(m_app.LoadSkin(8));   // no such skin
    EXPECT_EQ(m_app.m_nSkinIndex, 0);
    SkinKit_Exit();

    // After the skin steps the written file holds SkinIndex 0 and EnableSkin 1, and X and Y keep
    // what was loaded.
    m_app.SaveBaseInfo();
    const std::string text = e2e::ReadText(Folder() + "baseinfo.ini");
    EXPECT_NE(text.find("SkinIndex=0"), std::string::npos) << text;
    EXPECT_NE(text.find("EnableSkin=1"), std::string::npos) << text;
    EXPECT_NE(text.find("X=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Y=-1"), std::string::npos) << text;
    std::filesystem::remove(Folder() + "baseinfo.ini");
}

TEST_F(AppTest, VolumeSliderFollowsTheServerAndSetsIt) {
    const std::string sink = vr::harness::kNullSink;
    RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
        CMixerFader& fader = dlg.VolumeFader();
        // Server volume 50% must bring the slider to 128 of 255, give or take 1 for rounding.
        e2e::Run("pactl set-sink-volume " + sink + " 50%");
        EXPECT_TRUE(e2e::WaitFor([&] { return std::abs(fader.GetPos() - 128) <= 1; }, 3000))
            << "slider at " << fader.GetPos();

        fader.SetPos(64);
        // TB_ENDTRACK from the fader is the message that applies its position; 64 of 255 shows as
        // 25% on the server.
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 64), reinterpret_cast<LPARAM>(fader.GetSafeHwnd()));
        EXPECT_TRUE(e2e::WaitFor(
            [&] { return e2e::Run("pactl get-sink-volume " + sink).find("/  25%") != std::string::npos; }, 3000))
            << e2e::Run("pactl get-sink-volume " + sink);
        // After the server's echo of the change, the slider must stay at 64 instead of jumping.
        e2e::Pump(300);
        EXPECT_EQ(fader.GetPos(), 64);
        e2e::Run("pactl set-sink-volume " + sink + " 100%");
        EXPECT_TRUE(e2e::WaitFor([&] { return fader.GetPos() == 255; }, 3000)) << fader.GetPos();
    });
    e2e::Run("pactl set-sink-volume " + sink + " 100%");
}

TEST_F(AppTest, PowerOffIsAskedForOnlyWhenArmedAndAfterTheSettingsAreWritten) {
    for (const bool armed : {false, true}) {
        auto fake = std::make_unique<RecordingPowerOff>();
        RecordingPowerOff* po = fake.get();
        po->folder = Folder();
        auto old = SetPowerOff(std::move(fake));
        std::filesystem::remove(Folder() + "baseinfo.ini");
        RunMainWindow([&](CVeltriscoRecorderDlg& dlg) {
            if (armed) dlg.SetPowerOffAtExit();  // as the end of a scheduled recording does
        });
        // RunMainWindow has returned, and still no power-off has been requested.
        EXPECT_EQ(po->requests, 0);  // not before the application ends
        // Ending the application writes the settings and only then requests the power-off, and
        // only when armed.
        m_app.ExitInstance();
        EXPECT_EQ(po->requests, armed ? 1 : 0);
        if (armed) {
            EXPECT_TRUE(po->settingsWritten);
        }
        // Puts the previous power-off back so later tests do not use the recorder.
        SetPowerOff(std::move(old));
    }
}
