/*
 * Tests CIniFile and the ini free functions on real files in a temporary folder. The tests cover
 * how hand-written files of several encodings and shapes are read, that awkward values round-trip,
 * and which names and values a write refuses. They also cover how a write edits lines in place and
 * then replaces the whole file, and how a batch reads once at BeginBatch and writes once at
 * EndBatch. Paths that are not regular files of bounded size are neither read nor replaced. In
 * every expected byte string, rewritten files come out as UTF-8 with LF line ends and no mark. The
 * Ini fixture gives each test a fresh folder and points its CIniFile at config.ini there.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "app/core/IniFile.h"
#include "tests/platform_system/temp_dir.h"

namespace {

using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

// Lists a folder's entries other than "." and "..", and is used to prove no temporary file is left
// beside config.ini. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

class Ini : public ::testing::Test {
protected:
    // ASSERT here stops the test when the temporary folder could not be made, before any path is
    // used.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        path = dir / "config.ini";
        ini.SetFileName(CString(Utf8ToWide(path)));
    }
    TempDir dir;
    std::string path;
    CIniFile ini;
};

TEST_F(Ini, ReadsWhatHandWrittenFilesSay) {
    // Section and key names match without regard to case and with blanks trimmed. A value is
    // trimmed unless it is wrapped in a pair of quotes. A line whose first non-blank character is
    // ';' is a comment. Bytes that are not valid UTF-8 are read as Windows-1252.
    struct Case {
        std::string file;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* want;  // null: missing
    } cases[] = {
        {"[A]\nk=v\n", L"A", L"k", L"v"},
        {"[A]\r\nk=v\r\n", L"A", L"k", L"v"},                        // CRLF
        {"[A]\nk=v", L"A", L"k", L"v"},                              // no final newline
        {"  [ Main ]  \n  Key  =  spaced value  \n", L"main", L"KEY", L"spaced value"},
        {"[A]\nk=\" - \"\n", L"A", L"k", L" - "},                   // quotes keep the blanks
        {"[A]\nk=\"\"\n", L"A", L"k", L""},
        {"[A]\nk=\"a\n", L"A", L"k", L"\"a"},                        // one quote is text
        {"[A]\nk=a;b=c ; d\n", L"A", L"k", L"a;b=c ; d"},            // ';' and '=' inside values
        {"[A]\n;k=commented\n", L"A", L"k", nullptr},
        {"[A]\n  ; k=commented\n", L"A", L"k", nullptr},
        {"k=outside\n[A]\n", L"A", L"k", nullptr},                   // keys before any section
        {"[A]\nk=first\nK=second\n", L"A", L"k", L"first"},          // the first key wins
        {"[A]\nk=1\n[B]\nk=2\n[a]\nk=3\n", L"A", L"k", L"1"},        // the first section wins
        {"[A]\nx=1\n[B]\nk=2\n[a]\nk=3\n", L"a", L"k", nullptr},     // ...and only it is looked at
        {"[A]\njust text\nk=v\n", L"A", L"k", L"v"},
        {"[A]\n=novalue\nk=v\n", L"A", L"", nullptr},
        {"[A]\nk=caf\xE9\n", L"A", L"k", L"caf\u00e9"},              // Windows-1252 bytes
        {"\xEF\xBB\xBF[A]\nk=caf\xC3\xA9\n", L"A", L"k", L"caf\u00e9"},  // UTF-8 with its mark
        {"[A]\nk=\xE2\x99\xAB\n", L"A", L"k", L"\u266b"},
        {"[A\nk=v\n", L"A", L"k", L"v"},                             // an unclosed header
        {"[A\r\r\nk=v\r\r\n", L"A", L"k", L"v"},                    // stray CRs before a CRLF
        {"\xEF\xBB\xBF\xEF\xBB\xBF[A]\nk=v\n", L"A", L"k", L"v"},        // a mark twice
        {"", L"A", L"k", nullptr},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.file);
        std::wstring value;
        bool found = ini::ReadValue(Utf8ToWide(path), c.section, c.key, &value);
        EXPECT_EQ(found, c.want != nullptr) << c.file;
        // The value is compared only when it was found, so a wrong miss is reported once, by the
        // check above.
        if (c.want && found) {
            EXPECT_EQ(value, c.want) << c.file;
        }
    }
}

TEST_F(Ini, ReadsUtf16LittleEndianWithItsMark) {
    // FF FE marks UTF-16 little-endian. The character beyond U+FFFF must read back whole.
    WriteBytes(path, std::string("\xFF\xFE", 2) + WideToUtf16LEBytes(L"[SkinInfo]\r\nSkinIndex=6\r\nName=\u00e9\U0001F3B5\r\n"));
    EXPECT_TRUE(ini.SectionExists(L"SkinInfo"));
    EXPECT_EQ(ini.ReadString(L"SkinIndex", L"SkinInfo"), L"6");
    EXPECT_EQ(ini.ReadString(L"Name", L"SkinInfo"), L"\u00e9\U0001F3B5");
    // A write turns the file into UTF-8 without a mark and keeps the rest.
    EXPECT_TRUE(ini.WriteString(L"7", L"SkinIndex", L"SkinInfo"));
    EXPECT_EQ(ReadBytes(path), "[SkinInfo]\nSkinIndex=7\nName=\xC3\xA9\xF0\x9F\x8E\xB5\n");
}

TEST_F(Ini, SectionExistsOnlyWhileItHoldsAKey) {
    // A header followed only by comments and blank lines counts as missing, and m_nLastResult
    // reports 0. A section with one empty key exists, and m_nLastResult is positive.
    WriteBytes(path, "[Empty]\n; nothing\n\n[Full]\nk=\n");
    EXPECT_FALSE(ini.SectionExists(L"Empty"));
    EXPECT_EQ(ini.m_nLastResult, 0);
    EXPECT_TRUE(ini.SectionExists(L"full"));
    EXPECT_GT(ini.m_nLastResult, 0);
    EXPECT_FALSE(ini.SectionExists(L"Missing"));
    EXPECT_EQ(ini.ReadString(L"k", L"Full"), L"");  // present but empty
}

TEST_F(Ini, AwkwardValuesComeBackAsWritten) {
    // The value of over 300 characters must come back whole, and m_nLastResult then holds its full
    // length.
    const std::wstring longPath = L"/home/user/" + std::wstring(300, L'x') + L"/Recordings/";
    // Each value must come back exactly as written. That means blanks at an end, quotes, ';', '=',
    // brackets, tabs, backslashes and characters beyond U+FFFF must not be trimmed or split into
    // keys or sections.
    const std::wstring values[] = {
        longPath,
        L" - ",
        L"  leading",
        L"trailing\t",
        L"\"quoted\"",
        L"\" - \"",
        L"\"",
        L"\"half",
        L"half\"",
        L"a;b",
        L";starts with semicolon",
        L"k=v=w",
        L"[Section]",
        L"caf\u00e9 \u4e2d\u6587 \U0001F3B5",
        L"",
        L"tab\tinside",
        L"back\\slash",
    };
    int n = 0;
    for (const auto& v : values) {
        std::wstring key = L"Key" + std::to_wstring(n++);
        ASSERT_TRUE(ini.WriteString(CString(v), CString(key), L"Awkward")) << key;
    }
    n = 0;
    for (const auto& v : values) {
        std::wstring key = L"Key" + std::to_wstring(n++);
        EXPECT_EQ(ini.ReadString(CString(key), L"Awkward"), v) << key;
    }
    EXPECT_EQ(ini.ReadString(L"Key0", L"Awkward").GetLength(), static_cast<int>(longPath.size()));
    EXPECT_EQ(ini.m_nLastResult, static_cast<int>(longPath.size()));
    // Nothing of those values turned into a key or a section of its own.
    EXPECT_EQ(ini::ReadSections(Utf8ToWide(path)), std::vector<std::wstring>{L"Awkward"});
    EXPECT_EQ(ini::ReadKeys(Utf8ToWide(path), L"Awkward").size(), std::size(values));
}

TEST_F(Ini, LineBreaksAndUnreadableNamesAreRefused) {
    // A write is refused before the file is touched if it would put a line break in a value, or
    // use a key that is empty, holds '=' or a line break, or starts with ';' or a blank, or a
    // section that is empty or holds ']'.
    EXPECT_FALSE(ini.WriteString(L"x\nInjected=1", L"Key", L"S"));
    EXPECT_FALSE(ini.WriteString(L"x\r[Other]", L"Key", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"K\nX", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"a=b", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L";k", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L" k", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"k", L"S]x"));
    EXPECT_FALSE(ini.WriteString(L"v", L"k", L""));
    // After a refused write, m_nLastResult holds FALSE.
    EXPECT_EQ(ini.m_nLastResult, FALSE);
    EXPECT_FALSE(testutil::Exists(path));  // nothing was written
}

TEST_F(Ini, WritesUpdateInPlaceAndKeepEverythingElse) {
    WriteBytes(path,
               "; settings\r\n"
               "[SkinInfo]\r\n"
               "SkinIndex=14\r\n"
               "Unknown line\r\n"
               "EnableSkin=1\r\n"
               "\r\n"
               "; about the frame\r\n"
               "[FrameWnd]\r\n"
               "X=5\r\n");
    // Names match without regard to case, so SkinIndex keeps its spelling. A new key goes after
    // the section's last key line, ahead of the blank and comment lines that follow. A new section
    // is added at the end. Unknown lines and comments stay, and CRLF becomes LF.
    EXPECT_TRUE(ini.WriteString(L"6", L"skinindex", L"SKININFO"));
    EXPECT_TRUE(ini.WriteString(L"blue", L"Colour", L"SkinInfo"));
    EXPECT_TRUE(ini.WriteString(L"-1", L"Y", L"FrameWnd"));
    EXPECT_TRUE(ini.WriteString(L"1", L"DispWMAC", L"Component"));
    EXPECT_EQ(ReadBytes(path),
              "; settings\n"
              "[SkinInfo]\n"
              "SkinIndex=6\n"
              "Unknown line\n"
              "EnableSkin=1\n"
              "Colour=blue\n"
              "\n"
              "; about the frame\n"
              "[FrameWnd]\n"
              "X=5\n"
              "Y=-1\n"
              "[Component]\n"
              "DispWMAC=1\n");
}

TEST_F(Ini, DuplicateSectionsAndKeysWriteToTheFirst) {
    // When a section or key appears twice, only the first is written, which matches what a read
    // returns.
    WriteBytes(path, "[A]\nk=1\nk=2\n[A]\nk=3\n");
    EXPECT_TRUE(ini.WriteString(L"9", L"K", L"a"));
    EXPECT_EQ(ReadBytes(path), "[A]\nk=9\nk=2\n[A]\nk=3\n");
    EXPECT_EQ(ini.ReadString(L"k", L"A"), L"9");
}

TEST_F(Ini, SavesAtomicallyWithoutLeftovers) {
    EXPECT_TRUE(ini.WriteString(L"1", L"A", L"S"));
    EXPECT_TRUE(ini.WriteString(L"2", L"B", L"S"));
    // Replacing the file leaves no temporary file beside it.
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"config.ini"});

    struct stat before {};
    ::chmod(path.c_str(), 0640);
    ::stat(path.c_str(), &before);
    EXPECT_TRUE(ini.WriteString(L"2", L"B", L"S"));  // no change: the file is left alone
    struct stat same {};
    ::stat(path.c_str(), &same);
    // An unchanged inode shows the file was not rewritten for a value equal to the stored one.
    EXPECT_EQ(same.st_ino, before.st_ino);

    EXPECT_TRUE(ini.WriteString(L"3", L"B", L"S"));  // a change: a new file took its place
    struct stat after {};
    ::stat(path.c_str(), &after);
    // A new inode shows the file was replaced rather than written in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);  // with the old file's mode
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST_F(Ini, FailedWritesChangeNothing) {
    WriteBytes(path, "[S]\nk=old\n");
    ::chmod(path.c_str(), 0444);  // a read-only settings file stays as it is
    EXPECT_FALSE(ini.WriteString(L"new", L"k", L"S"));
    // The read-only file refuses the write and keeps its bytes.
    EXPECT_EQ(ReadBytes(path), "[S]\nk=old\n");

    // For a path under folders that do not exist, reads give empty, the write fails, and nothing
    // is created.
    CIniFile nowhere;
    nowhere.SetFileName(CString(dir.W("no/such/folder/x.ini")));
    EXPECT_FALSE(nowhere.WriteString(L"v", L"k", L"S"));
    EXPECT_EQ(nowhere.ReadString(L"k", L"S"), L"");
    EXPECT_FALSE(nowhere.SectionExists(L"S"));
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST_F(Ini, WritesThroughASymbolicLink) {
    WriteBytes(dir / "real.ini", "[S]\nk=1\n");
    ::symlink("real.ini", path.c_str());
    // The write reaches the link's target, and the link itself stays a link rather than becoming a
    // regular file.
    EXPECT_TRUE(ini.WriteString(L"2", L"k", L"S"));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir / "real.ini"), "[S]\nk=2\n");
}

TEST_F(Ini, WindowsShapedProfileCalls) {
    const std::wstring file = Utf8ToWide(path);
    // The leading blanks make this value stored in quotes, as the final bytes show, so it reads
    // back whole.
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"Num", L"  -12abc", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"Text", L"hello world", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"T", L"Gone", L"x", file.c_str()));

    wchar_t buf[64];
    // The call returns the number of characters copied, without the terminator.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"Text", L"def", buf, 64, file.c_str()), 11u);
    EXPECT_EQ(std::wstring(buf), L"hello world");
    // A buffer of 6 holds 5 characters plus the terminator, so "hello world" is cut to "hello" and
    // 5 is returned.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"Text", L"def", buf, 6, file.c_str()), 5u);  // cut
    EXPECT_EQ(std::wstring(buf), L"hello");
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"None", L"def", buf, 64, file.c_str()), 3u);
    EXPECT_EQ(std::wstring(buf), L"def");
    // A null key lists the section's keys, each ending in NUL, with one more NUL after the last:
    // "Num\0Text\0", count 9.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", nullptr, nullptr, buf, 64, file.c_str()), 9u);
    EXPECT_EQ(std::wstring(buf, 9), std::wstring(L"Num\0Text\0", 9));
    EXPECT_EQ(buf[9], L'\0');
    // A null section lists the section names the same way: "S\0T\0", count 4.
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 64, file.c_str()), 4u);
    EXPECT_EQ(std::wstring(buf, 4), std::wstring(L"S\0T\0", 4));

    // Leading blanks are skipped, a signed number is read up to the first non-digit, and -12 comes
    // back as UINT. Text without digits gives 0 rather than the default. A missing key gives the
    // default 7.
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"Num", 7, file.c_str()), static_cast<UINT>(-12));
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"Text", 7, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"None", 7, file.c_str()), 7u);

    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"Text", nullptr, file.c_str()));  // removes the key
    EXPECT_TRUE(WritePrivateProfileStringW(L"T", nullptr, nullptr, file.c_str()));  // removes the section
    EXPECT_EQ(ReadBytes(path), "[S]\nNum=\"  -12abc\"\n");
}

// What identifies one version of a file on disk.
struct FileState {
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const FileState& o) const {
        return ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
// lstat describes a link itself rather than its target. A failed call leaves the fields at zero.
FileState StateOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return {st.st_ino, st.st_size, st.st_mtim};
}

TEST_F(Ini, BatchReadsOnceAndWritesOnce) {
    WriteBytes(path, "; kept\n[S]\nA=1\nOdd line\n[T]\nB=x\n");
    ASSERT_TRUE(ini.BeginBatch());
    // The file changing under a batch is not seen: the batch works on its copy.
    WriteBytes(path, "[S]\nA=changed behind the batch\n");
    EXPECT_EQ(ini.ReadString(L"A", L"S"), L"1");
    EXPECT_TRUE(ini.SectionExists(L"T"));
    EXPECT_TRUE(ini.WriteString(L"2", L"A", L"S"));
    EXPECT_TRUE(ini.WriteString(L"y", L"C", L"T"));
    EXPECT_TRUE(ini.WriteString(L"z", L"D", L"New"));
    EXPECT_FALSE(ini.WriteString(L"a\nb", L"E", L"S"));  // refused in a batch as well
    EXPECT_EQ(ini.ReadString(L"C", L"T"), L"y");         // reads see the batch's writes
    EXPECT_EQ(ReadBytes(path), "[S]\nA=changed behind the batch\n");  // nothing written yet
    EXPECT_TRUE(ini.EndBatch());
    // EndBatch writes the copy read at BeginBatch, with the batch's edits applied, over what was
    // written behind it.
    EXPECT_EQ(ReadBytes(path), "; kept\n[S]\nA=2\nOdd line\n[T]\nB=x\nC=y\n[New]\nD=z\n");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"config.ini"});

    // A batch that changes nothing leaves the file alone.
    const FileState before = StateOf(path);
    ASSERT_TRUE(ini.BeginBatch());
    EXPECT_TRUE(ini.WriteString(L"2", L"A", L"S"));
    EXPECT_TRUE(ini.EndBatch());
    // An unchanged inode, size and modification time show that no write happened.
    EXPECT_TRUE(StateOf(path) == before);
    // After the batch, calls read the file again.
    WriteBytes(path, "[S]\nA=3\n");
    EXPECT_EQ(ini.ReadString(L"A", L"S"), L"3");
}

// On a read-only file, the batch write succeeds in memory, but EndBatch fails, leaves a message in
// LastError and keeps the bytes. Through a link, the batch writes the target and keeps the link.
TEST_F(Ini, BatchKeepsReadOnlyFilesAndLinks) {
    WriteBytes(path, "[S]\nk=old\n");
    ::chmod(path.c_str(), 0444);
    ASSERT_TRUE(ini.BeginBatch());
    EXPECT_TRUE(ini.WriteString(L"new", L"k", L"S"));
    EXPECT_FALSE(ini.EndBatch());
    EXPECT_FALSE(ini.LastError().IsEmpty());
    EXPECT_EQ(ReadBytes(path), "[S]\nk=old\n");

    const std::string link = dir / "linked.ini";
    WriteBytes(dir / "real.ini", "[S]\nk=1\n");
    ::symlink("real.ini", link.c_str());
    CIniFile linked;
    linked.SetFileName(CString(Utf8ToWide(link)));
    ASSERT_TRUE(linked.BeginBatch());
    EXPECT_TRUE(linked.WriteString(L"2", L"k", L"S"));
    EXPECT_TRUE(linked.EndBatch());
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir / "real.ini"), "[S]\nk=2\n");
}

// Whatever stands at a settings path that is no settings file is neither
// read (no endless read of a device, no wait on a pipe, no huge file in
// memory) nor replaced.
TEST_F(Ini, OnlyRegularFilesOfSettingsSizeAreReadAndNoneOtherIsReplaced) {
    // This is one byte past ini::kMaxFileBytes. The edge case below sits exactly at the bound.
    const std::string big(ini::kMaxFileBytes + 1, ';');
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"link to the zero device", [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); }},
        {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
        {"file past the bound", [&big](const std::string& p) { WriteBytes(p, "[S]\nk=v\n" + big); }},
        {"folder", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir / (std::string(c.name) + ".ini");
        c.make(p);
        const FileState before = StateOf(p);
        CIniFile f;
        f.SetFileName(CString(Utf8ToWide(p)));

        // Reads give empty and report no section, and single-key writes fail.
        EXPECT_EQ(f.ReadString(L"k", L"S"), L"");
        EXPECT_FALSE(f.SectionExists(L"S"));
        EXPECT_FALSE(f.WriteString(L"w", L"k", L"S"));  // one key at a time

        // BeginBatch fails with a message, and every later call, EndBatch included, fails too.
        EXPECT_FALSE(f.BeginBatch());  // a batch
        EXPECT_FALSE(f.LastError().IsEmpty());
        EXPECT_EQ(f.ReadString(L"k", L"S"), L"");
        EXPECT_FALSE(f.WriteString(L"w", L"k", L"S"));
        EXPECT_FALSE(f.EndBatch());

        // Equal inode, size and time show nothing replaced or wrote to the entry.
        EXPECT_TRUE(StateOf(p) == before);
    }
    // A file just at the bound is still read.
    const std::string edge = dir / "edge.ini";
    std::string text = "[S]\nk=v\n";
    // The file is exactly kMaxFileBytes bytes: the text followed by one long line of ';', which
    // reads as a comment.
    WriteBytes(edge, text + std::string(ini::kMaxFileBytes - text.size(), ';'));
    CIniFile f;
    f.SetFileName(CString(Utf8ToWide(edge)));
    EXPECT_EQ(f.ReadString(L"k", L"S"), L"v");
    // The link, the FIFO and the folder all still stand, and lstat checks the link itself rather
    // than /dev/zero.
    for (const char* name : {"link to the zero device.ini", "FIFO.ini", "folder.ini"}) {
        struct stat st {};
        EXPECT_EQ(::lstat((dir / name).c_str(), &st), 0) << name;
    }
}

}  // namespace
