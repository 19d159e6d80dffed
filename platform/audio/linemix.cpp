/*
 * Sums the sound of several capture lines that share one PCM format into a single stream, clamping
 * at full scale. Push appends each line's bytes to its own queue, which is a byte vector plus a
 * head offset, and trims the queue to the frame cap. Take works out how many whole frames every
 * still-delivering line has ready. It then either copies a lone line byte for byte or passes
 * pointers and frame counts to SumSaturated, which adds the samples as doubles and writes them
 * back clamped. Consume then advances each head and compacts a queue once more than half of it has
 * been taken.
 */
#include "platform/audio/linemix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vraudio {

namespace {

// Unsigned 8-bit PCM is centred on 0x80; in every other format silence is all-zero bytes.
BYTE SilenceByte(const PcmFormat& f) { return f.bits == 8 && !f.isFloat ? 0x80 : 0; }

// Decodes one little-endian sample into a signed value in the container's own units. Float samples
// keep their -1..1 scale, and 8-bit samples are recentred so that 0x80 reads as 0.
double ReadSample(const PcmFormat& f, const BYTE* p) {
    if (f.isFloat) {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    switch (f.bits) {
    case 8: return static_cast<int>(p[0]) - 128;
    case 16: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 24: {
        // The three bytes are placed in the top of a 32-bit word so that the shift right by 8
        // sign-extends. For example, bytes 00 00 80 form 0x80000000 and then give -8388608.
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                               static_cast<uint32_t>(p[2]) << 24);
        return v >> 8;
    }
    // Any other integer width is read as a whole 32-bit word, including 24 valid bits carried in
    // 32.
    default: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

// Full scale of an integer container: its lowest value and its highest one
// that keeps the bits below the valid ones clear (24 bits in 32: the low
// byte stays 0).
void IntRange(const PcmFormat& f, double* lo, double* hi) {
    // Example: bits 32 with validBits 24 gives half = 2^31 and unused = 8, so hi = 2^31 - 256.
    // With 16 bits and validBits 0, lo = -32768 and hi = 32767.
    const double half = std::ldexp(1.0, f.bits - 1);
    const int unused = f.validBits > 0 && f.validBits < f.bits ? f.bits - f.validBits : 0;
    *lo = -half;
    *hi = half - std::ldexp(1.0, unused);
}

// lo and hi apply only to integer formats; float output is clamped to -1..1 instead.
void WriteSample(const PcmFormat& f, double v, double lo, double hi, BYTE* p) {
    if (f.isFloat) {
        const float x = static_cast<float>(std::clamp(v, -1.0, 1.0));
        std::memcpy(p, &x, sizeof x);
        return;
    }
    // Clamping before the cast keeps a loud sum from wrapping. For example, two 16-bit samples of
    // 30000 sum to 60000 and are written as 32767.
    const auto n = static_cast<int32_t>(std::clamp(v, lo, hi));
    switch (f.bits) {
    case 8: p[0] = static_cast<BYTE>(n + 128); break;
    case 16: {
        const auto s = static_cast<int16_t>(n);
        std::memcpy(p, &s, sizeof s);
        break;
    }
    case 24: {
        const auto u = static_cast<uint32_t>(n);
        p[0] = static_cast<BYTE>(u);
        p[1] = static_cast<BYTE>(u >> 8);
        p[2] = static_cast<BYTE>(u >> 16);
        break;
    }
    default: std::memcpy(p, &n, sizeof n); break;
    }
}

}  // namespace

// scratch holds one double per output sample across all channels. A line contributes only its
// first have[i] frames, so the rest of the output counts it as silence.
void SumSaturated(const PcmFormat& f, const BYTE* const* lines, const size_t* have, size_t nLines, size_t frames,
                  BYTE* out, std::vector<double>* scratch) {
    const size_t bytes = f.bits / 8;
    const size_t samples = frames * f.channels;
    scratch->assign(samples, 0.0);
    double* acc = scratch->data();
    for (size_t i = 0; i < nLines; ++i) {
        // Clamping have to frames means no line is read past the requested output length.
        const size_t n = std::min(have[i], frames) * f.channels;
        const BYTE* p = lines[i];
        for (size_t s = 0; s < n; ++s, p += bytes) acc[s] += ReadSample(f, p);
    }
    double lo = 0, hi = 0;
    // For float formats lo and hi stay 0 and are not used.
    if (!f.isFloat) IntRange(f, &lo, &hi);
    for (size_t s = 0; s < samples; ++s, out += bytes) WriteSample(f, acc[s], lo, hi, out);
}

// A capFrames of 0 is raised to 1, so a line always keeps at least one frame.
LineMix::LineMix(const PcmFormat& format, uint32_t stallMs, size_t capFrames)
    : m_format(format), m_stallMs(stallMs), m_capFrames(std::max<size_t>(capFrames, 1)) {}

// Keys start at 1 and only increase. Setting lastSoundMs to now makes a new empty line hold the
// sum up for one full stall time.
int LineMix::AddLine(uint64_t nowMs) {
    Line l;
    l.key = m_nextKey++;
    l.lastSoundMs = nowMs;
    m_lines.push_back(std::move(l));
    return m_lines.back().key;
}

void LineMix::RemoveLine(int key) {
    m_lines.erase(std::remove_if(m_lines.begin(), m_lines.end(), [&](const Line& l) { return l.key == key; }),
                  m_lines.end());
}

LineMix::Line* LineMix::Find(int key) {
    for (Line& l : m_lines)
        if (l.key == key) return &l;
    return nullptr;
}

// Unknown keys and zero-length pushes are ignored. n need not be whole frames; a partial frame
// stays queued until the next push completes it.
void LineMix::Push(int key, const BYTE* data, size_t n, uint64_t nowMs) {
    Line* l = Find(key);
    if (!l || n == 0) return;
    if (data)
        l->buf.insert(l->buf.end(), data, data + n);
    else
        l->buf.insert(l->buf.end(), n, SilenceByte(m_format));
    l->lastSoundMs = nowMs;
    const size_t block = m_format.BlockAlign();
    const size_t frames = l->Frames(block);
    // Over the cap the oldest frames are dropped. For example, with a cap of 100 and 130 frames
    // queued, 30 frames' worth of bytes are consumed.
    if (frames > m_capFrames) Consume(*l, (frames - m_capFrames) * block);
}

// Clears the buffer once everything is taken. Otherwise it erases the taken prefix only when that
// prefix exceeds half the buffer, which keeps the erasing cost amortised.
void LineMix::Consume(Line& l, size_t bytes) {
    l.head += bytes;
    if (l.head >= l.buf.size()) {
        l.buf.clear();
        l.head = 0;
    } else if (l.head * 2 > l.buf.size()) {
        l.buf.erase(l.buf.begin(), l.buf.begin() + static_cast<std::ptrdiff_t>(l.head));
        l.head = 0;
    }
}

void LineMix::Take(uint64_t nowMs, std::vector<BYTE>* out) {
    const size_t block = m_format.BlockAlign();
    if (m_lines.empty() || block == 0) return;
    // As far as every line that still delivers has come; an empty line
    // silent for longer than the stall time holds nothing up.
    size_t ready = std::numeric_limits<size_t>::max();
    for (const Line& l : m_lines) {
        const size_t frames = l.Frames(block);
        // A stalled empty line is skipped only when other lines exist, so a lone stalled line
        // still keeps ready at 0.
        if (frames == 0 && nowMs > l.lastSoundMs + m_stallMs && m_lines.size() > 1) continue;
        ready = std::min(ready, frames);
    }
    // ready still at max means every line was skipped as stalled.
    if (ready == 0 || ready == std::numeric_limits<size_t>::max()) return;
    const size_t at = out->size();
    out->resize(at + ready * block);
    // A single line is copied unchanged, with no clamping or conversion.
    if (m_lines.size() == 1) {
        std::memcpy(out->data() + at, m_lines[0].Data(), ready * block);
        Consume(m_lines[0], ready * block);
        return;
    }
    m_data.clear();
    m_have.clear();
    for (const Line& l : m_lines) {
        m_data.push_back(l.Data());
        // A stalled empty line gets have 0 here and so contributes silence to the sum.
        m_have.push_back(std::min(l.Frames(block), ready));
    }
    SumSaturated(m_format, m_data.data(), m_have.data(), m_lines.size(), ready, out->data() + at, &m_acc);
    // Each line gives up only the frames that took part in the sum.
    for (size_t i = 0; i < m_lines.size(); ++i) Consume(m_lines[i], m_have[i] * block);
}

void LineMix::Restart(uint64_t nowMs) {
    for (Line& l : m_lines) l.lastSoundMs = nowMs;
}

// Drops queued sound but keeps the lines, their keys and their lastSoundMs.
void LineMix::Clear() {
    for (Line& l : m_lines) {
        l.buf.clear();
        l.head = 0;
    }
}

}  // namespace vraudio
