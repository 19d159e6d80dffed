// The engine with its own state open to the tests: they set up states and
// look at counters that no caller of the engine may touch.
#pragma once

#include "engine/MediaManager.h"

namespace enginetest {

class TestableMediaManager : public CMediaManager {
public:
    using CMediaManager::OpenEncoder;
    using CMediaManager::OpenPlayFile;
    using CMediaManager::SetFilePath;

    using CMediaManager::m_bCoreAudio;
    using CMediaManager::m_bEndOfData;
    using CMediaManager::m_bInCallback;
    using CMediaManager::m_bLastBlockSilent;
    using CMediaManager::m_bLoopback;
    using CMediaManager::m_bSoundHeard;
    using CMediaManager::m_csLevels;
    using CMediaManager::m_csRecord;
    using CMediaManager::m_encSettings;
    using CMediaManager::m_fLevelL;
    using CMediaManager::m_fLevelR;
    using CMediaManager::m_filterSettings;
    using CMediaManager::m_llFileSize;
    using CMediaManager::m_llRecordedBytes;
    using CMediaManager::m_nBitrateMode;
    using CMediaManager::m_nBitsPerSample;
    using CMediaManager::m_nChannels;
    using CMediaManager::m_nEndpointIndex;
    using CMediaManager::m_nFormat;
    using CMediaManager::m_nKbps;
    using CMediaManager::m_nPendingBytes;
    using CMediaManager::m_nSampleRate;
    using CMediaManager::m_nSilenceThreshold;
    using CMediaManager::m_nSilentBlocks;
    using CMediaManager::m_nState;
    using CMediaManager::m_nWaveInDevices;
    using CMediaManager::m_silenceSettings;
    using CMediaManager::m_soundIn;
    using CMediaManager::m_soundOut;
    using CMediaManager::m_strFilePath;
    using CMediaManager::m_strFolder;
    using CMediaManager::m_strFormatName;
    using CMediaManager::m_tag;
    using CMediaManager::m_uWaveInDevice;
};

}  // namespace enginetest
