// The decoder: PCM out of a WMA (or other ASF) file through the runtime's
// synchronous reader, any number of bytes per call, within a decode range,
// with seeks to a fraction or a time.
//
// Threads: one thread reads while another may ask for the position and
// the duration (kept in atomics) and record a seek, which the next Read
// applies.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "asfcodec/AsfCommon.h"

class CWmaDecode {
public:
    CWmaDecode() = default;
    virtual ~CWmaDecode();

    BOOL Open(const std::wstring& path);
    BOOL SetOutputFormat(int nSampleRate, int nBitsPerSample, int nChannels);
    int Read(BYTE* pBuffer, int nBytes);
    void SeekFraction(INT64 llNum, INT64 llDen, BOOL bInRange);
    void SeekMs(INT64 llMs);
    void SetRange(INT64 llStartMs, INT64 llEndMs);
    void Rewind();
    INT64 GetDuration(BOOL bInSeconds, BOOL bInRange) const;
    INT64 GetPosition(BOOL bInSeconds, BOOL bInRange) const;
    int GetPercent(BOOL bInRange) const;
    int GetSampleRate() const { return static_cast<int>(m_wfx.nSamplesPerSec); }
    int GetChannels() const { return m_wfx.nChannels; }
    int GetBitsPerSample() const { return m_wfx.wBitsPerSample; }
    int GetBitrate(BOOL bInKbps);
    std::wstring GetOpenFileTypeName() const { return FileTypeName(m_path); }
    BOOL Close();
    BOOL IsOpen() const { return m_bOpen; }

    TagRecord m_tags;

private:
    bool FindAudioOutput();
    bool ReadNextSample();
    INT64 RangeEnd() const;
    // The byte offset of a time in the output's PCM (whole sample frames).
    INT64 BytesAt(INT64 llMs) const;

    IWMSyncReader* m_pReader = nullptr;
    IWMHeaderInfo3* m_pHeader = nullptr;
    DWORD m_dwOutput = 0;
    WORD m_wStream = 0;
    WAVEFORMATEX m_wfx{};
    std::vector<BYTE> m_sample;    // the last sample read
    std::vector<BYTE> m_leftover;  // its part not handed out yet
    INT64 m_llSampleBytePos = 0;   // where the last sample starts in the output's PCM
    INT64 m_llBytePos = 0;         // where the next byte handed out lies
    std::atomic<INT64> m_llDurationMs{0};
    std::atomic<INT64> m_llPositionMs{0};
    INT64 m_llRangeStartMs = 0;
    INT64 m_llRangeEndMs = 0;
    std::atomic<INT64> m_llSeekTargetMs{0};
    std::atomic<int> m_nPercent{0};
    std::atomic<bool> m_bSeekPending{false};
    BOOL m_bOpen = FALSE;
    std::wstring m_path;
};
