#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/IniFile.h"
#include "tests/platform_system/temp_dir.h"

namespace {

using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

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
        {"", L"A", L"k", nullptr},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.file);
        std::wstring value;
        bool found = ini::ReadValue(Utf8ToWide(path), c.section, c.key, &value);
        EXPECT_EQ(found, c.want != nullptr) << c.file;
        if (c.want && found) {
            EXPECT_EQ(value, c.want) << c.file;
        }
    }
}

TEST_F(Ini, ReadsUtf16LittleEndianWithItsMark) {
    WriteBytes(path, std::string("\xFF\xFE", 2) + WideToUtf16LEBytes(L"[SkinInfo]\r\nSkinIndex=6\r\nName=\u00e9\U0001F3B5\r\n"));
    EXPECT_TRUE(ini.SectionExists(L"SkinInfo"));
    EXPECT_EQ(ini.ReadString(L"SkinIndex", L"SkinInfo"), L"6");
    EXPECT_EQ(ini.ReadString(L"Name", L"SkinInfo"), L"\u00e9\U0001F3B5");
    // A write turns the file into UTF-8 without a mark and keeps the rest.
    EXPECT_TRUE(ini.WriteString(L"7", L"SkinIndex", L"SkinInfo"));
    EXPECT_EQ(ReadBytes(path), "[SkinInfo]\nSkinIndex=7\nName=\xC3\xA9\xF0\x9F\x8E\xB5\n");
}

TEST_F(Ini, SectionExistsOnlyWhileItHoldsAKey) {
    WriteBytes(path, "[Empty]\n; nothing\n\n[Full]\nk=\n");
    EXPECT_FALSE(ini.SectionExists(L"Empty"));
    EXPECT_EQ(ini.m_nLastResult, 0);
    EXPECT_TRUE(ini.SectionExists(L"full"));
    EXPECT_GT(ini.m_nLastResult, 0);
    EXPECT_FALSE(ini.SectionExists(L"Missing"));
    EXPECT_EQ(ini.ReadString(L"k", L"Full"), L"");  // present but empty
}

TEST_F(Ini, AwkwardValuesComeBackAsWritten) {
    const std::wstring longPath = L"/home/user/" + std::wstring(300, L'x') + L"/Recordings/";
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
    EXPECT_FALSE(ini.WriteString(L"x\nInjected=1", L"Key", L"S"));
    EXPECT_FALSE(ini.WriteString(L"x\r[Other]", L"Key", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"K\nX", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"a=b", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L";k", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L" k", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"", L"S"));
    EXPECT_FALSE(ini.WriteString(L"v", L"k", L"S]x"));
    EXPECT_FALSE(ini.WriteString(L"v", L"k", L""));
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
    WriteBytes(path, "[A]\nk=1\nk=2\n[A]\nk=3\n");
    EXPECT_TRUE(ini.WriteString(L"9", L"K", L"a"));
    EXPECT_EQ(ReadBytes(path), "[A]\nk=9\nk=2\n[A]\nk=3\n");
    EXPECT_EQ(ini.ReadString(L"k", L"A"), L"9");
}

TEST_F(Ini, SavesAtomicallyWithoutLeftovers) {
    EXPECT_TRUE(ini.WriteString(L"1", L"A", L"S"));
    EXPECT_TRUE(ini.WriteString(L"2", L"B", L"S"));
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"config.ini"});

    struct stat before {};
    ::chmod(path.c_str(), 0640);
    ::stat(path.c_str(), &before);
    EXPECT_TRUE(ini.WriteString(L"2", L"B", L"S"));  // no change: the file is left alone
    struct stat same {};
    ::stat(path.c_str(), &same);
    EXPECT_EQ(same.st_ino, before.st_ino);

    EXPECT_TRUE(ini.WriteString(L"3", L"B", L"S"));  // a change: a new file took its place
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);  // with the old file's mode
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST_F(Ini, FailedWritesChangeNothing) {
    WriteBytes(path, "[S]\nk=old\n");
    ::chmod(path.c_str(), 0444);  // a read-only settings file stays as it is
    EXPECT_FALSE(ini.WriteString(L"new", L"k", L"S"));
    EXPECT_EQ(ReadBytes(path), "[S]\nk=old\n");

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
    EXPECT_TRUE(ini.WriteString(L"2", L"k", L"S"));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir / "real.ini"), "[S]\nk=2\n");
}

TEST_F(Ini, WindowsShapedProfileCalls) {
    const std::wstring file = Utf8ToWide(path);
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"Num", L"  -12abc", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"Text", L"hello world", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"T", L"Gone", L"x", file.c_str()));

    wchar_t buf[64];
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"Text", L"def", buf, 64, file.c_str()), 11u);
    EXPECT_EQ(std::wstring(buf), L"hello world");
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"Text", L"def", buf, 6, file.c_str()), 5u);  // cut
    EXPECT_EQ(std::wstring(buf), L"hello");
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"None", L"def", buf, 64, file.c_str()), 3u);
    EXPECT_EQ(std::wstring(buf), L"def");
    EXPECT_EQ(GetPrivateProfileStringW(L"S", nullptr, nullptr, buf, 64, file.c_str()), 9u);
    EXPECT_EQ(std::wstring(buf, 9), std::wstring(L"Num\0Text\0", 9));
    EXPECT_EQ(buf[9], L'\0');
    EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buf, 64, file.c_str()), 4u);
    EXPECT_EQ(std::wstring(buf, 4), std::wstring(L"S\0T\0", 4));

    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"Num", 7, file.c_str()), static_cast<UINT>(-12));
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"Text", 7, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileIntW(L"S", L"None", 7, file.c_str()), 7u);

    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"Text", nullptr, file.c_str()));  // removes the key
    EXPECT_TRUE(WritePrivateProfileStringW(L"T", nullptr, nullptr, file.c_str()));  // removes the section
    EXPECT_EQ(ReadBytes(path), "[S]\nNum=\"  -12abc\"\n");
}

}  // namespace
