// Shell file jobs (delete to the trash through GIO, moves that never
// replace), opening links, and the job's validation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "ui/logic/shell.h"
#include "ui/logic/shellfilejob.h"

namespace fs = std::filesystem;

namespace {

// One private folder for the whole run: GLib reads XDG_DATA_HOME (where
// the trash lives) once, so it is set before any test runs.
class TrashHome : public ::testing::Environment {
public:
    // Runs once, before any test, so XDG_DATA_HOME points at this run's own folder before GLib
    // first reads it. mkdtemp overwrites the six X's in place with a unique suffix, which is why
    // the template is a writable array.
    void SetUp() override {
        char tmpl[] = "/tmp/vr-ui-shell-XXXXXX";
        root = mkdtemp(tmpl);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        fs::create_directories(root + "/data");
    }
    // Removes the whole run folder, trash included; the error_code overload reports a failed
    // removal instead of throwing at exit.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Set only in SetUp; the ShellFiles fixture and InTrash build their paths from it.
    static std::string root;
};
std::string TrashHome::root;
// AddGlobalTestEnvironment takes ownership of the environment; the variable exists so the
// registration runs during static initialisation, before the tests start.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new TrashHome);

class ShellFiles : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, emptied first, so files left by one test cannot
    // satisfy another's checks.
    void SetUp() override {
        dir = TrashHome::root + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The default content "sound" is what the refused-file test reads back to prove the file was
    // left untouched.
    std::string Make(const std::string& name, const std::string& content = "sound") {
        std::string p = dir + "/" + name;
        std::ofstream(p) << content;
        return p;
    }
    // A missing file yields an empty string rather than an error.
    static std::string Read(const std::string& p) {
        std::ifstream f(p);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    // Looks only for the exact name under Trash/files in the run's data home.
    static bool InTrash(const std::string& name) {
        return fs::exists(TrashHome::root + "/data/Trash/files/" + name);
    }
    std::string dir;
};

// The sixth flag argument is the inverse of confirm, so confirm TRUE leaves the confirmation
// question on and FALSE deletes without asking.
CShellFileJob DeleteJob(const std::vector<std::string>& paths, BOOL confirm) {
    CShellFileJob job;
    for (auto& p : paths) job.AddSource(Utf8ToWide(p).c_str());
    // As the file list sets it: not silent, allow undo, the shell's own
    // confirmation, rename on collision, simple progress.
    job.SetOperation(FO_DELETE, nullptr, FALSE, TRUE, FALSE, confirm ? FALSE : TRUE, TRUE, TRUE, TRUE);
    return job;
}

// A job with sources but no operation is not ready, and a job with an operation but no sources is
// empty. Execute returns FALSE for both, clears started, leaves result as it was (-5 stays -5) and
// shows no box.
TEST(ShellFileJob, NotReadyOrEmptyNeverCallsTheShell) {
    // The recorder answers every box with IDYES and counts them, so a count of zero proves no
    // question was asked.
    CMessageBoxRecorder boxes(IDYES);
    CShellFileJob job;
    job.AddSource(L"/nonexistent/x.mp3");
    BOOL started = TRUE;
    int result = -5;
    EXPECT_FALSE(job.Execute(&started, &result, nullptr));
    EXPECT_FALSE(started);
    EXPECT_EQ(result, -5);

    CShellFileJob empty;
    empty.SetOperation(FO_DELETE, nullptr, FALSE, TRUE, FALSE, FALSE, TRUE, TRUE, TRUE);
    EXPECT_FALSE(empty.Execute(&started, nullptr, nullptr));
    EXPECT_FALSE(started);
    EXPECT_EQ(boxes.Count(), 0u);
}

// Only delete runs: move, copy and rename with no destination, and the unknown codes 0 and 5, all
// fail without starting.
TEST(ShellFileJob, MoveCopyRenameHaveNoDestinationsAndNeverRun) {
    for (UINT fn : {FO_MOVE, FO_COPY, FO_RENAME, 0u, 5u}) {
        CShellFileJob job;
        job.AddSource(L"/tmp/a");
        job.SetOperation(fn, nullptr, FALSE, TRUE, FALSE, TRUE, TRUE, TRUE, TRUE);
        BOOL started = TRUE;
        EXPECT_FALSE(job.Execute(&started, nullptr, nullptr)) << fn;
        EXPECT_FALSE(started);
    }
}

// Each TRUE turns on one flag, so all TRUE gives the union of seven flags and all FALSE gives 0.
TEST(ShellFileJob, FlagsAndTheDoubleNulList) {
    CShellFileJob job;
    job.SetOperation(FO_DELETE, nullptr, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE);
    EXPECT_EQ(job.Flags(), FOF_SILENT | FOF_ALLOWUNDO | FOF_FILESONLY | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR |
                               FOF_RENAMEONCOLLISION | FOF_SIMPLEPROGRESS);
    job.SetOperation(FO_DELETE, nullptr, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE);
    EXPECT_EQ(job.Flags(), 0);
    auto list = CShellFileJob::BuildDoubleNulList({L"/a/b", L"/c"});
    // "/a/b" is 4 characters plus its NUL, "/c" is 2 plus its NUL, then the closing NUL: 4+1+2+1+1
    // = 9.
    EXPECT_EQ(list.size(), 4u + 1 + 2 + 1 + 1);  // each path, its NUL, the final NUL
    EXPECT_EQ(SplitDoubleNulList(list.data()), (std::vector<CString>{L"/a/b", L"/c"}));
    job.Reset();
    EXPECT_FALSE(job.IsReady());
    EXPECT_TRUE(job.Sources().empty());
}

// Both files in one job get a single question whose text counts them; result 0 and aborted FALSE
// mean both reached the trash.
TEST_F(ShellFiles, DeleteMovesBothFilesToTheTrashInOneConfirmedCall) {
    std::string a = Make("one.mp3"), b = Make("two.wav");
    CMessageBoxRecorder boxes(IDYES);
    CShellFileJob job = DeleteJob({a, b}, TRUE);
    BOOL started = FALSE, aborted = TRUE;
    int result = -1;
    EXPECT_TRUE(job.Execute(&started, &result, &aborted));
    EXPECT_TRUE(started);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(aborted);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(InTrash("one.mp3"));
    EXPECT_TRUE(InTrash("two.wav"));
    ASSERT_EQ(boxes.Count(), 1u);  // one question for both files
    EXPECT_NE(boxes.Last().text.find(L"2 items"), std::wstring::npos);
    // Masking with 0x0F keeps only the button-set bits of the box type.
    EXPECT_EQ(boxes.Last().type & 0x0Fu, MB_YESNO);
}

// A name that is no valid UTF-8 goes to the trash itself; its UTF-8 twin
// beside it stays.
TEST_F(ShellFiles, DeleteTrashesTheNameThatIsNoUtf8AndNotItsTwin) {
    // The first name holds a lone byte that is not valid UTF-8; the second spells the same
    // character in UTF-8, so a path changed to UTF-8 on the way would reach the twin instead.
    const std::string latin = Make("caf\xE9.mp3", "latin"), twin = Make("caf\xC3\xA9.mp3", "twin");
    CMessageBoxRecorder boxes(IDYES);
    CShellFileJob job;
    job.AddSource(PathFromUtf8(latin).c_str());
    job.SetOperation(FO_DELETE, nullptr, FALSE, TRUE, FALSE, TRUE, TRUE, TRUE, TRUE);
    BOOL started = FALSE, aborted = TRUE;
    int result = -1;
    EXPECT_TRUE(job.Execute(&started, &result, &aborted));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(latin));
    EXPECT_TRUE(InTrash("caf\xE9.mp3"));
    EXPECT_EQ(Read(twin), "twin");
}

// No and Cancel both abort: Execute returns FALSE while started is TRUE, aborted and WasAborted
// report it, result is ERROR_CANCELLED and the file stays.
TEST_F(ShellFiles, CancelledConfirmationReportsAbortedAndKeepsTheFiles) {
    std::string a = Make("keep.mp3");
    for (int answer : {IDNO, IDCANCEL}) {
        CMessageBoxRecorder boxes(answer);
        CShellFileJob job = DeleteJob({a}, TRUE);
        BOOL started = FALSE, aborted = FALSE;
        int result = 0;
        EXPECT_FALSE(job.Execute(&started, &result, &aborted));
        EXPECT_TRUE(started);
        EXPECT_TRUE(aborted);
        EXPECT_TRUE(job.WasAborted());
        EXPECT_EQ(result, ERROR_CANCELLED);
        EXPECT_TRUE(fs::exists(a));
    }
}

TEST_F(ShellFiles, AFileTheTrashRefusesStaysAndTheFailureIsReported) {
    std::string bad = Make("refused.mp3"), good = Make("fine.mp3");
    // The replaced trash function refuses one file with a reason and sends any other to the real
    // trash.
    TrashFunction prev = SetTrashFunction([&](const CString& path, CString* reason) {
        if (WideToUtf8(path) == bad) {
            *reason = L"Trash not supported here";
            return false;
        }
        // Any other file goes to the real trash.
        SetTrashFunction(nullptr);
        CShellFileJob inner = DeleteJob({WideToUtf8(path)}, FALSE);
        return inner.Execute(nullptr, nullptr, nullptr) != FALSE;
    });
    CMessageBoxRecorder boxes(IDOK);
    CShellFileJob job = DeleteJob({bad, good}, FALSE);
    int result = 0;
    // One refusal fails the whole job with a non-zero result, even though the other file was
    // trashed.
    EXPECT_FALSE(job.Execute(nullptr, &result, nullptr));
    // Restored before the ASSERT below, which would otherwise leave the test early with the hook
    // still set.
    SetTrashFunction(prev);
    EXPECT_NE(result, 0);
    EXPECT_TRUE(fs::exists(bad)) << "a file the trash refused must never be unlinked";
    EXPECT_EQ(Read(bad), "sound");
    EXPECT_FALSE(fs::exists(good));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Last().text.find(L"refused.mp3"), std::wstring::npos);
    EXPECT_NE(boxes.Last().text.find(L"Trash not supported here"), std::wstring::npos);
}

// Deleting a path that does not exist fails with ERROR_FILE_NOT_FOUND and one error box rather
// than reporting success.
TEST_F(ShellFiles, AMissingFileIsAFailureNotASuccess) {
    CMessageBoxRecorder boxes(IDOK);
    CShellFileJob job = DeleteJob({dir + "/gone.mp3"}, FALSE);
    int result = 0;
    EXPECT_FALSE(job.Execute(nullptr, &result, nullptr));
    EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(ShellFiles, MoveNeverReplacesAnExistingFile) {
    std::string src = Make("a.mp3", "new"), taken = Make("b.mp3", "old");
    // pFrom is a double-NUL list: each wide path is followed by its NUL, and the string's own
    // terminator supplies the closing one.
    std::wstring from = Utf8ToWide(src) + L'\0' + Utf8ToWide(Make("c.mp3", "third")) + L'\0';
    std::string dest = dir + "/sub";
    fs::create_directories(dest);
    std::ofstream(dest + "/a.mp3") << "already there";
    std::wstring to = Utf8ToWide(dest) + L'\0';
    CMessageBoxRecorder boxes(IDOK);
    SHFILEOPSTRUCTW op;
    op.wFunc = FO_MOVE;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_NOCONFIRMATION;
    // The collision fails with ERROR_ALREADY_EXISTS and one box even under FOF_NOCONFIRMATION;
    // both the existing file and the source keep their content, while c.mp3 still moves.
    EXPECT_EQ(SHFileOperationW(&op), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Read(dest + "/a.mp3"), "already there");
    EXPECT_EQ(Read(src), "new");
    EXPECT_EQ(Read(dest + "/c.mp3"), "third");  // the other file moved
    EXPECT_EQ(boxes.Count(), 1u);

    // A rename onto a taken name fails too, quietly with FOF_NOERRORUI.
    std::wstring rf = Utf8ToWide(src) + L'\0', rt = Utf8ToWide(taken) + L'\0';
    // Renaming a.mp3 onto the existing b.mp3 must fail and leave b's content; FOF_NOERRORUI keeps
    // the box count at one.
    op.wFunc = FO_RENAME;
    op.pFrom = rf.c_str();
    op.pTo = rt.c_str();
    op.fFlags = FOF_NOERRORUI;
    EXPECT_NE(SHFileOperationW(&op), 0);
    EXPECT_EQ(Read(taken), "old");
    EXPECT_EQ(boxes.Count(), 1u);
}

// Text with a scheme passes through unchanged, and an absolute path becomes a file URI with its
// spaces and semicolon percent-encoded. A bare host name, a drive-letter path and empty text give
// an empty string.
TEST(ShellOpen, TargetsBecomeUrisWithoutAShell) {
    EXPECT_EQ(ShellTargetToUri(L"https://example.com/a b"), L"https://example.com/a b");
    EXPECT_EQ(ShellTargetToUri(L"mailto:x@example.com"), L"mailto:x@example.com");
    EXPECT_EQ(ShellTargetToUri(L"/tmp/My Music/a;rm -rf ~.mp3"), L"file:///tmp/My%20Music/a%3Brm%20-rf%20~.mp3");
    EXPECT_EQ(ShellTargetToUri(L"www.example.com"), L"");
    EXPECT_EQ(ShellTargetToUri(L"C:/x"), L"");  // one letter is no scheme
    EXPECT_EQ(ShellTargetToUri(L""), L"");
}

TEST(ShellOpen, LinksFallBackToAWebAddress) {
    std::vector<CString> opened;
    // The hook replaces the desktop opener, records each URI it is given, and its return value
    // becomes ShellOpenLink's result.
    ShellOpenHook prev = SetShellOpenHook([&](const CString& uri) {
        opened.push_back(uri);
        return true;
    });
    EXPECT_TRUE(ShellOpenLink(L"www.example.com"));
    EXPECT_TRUE(ShellOpenLink(L"mailto:me@example.com"));
    // This hook refuses, so the link is still handed over once but ShellOpenLink returns false.
    SetShellOpenHook([&](const CString& uri) {
        opened.push_back(uri);
        return false;
    });
    EXPECT_FALSE(ShellOpenLink(L"https://refused.example.com"));
    SetShellOpenHook(prev);
    EXPECT_EQ(opened, (std::vector<CString>{L"http://www.example.com", L"mailto:me@example.com",
                                            L"https://refused.example.com"}));
}

}  // namespace
