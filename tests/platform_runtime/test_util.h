// Small helpers shared by the runtime tests.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/sync.h"

// Polls pred every millisecond until it holds or timeoutMs has passed.
inline bool WaitUntil(const std::function<bool()>& pred, DWORD timeoutMs = 3000) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!pred()) {
        if (GetTickCount64() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Milliseconds on the monotonic clock, as a double for intervals.
inline double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
