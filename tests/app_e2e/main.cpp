// The end-to-end tests' entry: the settings and music folders are temp
// folders of the run (never the user's), then the toolkit starts once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/wx/programres.h"
#include "platform/wx/wxlayer.h"
#include "res/resources.h"
#include "run_root.h"
#include "tests/ui/lsan_toolkit.h"

// Everything the run reads from the environment is pointed at its own root before the window layer
// starts, and the layer is stopped once every test has run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests needs neither folders nor a display, so it returns before making any.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const std::string base = e2e::MakeRunRoot("app_e2e_tests", "vr-app-e2e");
    // An empty root means the run folder could not be made; nothing else can go on.
    if (base.empty()) return 1;
    for (const char* sub : {"/home", "/config", "/music"}) std::filesystem::create_directories(base + sub);
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_MUSIC_DIR", (base + "/music").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    vrwx::SetProgramResourceFinder(FindProgramResource);
    if (!vrwx::StartWindowLayer(argc, argv)) {
        std::fprintf(stderr, "app_e2e_tests: cannot open display %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    vrwx::StopWindowLayer();
    std::error_code ec;
    // Setting VR_SCREENSHOT_DIR keeps the run root; the error_code overload means a failed removal
    // does not throw.
    if (!std::getenv("VR_SCREENSHOT_DIR")) std::filesystem::remove_all(base, ec);
    return rc;
}
