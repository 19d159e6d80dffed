// MP3 decoder: an MPEG audio file in, interleaved 16-bit little-endian PCM
// out, with length, position, seeking and a decode range in milliseconds.
// Decodes through libmad.
//
// A file is taken as MPEG audio only where a frame header is followed by
// further frame headers of the same stream, back to back.  Tags (ID3v2,
// APEv2, ID3v1, Lyrics3) are passed over by their sizes wherever they stand
// between frames, never decoded.  A "Xing" or "Info" header frame gives the
// length and is not played; one met later (files joined) begins a new part
// with its own encoder delay and padding.  When the first header frame's
// counts do not fit the file (its byte count the file's size, its frame
// count the bytes of frames of one bit rate, or about as many frames as
// the lengths of the frames at a few places make), or there is none and
// the frames' bit rates differ, the frame headers are walked once at open
// and the frames counted: every frame plays.  A stream of one bit rate
// without a header frame has its length from its size.  The encoder delay
// of the encoder's extension to a header frame is cut off, with the
// decoder's own delay, so that the first sample delivered is the first one
// encoded; its padding where the part has the frames its header counts,
// so that a part of a join ends on its own last sample.  The position is that of the audio
// delivered; a seek starts the audio at its target's sample, in the frame
// found by walking the frame headers.
//
// The PCM keeps the format of the first audio frame: where the channel mode
// changes, mono frames are doubled and stereo frames mixed down; where the
// sample rate changes (files joined), the later frames are resampled to the
// first frame's rate.  A new rate is taken only from a frame followed by
// further frames of it, back to back, as for the first frame.
//
// One thread reads (ReadPcm); another may ask for a seek, the length and
// the position at the same time.  A seek only records its target, which
// the next ReadPcm applies on the reading thread.
#pragma once

#include <mad.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

class IPlanarResampler;
struct Mp3FrameHeader;

#include "codecs/seam/DecodeRange.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CMp3Decode {
public:
    CMp3Decode();
    // Owners call Close; an object destroyed while open still releases the
    // file and the decoder.
    virtual ~CMp3Decode();
    CMp3Decode(const CMp3Decode&) = delete;
    CMp3Decode& operator=(const CMp3Decode&) = delete;

    // An open file is closed first.
    bool Open(LPCWSTR lpszPath);
    bool IsOpen() const { return m_bOpen; }
    void Close();

    int GetSampleRate() const { return m_nSampleRate; }
    int GetBitsPerSample() const { return 16; }
    // 2 for every mode but single channel.
    int GetChannels() const { return m_bStereo ? 2 : 1; }
    // Bit rate of the last decoded frame (after Open: of the first frame,
    // or the average of a VBR header).
    int GetBitrate(bool bKbps) const;

    // Whole sample frames into pBuf; 0 at the end of the stream or range.
    UINT ReadPcm(void* pBuf, UINT nBytes);

    // Seeks to llNum / llDen of the file (or of the range).
    void Seek(INT64 llNum, INT64 llDen, bool bInRange);
    // Returns the length in ms.
    INT64 SeekMs(INT64 llMs);
    void SetRange(INT64 llStartMs, INT64 llEndMs);
    void SeekToRangeStart() { SeekMs(m_llRangeStart); }

    INT64 GetDuration(bool bSeconds, bool bInRange) const;
    INT64 GetPosition(bool bSeconds, bool bInRange) const;

private:
    struct XingInfo {
        DWORD flags = 0;  // 1 frames, 2 bytes, 4 table of contents, 8 scale
        DWORD frames = 0;
        DWORD bytes = 0;
        BYTE toc[100] = {};
        DWORD scale = 0;
        int delay = -1;  // encoder delay of the encoder's extension, -1 without one
        int padding = 0;
    };
    struct DitherState {
        LONG error[3] = {0, 0, 0};
        DWORD random = 0;
    };
    // A run of frames of one sample rate and one part (an encode: from a
    // header frame, or a change of rate, to the next); the first starts at
    // frame 0.  Header frames are not counted as frames.
    struct Segment {
        INT64 frame = 0;   // its first frame
        DWORD bits = 0;    // the stream bits its frames share
        int rate = 0;
        int samples = 0;   // per frame
        INT64 out = 0;     // output samples delivered before it
        unsigned int lead = 0;  // decoded samples at its start not delivered (encoder and decoder delay)
        unsigned int cut = 0;   // decoded samples at its end not delivered (padding), where it has count frames
        INT64 count = -1;       // its frames as its header frame counts them, -1 unknown
    };
    // The lead, cut and count of a part that begins with header frame
    // *pXing (none: nothing is cut).
    static Segment PartOf(const XingInfo* pXing);
    using FrameHeader = Mp3FrameHeader;
    enum { kBufferSize = 40000, kScanSize = 8192, kIndexStep = 16, kWindowSize = 65536 };

    void Reset();
    bool FindFirstFrame();
    static bool ParseXingHeader(XingInfo& xing, mad_bitptr ptr, unsigned int bitlen);
    // Whether the frame header at offset, of the stream bits bits, is
    // followed by further frames of them, back to back (or by the end).
    bool StreamContinuesAt(ULONGLONG offset, DWORD bits);
    // Up to n bytes of the audio at offset through a window of the file
    // (reading thread): *pp points at them; their number is returned.
    size_t Peek(ULONGLONG offset, size_t n, const BYTE** pp);
    // Size of the tag that starts at offset, 0 for none.  ID3v1's short
    // mark counts only where bBoundary says a frame was expected there.
    ULONGLONG TagSizeAt(ULONGLONG offset, bool bBoundary);
    ULONGLONG Lyrics3SizeAt(ULONGLONG offset);
    // The offset after the tags that stand one after another at offset.
    ULONGLONG SkipTags(ULONGLONG offset);
    // Cuts the tags after the audio off m_ullAudioEnd.
    void TrimTrailingTags();
    // Where a frame was expected at *pAt and none of the stream bits may
    // stand there: moves *pAt past tags to a frame header (any one, where
    // it stands right there), or else past junk to the next frame that
    // frames of its stream follow (within kResyncSpan).  h is its header;
    // false when the audio ends.
    bool NextFrame(ULONGLONG* pAt, DWORD bits, FrameHeader& h);
    // Whether the frame at offset is a "Xing" or "Info" header frame; its
    // facts into *pXing.
    bool ReadHeaderFrame(ULONGLONG offset, const FrameHeader& h, XingInfo* pXing);
    // What the first frames and the frames at a few places through the
    // file say: whether they all have the first frame's bit rate and
    // stream, and (with bCount) how many frames the audio holds as their
    // lengths tell it, exact where the first frames reach the end.  Without
    // bCount it stops at the first frame that is not constant.
    struct FrameSample {
        bool constant = true;
        double frames = 0;
    };
    FrameSample SampleFrames(const FrameHeader& first, bool bCount);
    // A segment starting at frame llFrame, as the walk met it (a new part
    // where pXing is given); one known already is kept.
    void AddSegment(INT64 llFrame, const FrameHeader& h, const XingInfo* pXing);
    size_t SegmentIndex(INT64 llFrame) const;
    const Segment& SegmentOf(INT64 llFrame) const { return m_segments[SegmentIndex(llFrame)]; }
    // Decoded samples of segment i (from its first frame) where what it
    // delivers ends; -1 while its end is not known.
    INT64 SegmentStop(size_t i) const;
    // Output samples delivered before frame llFrame of segment i (or its
    // end); FrameOut finds the segment.  As far as the segments are known.
    INT64 OutOf(size_t i, INT64 llFrame) const;
    INT64 FrameOut(INT64 llFrame) const { return OutOf(SegmentIndex(llFrame), llFrame); }
    // Frames of another rate go through the resampler from now on (none
    // for the output rate); what it still holds is delivered first.
    void StartRun(int nRate, INT64 llRunStart);
    // Ends the resampled run before frame llFrame (-1: the end of the
    // audio), made up to its length where the segments tell it.
    void FinishRun(INT64 llFrame);
    // The samples of the synthesized frame llFrame that are delivered (its
    // segment's lead and padding, and m_nSkipSamples, left out) into the
    // output queue, in the output's channels and rate.
    void QueueFrame(INT64 llFrame);
    void QueuePlanes(const mad_fixed_t* left, const mad_fixed_t* right, bool bStereo, unsigned int n);
    // n samples of both channels through the resampler (none: what it
    // still holds) into the output queue.
    void Resample(const mad_fixed_t* left, const mad_fixed_t* right, unsigned int n);
    // Reads up to n bytes at offset into buf (none past the audio end).
    size_t ReadAt(ULONGLONG offset, BYTE* buf, size_t n);
    bool FillBuffer();
    void RestartAt(ULONGLONG offset);
    // Makes the next frame decoded the one at offset, keeping the bit
    // reservoir.
    void SkipTo(ULONGLONG offset);
    // Where libmad is to decode the next frame: passes tags, junk and
    // header frames there (a header frame begins a new part).
    enum class FrameStart { Decode, Moved, End };
    FrameStart CheckFrameStart();
    // Walks the frame headers to the end: the length counts the frames.
    void CountFrames();
    // The segment that begins with frame llFrame, of the stream bits bits;
    // where the walk has not met it, the frames are counted first (the
    // length estimated at open then becomes theirs).  Null when unknown.
    const Segment* SegmentAt(INT64 llFrame, DWORD bits);
    // The part that header frame x begins with the next frame.
    void EnterPart(const FrameHeader& h, const XingInfo& x);
    bool DecodeNextFrame();
    UINT PackPcm16(BYTE* out, UINT nFrames);
    static int LinearDither(mad_fixed_t sample, DitherState& state);
    bool LocateFrames(INT64 llFirst, INT64 llLast, ULONGLONG* pOffsets);
    void ApplyPendingSeek(INT64 llTargetMs);
    INT64 LengthMs() const;
    void SetSamplePosition(INT64 llSamples);

    CString m_strPath;
    FILE* m_pFile = nullptr;
    bool m_bOpen = false;
    ULONGLONG m_ullFileSize = 0;
    ULONGLONG m_ullAudioStart = 0;  // first audio frame (after tags and the VBR header frame)
    ULONGLONG m_ullFirstFrame = 0;  // first frame, VBR header frame included
    ULONGLONG m_ullAudioEnd = 0;    // end of the frames: the file size less the tags after them
    DWORD m_dwStreamHeader = 0;     // version, layer and sample-rate bits every frame shares
    DWORD m_dwDecodeBits = 0;       // the stream bits of the frames being decoded
    std::vector<Segment> m_segments;  // as far as the frame headers were walked

    XingInfo m_xing;

    mad_stream m_stream;
    mad_frame m_frame;
    mad_synth m_synth;
    bool m_bMadInit = false;

    BYTE m_buffer[kBufferSize + MAD_BUFFER_GUARD];
    size_t m_nBufferBytes = 0;
    ULONGLONG m_ullReadPos = 0;    // file offset of the next read
    ULONGLONG m_ullBufferPos = 0;  // file offset of m_buffer[0]
    bool m_bGuardAdded = false;  // the zero tail after the last frame is in the buffer

    // Where frames 0, kIndexStep, 2 x kIndexStep... begin (or the tags or
    // header frame before them), as far as the frame headers were walked
    // (reading thread only).
    std::vector<ULONGLONG> m_frameIndex;
    bool m_bIndexComplete = false;
    INT64 m_llIndexedFrames = 0;  // frames in the file once the walk reached its end
    std::vector<BYTE> m_window;     // Peek's
    ULONGLONG m_ullWindowPos = 0;
    size_t m_nWindowBytes = 0;

    std::atomic<INT64> m_llLength{0};  // sample frames delivered from the start to the end
    bool m_bExactLength = false;  // m_llLength counts the frames rather than estimating them
    INT64 m_llFrames = -1;        // the frames m_llLength counts, -1 for an estimate
    int m_nSampleRate = 0;
    bool m_bStereo = false;
    std::atomic<int> m_nBitrate{0};  // bit/s

    // Decoded samples waiting for delivery, in the output's channels.
    std::vector<mad_fixed_t> m_queue[2];
    size_t m_nQueueRead = 0;
    INT64 m_llDecodeFrame = 0;       // index of the next frame decoded
    unsigned int m_nSkipSamples = 0; // samples of the next decoded frames a seek drops
    // For frames not at the output rate (both channels, float planes).
    std::unique_ptr<IPlanarResampler> m_pResampler;
    std::vector<float> m_resampleIn[2];
    std::vector<mad_fixed_t> m_resampled[2];
    INT64 m_llRunStart = -1;         // output sample of the resampled run's start, -1 unknown
    INT64 m_llRunMade = 0;           // output samples the resampled run made
    INT64 m_llDropOut = 0;           // of those, the first ones a seek drops
    INT64 m_llSamplePos = 0;         // sample frames before the next one delivered
    bool m_bEndOfStream = false;

    std::atomic<INT64> m_llRangeStart{0};
    std::atomic<INT64> m_llRangeEnd{0};
    CDecodeRange m_range{m_llRangeStart, m_llRangeEnd};  // seek targets in ms
    std::atomic<INT64> m_llPositionMs{0};

    DitherState m_ditherLeft;
    DitherState m_ditherRight;
};
