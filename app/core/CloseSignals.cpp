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
}

bool Requested() { return g_requested != 0; }

}  // namespace closesignals
