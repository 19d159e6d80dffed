// The callback between the sound threads and the engine, and the plain PCM
// format the threads are set to.
#pragma once

#include "platform/wintypes.h"

// Capture: called with each captured buffer, *pdwBytes = the bytes
// captured (the callee leaves it alone).  Playback: called to fill a
// buffer, *pdwBytes = room on entry and the bytes delivered on return
// (0 = no more data).  pUser is the object the thread was given with the
// callback (the engine).
using SOUNDDATAPROC = void (*)(BYTE* pData, DWORD* pdwBytes, void* pUser);

// Plain PCM (WAVE_FORMAT_PCM) of a rate, a sample width and a channel count.
inline WAVEFORMATEX PcmWaveFormat(DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}
