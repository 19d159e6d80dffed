// One frame of Monkey's Audio 3.99 compression: the channels decorrelated,
// the adaptive predictor and the level's neural-net filters run backwards
// (so that a decoder running them forwards gets the input back exactly),
// and the residuals range coded.  Every frame starts from a fresh state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CApeFrameEncoder {
public:
    // nLevel 1000..5000, nBits 8/16/24, nChannels 1 or 2.
    CApeFrameEncoder(int nLevel, int nBits, int nChannels);
    ~CApeFrameEncoder();
    CApeFrameEncoder(const CApeFrameEncoder&) = delete;
    CApeFrameEncoder& operator=(const CApeFrameEncoder&) = delete;

    // Appends the frame of nBlocks blocks of interleaved little-endian PCM
    // (8-bit unsigned) to *pStream, byte by byte in stream order: the CRC,
    // then the range coder's bytes.
    void EncodeFrame(const uint8_t* pPcm, int nBlocks, std::vector<uint8_t>* pStream);

private:
    struct State;
    std::unique_ptr<State> m_p;
};

// Blocks per frame at a compression level.
int ApeBlocksPerFrame(int nLevel);
