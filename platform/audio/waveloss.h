// What a wave input device dropped.  A device keeps what it captures while
// none of the caller's buffers is queued, up to two seconds, and drops
// the rest; the wave API itself has no way to say so.  A caller that must
// count every lost frame asks here.
#pragma once

#include <cstdint>

#include "platform/audio/mmsystem.h"

namespace vraudio {

// The bytes (of the device's format) dropped at places in the stream that
// the caller's buffers have reached, received being the bytes its
// returned buffers held since the device was opened; each drop is told
// once.
MMRESULT TakeWaveInDroppedBytes(HWAVEIN hwi, uint64_t received, uint64_t* bytes);

}  // namespace vraudio
