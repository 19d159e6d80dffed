// Sample-rate and channel conversion of interleaved integer PCM.
//
// One libresample converter per source channel does the rate change; this
// class adds the integer <-> float conversion, clipping, a buffer of input
// the converters have not consumed yet, and a channel mixer for 1..256
// source channels and 1..8 target channels.
//
// Usage: Open (declaring the largest input block), then any number of
// Process calls, then Close.  Not thread-safe: one owner, one thread.
#pragma once

#include <vector>

#include "platform/wintypes.h"

class CReSampleLib {
public:
    static constexpr int kMaxSrcChannels = 256;
    static constexpr int kMaxDstChannels = 8;

    CReSampleLib();
    virtual ~CReSampleLib();
    CReSampleLib(const CReSampleLib&) = delete;
    CReSampleLib& operator=(const CReSampleLib&) = delete;

    // nSrcBytes is the largest input block a caller will pass at once;
    // *pnDstBytes receives the size the caller's output buffer must have
    // for such a block.  Widths are 8, 16, 24 or 32 bits.  False for
    // channel counts outside 1..256 (source) or 1..8 (target), a width or
    // rate that cannot be used, a block smaller than one source frame, or
    // when a converter cannot be opened.  Closes a previous opening first.
    bool Open(int nSrcRate, int nSrcBits, int nSrcChannels, int nDstRate, int nDstBits, int nDstChannels,
              int nSrcBytes, int* pnDstBytes, bool bFast);

    // Converts nSrcBytes of source PCM and writes whole target frames to
    // pDst; returns the bytes written.  bLast marks the end of the input
    // (the converters then flush what they hold).  Input larger than the
    // block declared in Open is processed in several rounds within the
    // call; pDst must then be large enough for all of its output.  Bytes
    // that do not make a whole source frame are kept for the next call.
    // Returns -1 when the object is not open or when the per-channel
    // converters fell out of step with each other (nothing is written
    // then and the kept input is dropped).
    int Process(const BYTE* pSrc, BYTE* pDst, int nSrcBytes, bool bLast);

    void Close();
    bool IsOpen() const { return m_bOpen; }

    int GetOutputCapacityBytes() const { return m_nOutBytes; }
    int GetInputCapacityFrames() const { return m_nInCapacity; }
    int GetOutputCapacityFrames() const { return m_nOutCapacity; }

    // Mixes one frame of nIn source channels into nOut target channels
    // (the source frame already in the mixer's channel order).  Exposed
    // for tests; nIn != nOut.
    static void MixFrame(const float* in, int nIn, float* out, int nOut);

private:
    void Reset();
    void SourceToFloat(const BYTE* pSrc, int nSamples, float* pOut) const;
    void FrameToTarget(const float* pFrame, BYTE* pDst);

    std::vector<void*> m_handles;
    int m_nInCapacity = 0;   // frames per channel
    int m_nOutCapacity = 0;  // frames per channel
    int m_nOutBytes = 0;
    int m_nLeftover = 0;  // samples (all channels) waiting in m_interIn
    int m_nFramesOut = 0;
    std::vector<float> m_chanIn;
    std::vector<float> m_interIn;
    std::vector<float> m_chanOut;
    std::vector<float> m_interOut;
    double m_dFactor = 0.0;
    double m_dSrcRate = 0.0;
    double m_dDstRate = 0.0;
    int m_nSrcBits = 0;
    int m_nDstBits = 0;
    int m_nSrcChannels = 0;
    int m_nDstChannels = 0;
    float m_srcFrame[kMaxSrcChannels] = {};
    float m_dstFrame[kMaxDstChannels] = {};
    BYTE m_bResample = 1;
    int m_nCapacityFactor = 2;
    bool m_bOpen = false;
};
