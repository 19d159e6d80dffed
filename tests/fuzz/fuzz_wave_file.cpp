// Fuzzes the WAV reader: the chunk walk of Open, then reads, seeks and
// ranges over whatever it accepted.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/wav/WaveFile.h"
#include "tests/fuzz/FuzzMemFile.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile file("fuzz_wave_file");
    if (!file.Store(data, size)) return 0;

    CWaveFile w;
    if (!w.Open(file.path.c_str(), true, 44100, 16, 2)) return 0;

    // Values for the seeks and the range, from the end of the input.
    const uint64_t a = size >= 8 ? FuzzTake(data, size, size - 8) : 0;
    const uint64_t b = size >= 4 ? FuzzTake(data, size, size - 4) : 0;
    std::vector<BYTE> buf(4096);
    UINT total = 0;
    for (int i = 0; i < 64; ++i) {
        const UINT n = w.ReadPcm(buf.data(), static_cast<UINT>(1 + (a + static_cast<uint64_t>(i) * 613) % buf.size()));
        if (n > buf.size()) __builtin_trap();
        total += n;
        if (n == 0) break;
    }
    const UINT64 duration = w.GetDuration(false, false);
    w.SetRange(static_cast<__int64>(a % (duration + 2)), static_cast<__int64>(b % (duration + 2)));
    w.Seek(static_cast<__int64>(a & 0xFF), static_cast<__int64>(b & 0xFF), (a & 1) != 0);
    w.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    w.SeekMs(static_cast<__int64>(b % (duration + 2)));
    w.ReadPcm(buf.data(), static_cast<UINT>(buf.size()));
    w.GetPosition(true, true);
    w.GetDuration(true, true);
    (void)total;
    w.Close();
    return 0;
}
