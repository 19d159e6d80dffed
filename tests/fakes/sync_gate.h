// The syncs (fsync, fdatasync) of this test program pass through a gate: a
// test holds them to play a disk that stalls, and lets them go again.
// Only other threads' syncs are held, never those of the thread that holds
// the gate (the window's).
#pragma once

namespace syncgate {

void Hold();
void Release();

// Releases the gate when it goes out of scope.
struct Held {
    Held() { Hold(); }
    ~Held() { Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

}  // namespace syncgate
