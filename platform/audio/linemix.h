// Inside the sound layer: several captures of one format summed into one,
// sample by sample (the mixer's destination that records several source
// lines at once).
//
// Each line's sound waits in a queue of its own until every line has
// delivered as far; then the common part is summed and handed on.  A line
// that has delivered nothing for longer than the stall time is counted as
// silence, so a source that stops (a pipe nobody writes to, a sink's
// monitor while nothing plays) never holds the others up for longer; it
// joins the sum again with its next sound.  The sum saturates at full
// scale (no wrap-around); a single line is handed on byte for byte.
//
// Not thread-safe: the owner serializes every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/backend.h"

namespace vraudio {

class LineMix {
public:
    // stallMs: how long an empty line may hold the sum up.  capFrames: the
    // most a line keeps waiting; beyond it its oldest sound is dropped.
    LineMix(const PcmFormat& format, uint32_t stallMs, size_t capFrames);

    // Times are milliseconds of one steady clock, given by the caller.
    // A new line has just delivered as far as the stall time goes.
    int AddLine(uint64_t nowMs);
    void RemoveLine(int key);
    size_t LineCount() const { return m_lines.size(); }

    // n bytes of a line's sound (data null: n bytes of silence).
    void Push(int key, const BYTE* data, size_t n, uint64_t nowMs);
    // Appends to *out the sum of what is ready (whole frames).
    void Take(uint64_t nowMs, std::vector<BYTE>* out);
    // The lines start again (after a pause): none counts as stopped yet.
    void Restart(uint64_t nowMs);
    void Clear();

private:
    struct Line {
        int key = 0;
        std::vector<BYTE> buf;
        size_t head = 0;  // bytes of buf already taken
        uint64_t lastSoundMs = 0;
        size_t Frames(size_t block) const { return (buf.size() - head) / block; }
        const BYTE* Data() const { return buf.data() + head; }
    };
    Line* Find(int key);
    void Consume(Line& l, size_t bytes);

    PcmFormat m_format;
    uint32_t m_stallMs;
    size_t m_capFrames;
    int m_nextKey = 1;
    std::vector<Line> m_lines;
    // Kept between calls: the sums (one per sample), each line's sound and
    // how much of it takes part.
    std::vector<double> m_acc;
    std::vector<const BYTE*> m_data;
    std::vector<size_t> m_have;
};

// Sums frames of the given lines into out, saturating at full scale;
// lines[i] holds have[i] frames, the rest of it counts as silence.
void SumSaturated(const PcmFormat& f, const BYTE* const* lines, const size_t* have, size_t nLines, size_t frames,
                  BYTE* out, std::vector<double>* scratch);

}  // namespace vraudio
