/*
 * Checks that GetVersionExW reports 6.0 on the NT platform unless VELTRISCO_WINVER gives a
 * well-formed "major" or "major.minor" of digits, in which case that version is reported and
 * IsVistaOrLater follows the major number. Any other spelling leaves the default in place. The
 * extended record is also filled when it is passed as the plain one. A record size of 12 and a
 * null pointer are both refused.
 */
#include <gtest/gtest.h>

#include "platform/version.h"
#include "tests/platform_system/temp_dir.h"

namespace {

using testutil::EnvGuard;

TEST(Version, AnswersSixUnlessOverridden) {
    struct Case {
        const char* env;
        DWORD major, minor;
    } cases[] = {
        {nullptr, 6, 0}, {"5.1", 5, 1}, {"6.1", 6, 1}, {"10", 10, 0},
        // Malformed values are ignored.
        {"", 6, 0}, {"abc", 6, 0}, {"5.x", 6, 0}, {"5.", 6, 0}, {" 5.1", 6, 0}, {"5.1.2", 6, 0}, {"-5", 6, 0},
    };
    for (const auto& c : cases) {
        // A null value leaves the variable unset for this case, which the failure messages show as
        // "(unset)".
        EnvGuard env("VELTRISCO_WINVER", c.env);
        OSVERSIONINFOW info;
        ASSERT_TRUE(GetVersionExW(&info));
        EXPECT_EQ(info.dwMajorVersion, c.major) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(info.dwMinorVersion, c.minor) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
        EXPECT_EQ(IsVistaOrLater(), c.major >= 6);
    }
}

TEST(Version, ExtendedRecordAndRecordSizeCheck) {
    EnvGuard env("VELTRISCO_WINVER", "5.1");
    OSVERSIONINFOEXW ex;
    ASSERT_TRUE(GetVersionExW(&ex));
    EXPECT_EQ(ex.dwMajorVersion, 5u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);

    // The Windows idiom: the extended record passed as the plain one.
    OSVERSIONINFOEXW ex2;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex2)));
    EXPECT_EQ(ex2.dwMajorVersion, 5u);
    // The extended-only field is filled even though the pointer is typed as the plain record.
    EXPECT_EQ(ex2.wProductType, 1);

    OSVERSIONINFOW bad;
    bad.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&bad));
    EXPECT_FALSE(GetVersionExW(static_cast<OSVERSIONINFOW*>(nullptr)));
}

}  // namespace
