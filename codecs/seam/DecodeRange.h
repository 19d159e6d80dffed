// The decode range and the pending seek of a decoder, kept the same way by
// every format's decoder.
//
// The range is in milliseconds of the file, 0 for none (from the start, to
// the end).  Its two values are members of the decoder itself, where the
// converter reads them; this object works on them through references.  A
// seek asked for on one thread is only recorded here; the next read takes
// it on the reading thread.
#pragma once

#include <atomic>

#include "platform/wintypes.h"

class CDecodeRange {
public:
    CDecodeRange(std::atomic<INT64>& llStartMs, std::atomic<INT64>& llEndMs)
        : m_llStartMs(llStartMs), m_llEndMs(llEndMs) {}
    CDecodeRange(const CDecodeRange&) = delete;
    CDecodeRange& operator=(const CDecodeRange&) = delete;

    // No range and no seek pending.
    void Reset() {
        m_bSeekPending = false;
        m_llSeekTarget = 0;
        m_llStartMs = 0;
        m_llEndMs = 0;
    }

    // A start above 0 becomes the range start, an end above 0 and below
    // llLengthMs the range end; values of 0 or less leave the old ones.
    // True when a range start is set.
    bool Narrow(INT64 llStartMs, INT64 llEndMs, INT64 llLengthMs) {
        if (llStartMs > 0) m_llStartMs = llStartMs;
        if (llEndMs > 0 && llEndMs < llLengthMs) m_llEndMs = llEndMs;
        return m_llStartMs > 0;
    }

    // The range end where reading stops: 0 when none is set or it does not
    // lie below llLengthMs.
    INT64 StopMs(INT64 llLengthMs) const {
        const INT64 end = m_llEndMs;
        return end > 0 && end < llLengthMs ? end : 0;
    }

    // The range end, or llLengthMs when none is set.
    INT64 EndMs(INT64 llLengthMs) const {
        const INT64 end = m_llEndMs;
        return end > 0 ? end : llLengthMs;
    }

    // The length of the range in a file llLengthMs long: ms, or whole
    // seconds with bSeconds.
    INT64 Duration(INT64 llLengthMs, bool bSeconds) const {
        const INT64 d = EndMs(llLengthMs) - m_llStartMs;
        return bSeconds ? d / 1000 : d;
    }

    // llMs of the file counted from the file's start, or from the range
    // start with bInRange: ms, or whole seconds with bSeconds.
    INT64 Position(INT64 llMs, bool bSeconds, bool bInRange) const {
        if (bInRange) llMs -= m_llStartMs;
        return bSeconds ? llMs / 1000 : llMs;
    }

    // llNum / llDen of the file, or with bInRange of the range, as a
    // fraction of a file llLengthMs long.  False (and *pf untouched) unless
    // 0 <= llNum <= llDen, llDen > 0 and the file has a length.
    bool FileFraction(INT64 llNum, INT64 llDen, bool bInRange, INT64 llLengthMs, double* pf) const {
        if (llNum < 0 || llDen <= 0 || llNum > llDen || llLengthMs <= 0) return false;
        double f = static_cast<double>(llNum) / static_cast<double>(llDen);
        if (bInRange) {
            const INT64 start = m_llStartMs;
            const INT64 end = EndMs(llLengthMs);
            f = (f * static_cast<double>(end - start) + static_cast<double>(start)) / static_cast<double>(llLengthMs);
        }
        *pf = f;
        return true;
    }

    // Cuts *pnBytes (whole frames of nFrameBytes) to the frames left before
    // the range end, llFrame being the next frame to deliver at nRate
    // frames a second.  False when the range end is reached.
    bool CapToStop(UINT* pnBytes, UINT nFrameBytes, INT64 llFrame, int nRate, INT64 llLengthMs) const {
        const INT64 end = StopMs(llLengthMs);
        if (end <= 0) return true;
        const INT64 frames = end * nRate / 1000 - llFrame;
        if (frames <= 0) return false;
        if (frames * nFrameBytes < *pnBytes) *pnBytes = static_cast<UINT>(frames * nFrameBytes);
        return true;
    }

    // Records a seek to llMs of a file llLengthMs long that holds llUnits
    // samples (or blocks): the target unit in proportion, all of them past
    // the end.  Returns the target, llLengthMs past the end, 0 (and records
    // nothing) for a negative llMs or a file without units or length.
    INT64 SeekToMs(INT64 llMs, INT64 llLengthMs, INT64 llUnits) {
        if (llMs < 0 || llUnits <= 0 || llLengthMs <= 0) return 0;
        if (llMs > llLengthMs) {
            RequestSeek(llUnits);
            return llLengthMs;
        }
        const INT64 target = static_cast<INT64>(static_cast<double>(llMs) / static_cast<double>(llLengthMs) *
                                                static_cast<double>(llUnits));
        RequestSeek(target);
        return target;
    }

    // Any thread: the next TakeSeek gives llTarget.
    void RequestSeek(INT64 llTarget) {
        m_llSeekTarget = llTarget;
        m_bSeekPending = true;
    }
    // The reading thread: true (with the target) once for each seek asked
    // for since the last call.
    bool TakeSeek(INT64* pllTarget) {
        if (!m_bSeekPending.exchange(false)) return false;
        *pllTarget = m_llSeekTarget;
        return true;
    }

private:
    std::atomic<INT64>& m_llStartMs;
    std::atomic<INT64>& m_llEndMs;
    std::atomic<bool> m_bSeekPending{false};
    std::atomic<INT64> m_llSeekTarget{0};  // sample, block or ms, as the decoder counts
};
