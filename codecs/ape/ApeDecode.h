// APE decoder: a Monkey's Audio file in, interleaved little-endian PCM at
// the file's own width out (8-bit unsigned), the APE tag (or an ID3v1 tag
// in its place) in a TagRecordEx, length, position, seeking and a decode
// range in milliseconds.  Decodes through our Monkey's Audio library.
//
// One thread reads (ReadPcm); another may ask for a seek, the length and
// the position at the same time.  A seek only records its target, which
// the next ReadPcm applies on the reading thread.
#pragma once

#include <atomic>
#include <memory>

#include "codecs/seam/DecodeRange.h"
#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class IAPEDecompress;

class CApeDecode {
public:
    CApeDecode();
    virtual ~CApeDecode();
    CApeDecode(const CApeDecode&) = delete;
    CApeDecode& operator=(const CApeDecode&) = delete;

    // An open file is closed first; the information, the tag and the decode
    // range of the previous file are forgotten.  False for an empty path or
    // a file the library cannot decode (its error stays in m_nResult).
    bool Open(LPCWSTR lpszPath);
    bool IsOpen() const { return m_bOpen; }
    void Close();

    int GetSampleRate() const { return m_nSampleRate; }
    int GetBitsPerSample() const { return m_nBitsPerSample; }
    int GetChannels() const { return m_nChannels; }

    // Whole sample frames into pBuf; 0 at the end of the stream or range.
    // A frame that does not decode (its checksum fails) comes as silence
    // of its length.
    UINT ReadPcm(void* pBuf, UINT nBytes);

    INT64 GetDuration(bool bSeconds, bool bInRange) const;
    INT64 GetPosition(bool bSeconds, bool bInRange) const;
    // Seeks to llNum / llDen of the file (or of the range).
    void Seek(INT64 llNum, INT64 llDen, bool bInRange);
    // Returns the target block (the length in ms when past the end).
    INT64 SeekMs(INT64 llMs);
    // Values of 0 or less leave the old ones; an end past the length is
    // ignored.  Returns SeekMs(start) when a start is set.
    INT64 SetRange(INT64 llStartMs, INT64 llEndMs);
    INT64 SeekToRangeStart() { return SeekMs(m_llRangeStartMs); }

    // Read after Open.
    float m_fFileVersion = 0;
    int m_nCompressionLevel = 2000;
    int m_nSampleRate = 0;
    int m_nBitsPerSample = 0;
    int m_nChannels = 0;
    int m_nBitrate = 0;  // average, kbit/s
    int m_nPeakLevel = 0;
    int m_nBlockAlign = 0;
    float m_fLength = 0;        // seconds
    float m_fLastPosition = 0;  // seconds
    INT64 m_llWavBytes = 0;
    INT64 m_llApeBytes = 0;
    INT64 m_llTotalBlocks = 0;
    CString m_strLevelName;  // "Fast", "Normal", "High", "Extra High", or empty
    TagRecordEx m_tag;
    CString m_strAllFields;
    bool m_bHasID3 = false;
    bool m_bHasApeTag = false;
    int m_nResult = 0;  // the library's result of the last open or read
    int m_nDamagedFrames = 0;  // frames delivered as silence so far
    std::atomic<INT64> m_llRangeStartMs{0};
    std::atomic<INT64> m_llRangeEndMs{0};

private:
    void ReadInfo();
    bool ReadTag();
    void Reset();
    INT64 LengthMs() const;

    std::unique_ptr<IAPEDecompress> m_pDecompress;
    CString m_strPath;
    bool m_bOpen = false;
    CDecodeRange m_range{m_llRangeStartMs, m_llRangeEndMs};  // seek targets in blocks
    std::atomic<INT64> m_llPositionMs{0};
};
