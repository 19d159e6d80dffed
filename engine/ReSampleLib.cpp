/*
 * Converts interleaved integer PCM between sample rates, sample widths and channel counts. Open
 * sizes the float buffers from the declared largest block and opens one libresample converter per
 * source channel. Each Process round then turns source samples into floats behind any kept
 * leftover, runs each channel through its converter (or passes the samples through when the rates
 * match), and writes every resulting frame through FrameToTarget, which mixes channels and
 * quantises to the target width. Input the converters did not take stays at the front of m_interIn
 * for the next round or call. Close releases the converters and buffers, and Reset returns the
 * fields to their unopened values, so the same object can be opened again.
 */
#include "engine/ReSampleLib.h"

#include <libresample.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Only the four byte-aligned widths that SourceToFloat and FrameToTarget handle are accepted; any
// other width makes Open fail.
bool IsUsableWidth(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// A little-endian signed sample of `bytes` bytes (2 to 4).
std::int32_t ReadSigned(const BYTE* q, int bytes) {
    std::uint32_t u = 0;
    for (int b = 0; b < bytes; ++b) u |= static_cast<std::uint32_t>(q[b]) << (8 * b);
    // Moving the top byte up to bit 31 and shifting back copies its sign bit down: with bytes 3
    // and q = FF FF FF, u is 0xFFFFFF, u << 8 is 0xFFFFFF00 (read as -256), and >> 8 gives -1.
    const int shift = 32 - 8 * bytes;
    return static_cast<std::int32_t>(u << shift) >> shift;  // sign-extended
}

// The low `bytes` bytes of u, little-endian.
void WriteLittleEndian(std::uint32_t u, int bytes, BYTE* p) {
    for (int b = 0; b < bytes; ++b) p[b] = static_cast<BYTE>((u >> (8 * b)) & 0xFF);
}

// Holds a sample to the [-1, 1] full-scale range; a NaN fails both comparisons, so the third test
// catches it and turns it into silence.
float Clip(float v) {
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    if (v != v) return 0.0f;  // NaN
    return v;
}

float SumRange(const float* in, int from, int to) {  // in[from] .. in[to-1]
    float s = 0.0f;
    for (int k = from; k < to; ++k) s += in[k];
    return s;
}

// m targets from a source of more (n > m): its first m channels, each with
// the rest at half weight.
void FoldExtra(const float* i, int n, float* o, int m) {
    // The extra channels are shared equally at half weight, and w is the sum of the weights: n =
    // 9, m = 7 gives h = (i7 + i8) / 2, w = 2, o[k] = (i[k] + h) / 2.
    float h = 0.5f * SumRange(i, m, n);
    float w = 1.0f + 0.5f * static_cast<float>(n - m);
    for (int k = 0; k < m; ++k) o[k] = (i[k] + h) / w;
}

// Five target channels from the source frame (the five-target rows).
void MixFive(const float* i, int n, float* o) {
    // Two and four sources have no channel for the third target, so it gets a mean of the sources.
    // With six sources, the last (low-frequency) channel goes into the third target at half
    // weight.
    switch (n) {
    case 1:
        for (int k = 0; k < 5; ++k) o[k] = i[0];
        return;
    case 2:
        o[0] = i[0];
        o[1] = i[1];
        o[2] = (i[0] + i[1]) / 2.0f;
        o[3] = i[0];
        o[4] = i[1];
        return;
    case 3:
        o[0] = i[0];
        o[1] = i[1];
        o[2] = i[2];
        o[3] = i[0];
        o[4] = i[1];
        return;
    case 4:
        o[0] = i[0];
        o[1] = i[1];
        o[2] = (i[0] + i[1] + i[2] + i[3]) / 4.0f;
        o[3] = i[2];
        o[4] = i[3];
        return;
    case 5:
        for (int k = 0; k < 5; ++k) o[k] = i[k];
        return;
    case 6:
        o[0] = i[0];
        o[1] = i[1];
        o[2] = (i[2] + 0.5f * i[5]) / 1.5f;
        o[3] = i[3];
        o[4] = i[4];
        return;
    default:
        FoldExtra(i, n, o, 5);
        return;
    }
}

// Seven target channels (the seven-target rows): up to six source
// channels, the five targets as above and the two sides.
void MixSeven(const float* i, int n, float* o) {
    if (n == 7) {
        for (int k = 0; k < 7; ++k) o[k] = i[k];
        return;
    }
    if (n > 7) {
        FoldExtra(i, n, o, 7);
        return;
    }
    MixFive(i, n, o);
    switch (n) {
    case 1:
    case 2:
    case 3:
        // One to three sources have no side channels, so the sides repeat the fourth and fifth
        // targets. Four and five sources average front and back on each side, and six sources also
        // add the low-frequency channel i5 to each side.
        o[5] = o[3];
        o[6] = o[4];
        return;
    case 4:
    case 5:
        o[5] = (o[0] + o[3]) / 2.0f;
        o[6] = (o[1] + o[4]) / 2.0f;
        return;
    default:  // 6
        o[5] = (i[0] + i[3] + i[5]) / 2.5f;
        o[6] = (i[1] + i[4] + i[5]) / 2.5f;
        return;
    }
}

// Mean of the first count mixed targets, used for a target the source has no channel for.
float Mean(const float* o, int count) { return SumRange(o, 0, count) / static_cast<float>(count); }

// n channels into one.
void MixToMono(const float* i, int n, float* o) {
    if (n == 2) {
        o[0] = (i[0] + i[1]) / 2.0f;
    } else {
        // Here n is at least 3. The first three channels go in at full weight and the rest at 0.7,
        // divided by the sum of the weights: n = 6 gives (i0 + i1 + i2 + 0.7(i3 + i4 + i5)) / 5.1.
        o[0] = (i[0] + i[1] + i[2] + 0.7f * SumRange(i, 3, n)) / (3.0f + 0.7f * static_cast<float>(n - 3));
    }
}

// n channels into two.
void MixToStereo(const float* i, int n, float* o) {
    if (n == 1) {
        o[0] = o[1] = i[0];
    } else if (n == 3) {
        o[0] = (i[0] + 0.7f * i[2]) / 1.7f;
        o[1] = (i[1] + 0.7f * i[2]) / 1.7f;
    } else if (n == 4) {
        o[0] = (i[0] + 0.7f * i[2]) / 1.7f;
        o[1] = (i[1] + 0.7f * i[3]) / 1.7f;
    } else if (n == 5) {
        o[0] = (i[0] + 0.7f * i[2] + 0.7f * i[3]) / 2.4f;
        o[1] = (i[1] + 0.7f * i[2] + 0.7f * i[4]) / 2.4f;
    } else if (n == 6) {
        o[0] = (i[0] + 0.7f * i[2] + 0.7f * i[3] + 0.6f * i[5]) / 3.0f;
        o[1] = (i[1] + 0.7f * i[2] + 0.7f * i[4] + 0.6f * i[5]) / 3.0f;
    } else if (n % 2 == 1) {
        float l = i[0] + 0.7f * i[2] + 0.7f * i[3];
        float r = i[1] + 0.7f * i[2] + 0.7f * i[4];
        float w = 2.4f;
        for (int k = 2; k <= n / 2 - 1; ++k) {
            l += 0.5f * i[2 * k + 1];
            r += 0.5f * i[2 * k + 2];
            w += 0.5f;
        }
        o[0] = l / w;
        o[1] = r / w;
    } else {
        float l = i[0] + 0.7f * i[2] + 0.7f * i[3] + 0.6f * i[n - 1];
        float r = i[1] + 0.7f * i[2] + 0.7f * i[4] + 0.6f * i[n - 1];
        float w = 3.0f;
        for (int k = 2; k <= n / 2 - 2; ++k) {
            l += 0.5f * i[2 * k + 1];
            r += 0.5f * i[2 * k + 2];
            w += 0.5f;
        }
        o[0] = l / w;
        o[1] = r / w;
    }
}

// n channels into three.
void MixToThree(const float* i, int n, float* o) {
    if (n == 1) {
        o[0] = o[1] = o[2] = i[0];
    } else if (n == 2) {
        o[0] = i[0];
        o[1] = i[1];
        o[2] = (i[0] + i[1]) / 2.0f;
    } else if (n == 4) {
        o[0] = (i[0] + 0.7f * i[2]) / 1.7f;
        o[1] = (i[1] + 0.7f * i[3]) / 1.7f;
        o[2] = (o[0] + o[1]) / 2.0f;
    } else if (n == 5) {
        o[0] = (i[0] + 0.7f * i[3]) / 1.7f;
        o[1] = (i[1] + 0.7f * i[4]) / 1.7f;
        o[2] = i[2];
    } else if (n == 6) {
        o[0] = (i[0] + 0.7f * i[3] + 0.6f * i[5]) / 2.3f;
        o[1] = (i[1] + 0.7f * i[4] + 0.6f * i[5]) / 2.3f;
        o[2] = i[2];
    } else {
        // Seven or more sources: left and right are built from the pairs as in the stereo mix, but
        // without the centre, which goes to its own target. For n = 7 only k = 2 runs, and w =
        // 2.2.
        bool odd = (n % 2 == 1);
        float l = i[0] + 0.7f * i[3];
        float r = i[1] + 0.7f * i[4];
        float w = 1.7f;
        if (!odd) {
            l += 0.6f * i[n - 1];
            r += 0.6f * i[n - 1];
            w = 2.3f;
        }
        int last = odd ? n / 2 - 1 : n / 2 - 2;
        for (int k = 2; k <= last; ++k) {
            l += 0.5f * i[2 * k + 1];
            r += 0.5f * i[2 * k + 2];
            w += 0.5f;
        }
        o[0] = l / w;
        o[1] = r / w;
        o[2] = i[2];
    }
}

// n channels into four.
void MixToFour(const float* i, int n, float* o) {
    if (n == 1) {
        o[0] = o[1] = o[2] = o[3] = i[0];
    } else if (n == 2) {
        o[0] = o[2] = i[0];
        o[1] = o[3] = i[1];
    } else if (n == 3) {
        o[0] = o[2] = (i[0] + 0.7f * i[2]) / 1.7f;
        o[1] = o[3] = (i[1] + 0.7f * i[2]) / 1.7f;
    } else if (n == 5) {
        o[0] = (i[0] + 0.7f * i[2]) / 1.7f;
        o[1] = (i[1] + 0.7f * i[2]) / 1.7f;
        o[2] = (i[3] + 0.7f * i[2]) / 1.7f;
        o[3] = (i[4] + 0.7f * i[2]) / 1.7f;
    } else if (n == 6) {
        o[0] = (i[0] + 0.7f * i[2] + 0.6f * i[5]) / 2.3f;
        o[1] = (i[1] + 0.7f * i[2] + 0.6f * i[5]) / 2.3f;
        o[2] = (i[3] + 0.7f * i[2] + 0.6f * i[5]) / 2.3f;
        o[3] = (i[4] + 0.7f * i[2] + 0.6f * i[5]) / 2.3f;
    } else {
        // Seven or more sources: every channel from index 5 on goes into all four targets at full
        // weight, while w grows by 0.3 per channel; for n = 7, rest = i5 + i6 and w = 2.3.
        float rest = SumRange(i, 5, n);
        float w = 1.7f + 0.3f * static_cast<float>(n - 5);
        o[0] = (i[0] + 0.7f * i[2] + rest) / w;
        o[1] = (i[1] + 0.7f * i[2] + rest) / w;
        o[2] = (i[3] + 0.7f * i[2] + rest) / w;
        o[3] = (i[4] + 0.7f * i[2] + rest) / w;
    }
}

// n channels into six.
void MixToSix(const float* i, int n, float* o) {
    if (n == 1) {
        for (int k = 0; k < 6; ++k) o[k] = i[0];
    } else {
        MixFive(i, n, o);
        // From 7 or more channels an even source ends in its low-frequency
        // channel (moved there by the exchange); an odd one has none, so
        // that target gets the mean of the other five like the small
        // sources do.
        if (n >= 7 && n % 2 == 0)
            o[5] = i[n - 1];
        else
            o[5] = Mean(o, 5);
    }
}

// n channels into eight.
void MixToEight(const float* i, int n, float* o) {
    if (n == 1) {
        for (int k = 0; k < 8; ++k) o[k] = i[0];
    } else if (n == 6) {
        MixSeven(i, n, o);
        o[7] = i[5];
    } else if (n >= 10 && n % 2 == 0) {
        // Even sources of ten or more: the first seven channels and the last (low-frequency)
        // channel map one to one, and i7..i[n-2] are spread over all eight targets at half weight;
        // n = 10 gives h = (i7 + i8) / 2 and w = 2.
        float h = 0.5f * SumRange(i, 7, n - 1);
        float w = 1.0f + 0.5f * static_cast<float>(n - 8);
        for (int k = 0; k < 7; ++k) o[k] = (i[k] + h) / w;
        o[7] = (i[n - 1] + h) / w;
    } else {
        // 2 to 5 channels, and odd counts of 7 or more (no channel to
        // take the eighth from): the mean of the seven.
        MixSeven(i, n, o);
        o[7] = Mean(o, 7);
    }
}

}  // namespace

// Dispatches on the target count; a count outside 1..8 leaves o untouched. The low-frequency
// channel, when the source has one, must already be last.
void CReSampleLib::MixFrame(const float* i, int n, float* o, int m) {
    switch (m) {
    case 1: MixToMono(i, n, o); return;
    case 2: MixToStereo(i, n, o); return;
    case 3: MixToThree(i, n, o); return;
    case 4: MixToFour(i, n, o); return;
    case 5: MixFive(i, n, o); return;
    case 6: MixToSix(i, n, o); return;
    case 7: MixSeven(i, n, o); return;
    case 8: MixToEight(i, n, o); return;
    default: return;
    }
}

CReSampleLib::CReSampleLib() {
    // Reset does not touch m_nCapacityFactor, so the doubling of buffer sizes holds for every
    // later Open.
    m_nCapacityFactor = 2;
    Reset();
}

CReSampleLib::~CReSampleLib() { Close(); }

void CReSampleLib::Reset() {
    m_handles.clear();
    m_nInCapacity = m_nOutCapacity = m_nOutBytes = 0;
    m_nLeftover = m_nFramesOut = 0;
    m_chanIn.clear();
    m_interIn.clear();
    m_chanOut.clear();
    m_interOut.clear();
    m_dFactor = m_dSrcRate = m_dDstRate = 0.0;
    m_nSrcBits = m_nDstBits = m_nSrcChannels = m_nDstChannels = 0;
    m_bResample = 1;
    m_bOpen = false;
}

void CReSampleLib::Close() {
    // Null handles come from an Open that failed part way through its loop.
    for (void* h : m_handles)
        if (h) resample_close(h);
    m_handles.clear();
    // Give the memory back, not just the sizes.
    std::vector<float>().swap(m_chanIn);
    std::vector<float>().swap(m_interIn);
    std::vector<float>().swap(m_chanOut);
    std::vector<float>().swap(m_interOut);
    Reset();
}

bool CReSampleLib::Open(int nSrcRate, int nSrcBits, int nSrcChannels, int nDstRate, int nDstBits, int nDstChannels,
                        int nSrcBytes, int* pnDstBytes, bool bFast) {
    // Closing first means a failed Open leaves the object closed, and the buffers of any earlier
    // opening are freed.
    Close();
    if (nSrcChannels < 1 || nSrcChannels > kMaxSrcChannels) return false;
    if (nDstChannels < 1 || nDstChannels > kMaxDstChannels) return false;
    if (!IsUsableWidth(nSrcBits) || !IsUsableWidth(nDstBits)) return false;
    if (nSrcRate <= 0 || nDstRate <= 0 || nSrcBytes <= 0) return false;

    m_dSrcRate = nSrcRate;
    m_dDstRate = nDstRate;
    // The ratio of output to input rate, which libresample takes as its factor: 44100 to 48000
    // gives about 1.088.
    m_dFactor = m_dDstRate / m_dSrcRate;
    m_nSrcBits = nSrcBits;
    m_nDstBits = nDstBits;
    m_nSrcChannels = nSrcChannels;
    m_nDstChannels = nDstChannels;
    m_bResample = (nSrcRate != nDstRate) ? 1 : 0;

    // Frames in the declared block: 4096 bytes of 16-bit stereo give 4096·8/32 = 1024. A block
    // shorter than one frame gives 0 and fails.
    const long long n = static_cast<long long>(nSrcBytes) * 8 / (static_cast<long long>(nSrcBits) * nSrcChannels);
    if (n < 1) {
        Reset();
        return false;
    }
    // Integer arithmetic keeps the truncation exact: 1024 frames at 44100 to 48000 give 49152000 /
    // 44100 = 1114.
    const long long outFrames = n * nDstRate / nSrcRate;  // trunc(n x factor), exactly
    const long long inCap = m_nCapacityFactor * n;
    // Continuing the example, inCap is 2048 and outCap is 2·(1114 + 1000) = 4228. With 16-bit
    // stereo output, outBytes is 16912, the size reported through pnDstBytes.
    const long long outCap = m_nCapacityFactor * (outFrames + 1000);
    const long long outBytes = outCap * (nDstBits / 8) * nDstChannels;
    // The sizes must fit in an int; larger requests fail here rather than wrap in the casts below.
    if (inCap * nSrcChannels > 0x7FFFFFFF || outCap * nSrcChannels > 0x7FFFFFFF || outBytes > 0x7FFFFFFF) {
        Reset();
        return false;
    }
    m_nInCapacity = static_cast<int>(inCap);
    m_nOutCapacity = static_cast<int>(outCap);
    m_nOutBytes = static_cast<int>(outBytes);

    try {
        m_interIn.assign(static_cast<size_t>(inCap * nSrcChannels), 0.0f);
        // The same-rate path reads only m_interIn, so the other buffers are allocated only when
        // the rate changes.
        if (m_bResample) {
            m_chanIn.assign(static_cast<size_t>(inCap), 0.0f);
            m_chanOut.assign(static_cast<size_t>(outCap), 0.0f);
            m_interOut.assign(static_cast<size_t>(outCap * nSrcChannels), 0.0f);
        }
    } catch (const std::bad_alloc&) {
        Close();
        return false;
    }

    m_handles.assign(static_cast<size_t>(nSrcChannels), nullptr);
    for (int c = 0; c < nSrcChannels; ++c) {
        // libresample's first argument is its high-quality flag, so bFast selects the cheaper
        // filter. The minimum and maximum factor are both m_dFactor because the ratio stays fixed
        // while the object is open.
        m_handles[static_cast<size_t>(c)] = resample_open(bFast ? 0 : 1, m_dFactor, m_dFactor);
        if (!m_handles[static_cast<size_t>(c)]) {
            Close();
            return false;
        }
    }
    m_bOpen = true;
    if (pnDstBytes) *pnDstBytes = m_nOutBytes;
    return true;
}

void CReSampleLib::SourceToFloat(const BYTE* p, int nSamples, float* out) const {
    switch (m_nSrcBits) {
    case 8:
        // 8-bit PCM is unsigned, with 128 as silence: 0 maps to -1.0 and 255 to about 0.992.
        for (int k = 0; k < nSamples; ++k) out[k] = (static_cast<float>(p[k]) - 128.0f) / 128.0f;
        break;
    case 16:
    case 24:
    case 32: {
        // Signed little-endian: full scale is 2^(bits-1).
        const int bytes = m_nSrcBits / 8;
        const float scale = static_cast<float>(1u << (m_nSrcBits - 1));
        for (int k = 0; k < nSamples; ++k) out[k] = static_cast<float>(ReadSigned(p + bytes * k, bytes)) / scale;
        break;
    }
    default:
        break;
    }
}

// One frame of m_nSrcChannels floats to one target frame in the target width.
void CReSampleLib::FrameToTarget(const float* pFrame, BYTE* pDst) {
    const int n = m_nSrcChannels;
    const int m = m_nDstChannels;
    const float* out = pFrame;
    // Equal counts are written straight from pFrame. Only a change of count copies the frame into
    // m_srcFrame, so the reordering never touches the caller's data.
    if (n != m) {
        std::memcpy(m_srcFrame, pFrame, sizeof(float) * static_cast<size_t>(n));
        // The mixer wants the low-frequency channel last; a WAVE layout of 6
        // or more (even) channels has it at index 3.  It is moved, not
        // swapped, so the channels behind it keep their sides (a swap would
        // send the back right channel to the left).
        if (n >= 6 && n % 2 == 0) std::rotate(m_srcFrame + 3, m_srcFrame + 4, m_srcFrame + n);
        MixFrame(m_srcFrame, n, m_dstFrame, m);
        // The mixer's output also has the low-frequency channel last, and for 6 or 8 targets it is
        // rotated back to index 3: for m = 6, [o3 o4 o5] becomes [o5 o3 o4].
        if (m >= 6 && m % 2 == 0) std::rotate(m_dstFrame + 3, m_dstFrame + m - 1, m_dstFrame + m);
        out = m_dstFrame;
    }
    for (int c = 0; c < m; ++c) {
        const double v = Clip(out[c]);
        switch (m_nDstBits) {
        case 8: {
            // After Clip, -1.0 gives 0, 0 gives 128, and +1.0 gives 256, which the min holds at
            // 255.
            int x = static_cast<int>(v * 128.0 + 128.0);
            pDst[c] = static_cast<BYTE>(std::min(x, 255));
            break;
        }
        case 16:
        case 24:
        case 32: {
            // Signed little-endian, full scale 2^(bits-1), +1.0 held at the top value.
            const int bytes = m_nDstBits / 8;
            const long long full = 1LL << (m_nDstBits - 1);
            // For 16 bits, full is 32768: +1.0 gives 32768, held at 32767, and -1.0 gives -32768.
            // The cast to unsigned keeps the two's-complement bits, whose low bytes are written.
            const long long x = std::min(static_cast<long long>(v * static_cast<double>(full)), full - 1);
            WriteLittleEndian(static_cast<std::uint32_t>(x), bytes, pDst + bytes * c);
            break;
        }
        default:
            break;
        }
    }
}

int CReSampleLib::Process(const BYTE* pSrc, BYTE* pDst, int nSrcBytes, bool bLast) {
    // Zero bytes are allowed: with bLast set, such a call still runs one round, and the converters
    // flush what they hold.
    if (!m_bOpen || nSrcBytes < 0 || (nSrcBytes > 0 && !pSrc) || !pDst) return -1;
    const int srcBytesPerSample = m_nSrcBits / 8;
    const int dstFrameBytes = m_nDstChannels * (m_nDstBits / 8);
    const int ch = m_nSrcChannels;
    // inCapSamples is the room in m_interIn, counted in samples (one channel value each), as are
    // take, consumed and m_nLeftover.
    const int inCapSamples = m_nInCapacity * ch;
    const int total = nSrcBytes / srcBytesPerSample;

    int consumed = 0;
    int written = 0;
    // m_nFramesOut counts the target frames of this whole call, across all rounds.
    m_nFramesOut = 0;
    for (;;) {
        // 1. Integer to float behind the leftover.
        const int take = std::min(inCapSamples - m_nLeftover, total - consumed);
        SourceToFloat(pSrc + static_cast<size_t>(consumed) * srcBytesPerSample, take,
                      m_interIn.data() + m_nLeftover);
        consumed += take;
        const int available = m_nLeftover + take;
        const int availFrames = available / ch;
        // Only the round that reads the caller's final samples passes the end-of-input flag, so
        // the converters flush once.
        const bool last = bLast && consumed == total;

        int framesOut = 0;
        int used = 0;
        const float* out = nullptr;
        if (!m_bResample) {
            // 2. Same rate: the input is the output.
            framesOut = availFrames;
            used = availFrames;
            out = m_interIn.data();
        } else {
            // 3. One converter per channel; all must move in step.
            for (int c = 0; c < ch; ++c) {
                // De-interleaves channel c of the whole frames. Samples of a trailing partial
                // frame stay in m_interIn.
                for (int f = 0; f < availFrames; ++f) m_chanIn[static_cast<size_t>(f)] = m_interIn[static_cast<size_t>(f * ch + c)];
                int chanUsed = 0;
                int frames = resample_process(m_handles[static_cast<size_t>(c)], m_dFactor, m_chanIn.data(), availFrames,
                                              last ? 1 : 0, &chanUsed, m_chanOut.data(), m_nOutCapacity);
                // Channel 0 sets used and framesOut. Every later channel must match them,
                // otherwise the per-channel outputs cannot be interleaved back into frames.
                if (frames < 0 || (c > 0 && (chanUsed != used || frames != framesOut))) {
                    m_nLeftover = 0;
                    m_nFramesOut = 0;
                    return -1;
                }
                used = chanUsed;
                framesOut = frames;
                for (int f = 0; f < frames; ++f)
                    m_interOut[static_cast<size_t>(f * ch + c)] = Clip(m_chanOut[static_cast<size_t>(f)]);
            }
            out = m_interOut.data();
        }

        // 5. Float to integer, frame by frame.
        for (int f = 0; f < framesOut; ++f) FrameToTarget(out + static_cast<size_t>(f) * ch, pDst + written + static_cast<size_t>(f) * dstFrameBytes);
        written += framesOut * dstFrameBytes;
        m_nFramesOut += framesOut;

        // 4. What the converters did not take (and any partial frame) leads the next round.
        const int keep = available - used * ch;
        if (keep > 0 && used > 0)
            std::memmove(m_interIn.data(), m_interIn.data() + static_cast<size_t>(used) * ch, sizeof(float) * static_cast<size_t>(keep));
        m_nLeftover = keep;

        if (consumed >= total) break;
        // A round that read nothing new and took nothing would repeat forever, so the loop ends
        // and the leftover waits for the next call.
        if (take == 0 && used == 0) break;  // no progress possible; keep what is held
    }
    return written;
}
