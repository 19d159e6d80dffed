// File information: format, bit rate, duration, container type and tags
// of a file, without decoding any audio.
#pragma once

#include <string>

#include "asfcodec/AsfCommon.h"

class CAudioPlayer {
public:
    CAudioPlayer() = default;
    // Closing here releases any reader still open.
    virtual ~CAudioPlayer() { Close(); }

    HRESULT Open(const std::wstring& path);
    HRESULT Close();
    int GetSampleRate() const { return static_cast<int>(m_wfx.nSamplesPerSec); }
    int GetChannels() const { return m_wfx.nChannels; }
    int GetBitsPerSample() const { return m_wfx.wBitsPerSample; }
    // Kilobits truncate, so 128999 gives 128.
    int GetBitrate(BOOL bInKbps) const { return static_cast<int>(bInKbps ? m_dwBitrate / 1000u : m_dwBitrate); }
    // Seconds truncate, so 3999 ms gives 3.
    INT64 GetDuration(BOOL bInSeconds) const { return bInSeconds ? m_llDurationMs / 1000 : m_llDurationMs; }
    std::wstring GetOpenFileTypeName() const { return FileTypeName(m_path); }

    // Open fills these tags and Close empties them, so they are read between the two.
    TagRecord m_tags;

private:
    IWMSyncReader* m_pReader = nullptr;
    WAVEFORMATEX m_wfx{};
    DWORD m_dwBitrate = 0;
    INT64 m_llDurationMs = 0;
    std::wstring m_path;
};
