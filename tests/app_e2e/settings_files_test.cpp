// The program's settings files seen from outside: how often a start and an
// exit open and replace config.ini, and what the program does with paths
// that hold no settings file at all.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "e2e_app.h"
#include "program_run.h"

namespace {

using namespace e2e::program;
using Clock = std::chrono::steady_clock;

std::string SettingsFolder() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/"; }

// Counts what happens to one file of a folder: opens, and replacements by
// a rename onto it (the way settings are written), and writes in place.
class FileWatch {
public:
    FileWatch(const std::string& folder, std::string name) : m_name(std::move(name)) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileWatch() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }

    struct Counts {
        int opens = 0, replaced = 0, writtenInPlace = 0;
    };
    // What happened since the last call.
    Counts Take() {
        Counts c;
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                if (e->len && m_name == e->name) {
                    if (e->mask & IN_OPEN) ++c.opens;
                    if (e->mask & IN_MOVED_TO) ++c.replaced;
                    if (e->mask & IN_CLOSE_WRITE) ++c.writtenInPlace;
                }
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return c;
    }

private:
    int m_fd = -1;
    std::string m_name;
};

// One run of the program: started, its window awaited, closed, awaited.
struct ProgramRun {
    long startMs = -1;  // until the main window showed; -1 never
    int exitCode = -1;  // -1 did not end
};

ProgramRun StartAndClose(Display* d, const std::function<void()>& whileRunning = {}, bool checkLeaks = false) {
    ProgramRun r;
    const auto t0 = Clock::now();
    const pid_t pid = Start(checkLeaks);
    if (pid <= 0) return r;
    const Window w = WaitForMainWindow(d, 20000);
    if (w) r.startMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    if (whileRunning) whileRunning();
    if (w) Close(d, w);
    r.exitCode = WaitExit(pid, 20000);
    if (r.exitCode == -1) Kill(pid);
    return r;
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder);
        Clear();
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        g_ignored = MainWindows(d);
    }
    void TearDown() override {
        Clear();
        if (d) XCloseDisplay(d);
    }
    void Clear() {
        std::error_code ec;
        for (const char* f : kFiles) std::filesystem::remove(folder + f, ec);
    }
    static constexpr const char* kFiles[] = {"config.ini", "baseinfo.ini", "VODuvOdivu.ini"};
    const std::string folder = SettingsFolder();
    Display* d = nullptr;
};

TEST_F(SettingsFiles, StartReadsConfigOnceAndExitWritesItOnce) {
    {
        std::ofstream ini(folder + "config.ini", std::ios::trunc);
        ini << "[AutoSilentDetector]\nSensitivity=421\n";
    }
    FileWatch watch(folder, "config.ini");
    ASSERT_TRUE(watch.Ok());
    FileWatch::Counts atStart, atExit;
    const ProgramRun r = StartAndClose(d, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the start settles
        atStart = watch.Take();
    }, /*checkLeaks=*/true);
    atExit = watch.Take();
    ASSERT_GE(r.startMs, 0) << "the main window did not show";
    EXPECT_EQ(r.exitCode, 0) << "a failed exit, or a leak (see the program's output)";
    EXPECT_EQ(atStart.opens, 1);
    EXPECT_EQ(atStart.replaced, 0);
    EXPECT_LE(atExit.opens, 1);
    EXPECT_EQ(atExit.replaced, 1);  // all keys at once
    EXPECT_EQ(atStart.writtenInPlace + atExit.writtenInPlace, 0);
    EXPECT_NE(e2e::ReadText(folder + "config.ini").find("Sensitivity=421"), std::string::npos);
}

// A link to an endless device, a pipe nobody writes to, a file far larger
// than any settings file: the program starts as fast as without them, keeps
// its defaults, and leaves every one of them as it was.
TEST_F(SettingsFiles, PathsThatHoldNoSettingsFileAreNeitherReadNorReplaced) {
    const ProgramRun plain = StartAndClose(d);
    ASSERT_GE(plain.startMs, 0) << "the main window did not show";
    ASSERT_EQ(plain.exitCode, 0);
    Clear();

    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a link to /dev/zero", [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
        {"a 10 MB file",
         [](const std::string& p) {
             std::ofstream f(p, std::ios::binary | std::ios::trunc);
             f << "[AutoSilentDetector]\nSensitivity=421\n" << std::string(10 * 1024 * 1024, ';');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct stat before[3] {};
        for (int i = 0; i < 3; ++i) {
            c.make(folder + kFiles[i]);
            lstat((folder + kFiles[i]).c_str(), &before[i]);
        }
        const ProgramRun r = StartAndClose(d);
        ASSERT_GE(r.startMs, 0) << "the main window did not show";
        EXPECT_LE(r.startMs, plain.startMs + 1000) << "a plain start took " << plain.startMs << " ms";
        EXPECT_EQ(r.exitCode, 0);
        for (int i = 0; i < 3; ++i) {
            struct stat after {};
            ASSERT_EQ(lstat((folder + kFiles[i]).c_str(), &after), 0) << kFiles[i];
            EXPECT_EQ(after.st_mode, before[i].st_mode) << kFiles[i];
            EXPECT_EQ(after.st_ino, before[i].st_ino) << kFiles[i];
            EXPECT_EQ(after.st_size, before[i].st_size) << kFiles[i];
            EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec) << kFiles[i];
            EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << kFiles[i];
        }
        Clear();
    }
}

}  // namespace
