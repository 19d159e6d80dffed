/*
 * Exercises the path helpers: file-name validation and its result codes, folder extraction from a
 * path, folder-tree creation, file replacement with an optional backup and its rollback, and the
 * per-user folders taken from the environment. The pure string checks run as plain tables. The
 * file-system checks run in the PathFiles fixture, which owns a fresh temporary folder; W turns a
 * name under it into the wide path the helpers take. ReplaceFile is judged by its end state: which
 * of the source, the target and the "_bak" copy exist afterwards, and what each holds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/core/PathUtil.h"
#include "platform/files.h"
#include "tests/platform_system/temp_dir.h"

namespace {

using testutil::EnvGuard;
using testutil::Exists;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

// True only for an existing directory; a failed stat or any other file type gives false.
bool IsDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(PathUtil, CheckFileName) {
    // Up to 255 characters pass and 256 fail. In the table, 0 means valid, 1 means empty, null or
    // too long, and 2 means a forbidden character. A name that is both too long and holds a
    // forbidden character gets 3, which is 1 | 2. With allowPath, ':', '/' and '\' count as path
    // parts, while the quote, '*', '<', '>', '|' and '?' stay forbidden.
    const std::wstring longName(256, L'a');
    struct Case {
        std::wstring name;
        BOOL allowPath;
        int want;
    } cases[] = {
        {L"song.mp3", FALSE, 0},
        {L"a:b", FALSE, 2},
        {L"a:b", TRUE, 0},
        {L"", FALSE, 1},
        {longName.substr(0, 255), FALSE, 0},
        {longName, FALSE, 1},
        {longName.substr(0, 255) + L"?", FALSE, 3},
        {L"dir/song", FALSE, 2},
        {L"dir/song", TRUE, 0},     // '/' separates folders
        {L"back\\slash", FALSE, 2},
        {L"back\\slash", TRUE, 0},
        {L"say \"hi\"", TRUE, 2},
        {L"a*b", TRUE, 2},
        {L"a<b", TRUE, 2},
        {L"a>b", TRUE, 2},
        {L"a|b", TRUE, 2},
        {L"a?b", TRUE, 2},
        {L"caf\u00e9 - track #1 (live).ogg", FALSE, 0},
    };
    // Streams the length on failure, which is enough to tell the 255- and 256-character cases
    // apart.
    for (const auto& c : cases) EXPECT_EQ(CPathUtil::CheckFileName(c.name.c_str(), c.allowPath), c.want) << c.name.size();
    EXPECT_EQ(CPathUtil::CheckFileName(nullptr, FALSE), 1);
}

// The result is everything up to and including the last '/'. With no slash it is empty, a path
// ending in '/' comes back whole, and null gives empty.
TEST(PathUtil, GetFolderOfPath) {
    struct Case {
        const wchar_t* path;
        const wchar_t* want;
    } cases[] = {
        {L"/home/u/Music/song.mp3", L"/home/u/Music/"},
        {L"song.mp3", L""},
        {L"/home/u/Music/", L"/home/u/Music/"},
        {L"rel/song.mp3", L"rel/"},
        {L"/song.mp3", L"/"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(CPathUtil::GetFolderOfPath(c.path), c.want) << c.path;
    EXPECT_EQ(CPathUtil::GetFolderOfPath(nullptr), L"");
}

class PathFiles : public ::testing::Test {
protected:
    // Asserting here stops every file test before it runs against a folder that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    std::wstring W(const std::string& name) const { return dir.W(name); }
    TempDir dir;
};

TEST_F(PathFiles, CreateFolderTree) {
    // Each missing level is created. Existing folders still count as success, and a doubled slash
    // is read as one.
    EXPECT_TRUE(CPathUtil::CreateFolderTree(W("a/b/c").c_str()));
    EXPECT_TRUE(IsDir(dir / "a/b/c"));
    EXPECT_TRUE(CPathUtil::CreateFolderTree(W("a/b/c/").c_str()));  // all there already
    EXPECT_TRUE(CPathUtil::CreateFolderTree(W("a//d").c_str()));
    EXPECT_TRUE(IsDir(dir / "a/d"));
    // The root alone, an empty path and null all fail.
    EXPECT_FALSE(CPathUtil::CreateFolderTree(L"/"));
    EXPECT_FALSE(CPathUtil::CreateFolderTree(L""));
    EXPECT_FALSE(CPathUtil::CreateFolderTree(nullptr));

    WriteBytes(dir / "file", "x");
    // A regular file at any level of the path makes creation fail.
    EXPECT_FALSE(CPathUtil::CreateFolderTree(W("file/sub").c_str()));  // a file is in the way
    EXPECT_FALSE(CPathUtil::CreateFolderTree(W("file").c_str()));

    // FileExists is true for folders as well as files.
    EXPECT_TRUE(CPathUtil::FileExists(W("file").c_str()));
    EXPECT_TRUE(CPathUtil::FileExists(W("a").c_str()));
    EXPECT_FALSE(CPathUtil::FileExists(W("nope").c_str()));
}

TEST_F(PathFiles, ReplaceFileRenamesAndKeepsABackup) {
    WriteBytes(dir / "new.mp3", "new");
    // No target exists yet, so there is nothing to back up and the call is a plain rename.
    EXPECT_TRUE(CPathUtil::ReplaceFile(W("new.mp3").c_str(), W("song.mp3").c_str(), TRUE));
    EXPECT_FALSE(Exists(dir / "new.mp3"));
    EXPECT_EQ(ReadBytes(dir / "song.mp3"), "new");

    WriteBytes(dir / "newer.mp3", "newer");
    EXPECT_TRUE(CPathUtil::ReplaceFile(W("newer.mp3").c_str(), W("song.mp3").c_str(), TRUE));
    EXPECT_EQ(ReadBytes(dir / "song.mp3"), "newer");
    // This time a target was there, so its old contents moved to the name with "_bak" appended.
    EXPECT_EQ(ReadBytes(dir / "song.mp3_bak"), "new");

    // With a backup already there nothing changes.
    WriteBytes(dir / "third.mp3", "third");
    EXPECT_FALSE(CPathUtil::ReplaceFile(W("third.mp3").c_str(), W("song.mp3").c_str(), TRUE));
    EXPECT_EQ(ReadBytes(dir / "third.mp3"), "third");
    EXPECT_EQ(ReadBytes(dir / "song.mp3"), "newer");
    EXPECT_EQ(ReadBytes(dir / "song.mp3_bak"), "new");
}

TEST_F(PathFiles, ReplaceFileWithoutBackupLeavesNoTrace) {
    WriteBytes(dir / "src", "source");
    WriteBytes(dir / "dst", "target");
    ::chmod((dir / "dst").c_str(), 0444);
    ::chmod((dir / "src").c_str(), 0444);
    // Both files are read-only, yet the replacement succeeds. The result carries
    // FILE_ATTRIBUTE_NORMAL, and without a backup exactly one of the three names is left.
    EXPECT_TRUE(CPathUtil::ReplaceFile(W("src").c_str(), W("dst").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir / "dst"), "source");
    EXPECT_EQ(GetFileAttributesW(W("dst").c_str()), FILE_ATTRIBUTE_NORMAL);  // no longer read-only
    struct stat st {};
    int files = 0;
    for (const char* n : {"src", "dst", "dst_bak"}) files += ::stat((dir / n).c_str(), &st) == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(PathFiles, ReplaceFileSamePathAndMissingSource) {
    WriteBytes(dir / "same.ogg", "keep");
    // Source and target being the same path counts as success; nothing is touched and no backup is
    // made.
    EXPECT_TRUE(CPathUtil::ReplaceFile(W("same.ogg").c_str(), W("same.ogg").c_str(), TRUE));
    EXPECT_TRUE(CPathUtil::ReplaceFile(W("same.ogg").c_str(), W("same.ogg").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir / "same.ogg"), "keep");
    EXPECT_FALSE(Exists(dir / "same.ogg_bak"));

    // A missing source fails before the target or any backup is touched, with either backup
    // setting.
    EXPECT_FALSE(CPathUtil::ReplaceFile(W("missing").c_str(), W("same.ogg").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir / "same.ogg"), "keep");
    EXPECT_FALSE(CPathUtil::ReplaceFile(W("missing").c_str(), W("same.ogg").c_str(), TRUE));
    EXPECT_FALSE(Exists(dir / "same.ogg_bak"));
}

TEST_F(PathFiles, ReplaceFilePutsTheTargetBackWhenTheFinalRenameFails) {
    // A folder cannot move to another file system, so the last step fails.
    struct stat a {}, b {};
    // Skips when /dev/shm is absent or shares the temporary folder's device, since the rename
    // would then succeed and nothing would need putting back.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system other than " << dir.path();
    TempDir other("/dev/shm");
    ASSERT_TRUE(other.ok());
    ::mkdir((other / "folder").c_str(), 0755);

    for (BOOL keep : {TRUE, FALSE}) {
        WriteBytes(dir / "target", "precious");
        ::chmod((dir / "target").c_str(), 0444);
        // The source is a folder on another file system. For both backup settings the target must
        // come back with its contents and its read-only attribute, and the folder must stay where
        // it was.
        EXPECT_FALSE(CPathUtil::ReplaceFile(other.W("folder").c_str(), W("target").c_str(), keep));
        EXPECT_EQ(ReadBytes(dir / "target"), "precious");
        EXPECT_EQ(GetFileAttributesW(W("target").c_str()), FILE_ATTRIBUTE_READONLY);
        EXPECT_TRUE(IsDir(other / "folder"));
        std::vector<std::string> names;
        // Lists every name in the temporary folder, to show that no backup or intermediate file
        // survives the rollback.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"target"});
        ::chmod((dir / "target").c_str(), 0644);
    }
}

TEST_F(PathFiles, UserFoldersFromTheEnvironment) {
    // HOME points at the temporary folder and XDG_CONFIG_HOME is unset, so the config folder
    // resolves to HOME/.config.
    EnvGuard home("HOME", dir.path().c_str());
    EnvGuard xdg("XDG_CONFIG_HOME", nullptr);

    EXPECT_EQ(CPathUtil::GetAppDataFolder(L"Veltrisco Recorder"), W(".config/Veltrisco Recorder/"));
    EXPECT_TRUE(IsDir(dir / ".config"));                       // the shell folder is created
    EXPECT_FALSE(Exists(dir / ".config/Veltrisco Recorder"));  // the subfolder is the caller's
    // A null subfolder gives the config folder itself, with its trailing slash.
    EXPECT_EQ(CPathUtil::GetAppDataFolder(nullptr), W(".config/"));

    wchar_t buf[MAX_PATH];
    EXPECT_EQ(CPathUtil::GetAppDataFolder(buf, L"Veltrisco Recorder"), buf);
    EXPECT_EQ(std::wstring(buf), W(".config/Veltrisco Recorder/"));
    wchar_t tiny[4] = L"old";
    // A four-character buffer cannot hold the path, so the call returns an empty string and leaves
    // the buffer's text as it was.
    EXPECT_EQ(std::wstring(CPathUtil::GetAppDataFolder(tiny, L"x", 4)), L"");
    EXPECT_EQ(std::wstring(tiny), L"old");  // left alone
    EXPECT_EQ(std::wstring(CPathUtil::GetAppDataFolder(nullptr, L"x")), L"");

    // The music folder is HOME/Music/, and the call creates it.
    EXPECT_EQ(CPathUtil::GetMyMusicFolder(), W("Music/"));
    EXPECT_TRUE(IsDir(dir / "Music"));
    EXPECT_EQ(CPathUtil::GetMyMusicFolder(buf), buf);
    EXPECT_EQ(std::wstring(buf), W("Music/"));

    CString module = CPathUtil::GetModuleFolder();
    ASSERT_FALSE(module.IsEmpty());
    // The module folder ends in '/', so callers can append a file name directly.
    EXPECT_EQ(module.Right(1), L"/");
    EXPECT_TRUE(IsDir(WideToUtf8(module)));
    EXPECT_EQ(std::wstring(CPathUtil::GetModuleFolder(buf, nullptr)), module);

    // The program's own start-up: settings folder made with every parent.
    CString appData = CPathUtil::GetAppDataFolder(L"Veltrisco Recorder");
    EXPECT_TRUE(CPathUtil::CreateFolderTree(appData.c_str()));
    EXPECT_TRUE(IsDir(dir / ".config/Veltrisco Recorder"));
}

}  // namespace
