// The engine as the tests drive it: its public operations and accessors,
// and the few set-ups no caller of the engine may make (a state without a
// device, a stream format before a buffer, a callback that seems to run).
#pragma once

#include "engine/MediaManager.h"

namespace enginetest {

class TestableMediaManager : public CMediaManager {
public:
    using CMediaManager::OpenEncoder;
    using CMediaManager::OpenPlayFile;
    using CMediaManager::SetFilePath;

    // The engine's state as if an operation had brought it there.
    void ForceState(int state) { m_nState = state; }
    // The stream format a capture buffer is taken to have.
    void SetStreamFormat(int sampleRate, int bits, int channels) {
        m_nSampleRate = sampleRate;
        m_nBitsPerSample = bits;
        m_nChannels = channels;
    }
    // A callback seems to run (the entry points then wait for it).
    void SetInCallback(bool on) { m_bInCallback = on ? TRUE : FALSE; }
    void SetRecordedBytes(ULONGLONG bytes) {
        EnterCriticalSection(&m_csRecord);
        m_llRecordedBytes = bytes;
        LeaveCriticalSection(&m_csRecord);
    }
    void ClearEndOfData() { m_bEndOfData = FALSE; }
    // The sound threads, to end a capture or pick the playback path.
    CSoundIn& SoundIn() { return m_soundIn; }
    CSoundOut& SoundOut() { return m_soundOut; }
};

// The engine's settings blocks changed the way the main window changes
// them: read, edit, given back.
template <class Edit>
void EditEncoder(CMediaManager& mm, Edit edit) {
    EncoderSettings s = mm.GetEncoderSettings();
    edit(s);
    mm.SetEncoderSettings(s);
}
template <class Edit>
void EditSilence(CMediaManager& mm, Edit edit) {
    SilenceSettings s = mm.GetSilenceSettings();
    edit(s);
    mm.SetSilenceSettings(s);
}
template <class Edit>
void EditFilters(CMediaManager& mm, Edit edit) {
    FilterSettings s = mm.GetFilterSettings();
    edit(s);
    mm.SetFilterSettings(s);
}
template <class Edit>
void EditTag(CMediaManager& mm, Edit edit) {
    TagRecord t = mm.GetTag();
    edit(t);
    mm.SetTag(t);
}
// The levels the display would show.
struct Levels {
    float left[CMediaManager::kLevelPoints];
    float right[CMediaManager::kLevelPoints];
};
inline Levels LevelsOf(CMediaManager& mm) {
    Levels l;
    mm.GetLevels(l.left, l.right);
    return l;
}

}  // namespace enginetest
