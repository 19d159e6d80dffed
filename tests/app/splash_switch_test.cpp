// The command-line switches that keep the splash away.
#include <gtest/gtest.h>

#include "app/core/SplashSwitch.h"

// A switch is a known name after one "-" or "/", in any letter case; "--", a bare name, an unknown
// switch or a plain file path leave the splash shown.
TEST(SplashSwitch, SwitchesOfTheStandardParse) {
    struct Case {
        std::vector<std::string> args;
        bool show;
    } cases[] = {
        {{}, true},
        {{"/home/me/Music/take.wav"}, true},
        {{"-Embedding"}, false},
        {{"/embedding"}, false},
        {{"-AUTOMATION"}, false},
        {{"/dde"}, false},
        {{"/p", "/tmp/a.wav"}, false},
        {{"-pt", "a.wav", "printer"}, false},
        {{"/Unregserver"}, false},
        {{"-x"}, true},
        {{"Embedding"}, true},
        {{"-"}, true},
        {{"--embedding"}, true},
    };
    for (const Case& c : cases) {
        // The first argument names the row on a failure, or "(none)" for an empty list.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        EXPECT_EQ(ShowSplashFromCommandLine(c.args), c.show);
    }
}
