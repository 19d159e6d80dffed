// Fuzzes the FLAC readers: the metadata blocks (the stream information,
// the Vorbis comments) as the decoder and the tag class read them, and the
// frames, damaged ones included, through reads, seeks and ranges; native
// and Ogg FLAC.
#include <cstddef>
#include <cstdint>

#include "codecs/flac/FlacDecode.h"
#include "codecs/flac/FlacTag.h"
#include "tests/fuzz/FuzzDecoder.h"
#include "tests/fuzz/FuzzMemFile.h"

namespace {

void Decode(const FuzzMemFile& file, bool bOgg, uint64_t a, uint64_t b) {
    CFlacDecode dec;
    if (!dec.Open(file.path.c_str(), bOgg)) return;
    // What opens has a format to play at.
    if (dec.GetSampleRate() <= 0 || dec.GetChannels() < 1 || dec.GetChannels() > 8) __builtin_trap();
    const UINT frameBytes = static_cast<UINT>(dec.GetChannels() * dec.GetBitsPerSample() / 8);
    if (frameBytes == 0) __builtin_trap();
    FuzzReadsSeeksAndRanges(dec, frameBytes, a, b, 128);
    dec.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMemFile file("fuzz_flac");
    if (!file.Store(data, size)) return 0;
    const uint64_t a = size >= 8 ? FuzzTake(data, size, size - 8) : 0;
    const uint64_t b = size >= 4 ? FuzzTake(data, size, size - 4) : 0;
    {
        CFlacTag tag;
        if (tag.Open(file.path.c_str(), false)) tag.Read();
        tag.Close();
    }
    Decode(file, false, a, b);
    Decode(file, true, a, b);
    return 0;
}
