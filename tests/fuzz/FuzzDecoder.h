// What a decoder's fuzz target does with a file the decoder opened: reads
// of odd sizes, then a range, a seek by fraction and one by milliseconds,
// each followed by a read; a, b come from the input.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

template <class D>
void FuzzReadsSeeksAndRanges(D& dec, UINT nFrameBytes, uint64_t a, uint64_t b, int nReads) {
    std::vector<BYTE> buf(16384);
    for (int i = 0; i < nReads; ++i) {
        const UINT n = dec.ReadPcm(buf.data(), static_cast<UINT>(1 + (a + static_cast<uint64_t>(i) * 613) % buf.size()));
        // Whole frames, never more than asked for.
        if (n > buf.size() || n % nFrameBytes) __builtin_trap();
        if (n == 0) break;
    }
    const INT64 duration = dec.GetDuration(false, false);
    if (duration < 0) __builtin_trap();
    dec.SetRange(static_cast<INT64>(a % static_cast<uint64_t>(duration + 2)),
                 static_cast<INT64>(b % static_cast<uint64_t>(duration + 2)));
    dec.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    dec.Seek(static_cast<INT64>(a & 0xFF), static_cast<INT64>(b & 0xFF), (a & 1) != 0);
    dec.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    dec.SeekMs(static_cast<INT64>(b % static_cast<uint64_t>(duration + 2)));
    dec.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    dec.GetPosition(true, true);
}
