// The descriptor and header at the start of an APE file: what a file holds
// (format, frames, length), read from untrusted bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct ApeFileInfo {
    int nVersion = 0;            // x 1000 (3990 is 3.99)
    int nCompressionLevel = 0;   // 1000..5000
    int nFormatFlags = 0;        // MAC_FORMAT_FLAG_*
    int nChannels = 0;
    int nSampleRate = 0;
    int nBitsPerSample = 0;
    int nBlockAlign = 0;         // bytes of one block (all channels)
    int64_t nBlocksPerFrame = 0;
    int64_t nFinalFrameBlocks = 0;
    int64_t nTotalFrames = 0;
    int64_t nTotalBlocks = 0;
    int nPeakLevel = -1;         // -1 when the file does not say
    int64_t nWavHeaderBytes = 0;
    int64_t nWavTerminatingBytes = 0;
    int64_t nWavDataBytes = 0;   // total blocks x block align
    int64_t nHeaderEnd = 0;      // bytes from "MAC " to the first frame
    int64_t nSeekTableAt = 0;    // bytes from "MAC " to the seek table (a 32-bit offset a frame)
};

// Bytes of an ID3v2 tag (or other leading data) before "MAC ", from the
// first 10 bytes of the file; 0 when the file starts with the descriptor.
int64_t ApeLeadingBytes(const uint8_t* p, size_t n);

// Reads the descriptor and header in p[0..n) (p at "MAC "); nBytesAfter is
// the size of the file from p on.  False for anything that is not a
// well-formed APE header of a version we decode (3.80 on), mono or stereo,
// 8, 16 or 24 bits.
bool ParseApeHeader(const uint8_t* p, size_t n, int64_t nBytesAfter, ApeFileInfo* pInfo);

// The frames of the seek table (nTotalFrames little-endian offsets from
// "MAC " at p) that lie whole inside a file nBytesAfter long from "MAC "
// on, in order: all of them, or those before the first that starts past the
// end or out of order, less the one cut by the end (a file cut short).  The
// frame reader takes each frame's size from the next offset, so a later
// offset must not be trusted.
int64_t ApeWholeFrames(const uint8_t* p, int64_t nTotalFrames, int64_t nBytesAfter);
