// Fuzzes the MP3 decoder: the frame search and header reading of Open,
// then reads, seeks and ranges over whatever it accepted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/mp3/Mp3Decode.h"
#include "tests/fuzz/FuzzMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile file("fuzz_mp3_decode");
    if (!file.Store(data, size)) return 0;

    CMp3Decode dec;
    if (!dec.Open(file.path.c_str())) return 0;
    const UINT frameBytes = static_cast<UINT>(2 * dec.GetChannels());
    if (dec.GetChannels() < 1 || dec.GetChannels() > 2 || dec.GetSampleRate() <= 0) __builtin_trap();

    // Values for the seeks and the range, from the end of the input.
    const uint64_t a = size >= 8 ? FuzzTake(data, size, size - 8) : 0;
    const uint64_t b = size >= 4 ? FuzzTake(data, size, size - 4) : 0;
    std::vector<BYTE> buf(8192);
    for (int i = 0; i < 256; ++i) {
        const UINT n = dec.ReadPcm(buf.data(), static_cast<UINT>(1 + (a + static_cast<uint64_t>(i) * 613) % buf.size()));
        if (n > buf.size() || n % frameBytes) __builtin_trap();
        if (n == 0) break;
    }
    const INT64 duration = dec.GetDuration(false, false);
    if (duration < 0) __builtin_trap();
    dec.SetRange(static_cast<INT64>(a % (duration + 2)), static_cast<INT64>(b % (duration + 2)));
    dec.Seek(static_cast<INT64>(a & 0xFF), static_cast<INT64>(b & 0xFF), (a & 1) != 0);
    dec.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    dec.SeekMs(static_cast<INT64>(b % (duration + 2)));
    dec.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    dec.SeekToRangeStart();
    dec.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    dec.GetPosition(true, true);
    dec.GetDuration(true, true);
    dec.GetBitrate(true);
    dec.Close();
    return 0;
}
