// Fuzzes the OGG Vorbis readers: the pages, the headers and the Vorbis
// comments as the decoder reads them (every link of a chain) and as the
// comment rewriter reads them, then the decoder's reads, seeks and ranges.
#include <cstddef>
#include <cstdint>

#include "codecs/ogg/OggDecode.h"
#include "codecs/ogg/OggIDTag.h"
#include "tests/fuzz/FuzzDecoder.h"
#include "tests/fuzz/FuzzMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile file("fuzz_ogg");
    if (!file.Store(data, size)) return 0;

    {
        COggIDTag tag;
        tag.Open(file.path.c_str());
        tag.Close();
    }
    COggDecode dec;
    if (!dec.Open(file.path.c_str())) return 0;
    if (dec.GetChannels() < 1 || dec.GetChannels() > 255 || dec.GetSampleRate() <= 0) __builtin_trap();
    const UINT frameBytes = static_cast<UINT>(2 * dec.GetChannels());

    // Values for the seeks and the range, from the end of the input.
    const uint64_t a = size >= 8 ? FuzzTake(data, size, size - 8) : 0;
    const uint64_t b = size >= 4 ? FuzzTake(data, size, size - 4) : 0;
    FuzzReadsSeeksAndRanges(dec, frameBytes, a, b, 256);
    dec.Close();
    return 0;
}
