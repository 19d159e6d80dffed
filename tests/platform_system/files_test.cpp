/*
 * Tests the Windows-style file calls on POSIX. Attributes follow the write bits, and a read-only
 * file refuses deletion. Moves never replace a target unless MOVEFILE_REPLACE_EXISTING is given,
 * and names that are not UTF-8 reach the file whose bytes they carry. Write targets are classified
 * without opening them, moves across file systems copy and then unlink, and sizes are 64-bit.
 * Every test runs in a fresh TempDir owned by the Files fixture. Failures are read back through
 * GetLastError or errno right after the call that set them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "tests/platform_system/temp_dir.h"

namespace {

using testutil::Exists;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

// Returns the permission bits, including setuid, setgid and sticky. The stat result is not
// checked, so a missing path reads as 0 from the zeroed struct.
mode_t ModeOf(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class Files : public ::testing::Test {
protected:
    // A failed mkdtemp leaves the folder unusable, so the assertion stops the test before any file
    // call.
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    TempDir dir;
};

TEST_F(Files, AttributesFollowTheWriteBits) {
    WriteBytes(dir / "f.wav", "data");
    ::chmod((dir / "f.wav").c_str(), 0644);
    // 0644 leaves the owner able to write, so the file reports NORMAL and not READONLY.
    EXPECT_EQ(GetFileAttributesW(dir.W("f.wav").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(dir.W().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(dir.W("missing").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(SetFileAttributesW(dir.W("f.wav").c_str(), FILE_ATTRIBUTE_READONLY));
    // READONLY clears all three write bits: 0644 becomes 0444.
    EXPECT_EQ(ModeOf(dir / "f.wav"), 0444u);  // every write bit gone
    EXPECT_EQ(GetFileAttributesW(dir.W("f.wav").c_str()), FILE_ATTRIBUTE_READONLY);

    // As on Windows, a read-only file cannot be deleted until it is made writable.
    EXPECT_FALSE(DeleteFileW(dir.W("f.wav").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(Exists(dir / "f.wav"));

    ASSERT_TRUE(SetFileAttributesW(dir.W("f.wav").c_str(), FILE_ATTRIBUTE_NORMAL));
    // Only the owner's write bit comes back, so 0444 becomes 0644 rather than the group or others
    // gaining write access.
    EXPECT_EQ(ModeOf(dir / "f.wav"), 0644u);  // the owner may write again
    EXPECT_TRUE(DeleteFileW(dir.W("f.wav").c_str()));
    EXPECT_FALSE(Exists(dir / "f.wav"));

    ::mkdir((dir / "sub").c_str(), 0755);
    EXPECT_FALSE(DeleteFileW(dir.W("sub").c_str()));  // folders are not files
    // _wremove also refuses a folder and returns -1.
    EXPECT_EQ(_wremove(dir.W("sub").c_str()), -1);
}

TEST_F(Files, FoldersAreCreatedOnceAndRemovedWhenEmpty) {
    EXPECT_TRUE(CreateDirectoryW(dir.W("a").c_str(), nullptr));
    // A second create of the same folder fails and sets ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CreateDirectoryW(dir.W("a").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The parent x does not exist, and it is not created on the way.
    EXPECT_FALSE(CreateDirectoryW(dir.W("x/y").c_str(), nullptr));  // no parents made
    WriteBytes(dir / "a/f", "1");
    // The folder still holds f, so removal fails with ERROR_DIR_NOT_EMPTY until the file is
    // unlinked.
    EXPECT_FALSE(RemoveDirectoryW(dir.W("a").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    ::unlink((dir / "a/f").c_str());
    EXPECT_TRUE(RemoveDirectoryW(dir.W("a").c_str()));
}

TEST_F(Files, MovesNeverReplaceAnExistingTarget) {
    WriteBytes(dir / "src", "source");
    WriteBytes(dir / "dst", "target");

    // MoveFileW, _wrename (which fails with EEXIST, unlike POSIX rename) and MoveFileExW with only
    // MOVEFILE_COPY_ALLOWED all refuse an existing target. The two reads below show that both
    // files are unchanged.
    EXPECT_FALSE(MoveFileW(dir.W("src").c_str(), dir.W("dst").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    errno = 0;
    EXPECT_EQ(_wrename(dir.W("src").c_str(), dir.W("dst").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(MoveFileExW(dir.W("src").c_str(), dir.W("dst").c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(ReadBytes(dir / "src"), "source");
    EXPECT_EQ(ReadBytes(dir / "dst"), "target");

    EXPECT_TRUE(MoveFileW(dir.W("src").c_str(), dir.W("moved").c_str()));
    EXPECT_FALSE(Exists(dir / "src"));
    EXPECT_EQ(ReadBytes(dir / "moved"), "source");
    EXPECT_EQ(_wrename(dir.W("moved").c_str(), dir.W("again").c_str()), 0);

    // Only when asked to.
    EXPECT_TRUE(MoveFileExW(dir.W("again").c_str(), dir.W("dst").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadBytes(dir / "dst"), "source");

    // A missing source fails with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(MoveFileW(dir.W("nothing").c_str(), dir.W("x").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A name that is no valid UTF-8 beside its UTF-8 twin: each call acts on
// the file whose bytes the path carries, never on the other one.
TEST_F(Files, NamesThatAreNoUtf8ReachTheirOwnFileBesideTheirTwin) {
    // The first name is not valid UTF-8 and the second is its valid encoding. The loop runs with
    // the twin present and then alone, and each pass deletes what it made, so the second pass
    // starts clean.
    const std::string latin = "caf\xE9.mp3", utf8 = "caf\xC3\xA9.mp3";
    for (const bool withTwin : {true, false}) {
        SCOPED_TRACE(withTwin ? "beside the twin" : "alone");
        WriteBytes(dir / latin, "latin");
        if (withTwin) WriteBytes(dir / utf8, "utf8 twin");
        // dir.W converts through PathFromUtf8, so the wide path maps back to exactly the latin
        // bytes and not to the twin's.
        const std::wstring path = dir.W(latin);

        ULONGLONG size = 0;
        EXPECT_TRUE(GetFileSize64(path.c_str(), &size));
        EXPECT_EQ(size, 5u);
        FILE* f = _wfopen(path.c_str(), L"rb");
        ASSERT_NE(f, nullptr);
        char buf[16] = {};
        EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
        std::fclose(f);
        // The copy's own name also holds a byte that is not UTF-8. TRUE makes the copy fail if the
        // target already exists.
        EXPECT_TRUE(CopyFileW(path.c_str(), dir.W("copy\xFE").c_str(), TRUE));
        EXPECT_EQ(ReadBytes(dir / "copy\xFE"), "latin");
        EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        // Only the write bits are checked, since the read bits depend on how WriteBytes created
        // the file.
        EXPECT_EQ(ModeOf(dir / latin) & 0222, 0u);
        EXPECT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));

        EXPECT_EQ(_wrename(path.c_str(), dir.W("renamed\xE9").c_str()), 0);
        EXPECT_EQ(ReadBytes(dir / "renamed\xE9"), "latin");
        // The file is moved back under its first name so that DeleteFileW below works on the
        // original path.
        EXPECT_TRUE(MoveFileW(dir.W("renamed\xE9").c_str(), path.c_str()));
        EXPECT_TRUE(DeleteFileW(path.c_str()));
        EXPECT_FALSE(Exists(dir / latin));
        EXPECT_EQ(_wremove(dir.W("copy\xFE").c_str()), 0);
        if (withTwin) {
            // The twin still holds its own content, so no call above touched it.
            EXPECT_EQ(ReadBytes(dir / utf8), "utf8 twin");
            ::unlink((dir / utf8).c_str());
        }
    }
}

// What a recording may be written into is told without opening the path
// (a pipe without a reader would hold the open up for good).
TEST_F(Files, WriteTargetsAreExaminedWithoutOpening) {
    WriteBytes(dir / "take.wav", "RIFF");
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder.wav").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((dir / "take.wav").c_str(), (dir / "link.wav").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "pipe.wav").c_str(), (dir / "pipelink.wav").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere.wav").c_str(), (dir / "dangling.wav").c_str()), 0);
    // A bound Unix socket leaves a socket file at sockPath. Its path must fit in sun_path with its
    // terminator, which the next assertion checks.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string sockPath = dir / "sock.wav";
    ASSERT_LT(sockPath.size(), sizeof(a.sun_path));
    std::memcpy(a.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);

    const struct {
        std::wstring path;
        WriteTarget want;
    } cases[] = {
        {dir.W("take.wav"), WriteTarget::RegularFile},
        {dir.W("link.wav"), WriteTarget::RegularFile},
        {dir.W("new.wav"), WriteTarget::New},
        {dir.W("new folder/new.wav"), WriteTarget::New},
        {dir.W("dangling.wav"), WriteTarget::New},
        {dir.W("pipe.wav"), WriteTarget::Pipe},
        {dir.W("pipelink.wav"), WriteTarget::Pipe},
        {dir.W("folder.wav"), WriteTarget::Folder},
        {dir.W("sock.wav"), WriteTarget::Socket},
        {L"/dev/null", WriteTarget::Device},
        {dir.W("take.wav/inside.wav"), WriteTarget::Unreachable},
    };
    // Symlinks are followed to their target, and a dangling link or a path under a missing folder
    // counts as New. A path under a regular file is Unreachable.
    for (const auto& c : cases) {
        EXPECT_EQ(ExamineWriteTarget(c.path.c_str()), c.want) << WideToUtf8(c.path);
        // CanWriteInto accepts exactly RegularFile, New and Unreachable, and rejects pipes,
        // folders, sockets and devices.
        const bool writable = c.want == WriteTarget::RegularFile || c.want == WriteTarget::New ||
                              c.want == WriteTarget::Unreachable;
        EXPECT_EQ(CanWriteInto(c.want), writable);
    }
    ::close(sock);
}

TEST_F(Files, MovesAcrossFileSystemsCopyThenUnlink) {
    struct stat a {}, b {};
    // The move only crosses file systems when /dev/shm has a different st_dev from the temp
    // folder; otherwise it would be a plain rename, so the test is skipped.
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system other than " << dir.path();
    TempDir other("/dev/shm");
    ASSERT_TRUE(other.ok());

    WriteBytes(dir / "song.wav", std::string(300000, 'q'));
    ::chmod((dir / "song.wav").c_str(), 0640);
    WriteBytes(other / "taken.wav", "keep me");

    // An occupied target is refused across devices too, and the source stays in place.
    EXPECT_FALSE(MoveFileW(dir.W("song.wav").c_str(), other.W("taken.wav").c_str()));
    EXPECT_EQ(ReadBytes(other / "taken.wav"), "keep me");
    EXPECT_TRUE(Exists(dir / "song.wav"));

    // With flags 0, MOVEFILE_COPY_ALLOWED is absent, so the cross-device move fails with
    // ERROR_NOT_SAME_DEVICE instead of copying.
    EXPECT_FALSE(MoveFileExW(dir.W("song.wav").c_str(), other.W("new.wav").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));

    // MoveFileW copies here: all 300000 bytes and the 0640 mode arrive, and the source is
    // unlinked.
    EXPECT_TRUE(MoveFileW(dir.W("song.wav").c_str(), other.W("new.wav").c_str()));
    EXPECT_FALSE(Exists(dir / "song.wav"));
    EXPECT_EQ(ReadBytes(other / "new.wav"), std::string(300000, 'q'));
    EXPECT_EQ(ModeOf(other / "new.wav"), 0640u);

    // A folder does not move across file systems.
    ::mkdir((dir / "folder").c_str(), 0755);
    EXPECT_FALSE(MoveFileW(dir.W("folder").c_str(), other.W("folder").c_str()));
    EXPECT_TRUE(Exists(dir / "folder"));
}

TEST_F(Files, CopyRespectsFailIfExistsAndNeverTruncatesItsSource) {
    WriteBytes(dir / "a", "alpha");
    WriteBytes(dir / "b", "beta");
    // FailIfExists TRUE with b present gives ERROR_FILE_EXISTS and leaves b as it was.
    EXPECT_FALSE(CopyFileW(dir.W("a").c_str(), dir.W("b").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadBytes(dir / "b"), "beta");
    EXPECT_TRUE(CopyFileW(dir.W("a").c_str(), dir.W("b").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir / "b"), "alpha");
    EXPECT_TRUE(CopyFileW(dir.W("a").c_str(), dir.W("c").c_str(), TRUE));
    EXPECT_EQ(ReadBytes(dir / "c"), "alpha");

    // Copying a file onto itself, directly or through a symlink, fails even with overwrite
    // allowed. The read of a afterwards shows that the source was not truncated by opening the
    // target.
    EXPECT_FALSE(CopyFileW(dir.W("a").c_str(), dir.W("a").c_str(), FALSE));
    ::symlink((dir / "a").c_str(), (dir / "link").c_str());
    EXPECT_FALSE(CopyFileW(dir.W("a").c_str(), dir.W("link").c_str(), FALSE));
    EXPECT_EQ(ReadBytes(dir / "a"), "alpha");
}

TEST_F(Files, SizesAreSixtyFourBit) {
    const std::string big = dir / "big.wav";
    int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 5 GiB plus 3 is 5368709123 bytes, too large for 32 bits, so any cut would show.
    const INT64 five = 5LL * 1024 * 1024 * 1024 + 3;
    ASSERT_EQ(::ftruncate(fd, five), 0);  // sparse: costs no space
    ::close(fd);

    // The size starts at 1 so that the reset to 0 on failure is visible below.
    ULONGLONG size = 1;
    EXPECT_TRUE(GetFileSize64(Utf8ToWide(big).c_str(), &size));
    EXPECT_EQ(size, static_cast<ULONGLONG>(five));
    EXPECT_FALSE(GetFileSize64(dir.W("none").c_str(), &size));
    EXPECT_EQ(size, 0u);
    // A folder has no file size, so the call fails.
    EXPECT_FALSE(GetFileSize64(dir.W().c_str(), &size));

    FILE* f = _wfopen(Utf8ToWide(big).c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetStreamSize64(f), five);
    EXPECT_EQ(_fseeki64(f, five - 1, SEEK_SET), 0);
    EXPECT_EQ(_ftelli64(f), five - 1);
    EXPECT_EQ(_fseeki64(f, 0, SEEK_END), 0);
    EXPECT_EQ(_ftelli64(f), five);
    std::fclose(f);

    ULONGLONG avail = 0, total = 0, free = 0;
    EXPECT_TRUE(GetDiskFreeSpaceExW(dir.W().c_str(), &avail, &total, &free));
    EXPECT_GT(total, 0u);
    // The free figures must be ordered: available to this user, at most all free space, at most
    // the total.
    EXPECT_LE(avail, free);
    EXPECT_LE(free, total);
    // The optional outputs may be null.
    EXPECT_TRUE(GetDiskFreeSpaceExW(dir.W().c_str(), &avail, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExW(dir.W("missing").c_str(), &avail, nullptr, nullptr));
}

TEST_F(Files, WideFopenTakesTheRuntimeModes) {
    const std::wstring name = dir.W("\u00e9t\u00e9 \u266b.mp3");
    FILE* f = _wfopen(name.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    // The wide name is stored on disk as its UTF-8 bytes.
    EXPECT_EQ(ReadBytes(dir / "\xC3\xA9t\xC3\xA9 \xE2\x99\xAB.mp3"), "abc");

    // A ccs= suffix on the mode string is accepted.
    f = _wfopen(name.c_str(), L"rt, ccs=UTF-8");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // r+b writes over the first byte without truncating, so the file becomes "Xbc".
    f = _wfopen(name.c_str(), L"r+b");
    ASSERT_NE(f, nullptr);
    std::fputc('X', f);
    std::fclose(f);
    EXPECT_EQ(ReadBytes(dir / "\xC3\xA9t\xC3\xA9 \xE2\x99\xAB.mp3"), "Xbc");

    EXPECT_EQ(_wfopen(dir.W("none").c_str(), L"rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // An unknown mode letter and a null path both give nullptr rather than a stream.
    EXPECT_EQ(_wfopen(name.c_str(), L"q"), nullptr);
    EXPECT_EQ(_wfopen(nullptr, L"rb"), nullptr);

    f = _wfopen(name.c_str(), L"rb");
    ASSERT_NE(f, nullptr);
    // Descriptors opened by _wfopen carry close-on-exec, so they are not inherited by child
    // processes.
    EXPECT_NE(::fcntl(::fileno(f), F_GETFD) & FD_CLOEXEC, 0);
    std::fclose(f);
}

}  // namespace
