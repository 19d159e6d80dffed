// The entry of the tests that run the program in child processes: the
// settings and music folders live in a temp folder of the run (never the
// user's); the test process itself never opens the display, so that a
// child forked from it starts the toolkit afresh.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "run_root.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const std::string root = e2e::MakeRunRoot("app_child_tests", "vr-app-child");
    if (root.empty()) return 1;
    setenv("VR_CHILD_TEST_ROOT", root.c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
