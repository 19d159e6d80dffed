// A disk that is slow to sync, for a process started with this library in
// LD_PRELOAD: every fsync and fdatasync first waits VR_SLOW_SYNC_MS
// milliseconds, and the first one waits VR_SLOW_SYNC_STALL_MS instead
// when that is set (one long stall).  Then the real call runs.
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "tests/fakes/next_sync.h"

namespace {

long EnvMs(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::strtol(v, nullptr, 10) : 0;
}

void Wait(long ms) {
    if (ms <= 0) return;
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

std::atomic<int> g_calls{0};

void SlowDown() {
    const int n = g_calls.fetch_add(1);
    const long stall = EnvMs("VR_SLOW_SYNC_STALL_MS");
    Wait(n == 0 && stall > 0 ? stall : EnvMs("VR_SLOW_SYNC_MS"));
}

}  // namespace

extern "C" int fsync(int fd) {
    const int saved = errno;
    SlowDown();
    errno = saved;
    return CallNextSync("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    const int saved = errno;
    SlowDown();
    errno = saved;
    return CallNextSync("fdatasync", fd);
}
