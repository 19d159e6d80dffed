/*
 * Turns one frame of 8, 16 or 24-bit PCM into coded bytes appended to the caller's stream.
 * EncodeFrame writes a 4-byte CRC, splits the channels into Y (difference) and X (mid), and resets
 * every predictor, filter and coder state, so each frame stands alone. Each block then goes
 * through the adaptive Predictor, then the neural-net filters in reverse of the decoder's order,
 * then EncodeValue's adaptive split into an overflow and a base, which the RangeEncoder appends.
 * ApeBlocksPerFrame gives the frame length each level uses.
 */
#include "codecs/ape/sdk/APECompressCore.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// -1 for positive, 1 for negative, 0 for zero: the sign the format's
// adaptation runs on.
inline int32_t InvSign(int32_t x) { return (x < 0) - (x > 0); }

// Two's-complement wrap-around arithmetic, as the format's reference
// arithmetic behaves.
inline int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// (x * 31) >> 5, the scaled first-order filter.
inline int32_t Scale31(int32_t x) { return Mul(x, 31) >> 5; }

// ---------------------------------------------------------------------
// Range coder (32-bit code value, bytes out with carry propagation).

constexpr uint32_t kTop = 1u << 31;
// Renormalisation starts once the range falls to 2^23 or below; bits 23 and up of m_low then form
// the byte that goes out next.
constexpr uint32_t kBottom = kTop >> 8;
constexpr int kShiftBits = 23;

// Cumulative frequencies and widths of the overflow symbols 0..20; 21..63
// have width 1 from 65493 on.
constexpr uint16_t kCounts[21] = {0,     19578, 36160, 48417, 56323, 60899, 63265, 64435, 64971, 65232, 65351,
                                  65416, 65447, 65466, 65476, 65482, 65485, 65488, 65490, 65491, 65492};
// Each width is the gap to the next count (36160 - 19578 = 16582), and the last count plus its
// width, 65492 + 1, is where overflow 21 starts (65472 + 21).
constexpr uint16_t kWidths[21] = {19578, 16582, 12257, 7906, 4576, 2366, 1170, 536, 261, 119, 65,
                                  31,    19,    10,    6,    3,    3,    2,    1,   1,   1};
// Overflows of 63 or more are written as the symbol at 65535 followed by the overflow's two 16-bit
// halves.
constexpr uint32_t kEscape = 63;

// m_low keeps 31 bits, with bit 31 signalling a carry; bytes a carry could still change are held
// back: m_buffer is the last byte and m_help counts pending 0xff bytes, which a carry turns into
// 0x00.
class RangeEncoder {
public:
    explicit RangeEncoder(std::vector<uint8_t>* out) : m_out(out) {}

    void Start() {
        m_low = 0;
        m_range = kTop;
        m_buffer = 0;
        m_help = 0;
    }
    // A symbol of width/total on a scale of 1 << shift.
    void EncodeShift(uint32_t width, uint32_t total, int shift) {
        Normalize();
        const uint32_t t = m_range >> shift;
        m_range = t * width;
        m_low += t * total;
    }
    // value in [0, total).
    void EncodeDiv(uint32_t value, uint32_t total) {
        Normalize();
        const uint32_t t = m_range / total;
        m_range = t;
        m_low += t * value;
    }
    void Finish() {
        Normalize();
        // Put keeps only the low 8 bits of last; when last exceeds 0xff the carry goes into the
        // held byte and the pending bytes become zeros, as in Normalize.
        const uint32_t last = (m_low >> kShiftBits) + 1;
        if (last > 0xff) {
            Put(m_buffer + 1);
            for (; m_help; --m_help) Put(0);
        } else {
            Put(m_buffer);
            for (; m_help; --m_help) Put(0xff);
        }
        // Enough bytes that the decoder never reads past the frame.
        Put(last);
        Put(0);
        Put(0);
        Put(0);
    }

private:
    void Put(uint32_t c) { m_out->push_back(static_cast<uint8_t>(c & 0xff)); }
    // Each pass settles one byte: a top byte below 0xff with no carry makes the held byte final; a
    // carry adds one to it; a top byte of 0xff without carry is only counted, since a later carry
    // could still change it.
    void Normalize() {
        while (m_range <= kBottom) {
            if (m_low < (0xffu << kShiftBits)) {
                Put(m_buffer);
                for (; m_help; --m_help) Put(0xff);
                m_buffer = m_low >> kShiftBits;
            } else if (m_low & kTop) {
                Put(m_buffer + 1);
                for (; m_help; --m_help) Put(0);
                m_buffer = m_low >> kShiftBits;
            } else {
                ++m_help;
            }
            m_low = (m_low << 8) & (kTop - 1);
            m_range <<= 8;
        }
    }

    std::vector<uint8_t>* m_out;
    uint32_t m_low = 0;
    uint32_t m_range = kTop;
    uint32_t m_buffer = 0;
    uint32_t m_help = 0;
};

// The adaptive Rice-like parameter of one channel.
struct RiceState {
    // At 16 << 10 the pivot starts every frame at 512.
    uint32_t ksum = 16u << 10;
    void Reset() { ksum = 16u << 10; }
};

// Signed values fold to unsigned: 3 becomes 5, -3 becomes 6, 0 stays 0. With pivot 512 and x 1300,
// overflow 2 goes through the table and base 276 is coded uniformly on 512.
void EncodeValue(RangeEncoder& rc, RiceState& rice, int32_t value) {
    const uint32_t x = value > 0 ? (static_cast<uint32_t>(value) << 1) - 1 : static_cast<uint32_t>(-static_cast<int64_t>(value)) << 1;
    uint32_t pivot = rice.ksum >> 5;
    if (pivot == 0) pivot = 1;
    const uint32_t overflow = x / pivot;
    const uint32_t base = x % pivot;

    if (overflow < 21) {
        rc.EncodeShift(kWidths[overflow], kCounts[overflow], 16);
    } else if (overflow < kEscape) {
        rc.EncodeShift(1, 65472 + overflow, 16);
    } else {
        rc.EncodeShift(1, 65535, 16);
        rc.EncodeShift(1, (overflow >> 16) & 0xffff, 16);
        rc.EncodeShift(1, overflow & 0xffff, 16);
    }

    if (pivot < 0x10000) {
        rc.EncodeDiv(base, pivot);
    } else {
        // bits is the smallest shift that brings the pivot under 65536: pivot 0x30000 gives bits
        // 2, so base >> 2 is coded on 0xC001 and its low 2 bits on 4.
        int bits = 0;
        while ((pivot >> bits) & ~0xffffu) ++bits;
        rc.EncodeDiv(base >> bits, (pivot >> bits) + 1);
        rc.EncodeDiv(base & ((1u << bits) - 1), 1u << bits);
    }

    // ksum settles near 32 times the mean of (x + 1) / 2, so the pivot follows the recent size of
    // the values; from 16384 with x 1300 it becomes 16384 + 650 - 512 = 16522.
    rice.ksum += (x + 1) / 2 - ((rice.ksum + 16) >> 5);
}

// ---------------------------------------------------------------------
// Neural-net filter: the decoder adds a prediction from the last outputs;
// the encoder subtracts the same prediction.

constexpr int kWindow = 512;

// m_delay holds past outputs clamped to 16 bits and m_adapt their signed step sizes, in a window
// of kWindow + order slots written at m_pos; after kWindow writes the last order entries move to
// the front.
class NNFilter {
public:
    NNFilter(int order, int fracBits)
        : m_order(order), m_fracBits(fracBits), m_coeffs(static_cast<size_t>(order)),
          m_delay(static_cast<size_t>(kWindow + order)), m_adapt(static_cast<size_t>(kWindow + order)) {}

    void Reset() {
        std::fill(m_coeffs.begin(), m_coeffs.end(), 0);
        std::fill(m_delay.begin(), m_delay.end(), 0);
        std::fill(m_adapt.begin(), m_adapt.end(), 0);
        m_pos = m_order;
        m_avg = 0;
    }

    // The residual whose decoding gives `output`.
    int32_t Compress(int32_t output) {
        const int16_t* d = &m_delay[static_cast<size_t>(m_pos - m_order)];
        const int16_t* a = &m_adapt[static_cast<size_t>(m_pos - m_order)];
        int64_t dot = 0;
        for (int i = 0; i < m_order; ++i) dot += int32_t{m_coeffs[static_cast<size_t>(i)]} * d[i];
        const int32_t dot32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(dot)));
        const int32_t prediction = Add(dot32, 1 << (m_fracBits - 1)) >> m_fracBits;
        const int32_t residual = Sub(output, prediction);

        const int32_t sign = InvSign(residual);
        if (sign)
            for (int i = 0; i < m_order; ++i)
                m_coeffs[static_cast<size_t>(i)] =
                    static_cast<int16_t>(m_coeffs[static_cast<size_t>(i)] + sign * a[i]);

        m_delay[static_cast<size_t>(m_pos)] = static_cast<int16_t>(std::clamp(output, -32768, 32767));
        const uint32_t absOut = output < 0 ? 0u - static_cast<uint32_t>(output) : static_cast<uint32_t>(output);
        int16_t adapt = 0;
        if (absOut) {
            const int64_t avg = m_avg;
            // The step is 8, 16 or 32: with an average of 300, an absolute output of 1000 is above
            // both 900 and 400 and gets 32, while 500 is above only 400 and gets 16.
            const int shift = (int64_t{absOut} > avg * 3) + (int64_t{absOut} > avg + avg / 3);
            adapt = static_cast<int16_t>(InvSign(output) * (8 << shift));
        }
        m_adapt[static_cast<size_t>(m_pos)] = adapt;
        m_avg += static_cast<int32_t>(static_cast<int32_t>(absOut - static_cast<uint32_t>(m_avg)) / 16);
        // m_pos is never below order, and every order LevelFilters gives is at least 16, so the
        // slot eight back stays inside the window.
        m_adapt[static_cast<size_t>(m_pos - 1)] >>= 1;
        m_adapt[static_cast<size_t>(m_pos - 2)] >>= 1;
        m_adapt[static_cast<size_t>(m_pos - 8)] >>= 1;

        if (++m_pos == kWindow + m_order) {
            std::memmove(m_delay.data(), &m_delay[static_cast<size_t>(kWindow)], sizeof(int16_t) * m_order);
            std::memmove(m_adapt.data(), &m_adapt[static_cast<size_t>(kWindow)], sizeof(int16_t) * m_order);
            m_pos = m_order;
        }
        return residual;
    }

private:
    int m_order;
    int m_fracBits;
    std::vector<int16_t> m_coeffs;
    std::vector<int16_t> m_delay;
    std::vector<int16_t> m_adapt;
    int m_pos = 0;
    int32_t m_avg = 0;
};

// ---------------------------------------------------------------------
// The adaptive predictor (both channels share one history).

constexpr int kHistory = 512;
constexpr int kPredictorSize = 50;
constexpr int kYDelayA = 50, kYDelayB = 42, kXDelayA = 34, kXDelayB = 26;
constexpr int kYAdaptA = 18, kXAdaptA = 14, kYAdaptB = 10, kXAdaptB = 5;

// m_history is a sliding window read through b = m_history + m_buf; each channel and stage has its
// own run of slots, so stereo Y and X share one position and Advance moves both at once.
class Predictor {
public:
    void Reset() {
        std::fill(std::begin(m_history), std::end(m_history), 0);
        m_buf = 0;
        for (int f = 0; f < 2; ++f) {
            const int32_t initial[4] = {360, 317, -109, 98};
            std::copy(initial, initial + 4, m_coeffsA[f]);
            std::fill(m_coeffsB[f], m_coeffsB[f] + 5, 0);
            m_lastA[f] = m_filterA[f] = m_filterB[f] = 0;
        }
    }

    // Stereo: channel f (0 = Y, 1 = X) of the current sample; the value the
    // decoder's predictor must be given to output `output`.
    int32_t CompressStereo(int32_t output, int f) {
        const int delayA = f ? kXDelayA : kYDelayA, delayB = f ? kXDelayB : kYDelayB;
        const int adaptA = f ? kXAdaptA : kYAdaptA, adaptB = f ? kXAdaptB : kYAdaptB;
        int32_t* b = m_history + m_buf;

        b[delayA] = m_lastA[f];
        b[adaptA] = InvSign(b[delayA]);
        // The slot below held the previous step's value, since each Advance shifts b by one, so
        // this stores the first difference.
        b[delayA - 1] = Sub(b[delayA], b[delayA - 1]);
        b[adaptA - 1] = InvSign(b[delayA - 1]);
        const int32_t predA = Add(Add(Mul(b[delayA], m_coeffsA[f][0]), Mul(b[delayA - 1], m_coeffsA[f][1])),
                                  Add(Mul(b[delayA - 2], m_coeffsA[f][2]), Mul(b[delayA - 3], m_coeffsA[f][3])));

        b[delayB] = Sub(m_filterA[f ^ 1], Scale31(m_filterB[f]));
        b[adaptB] = InvSign(b[delayB]);
        b[delayB - 1] = Sub(b[delayB], b[delayB - 1]);
        b[adaptB - 1] = InvSign(b[delayB - 1]);
        m_filterB[f] = m_filterA[f ^ 1];
        int32_t predB = 0;
        for (int i = 0; i < 5; ++i) predB = Add(predB, Mul(b[delayB - i], m_coeffsB[f][i]));

        const int32_t lastA = Sub(output, Scale31(m_filterA[f]));
        const int32_t value = Sub(lastA, Add(predA, predB >> 1) >> 10);
        m_lastA[f] = lastA;
        m_filterA[f] = output;

        const int32_t sign = InvSign(value);
        for (int i = 0; i < 4; ++i) m_coeffsA[f][i] = Add(m_coeffsA[f][i], Mul(b[adaptA - i], sign));
        for (int i = 0; i < 5; ++i) m_coeffsB[f][i] = Add(m_coeffsB[f][i], Mul(b[adaptB - i], sign));
        return value;
    }

    // Stage A only; unlike stereo, this calls Advance itself after each sample.
    int32_t CompressMono(int32_t output) {
        int32_t* b = m_history + m_buf;
        b[kYDelayA] = m_lastA[0];
        b[kYDelayA - 1] = Sub(b[kYDelayA], b[kYDelayA - 1]);
        const int32_t predA =
            Add(Add(Mul(b[kYDelayA], m_coeffsA[0][0]), Mul(b[kYDelayA - 1], m_coeffsA[0][1])),
                Add(Mul(b[kYDelayA - 2], m_coeffsA[0][2]), Mul(b[kYDelayA - 3], m_coeffsA[0][3])));
        const int32_t currentA = Sub(output, Scale31(m_filterA[0]));
        const int32_t value = Sub(currentA, predA >> 10);
        b[kYAdaptA] = InvSign(b[kYDelayA]);
        b[kYAdaptA - 1] = InvSign(b[kYDelayA - 1]);
        const int32_t sign = InvSign(value);
        for (int i = 0; i < 4; ++i) m_coeffsA[0][i] = Add(m_coeffsA[0][i], Mul(b[kYAdaptA - i], sign));
        Advance();
        m_filterA[0] = output;
        m_lastA[0] = currentA;
        return value;
    }

    // After both channels of a stereo sample.
    void Advance() {
        if (++m_buf == kHistory) {
            // The last kPredictorSize entries become the first, so every slot index up to 50 from
            // b stays valid after the wrap.
            std::memmove(m_history, m_history + kHistory, sizeof(int32_t) * kPredictorSize);
            m_buf = 0;
        }
    }

private:
    int32_t m_history[kHistory + kPredictorSize + 1] = {};
    int m_buf = 0;
    int32_t m_lastA[2] = {};
    int32_t m_filterA[2] = {};
    int32_t m_filterB[2] = {};
    int32_t m_coeffsA[2][4] = {};
    int32_t m_coeffsB[2][5] = {};
};

// The neural-net filters of each level, in the order the decoder runs them.
struct FilterSpec {
    int order;
    int fracBits;
};
// Level 1000 gets no filters, so filterBack passes the predictor's value through unchanged.
std::vector<FilterSpec> LevelFilters(int level) {
    switch (level) {
        case 2000: return {{16, 11}};
        case 3000: return {{64, 11}};
        case 4000: return {{32, 10}, {256, 13}};
        case 5000: return {{16, 11}, {256, 13}, {1280, 15}};
        default: return {};
    }
}

// 8-bit samples are unsigned and centred by subtracting 128; 24-bit ones are built in the top
// three bytes so that shifting right by 8 brings the sign along, so bytes FF FF FF read as -1.
int32_t ReadSample(const uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return int32_t{p[0]} - 128;
        case 2: return static_cast<int16_t>(p[0] | p[1] << 8);
        default: return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24) >> 8;
    }
}

}  // namespace

// Level 4000 gives 294912 blocks per frame, 5000 gives 1179648, and anything below 4000 gives
// 73728.
int ApeBlocksPerFrame(int nLevel) {
    if (nLevel >= 5000) return 73728 * 16;
    if (nLevel >= 4000) return 73728 * 4;
    return 73728;
}

// filters[0] serve Y and filters[1] serve X; x and y are scratch buffers that are resized for each
// frame.
struct CApeFrameEncoder::State {
    int bits = 16;
    int channels = 2;
    Predictor predictor;
    std::vector<NNFilter> filters[2];
    RiceState riceX, riceY;
    std::vector<int32_t> x, y;
};

// Each channel gets its own filter objects, one per spec, so their histories never mix.
CApeFrameEncoder::CApeFrameEncoder(int nLevel, int nBits, int nChannels) : m_p(std::make_unique<State>()) {
    m_p->bits = nBits;
    m_p->channels = nChannels;
    for (auto& channelFilters : m_p->filters)
        for (const FilterSpec& spec : LevelFilters(nLevel)) channelFilters.emplace_back(spec.order, spec.fracBits);
}

CApeFrameEncoder::~CApeFrameEncoder() = default;

void CApeFrameEncoder::EncodeFrame(const uint8_t* pPcm, int nBlocks, std::vector<uint8_t>* pStream) {
    State& s = *m_p;
    const int bytes = s.bits / 8;
    const size_t frameBytes = static_cast<size_t>(nBlocks) * bytes * s.channels;

    // The CRC of the PCM as it came in, halved (its top bit would mark
    // special frames, which we never write).
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, pPcm, static_cast<uInt>(frameBytes))) >> 1;
    // The CRC goes in high byte first.
    for (int shift = 24; shift >= 0; shift -= 8) pStream->push_back(static_cast<uint8_t>(crc >> shift));

    // Decorrelate: Y the difference, X the first channel plus half of it.
    s.x.resize(static_cast<size_t>(nBlocks));
    s.y.resize(static_cast<size_t>(nBlocks));
    for (int i = 0; i < nBlocks; ++i) {
        const uint8_t* p = pPcm + static_cast<size_t>(i) * bytes * s.channels;
        const int32_t a = ReadSample(p, bytes);
        if (s.channels == 2) {
            const int32_t b = ReadSample(p + bytes, bytes);
            s.y[static_cast<size_t>(i)] = b - a;
            s.x[static_cast<size_t>(i)] = a + (b - a) / 2;
        } else {
            s.y[static_cast<size_t>(i)] = a;
        }
    }

    // All adaptive state restarts with each frame, so a frame decodes without the ones before it.
    s.predictor.Reset();
    for (auto& channelFilters : s.filters)
        for (NNFilter& f : channelFilters) f.Reset();
    s.riceX.Reset();
    s.riceY.Reset();
    RangeEncoder rc(pStream);
    rc.Start();

    // The filters run last to first, undoing the order in which the decoder applies them.
    auto filterBack = [](std::vector<NNFilter>& filters, int32_t v) {
        for (auto it = filters.rbegin(); it != filters.rend(); ++it) v = it->Compress(v);
        return v;
    };
    for (int i = 0; i < nBlocks; ++i) {
        if (s.channels == 2) {
            const int32_t py = s.predictor.CompressStereo(s.y[static_cast<size_t>(i)], 0);
            const int32_t px = s.predictor.CompressStereo(s.x[static_cast<size_t>(i)], 1);
            // Advance only after both channels, because X's stage B reads the Y output stored
            // during this same sample.
            s.predictor.Advance();
            EncodeValue(rc, s.riceY, filterBack(s.filters[0], py));
            EncodeValue(rc, s.riceX, filterBack(s.filters[1], px));
        } else {
            EncodeValue(rc, s.riceY, filterBack(s.filters[0], s.predictor.CompressMono(s.y[static_cast<size_t>(i)])));
        }
    }
    rc.Finish();
}
