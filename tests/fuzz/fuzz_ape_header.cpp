// Fuzzes the APE file readers: leading ID3v2 data, the descriptor and
// header of every version layout and their sizes against the file; then,
// for what is accepted, the frames through the FFmpeg decompressor (damaged ones
// come as silence) with seeks, and the tag it reads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/ape/sdk/APEHeader.h"
#include "codecs/ape/sdk/MACLib.h"
#include "codecs/ffparts/FfPartsImpl.h"
#include "tests/fuzz/FuzzMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t junk = ApeLeadingBytes(data, size);
    if (junk < 0 || static_cast<uint64_t>(junk) >= size) return 0;
    ApeFileInfo info;
    if (!ParseApeHeader(data + junk, size - static_cast<size_t>(junk), static_cast<int64_t>(size) - junk, &info))
        return 0;
    // What is accepted must describe a decodable stream.
    if (info.nBlockAlign <= 0 || info.nTotalBlocks <= 0 || info.nHeaderEnd > static_cast<int64_t>(size)) __builtin_trap();

    static FuzzMemFile file("fuzz_ape_header");
    if (!file.Store(data, size)) return 0;
    int error = 0;
    std::unique_ptr<IAPEDecompress> dec(CreateFfmpegApeDecompress(file.path.c_str(), &error));
    if (!dec) return 0;
    const int align = static_cast<int>(dec->GetInfo(APE_INFO_BLOCK_ALIGN));
    if (align != info.nBlockAlign) __builtin_trap();
    (void)dec->GetInfo(APE_INFO_TAG);
    std::vector<char> buf(static_cast<size_t>(align) * 4096);
    const int64_t total = dec->GetInfo(APE_INFO_TOTAL_BLOCKS);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 64; ++i) {
            int got = 0;
            if (dec->GetData(buf.data(), 4096, &got) != ERROR_SUCCESS || got == 0) break;
            if (got < 0 || got > 4096) __builtin_trap();
            if (dec->GetInfo(APE_DECOMPRESS_CURRENT_BLOCK) > total) __builtin_trap();
        }
        dec->Seek(static_cast<int64_t>(FuzzTake(data, size, size >= 4 ? size - 4 : 0)) % (total + 2));
    }
    return 0;
}
