// FLAC decoder: a native FLAC file in, interleaved little-endian PCM out
// (8-bit unsigned, 16, 24 or 32-bit signed; a depth between two of these
// is delivered in the wider one, shifted up to full scale), the Vorbis
// comments mapped into a VorbisTagRecord, length, position, seeking and a
// decode range in milliseconds.  Decodes through the libFLAC stream
// decoder; every object has a decoder of its own, so the player, the
// converter and the file list may each read a file at the same time.
//
// The format is the one the stream information block states.  A damaged
// frame does not end the stream: a frame whose checksum fails is delivered
// as silence of its length (libFLAC's way), and frames lost with their
// header are filled with silence up to the next sound frame, so the
// length, the seeks and the range stay those of the stream information.
//
// One thread reads (ReadPcm); another may ask for a seek, the length and
// the position at the same time.  A seek only records its target, which
// the next ReadPcm applies on the reading thread.
#pragma once

#include <FLAC/stream_decoder.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <vector>

#include "codecs/seam/DecodeRange.h"
#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CFlacDecode {
public:
    CFlacDecode();
    // Owners call Close; an object destroyed while open still releases the
    // file and its decoder.
    virtual ~CFlacDecode();
    CFlacDecode(const CFlacDecode&) = delete;
    CFlacDecode& operator=(const CFlacDecode&) = delete;

    // An open file is closed first (with its range and pending seek).
    // bOgg reads Ogg FLAC.  False (and not open, GetError telling why) for
    // an empty path, a file that cannot be read or holds no FLAC stream, a
    // stream information block with no rate, channels or sample width, or
    // a damaged stream in which no frame decodes.
    bool Open(LPCWSTR lpszPath, bool bOgg = false);
    bool IsOpen() const { return m_bOpen; }
    void Close();

    int GetSampleRate() const { return m_nSampleRate; }
    int GetChannels() const { return m_nChannels; }
    // The bits of each delivered sample: 8, 16, 24 or 32.
    int GetBitsPerSample() const { return m_nBitsPerSample; }
    // The bits the file stores per sample (4 to 32).
    int GetSourceBitsPerSample() const { return m_nSourceBits; }
    int GetBitrate() const { return m_nBitrate; }  // average, kbit/s
    // Why the last Open failed (the file's name and the reason); empty
    // after a successful one.
    const CString& GetError() const { return m_strError; }
    // Frames found damaged since the file was opened: checksum failures,
    // bad frame headers and stretches lost between two frames.
    int GetDamagedFrames() const { return m_nDamagedFrames; }
    // PCM bytes (bPcm) or file bytes per second of audio; 0 without a length.
    int GetBytesPerSecond(bool bPcm) const;

    // Whole sample frames into pBuf; 0 at the end of the stream or range.
    UINT ReadPcm(void* pBuf, UINT nBytes);

    INT64 GetDuration(bool bSeconds, bool bInRange) const;
    INT64 GetPosition(bool bSeconds, bool bInRange) const;
    // Seeks to llNum / llDen of the file (or of the range).
    void Seek(INT64 llNum, INT64 llDen, bool bInRange);
    // Returns the target sample (the length in ms when the file has none).
    INT64 SeekMs(INT64 llMs);
    // Values of 0 or less leave the old ones; an end past the length is
    // ignored.  Returns SeekMs(start) when a start is set.
    INT64 SetRange(INT64 llStartMs, INT64 llEndMs);
    INT64 SeekToRangeStart() { return SeekMs(m_llRangeStartMs); }

    // Read after Open.
    CString m_strVendor;
    VorbisTagRecord m_tag;
    CString m_strAllComments;
    bool m_bHasComments = false;
    std::atomic<INT64> m_llRangeStartMs{0};
    std::atomic<INT64> m_llRangeEndMs{0};

private:
    static FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                      void* client);
    static FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client);
    static FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client);
    static FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* client);
    static FLAC__bool EofCallback(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* client);
    static void MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
    static void ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client);

    bool CreateDecoder();
    void DestroyDecoder();
    void ApplyPendingSeek();
    void ParseCommentBlock(const FLAC__StreamMetadata_VorbisComment& vc);
    bool Refuse(const wchar_t* pszReason);
    void StoreFrame(const FLAC__Frame* frame, const FLAC__int32* const buffer[]);
    // Up to nBytes of the queue's front into pOut (null: dropped); the
    // bytes taken.
    size_t TakeQueued(BYTE* pOut, size_t nBytes);
    void Reset();
    void ResetTag();
    INT64 LengthMs() const;

    FLAC__StreamDecoder* m_pDecoder = nullptr;
    FILE* m_pFile = nullptr;
    CString m_strPath;
    bool m_bOpen = false;
    bool m_bOgg = false;

    int m_nSampleRate = 0;
    int m_nSourceBits = 0;
    int m_nBitsPerSample = 0;
    int m_nChannels = 0;
    int m_nBitrate = 0;
    double m_fLength = 0;  // seconds
    INT64 m_llTotalBytes = 0;
    INT64 m_llFileSize = 0;
    INT64 m_llTotalSamples = 0;

    CString m_strError;
    int m_nDamagedFrames = 0;
    bool m_bFrameDamaged = false;  // the error callback saw damage since the last frame
    bool m_bEndOfStream = false;
    // The sample the next decoded frame should start at: a frame that
    // starts later follows a lost stretch.
    INT64 m_llNextFrameSample = 0;
    // Frames to drop before delivering (a seek that decodes from the start).
    INT64 m_llDrop = 0;
    // Decoded frames not yet delivered, each after the silence of the
    // stretch lost before it; m_nQueuePos bytes of the front one are gone.
    struct Segment {
        INT64 llSilence = 0;
        std::vector<BYTE> pcm;
    };
    std::deque<Segment> m_queue;
    size_t m_nQueuePos = 0;

    CDecodeRange m_range{m_llRangeStartMs, m_llRangeEndMs};  // seek targets in samples
    std::atomic<INT64> m_llPosition{0};                       // next sample to deliver
};
