// OGG Vorbis decoder: a file in, interleaved 16-bit little-endian PCM out
// with the channels in the order the sound output expects (the WAVE
// order), the comments mapped into a VorbisTagRecord, length, position,
// seeking and a decode range in milliseconds.  Decodes through vorbisfile.
//
// A chained file (links one after another) is delivered from the start of
// its first link, however short, in the format of that link: a later link
// of another rate is resampled to it and one of another channel count
// remixed (a mono link duplicated, a wider one folded in); the length, the
// positions and the seeks count the whole chain at that rate.
//
// One thread reads (ReadPcm); another may ask for a seek, the length and
// the position at the same time.  A seek only records its target, which
// the next ReadPcm applies on the reading thread.
#pragma once

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "codecs/seam/DecodeRange.h"
#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class COggDecode {
public:
    COggDecode();
    // Owners call Close; an object destroyed while open still releases the
    // file and the stream.
    virtual ~COggDecode();
    COggDecode(const COggDecode&) = delete;
    COggDecode& operator=(const COggDecode&) = delete;

    // An open file is closed first; the decode range and a pending seek of
    // the previous file are forgotten.  False (and not open) for a file
    // that cannot be read or holds no Vorbis stream.
    bool Open(LPCWSTR lpszPath);
    bool IsOpen() const { return m_pFile != nullptr; }
    // False when the stream did not close cleanly.
    bool Close();

    int GetSampleRate() const { return m_nSampleRate; }
    int GetChannels() const { return m_nChannels; }
    int GetBitsPerSample() const { return 16; }

    // Whole sample frames into pBuf; 0 at the end of the stream or range.
    UINT ReadPcm(void* pBuf, UINT nBytes);

    INT64 GetDuration(bool bSeconds, bool bInRange) const;
    INT64 GetPosition(bool bSeconds, bool bInRange) const;
    // Seeks to llNum / llDen of the file (or of the range).
    void Seek(INT64 llNum, INT64 llDen, bool bInRange);
    // Returns the target sample (the length in ms when past the end).
    INT64 SeekMs(INT64 llMs);
    // Values of 0 or less leave the old ones; an end past the length is
    // ignored.  Returns SeekMs(start) when a start is set.
    INT64 SetRange(INT64 llStartMs, INT64 llEndMs);
    INT64 SeekToRangeStart() { return SeekMs(m_llRangeStartMs); }

    // Where decoded channel j goes in an output frame (WAVE order); empty
    // when the orders agree.
    static std::vector<int> CreateChannelMap(int nChannels);

    // The samples of nChannels planes (WAVE order) as nOutChannels
    // interleaved 16-bit samples at pOut: the same count copied, one
    // plane duplicated, several mixed into one, extra ones folded in.
    static void MixToS16(const float* const* planes, int nChannels, long nFrames, int nOutChannels, int16_t* pOut);

    // Read after Open.
    int m_nChannels = 0;
    int m_nSampleRate = 0;
    int m_nBitrate = 0;  // nominal, kbit/s
    VorbisTagRecord m_tag;
    CString m_strAllComments;
    std::atomic<INT64> m_llRangeStartMs{0};
    std::atomic<INT64> m_llRangeEndMs{0};

private:
    void Reset();
    void ResetTag();
    void ReadInfo();
    INT64 LengthMs() const;

    // One link of the chain: its format and where it lies, in its own
    // samples (as vorbisfile counts them) and in delivered frames.
    struct Link {
        int nRate = 0;
        int nChannels = 0;
        INT64 llRawStart = 0;
        INT64 llRawTotal = 0;
        INT64 llOutStart = 0;
        INT64 llOutTotal = 0;
    };
    class Resampler;
    void ApplySeek(INT64 llTarget);
    // Link nLink is decoded from its frame llOut on (a resampler made when
    // its rate is not the first link's).
    void SetLink(int nLink, INT64 llOut);
    // Decodes the next packet's samples into m_pending; false at the end
    // of the stream or on a read error.
    bool DecodeMore();
    void EndLink();
    void AppendLink(float** planes, long nFrames);
    void AppendFrames(const float* const* planes, int nChannels, long nFrames);

    CString m_strPath;
    OggVorbis_File m_vf;
    bool m_bStreamOpen = false;  // m_vf holds the file
    FILE* m_pFile = nullptr;
    std::vector<int> m_channelMap;
    std::vector<Link> m_links;
    int m_nLink = -1;        // the link being decoded; -1 before the first packet
    INT64 m_llLinkOut = 0;   // frames of it delivered to m_pending
    std::unique_ptr<Resampler> m_pResampler;  // for a link in another format
    std::vector<int16_t> m_pending;           // decoded frames not yet delivered
    size_t m_nPendingPos = 0;                 // samples of m_pending delivered

    double m_fLength = 0;  // seconds; vorbisfile's error value when unknown
    INT64 m_llTotalSamples = 0;
    INT64 m_llTotalBytes = 0;

    CDecodeRange m_range{m_llRangeStartMs, m_llRangeEndMs};  // seek targets in samples
    std::atomic<INT64> m_llPosition{0};                       // next sample to deliver
};
