/*
 * Reads the fixed fields at the start of an APE file from raw bytes, using little-endian helpers
 * local to this file. ApeLeadingBytes measures an ID3v2 tag to skip before the "MAC " signature.
 * ParseApeHeader reads either the 3.98+ layout (descriptor plus header) or the older single
 * header. It derives frame sizes, offsets and totals, and rejects anything outside the accepted
 * ranges before writing *pInfo. ApeWholeFrames reads a seek table, such as the one at
 * nSeekTableAt, and counts the frames whose offsets stay inside the file.
 */
#include "codecs/ape/sdk/APEHeader.h"

#include <cstring>

#include "codecs/ape/sdk/MACLib.h"

namespace {

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t kDescriptorBytes = 52;
constexpr uint32_t kHeaderBytes = 24;

}  // namespace

int64_t ApeLeadingBytes(const uint8_t* p, size_t n) {
    // Only a 10-byte ID3v2 header counts as leading data; anything else gives 0.
    if (n < 10 || std::memcmp(p, "ID3", 3) != 0) return 0;
    // Sync-safe size of the tag body, plus its header and an optional footer.
    for (int i = 6; i < 10; ++i)
        if (p[i] & 0x80) return 0;
    // Each size byte carries 7 bits. For example, bytes 00 00 02 01 give 2*128+1 = 257 body bytes,
    // 267 with the header, and 277 when flag 0x10 announces a footer.
    int64_t size = (int64_t{p[6]} << 21) | (int64_t{p[7]} << 14) | (int64_t{p[8]} << 7) | p[9];
    size += 10;
    if (p[5] & 0x10) size += 10;
    return size;
}

bool ParseApeHeader(const uint8_t* p, size_t n, int64_t nBytesAfter, ApeFileInfo* pInfo) {
    ApeFileInfo info;
    // 32 bytes cover the old header's fixed fields. Results go into a local until every check
    // passes, so *pInfo is left untouched on any rejection.
    if (!p || n < 32 || std::memcmp(p, "MAC ", 4) != 0) return false;
    info.nVersion = Le16(p + 4);
    if (info.nVersion < 3800 || info.nVersion > 9999) return false;
    int64_t seekTableBytes = 0;
    // From 3.98 on, the descriptor states its own size and the header's, both capped at 4096. The
    // check below then makes sure the header's fixed fields lie within the n bytes given.
    if (info.nVersion >= 3980) {
        if (n < kDescriptorBytes) return false;
        const uint32_t descriptorBytes = Le32(p + 8);
        const uint32_t headerBytes = Le32(p + 12);
        seekTableBytes = Le32(p + 16);
        info.nWavHeaderBytes = Le32(p + 20);
        info.nWavTerminatingBytes = Le32(p + 32);
        if (descriptorBytes < kDescriptorBytes || headerBytes < kHeaderBytes || descriptorBytes > 4096 ||
            headerBytes > 4096)
            return false;
        if (n < static_cast<size_t>(descriptorBytes) + kHeaderBytes) return false;
        const uint8_t* h = p + descriptorBytes;
        info.nCompressionLevel = Le16(h);
        info.nFormatFlags = Le16(h + 2);
        info.nBlocksPerFrame = Le32(h + 4);
        info.nFinalFrameBlocks = Le32(h + 8);
        info.nTotalFrames = Le32(h + 12);
        info.nBitsPerSample = Le16(h + 16);
        info.nChannels = Le16(h + 18);
        // The top bit is masked off so the rate stays a non-negative int.
        info.nSampleRate = static_cast<int>(Le32(h + 20) & 0x7fffffff);
        // Frames start after the descriptor, header, seek table and stored WAV header, in that
        // order; the seek table directly follows the header.
        info.nHeaderEnd = int64_t{descriptorBytes} + headerBytes + seekTableBytes + info.nWavHeaderBytes;
        info.nSeekTableAt = int64_t{descriptorBytes} + headerBytes;
    } else {
        // Before 3.98 one header holds everything; optional fields follow at offset 32 only when
        // their flags are set.
        info.nCompressionLevel = Le16(p + 6);
        info.nFormatFlags = Le16(p + 8);
        info.nChannels = Le16(p + 10);
        info.nSampleRate = static_cast<int>(Le32(p + 12) & 0x7fffffff);
        info.nWavHeaderBytes = Le32(p + 16);
        info.nWavTerminatingBytes = Le32(p + 20);
        info.nTotalFrames = Le32(p + 24);
        info.nFinalFrameBlocks = Le32(p + 28);
        size_t at = 32;
        if (info.nFormatFlags & MAC_FORMAT_FLAG_HAS_PEAK_LEVEL) {
            if (n < at + 4) return false;
            info.nPeakLevel = static_cast<int>(Le32(p + at) & 0x7fffffff);
            at += 4;
        }
        if (info.nFormatFlags & MAC_FORMAT_FLAG_HAS_SEEK_ELEMENTS) {
            if (n < at + 4) return false;
            seekTableBytes = int64_t{Le32(p + at)} * 4;
            at += 4;
        } else {
            // Without a stored count, the seek table has one 32-bit entry per frame.
            seekTableBytes = info.nTotalFrames * 4;
        }
        // A WAV header the decoder makes itself is not stored in the file, so it takes no bytes.
        if (info.nFormatFlags & MAC_FORMAT_FLAG_CREATE_WAV_HEADER) info.nWavHeaderBytes = 0;
        info.nBitsPerSample = (info.nFormatFlags & MAC_FORMAT_FLAG_8_BIT)    ? 8
                              : (info.nFormatFlags & MAC_FORMAT_FLAG_24_BIT) ? 24
                                                                              : 16;
        // Older files store no frame size: it follows from the version and, below 3.90, from the
        // level (4000 gets the larger frames).
        if (info.nVersion >= 3950) info.nBlocksPerFrame = 73728 * 4;
        else if (info.nVersion >= 3900 || (info.nVersion >= 3800 && info.nCompressionLevel == 4000))
            info.nBlocksPerFrame = 73728;
        else info.nBlocksPerFrame = 9216;
        info.nHeaderEnd = static_cast<int64_t>(at) + seekTableBytes + info.nWavHeaderBytes;
        // In the old layout the stored WAV header comes before the seek table, not after it.
        info.nSeekTableAt = static_cast<int64_t>(at) + info.nWavHeaderBytes;
    }

    // These checks are common to both layouts. The frame counts feed nTotalBlocks, and the seek
    // table must hold an offset for every frame.
    if (info.nCompressionLevel % 1000 != 0 || info.nCompressionLevel < 1000 || info.nCompressionLevel > 5000)
        return false;
    if (info.nChannels < 1 || info.nChannels > 2) return false;
    if (info.nBitsPerSample != 8 && info.nBitsPerSample != 16 && info.nBitsPerSample != 24) return false;
    if (info.nSampleRate <= 0) return false;
    if (info.nTotalFrames <= 0 || info.nBlocksPerFrame <= 0 || info.nFinalFrameBlocks <= 0 ||
        info.nFinalFrameBlocks > info.nBlocksPerFrame)
        return false;
    if (seekTableBytes / 4 < info.nTotalFrames) return false;
    if (info.nHeaderEnd > nBytesAfter) return false;
    info.nBlockAlign = info.nBitsPerSample / 8 * info.nChannels;
    // Every frame is full except the last. For example, 3 frames of 73728 blocks with 1000 in the
    // last give 148456 blocks; at 16-bit stereo (align 4) that is 593824 data bytes.
    info.nTotalBlocks = (info.nTotalFrames - 1) * info.nBlocksPerFrame + info.nFinalFrameBlocks;
    info.nWavDataBytes = info.nTotalBlocks * info.nBlockAlign;
    *pInfo = info;
    return true;
}

// Offsets must not decrease and must start before the end. At the first offset that fails, the
// frame before it is dropped too. For example, offsets 100, 500, 90 give 1, and a bad first offset
// gives 0.
int64_t ApeWholeFrames(const uint8_t* p, int64_t nTotalFrames, int64_t nBytesAfter) {
    int64_t last = 0;
    for (int64_t i = 0; i < nTotalFrames; ++i) {
        const int64_t at = Le32(p + 4 * i);
        if (at < last || at >= nBytesAfter) return i > 0 ? i - 1 : 0;
        last = at;
    }
    return nTotalFrames;
}
