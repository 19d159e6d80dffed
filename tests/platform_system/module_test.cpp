/*
 * Tests the Windows-style module calls built on the dynamic loader. They use
 * vrsystemtestmodule.so, built from test_module.cpp, whose vr_test_answer returns x * 2 + 42. A
 * bare name is looked up in the program folder first, and a name not found there goes to the
 * loader's own search. Each failure sets a GetLastError code, and the load error text is kept for
 * messages.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/module.h"
#include "tests/platform_system/temp_dir.h"

namespace {

constexpr const wchar_t* kModule = L"vrsystemtestmodule.so";

TEST(Module, BareNameIsFoundInTheProgramFolder) {
    HMODULE h = LoadLibraryW(kModule);
    ASSERT_NE(h, nullptr) << GetLastLoadError();
    using AnswerFn = int (*)(int);
    auto fn = reinterpret_cast<AnswerFn>(GetProcAddress(h, "vr_test_answer"));
    ASSERT_NE(fn, nullptr);
    // 4 * 2 + 42 gives 50.
    EXPECT_EQ(fn(4), 50);

    // A symbol the module lacks gives null, ERROR_PROC_NOT_FOUND and a non-empty load error text.
    EXPECT_EQ(GetProcAddress(h, "GetExtendedFrameBounds"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_FALSE(GetLastLoadError().empty());
    EXPECT_EQ(GetProcAddress(h, nullptr), nullptr);

    // The module's path is the program folder plus its name, so the bare name was resolved there.
    EXPECT_EQ(GetModulePath(h), GetProgramFolder() + kModule);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST(Module, FullPathsAndFailures) {
    std::wstring full = GetProgramFolder() + kModule;
    HMODULE h = LoadLibraryW(full.c_str());
    ASSERT_NE(h, nullptr) << GetLastLoadError();
    EXPECT_TRUE(FreeLibrary(h));

    EXPECT_EQ(LoadLibraryW(L"vr-no-such-library.so"), nullptr);
    // A bare name that is found nowhere fails with ERROR_MOD_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(L"/nonexistent/dir/lib.so"), nullptr);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(LoadLibraryW(L""), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);

    // A file that is no library fails to load.
    testutil::TempDir dir;
    testutil::WriteBytes(dir / "fake.so", "not an ELF file");
    EXPECT_EQ(LoadLibraryW(dir.W("fake.so").c_str()), nullptr);
    EXPECT_FALSE(GetLastLoadError().empty());
}

TEST(Module, SystemLibrariesAreFoundByTheLoader) {
    // libm.so.6 is not in the program folder, so it is found through the system loader's search.
    HMODULE h = LoadLibraryW(L"libm.so.6");
    ASSERT_NE(h, nullptr) << GetLastLoadError();
    EXPECT_NE(GetProcAddress(h, "cos"), nullptr);
    FreeLibrary(h);
}

TEST(Module, ModuleFileNameOfTheProgram) {
    std::wstring exe = GetModulePath(nullptr);
    ASSERT_FALSE(exe.empty());
    wchar_t buf[4096];
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 4096), exe.size());
    EXPECT_EQ(std::wstring(buf), exe);

    wchar_t small[5];
    // A five-character buffer holds 4 characters and a terminator. The call returns the full size
    // 5 and sets ERROR_INSUFFICIENT_BUFFER, whereas a large enough buffer returns the length
    // without the terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);  // cut, terminated
    EXPECT_EQ(std::wstring(small), exe.substr(0, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A zero-size buffer gets nothing and returns 0.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 0), 0u);
}

}  // namespace
