/*
 * Holds one process-wide pointer: the first non-null candidate offered wins, and later callers get
 * it back.
 */
#include "platform/msgslot/msgslot.h"

#include <atomic>

namespace {
std::atomic<void*> g_slot{nullptr};
}

void* VrShareMessageBoxSlot(void* candidate) {
    void* expected = nullptr;
    // When the exchange fails, expected receives the stored winner, which is what gets returned.
    if (g_slot.compare_exchange_strong(expected, candidate)) return candidate;
    return expected;
}
