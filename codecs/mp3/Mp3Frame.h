// The 4-byte header of an MPEG audio frame, as the decoder reads it and as
// the encoder walks the frames of a file it could not finish.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

// What a 4-byte MPEG audio frame header says.
struct Mp3FrameHeader {
    DWORD bits = 0;
    bool mpeg1 = false;
    int layer = 0;  // 1..3
    int sampleRate = 0;
    int bitrate = 0;  // bit/s
    bool mono = false;
    int samples = 0;   // per frame
    size_t bytes = 0;  // frame length
};

// False for anything libmad would not take as a frame with a known length
// (free-format frames included: their length is not in the header).
inline bool ParseFrameHeader(const BYTE* p, Mp3FrameHeader& h) {
    static const int kKbps[2][3][16] = {
        {// MPEG-1: layers I, II, III
         {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {// MPEG-2 and 2.5
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static const int kRates[3] = {44100, 48000, 32000};
    const DWORD bits = (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | p[3];
    if ((bits & 0xFFE00000) != 0xFFE00000) return false;
    const int version = (bits >> 19) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layerBits = (bits >> 17) & 3;
    const int bitrateIndex = (bits >> 12) & 15;
    const int rateIndex = (bits >> 10) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    if ((bits & 3) == 2) return false;  // reserved emphasis
    h.bits = bits;
    h.mpeg1 = version == 3;
    h.layer = 4 - layerBits;
    h.sampleRate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    h.bitrate = kKbps[h.mpeg1 ? 0 : 1][h.layer - 1][bitrateIndex] * 1000;
    h.mono = ((bits >> 6) & 3) == 3;
    const size_t padding = (bits >> 9) & 1;
    if (h.layer == 1) {
        h.samples = 384;
        h.bytes = (12 * static_cast<size_t>(h.bitrate) / h.sampleRate + padding) * 4;
    } else {
        h.samples = (h.layer == 3 && !h.mpeg1) ? 576 : 1152;
        h.bytes = static_cast<size_t>(h.samples) / 8 * h.bitrate / h.sampleRate + padding;
    }
    return true;
}

// Where a layer III frame's side information ends, counted without a CRC
// (encoders place a VBR header there with one too).
inline size_t SideInfoEnd(const Mp3FrameHeader& h) {
    return 4 + (h.mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17));
}
