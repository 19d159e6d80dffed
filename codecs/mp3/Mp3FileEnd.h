// The end of an MP3 file the encoder wrote and could not finish (a full
// disk, say): the file is cut back to its last whole frame, and its
// Xing/Info frame is made to describe the frames that remain.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mp3end {

// An MPEG audio frame header (layer III).
struct FrameHeader {
    int version = 0;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int sampleRate = 0;
    int kbps = 0;
    bool mono = false;
    bool crc = false;
    size_t bytes = 0;  // the whole frame with its header
};
// The layer III frame header at p (4 bytes); false when p starts none (or
// a free-format frame, whose length the header does not give).
bool ParseHeader(const uint8_t* p, FrameHeader* h);
// Where a Xing/Info tag sits in a frame of this header: after the header,
// its CRC and the side information.
size_t InfoTagOffset(const FrameHeader& h);

// The CRC-16 of the LAME extension (polynomial 0x8005, reflected, from 0).
uint16_t LameCrc(const uint8_t* p, size_t n, uint16_t crc = 0);

// Cuts the file behind fd, whose frames start at offset 0, after its last
// whole frame, and when its first frame is a Xing/Info frame, makes it
// give the frames, the bytes and the seek table of what remains, with no
// end padding and the LAME extension's length and checksums to match.
// False when the file could not be read or written.
bool CutToWholeFrames(int fd);

}  // namespace mp3end
