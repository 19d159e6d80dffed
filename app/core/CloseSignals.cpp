#include "app/core/CloseSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace closesignals {

namespace {

volatile sig_atomic_t g_requested = 0;
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    g_requested = 1;
    // Non-blocking: a full pipe already wakes its reader.
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_pipe[0] = g_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A file-size limit (a shell's ulimit -f) would otherwise kill the
    // program in the middle of a recording: the write fails instead
    // (EFBIG), and the main window stops the recording and says why.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

bool Requested() { return g_requested != 0; }

int WakeFd() { return g_pipe[0]; }

void Drain() {
    if (g_pipe[0] < 0) return;
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace closesignals
