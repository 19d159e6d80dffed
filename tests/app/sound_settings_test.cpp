// Which sound settings program each Tools command starts, by what is installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "app/core/SoundSettings.h"

// The lookup is passed as a callback, so each row states what is installed without touching the
// machine; with several installed, pavucontrol comes before gnome-control-center and
// gnome-control-center before kcmshell5, and nothing found gives an empty command.
TEST(SoundSettings, FirstInstalledProgramWithTheCommandsPage) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::set<std::string> installed;
        SoundPanel panel;
        V expected;
    } cases[] = {
        {"pavucontrol, recording", {"pavucontrol", "gnome-control-center"}, SoundPanel::Recording,
         V{"pavucontrol", "--tab=4"}},
        {"pavucontrol, playback", {"pavucontrol"}, SoundPanel::Playback, V{"pavucontrol", "--tab=3"}},
        {"pavucontrol, properties", {"pavucontrol"}, SoundPanel::Properties, V{"pavucontrol", "--tab=5"}},
        {"GNOME", {"gnome-control-center", "kcmshell5"}, SoundPanel::Recording, V{"gnome-control-center", "sound"}},
        {"KDE", {"kcmshell5"}, SoundPanel::Playback, V{"kcmshell5", "kcm_pulseaudio"}},
        {"MATE", {"mate-volume-control"}, SoundPanel::Properties, V{"mate-volume-control"}},
        {"none", {"pavucontrol-qt-not-this"}, SoundPanel::Properties, V{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SoundSettingsCommand(c.panel, [&](const std::string& n) { return c.installed.count(n) > 0; }),
                  c.expected);
    }
}

TEST(SoundSettings, StartProgramTakesArgumentsAsTheyAre) {
    // This file name becomes $0 of the sh -c script, so printf writes each later argument followed
    // by "|" into it.
    const std::string out = testing::TempDir() + "vr_args_" + std::to_string(getpid());
    // An argument that a shell would split or expand arrives whole.
    ASSERT_TRUE(StartProgram({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME;x"}));
    std::string text;
    // The program runs on its own, so the file is read every 10 ms for at most 200 tries, about
    // two seconds, until it holds a line.
    for (int i = 0; i < 200 && text.empty(); ++i) {
        usleep(10000);
        std::ifstream f(out);
        std::getline(f, text);
    }
    EXPECT_EQ(text, "a b|$HOME;x|");
    std::remove(out.c_str());
    // A program that cannot be found, or an empty argument list, makes StartProgram return false.
    EXPECT_FALSE(StartProgram({"vr-no-such-program-anywhere"}));
    EXPECT_FALSE(StartProgram({}));
    EXPECT_TRUE(IsProgramInstalled("sh"));
    EXPECT_FALSE(IsProgramInstalled("vr-no-such-program-anywhere"));
}
