// The window tests' entry: the toolkit is started once for the process,
// on the harness's display.  A run without a display fails, clearly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "lsan_toolkit.h"
#include "platform/wx/programres.h"
#include "platform/wx/wxlayer.h"
#include "res/resources.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr,
                     "ui_window_tests: DISPLAY is not set. These tests need the harness's X display "
                     "(run them through scripts/test, or eval \"$(scripts/harness start)\" first).\n");
        return 1;
    }
    // The native choosers keep settings: in memory only, never the user's.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    vrwx::SetProgramResourceFinder(FindProgramResource);
    if (!vrwx::StartWindowLayer(argc, argv)) {
        std::fprintf(stderr, "ui_window_tests: cannot open display %s\n", display);
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    vrwx::StopWindowLayer();
    return rc;
}
