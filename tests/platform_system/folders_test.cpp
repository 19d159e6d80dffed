/*
 * Tests where the user's folders are found and when they are created. App data comes from
 * XDG_CONFIG_HOME when it is absolute, and from HOME/.config otherwise. The shell-style
 * SHGetFolderPathW creates a folder only when asked and refuses paths longer than its buffer. The
 * music folder comes from user-dirs.dirs with HOME/Music as the fallback, and the program folder
 * from /proc/self/exe. The Folders fixture points HOME at a fresh temp folder for the test's
 * lifetime.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/module.h"
#include "tests/platform_system/temp_dir.h"

namespace {

using testutil::EnvGuard;
using testutil::Exists;
using testutil::TempDir;
using testutil::WriteBytes;

bool IsDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A private home for each test.
class Folders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.ok()); }
    TempDir home;
    // The members are built in declaration order, so home exists before homeVar reads its path.
    // Destruction restores HOME before the folder is removed.
    EnvGuard homeVar{"HOME", home.path().c_str()};
};

TEST_F(Folders, AppDataFollowsXdgConfigHomeWhenAbsolute) {
    TempDir config;
    EnvGuard xdg("XDG_CONFIG_HOME", (config.path() + "/").c_str());
    // The base keeps the trailing slash it was given, and the app folder is appended under it and
    // created.
    EXPECT_EQ(GetUserConfigBase(false), config.W() + L"/");
    EXPECT_EQ(GetUserAppDataFolder(), config.W() + L"/Veltrisco Recorder/");
    EXPECT_TRUE(IsDir(config / "Veltrisco Recorder"));

    std::wstring viaShell;
    EXPECT_EQ(SHGetFolderPathString(CSIDL_APPDATA, &viaShell), S_OK);
    // The shell-style query returns the same folder without the trailing slash.
    EXPECT_EQ(viaShell, config.W());
}

TEST_F(Folders, AppDataFallsBackToDotConfigAndIsCreated) {
    // Unset, empty and relative values are all ignored in favour of HOME/.config.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        EnvGuard xdg("XDG_CONFIG_HOME", value);
        EXPECT_EQ(GetUserConfigBase(false), home.W(".config/"));
        EXPECT_EQ(GetUserAppDataFolder(), home.W(".config/Veltrisco Recorder/"));
        EXPECT_TRUE(IsDir(home / ".config/Veltrisco Recorder"));
    }
}

TEST_F(Folders, ShellQueryCreatesOnlyWhenAsked) {
    EnvGuard xdg("XDG_CONFIG_HOME", nullptr);
    wchar_t buf[MAX_PATH];
    // Without CSIDL_FLAG_CREATE, a missing .config gives E_FAIL and nothing is created.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf), E_FAIL);
    EXPECT_FALSE(Exists(home / ".config"));
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
    EXPECT_EQ(std::wstring(buf), home.W(".config"));
    EXPECT_TRUE(IsDir(home / ".config"));

    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYMUSIC | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buf), S_OK);
    EXPECT_EQ(std::wstring(buf), home.W("Music"));
    EXPECT_TRUE(IsDir(home / "Music"));
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x0005, nullptr, SHGFP_TYPE_CURRENT, buf), E_INVALIDARG);
}

TEST_F(Folders, ShellQueryRefusesAPathLongerThanItsBuffer) {
    std::string deep = home.path();
    while (deep.size() < MAX_PATH + 10) deep += "/0123456789";
    EnvGuard xdg("XDG_CONFIG_HOME", deep.c_str());
    wchar_t buf[MAX_PATH];
    // A path longer than MAX_PATH fails the fixed-buffer call. The string form has no such limit
    // and returns it whole.
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf), E_FAIL);
    std::wstring whole;
    EXPECT_EQ(SHGetFolderPathString(CSIDL_APPDATA | CSIDL_FLAG_CREATE, &whole), S_OK);
    EXPECT_EQ(whole, Utf8ToWide(deep));
}

TEST_F(Folders, MusicComesFromUserDirsOrDefaultsToHomeMusic) {
    TempDir config;
    EnvGuard xdg("XDG_CONFIG_HOME", config.path().c_str());
    // The config folder holds no user-dirs.dirs yet, so HOME/Music/ is used.
    EXPECT_EQ(GetUserMusicFolder(false), home.W("Music/"));  // no user-dirs.dirs

    // Only quoted values starting with $HOME/ or / are taken. A backslash escapes a quote, and
    // spaces around the entry and the equals sign are allowed. Relative, unquoted, $HOMEWORK and
    // commented entries fall back to HOME/Music/.
    struct Case {
        std::string file;
        std::wstring want;
    } cases[] = {
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Audio Files\"\n", home.W("Audio Files/")},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR = \"/srv/m\\\"x\"  \n", L"/srv/m\"x/"},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", home.W() + L"/"},
        {"XDG_MUSIC_DIR=\"relative/music\"\n", home.W("Music/")},     // not a form the file allows
        {"XDG_MUSIC_DIR=$HOME/unquoted\n", home.W("Music/")},
        {"XDG_MUSIC_DIR=\"$HOMEWORK/x\"\n", home.W("Music/")},
        {"#XDG_MUSIC_DIR=\"$HOME/no\"\n", home.W("Music/")},
        {"XDG_MUSIC_DIR=\"$HOME/M\xC3\xBAsica\"\n", home.W("M\xC3\xBAsica/")},
    };
    for (const auto& c : cases) {
        WriteBytes(config / "user-dirs.dirs", c.file);
        EXPECT_EQ(GetUserMusicFolder(false), c.want) << c.file;
    }
    WriteBytes(config / "user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/made/here\"\n");
    // With true, the nested folder is created along with its parent.
    EXPECT_EQ(GetUserMusicFolder(true), home.W("made/here/"));
    EXPECT_TRUE(IsDir(home / "made/here"));
}

TEST_F(Folders, UserDirsIsReadFromDotConfigWithoutXdgConfigHome) {
    EnvGuard xdg("XDG_CONFIG_HOME", nullptr);
    ::mkdir((home / ".config").c_str(), 0755);
    WriteBytes(home / ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    EXPECT_EQ(GetUserMusicFolder(false), home.W("Tunes/"));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    std::string exe(buf, static_cast<size_t>(n));
    // The program folder is the executable's path up to and including its last slash.
    EXPECT_EQ(GetProgramFolder(), Utf8ToWide(exe.substr(0, exe.rfind('/') + 1)));
    EXPECT_EQ(GetModulePath(nullptr), Utf8ToWide(exe));
}

}  // namespace
