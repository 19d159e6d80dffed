// The entry of the tests that run the program in child processes: the
// settings and music folders live in a temp folder of the run (never the
// user's); the test process itself never opens the display, so that a
// child forked from it starts the toolkit afresh.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr,
                     "app_child_tests: DISPLAY and PULSE_SERVER must be set: run through scripts/test or "
                     "eval \"$(scripts/harness start)\" first.\n");
        return 1;
    }
    char tmpl[] = "/tmp/vr-app-child.XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root) return 1;
    setenv("VR_CHILD_TEST_ROOT", root, 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
