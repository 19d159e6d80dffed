#include "app/core/CloseSignals.h"

#include <signal.h>

namespace closesignals {

namespace {

volatile sig_atomic_t g_requested = 0;

void OnSignal(int) { g_requested = 1; }

}  // namespace

void Install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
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

}  // namespace closesignals
