// Fuzzes the APE file header reader: leading ID3v2 data, the descriptor
// and header of every version layout, and their sizes against the file.
#include <cstddef>
#include <cstdint>

#include "codecs/ape/sdk/APEHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t junk = ApeLeadingBytes(data, size);
    if (junk < 0 || static_cast<uint64_t>(junk) >= size) return 0;
    ApeFileInfo info;
    if (ParseApeHeader(data + junk, size - static_cast<size_t>(junk), static_cast<int64_t>(size) - junk, &info)) {
        // What is accepted must describe a decodable stream.
        if (info.nBlockAlign <= 0 || info.nTotalBlocks <= 0 || info.nHeaderEnd > static_cast<int64_t>(size)) __builtin_trap();
    }
    return 0;
}
