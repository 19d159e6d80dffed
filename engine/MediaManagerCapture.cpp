// Capture processing: every captured buffer reaches the engine here, on
// the capture thread (or the capture worker).  The callback computes the
// 2 x 100 level values for the display and, while a recording runs,
// filters the samples, measures silence in whole 20 ms blocks, drops silent
// blocks when asked, keeps an incomplete block for the next call and pushes
// the kept bytes into the take's writer.  Nothing here allocates once the
// take's buffers were sized, touches a file or waits for the writer.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/MediaManager.h"

namespace {

// The 2 ms slice and the 20 ms block of a stream.  F frames and S samples
// (all channels) per slice, B bytes per slice; in integer arithmetic, which
// is exactly "rate x 0.002, truncated".
struct SliceGeometry {
    UINT frames = 0;
    UINT samples = 0;
    UINT bytes = 0;
};

SliceGeometry Geometry(int rate, int bits, int channels) {
    SliceGeometry g;
    if (rate <= 0 || bits <= 0 || channels <= 0) return g;
    g.frames = static_cast<UINT>(static_cast<long long>(rate) * 2 / 1000);
    g.samples = static_cast<UINT>(static_cast<long long>(rate) * channels * 2 / 1000);
    g.bytes = static_cast<UINT>(bits / 8) * g.samples;
    return g;
}

inline unsigned Magnitude8(const BYTE* p, size_t i) { return static_cast<unsigned>(std::abs(static_cast<int>(p[i]) - 128)); }

inline int Sample16(const BYTE* p, size_t i) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
}
inline unsigned Magnitude16(const BYTE* p, size_t i) { return static_cast<unsigned>(std::abs(Sample16(p, i))); }

// The magnitude of one slice: the mean of the absolute values of all its
// samples, all channels interleaved.  Every sample counts the same, so a
// steady sound reads the same whatever the phase at which the slice ends
// (a tone whose cycles fit the slice is never measured at its zero
// crossings only), and a constant value reads as itself.
unsigned SliceMagnitude(const BYTE* slice, UINT samples, int bits) {
    if (samples == 0) return 0;
    UINT64 sum = 0;
    if (bits == 8) {
        for (UINT k = 0; k < samples; ++k) sum += Magnitude8(slice, k);
    } else {
        for (UINT k = 0; k < samples; ++k) sum += Magnitude16(slice, k);
    }
    return static_cast<unsigned>(sum / samples);
}

}  // namespace

void CMediaManager::SoundInProc(BYTE* pData, DWORD* pdwBytes, void* pUser) {
    auto* self = static_cast<CMediaManager*>(pUser);
    if (!self) return;
    std::lock_guard<std::mutex> lk(self->m_captureLock);
    self->m_bInCallback = TRUE;
    self->OnSoundInData(pData, pdwBytes);
    self->m_bInCallback = FALSE;
}

// Level values: one per 2 ms slice, the left from channel 0 and the right
// from the last channel; v := |x(0)|, then v := (|x(k)| + v) x 0.5 over the
// slice's frames, in single precision, scaled to about 0..1.
void CMediaManager::ComputeLevels(const BYTE* pData, DWORD dwBytes) {
    const int bits = m_nBitsPerSample;
    if (bits != 8 && bits != 16) return;
    const SliceGeometry g = Geometry(m_nSampleRate, bits, m_nChannels);
    UINT count = g.bytes ? dwBytes / g.bytes : 0;
    if (count > static_cast<UINT>(kLevelPoints)) count = kLevelPoints;
    const size_t channels = static_cast<size_t>(m_nChannels > 0 ? m_nChannels : 1);
    const size_t right = channels - 1;
    const float scale = bits == 8 ? 128.0f : 32768.0f;

    EnterCriticalSection(&m_csLevels);
    for (UINT j = 0; j < count; ++j) {
        const size_t first = static_cast<size_t>(j) * g.samples;
        float vl, vr;
        if (bits == 8) {
            vl = static_cast<float>(Magnitude8(pData, first));
            vr = static_cast<float>(Magnitude8(pData, first + right));
            for (UINT k = 1; k < g.frames; ++k) {
                const size_t at = first + k * channels;
                vl = (static_cast<float>(Magnitude8(pData, at)) + vl) * 0.5f;
                vr = (static_cast<float>(Magnitude8(pData, at + right)) + vr) * 0.5f;
            }
        } else {
            vl = static_cast<float>(Magnitude16(pData, first));
            vr = static_cast<float>(Magnitude16(pData, first + right));
            for (UINT k = 1; k < g.frames; ++k) {
                const size_t at = first + k * channels;
                vl = (static_cast<float>(Magnitude16(pData, at)) + vl) * 0.5f;
                vr = (static_cast<float>(Magnitude16(pData, at + right)) + vr) * 0.5f;
            }
        }
        m_fLevelL[j] = vl / scale;
        m_fLevelR[j] = vr / scale;
    }
    for (UINT j = count; j < static_cast<UINT>(kLevelPoints); ++j) m_fLevelL[j] = m_fLevelR[j] = 0.0f;
    LeaveCriticalSection(&m_csLevels);
}

// Under m_captureLock (SoundInProc).
void CMediaManager::OnSoundInData(BYTE* pData, DWORD* pdwBytes) {
    if (!pData || !pdwBytes || *pdwBytes == 0) return;
    const DWORD delivered = *pdwBytes;
    m_bCaptureDelivered = TRUE;
    ComputeLevels(pData, delivered);

    const int state = m_nState;
    // While a recording starts, or goes on after a split, its writer takes
    // what comes (its ring holds it until the file is there).
    const bool keep = state == MEDIA_STOP && m_bKeepCaptured;
    if (!keep && state != MEDIA_RECORD && state != MEDIA_RECORD_PAUSE) return;
    RecordCaptured(pData, delivered);
}

void CMediaManager::RecordCaptured(const BYTE* pData, DWORD delivered) {
    CRecordWriter* writer = m_pWriter.get();
    if (!pData || delivered == 0 || !writer) return;
    const UINT frameBytes = static_cast<UINT>(m_nChannels * ((m_nBitsPerSample + 7) / 8));
    // What the capture itself lost before this buffer (the sound server
    // dropped it, a device hole) counts for the take.
    const UINT64 captureLost = m_soundIn.LostFrames();
    if (captureLost > m_llCaptureLostSeen) {
        writer->NoteLoss(captureLost - m_llCaptureLostSeen);
        m_llCaptureLostSeen = captureLost;
    }
    // After a failed write nothing more is processed; it is lost.
    if (m_bEncodeFailed || writer->HasFailed()) {
        m_nPendingBytes = 0;
        if (frameBytes) writer->NoteLoss(delivered / frameBytes);
        return;
    }

    // 1. The kept remainder followed by the delivered bytes, in the buffer
    // sized at the take's start (it grows only for a larger buffer).
    const UINT held = m_nPendingBytes;
    if (static_cast<UINT64>(held) + delivered > 0xFFFFFFFFull) return;
    const UINT joined = held + delivered;
    if (m_pending.size() < joined) m_pending.resize(joined);
    BYTE* buf = m_pending.data();
    std::memcpy(buf + held, pData, delivered);

    // 2. Filters over the delivered bytes only: the remainder passed
    // through them when it was delivered, and their state carries over.
    ApplyCaptureFilters(buf + held, delivered);

    const int bits = m_nBitsPerSample;
    const SliceGeometry g = Geometry(m_nSampleRate, bits, m_nChannels);
    const UINT blockBytes = 10 * g.bytes;
    UINT kept = 0;

    if (blockBytes == 0) {
        // A rate too low for a 2 ms slice: nothing to measure; the bytes
        // go to the writer as they are.
        writer->Push(buf, joined);
        kept = joined;
        m_nPendingBytes = 0;
    } else {
        // 3. Whole blocks; the rest waits for the next buffer.
        const UINT blocks = joined / blockBytes;
        const UINT rest = joined - blockBytes * blocks;

        // 4. Silence, block by block; runs of kept blocks go to the writer
        // together.
        const BOOL skip = m_silenceSettings.bSkipSilence;
        const BOOL onlyHeader = m_silenceSettings.bSkipOnlyHeader;
        const BOOL newFileAfterSilence = m_silenceSettings.bNewFileAfterSilence;
        const unsigned threshold = m_nSilenceThreshold;
        const bool measurable = threshold > 0 && (bits == 8 || bits == 16);
        const BYTE* run = nullptr;
        UINT runBytes = 0;
        for (UINT b = 0; b < blocks; ++b) {
            const BYTE* block = buf + static_cast<size_t>(b) * blockBytes;
            bool keepBlock = true;
            int quiet = 0;
            if (measurable) {
                for (int s = 0; s < 10; ++s)
                    if (SliceMagnitude(block + static_cast<size_t>(s) * g.bytes, g.samples, bits) < threshold) ++quiet;
            }
            if (quiet >= 9) {
                if (!(newFileAfterSilence && !m_bSoundHeard)) ++m_nSilentBlocks;
                m_bLastBlockSilent = TRUE;
                if (skip) {
                    if (!onlyHeader) {
                        keepBlock = false;
                    } else if (!m_bSoundHeard) {
                        m_nSilentBlocks = 0;
                        keepBlock = false;
                    }
                }
            } else {
                m_bSoundHeard = TRUE;
                m_bLastBlockSilent = FALSE;
                m_nSilentBlocks = 0;
            }
            if (!keepBlock) {
                if (runBytes) writer->Push(run, runBytes);
                runBytes = 0;
                continue;
            }
            if (runBytes == 0) run = block;
            runBytes += blockBytes;
            kept += blockBytes;
        }
        if (runBytes) writer->Push(run, runBytes);
        if (rest > 0) std::memmove(buf, buf + static_cast<size_t>(blockBytes) * blocks, rest);
        m_nPendingBytes = rest;
    }

    // 5. The count, under its own lock.
    EnterCriticalSection(&m_csRecord);
    m_llRecordedBytes += kept;
    LeaveCriticalSection(&m_csRecord);
}

void CMediaManager::ApplyCaptureFilters(BYTE* pBuf, UINT nBytes) {
    const FilterSettings& f = m_filterSettings;
    if (f.bAuto) {
        LowPassFilter(m_nSampleRate, m_nBitsPerSample, m_nChannels, pBuf, nBytes,
                      static_cast<float>(m_nSampleRate / 2), &m_lowPassState);
        return;
    }
    if (f.bLowPass)
        LowPassFilter(m_nSampleRate, m_nBitsPerSample, m_nChannels, pBuf, nBytes, static_cast<float>(f.nLowPassHz),
                      &m_lowPassState);
    if (f.bHighPass)
        HighPassFilter(m_nSampleRate, m_nBitsPerSample, m_nChannels, pBuf, nBytes, static_cast<float>(f.nHighPassHz),
                       &m_highPassState);
}

void CMediaManager::UpdateSilenceThreshold() {
    const unsigned long long full = m_nBitsPerSample == 8 ? 128 : (m_nBitsPerSample == 16 ? 32768 : 0);
    int sensitivity = m_silenceSettings.nSensitivity;
    if (sensitivity < 0) sensitivity = 0;
    if (sensitivity > 1000) sensitivity = 1000;
    const float e = std::exp(std::log(32768.0f) * static_cast<float>(sensitivity) / 1000.0f);
    const auto r = static_cast<unsigned long long>(e + 0.5f);
    m_nSilenceThreshold = static_cast<unsigned>(full * r / 32768);
}

void CMediaManager::FlushPending() {
    if (m_nPendingBytes) {
        const SilenceSettings& s = m_silenceSettings;
        if (!m_bLastBlockSilent || (s.bSkipSilence && s.bSkipOnlyHeader && m_bSoundHeard))
            WriteEncoder(m_pending.data(), m_nPendingBytes);
    }
    m_nPendingBytes = 0;
    ClearLevels();
}

BOOL CMediaManager::WriteEncoder(BYTE* pBuf, UINT nBytes) {
    if (!m_pWriter || m_bEncodeFailed || m_pWriter->HasFailed()) return FALSE;
    m_pWriter->Push(pBuf, nBytes);
    return TRUE;
}

// ---------------------------------------------------------------------
// The capture filters

void CMediaManager::LowPassFilter(int nSampleRate, int nBits, int nChannels, BYTE* pBuf, UINT nBytes, float fCutoff,
                                  FirstOrderFilterState* pState) {
    if (nSampleRate <= 0 || !(fCutoff > 0.0f) || !std::isfinite(fCutoff)) return;
    // The bilinear transform, without prewarping, of c / (s + c), with the
    // cutoff used directly as an angular frequency.
    const long double t = 1.0L / nSampleRate;
    const long double k = 2.0L / fCutoff;
    const auto b = static_cast<float>(t / (t + k));
    const auto a1 = static_cast<float>((t - k) / (t + k));
    ApplyFirstOrderFilter(nBits, nChannels, pBuf, nBytes, b, b, a1, pState);
}

void CMediaManager::HighPassFilter(int nSampleRate, int nBits, int nChannels, BYTE* pBuf, UINT nBytes, float fCutoff,
                                   FirstOrderFilterState* pState) {
    if (nSampleRate <= 0 || !(fCutoff > 0.0f) || !std::isfinite(fCutoff)) return;
    // The bilinear transform of (c + 10 s) / (c + s): a first-order shelf,
    // gain 1 at DC rising to 10 towards half the sample rate.
    const long double t = 1.0L / nSampleRate;
    const long double k = 2.0L / fCutoff;
    const auto b0 = static_cast<float>((t + 10.0L * k) / (t + k));
    const auto b1 = static_cast<float>((t - 10.0L * k) / (t + k));
    const auto a1 = static_cast<float>((t - k) / (t + k));
    ApplyFirstOrderFilter(nBits, nChannels, pBuf, nBytes, b0, b1, a1, pState);
}

void CMediaManager::ApplyFirstOrderFilter(int nBits, int nChannels, BYTE* pBuf, UINT nBytes, float b0, float b1,
                                          float a1, FirstOrderFilterState* pState) {
    if (!pBuf || (nBits != 8 && nBits != 16) || (nChannels != 1 && nChannels != 2)) return;
    const UINT frameBytes = static_cast<UINT>(nChannels * nBits / 8);
    const UINT frames = nBytes / frameBytes;
    if (frames == 0) return;
    FirstOrderFilterState local;
    FirstOrderFilterState& st = pState ? *pState : local;
    const int ch = nChannels;

    auto load = [&](UINT i) -> float {  // sample i (frames x channels + channel)
        if (nBits == 8) return static_cast<float>(pBuf[i]);
        return static_cast<float>(Sample16(pBuf, i));
    };
    auto store = [&](UINT i, float y) {
        // Truncated toward zero, then held inside the sample range.
        const float lo = nBits == 8 ? 0.0f : -32768.0f;
        const float hi = nBits == 8 ? 255.0f : 32767.0f;
        float v = std::trunc(y);
        if (!(v >= lo)) v = lo;  // also NaN
        if (v > hi) v = hi;
        const int n = static_cast<int>(v);
        if (nBits == 8) {
            pBuf[i] = static_cast<BYTE>(n);
        } else {
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(n));
            pBuf[2 * i] = static_cast<BYTE>(u & 0xFF);
            pBuf[2 * i + 1] = static_cast<BYTE>(u >> 8);
        }
    };

    if (!st.bPrimed) {
        for (int c = 0; c < ch; ++c) st.x1[c] = st.y1[c] = load(static_cast<UINT>(c));
        st.bPrimed = true;
    }
    for (UINT f = 0; f < frames; ++f) {
        for (int c = 0; c < ch; ++c) {
            const UINT i = f * static_cast<UINT>(ch) + static_cast<UINT>(c);
            const float x = load(i);
            const float y = b0 * x + b1 * st.x1[c] - a1 * st.y1[c];
            st.x1[c] = x;
            st.y1[c] = y;
            store(i, y);
        }
    }
}
