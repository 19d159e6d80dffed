// FLAC encoder: interleaved little-endian PCM (8-bit unsigned, 16, 24 or
// 32-bit signed) into a native FLAC file through the libFLAC stream
// encoder, with the tag as a Vorbis-comment block in UTF-8 at the start
// of the file.  Every object has an encoder of its own, so a recording and
// a conversion may each write a file at the same time.
//
// One owner at a time: Open and Close on the thread that starts and stops
// the recording, WritePcm on the capture or conversion thread.
#pragma once

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdio>
#include <vector>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CFlacEncode {
public:
    CFlacEncode();
    virtual ~CFlacEncode();
    CFlacEncode(const CFlacEncode&) = delete;
    CFlacEncode& operator=(const CFlacEncode&) = delete;

    // Creates lpszPath for the PCM format given, at compression level 0 to
    // 8, Ogg FLAC with bOgg.  Fails for an empty path, a file that cannot
    // be created and a format the library refuses.  An open file is
    // finished first.
    bool Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, int nCompressionLevel,
              bool bOgg = false);
    bool IsOpen() const { return m_bOpen; }
    // Whole sample frames of nBytes (a partial frame at the end is left
    // out); false when the encoder or the file failed.
    bool WritePcm(const void* pBuf, UINT nBytes);
    // Puts every frame encoded so far on the disk, with their length in
    // the stream information; the file, killed after it, plays up to there
    // (less the partial block the library holds).  Cheap when no frame
    // came since the last call.
    bool Flush();
    // When the file lost what it held (another program cut it short): the
    // file is emptied, the head written at open (the
    // marker and the metadata) goes in again, and the frames go on after
    // it; at the close its stream information gives the samples of the
    // frames written since (and no MD5 signature).  Native files only.
    bool StartOver();
    // Finishes the file (the last frames, the final stream information);
    // false when that or an earlier write failed.  A native file a write
    // failed on is cut back to its last whole frame, and its stream
    // information gives the samples of the frames that remain (and no MD5
    // signature).  Empties m_tag.
    bool Close();
    // The descriptor of the open file, -1 when none.
    int FileNumber() const { return m_pFile ? fileno(m_pFile) : -1; }
    // The samples per channel of the frames in the file (the last file's
    // after its Close).
    UINT64 FramesInFile() const { return m_llFrameSamples; }

    // Filled by the caller before each Open.
    VorbisTagRecord m_tag;

private:
    static FLAC__StreamEncoderWriteStatus WriteCallback(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                                        size_t bytes, uint32_t samples, uint32_t frame,
                                                        void* client);
    static FLAC__StreamEncoderSeekStatus SeekCallback(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client);
    static FLAC__StreamEncoderTellStatus TellCallback(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client);
    static FLAC__StreamEncoderReadStatus ReadCallback(const FLAC__StreamEncoder*, FLAC__byte buffer[], size_t* bytes,
                                                      void* client);

    // The total samples in the stream information (native files).
    bool PutTotalSamples(UINT64 llSamples);
    bool CutBack();
    bool CreateEncoder();
    void DestroyEncoder();
    void BuildCommentBlock();
    void FreeCommentBlock();
    void Reset();

    int m_nSampleRate = 0;
    int m_nBitsPerSample = 0;
    int m_nChannels = 0;
    int m_nCompressionLevel = 0;
    CString m_strPath;
    FILE* m_pFile = nullptr;
    bool m_bOpen = false;
    bool m_bOgg = false;
    bool m_bWriteFailed = false;
    bool m_bUnsynced = false;  // frames written since the last Flush
    UINT64 m_llFrameSamples = 0;  // samples per channel in the frames written
    INT64 m_llWholeBytes = 0;     // where the last whole write ended
    bool m_bInitDone = false;     // the library has written the head
    std::vector<BYTE> m_head;     // what it wrote then
    bool m_bStartedOver = false;  // the frames from the start are gone
    INT64 m_nFirstFrame = -1;     // the library's number of the first frame after it
    std::vector<BYTE> m_frame;    // a frame numbered anew

    FLAC__StreamEncoder* m_pEncoder = nullptr;
    FLAC__StreamMetadata* m_pComment = nullptr;
    std::vector<FLAC__int32> m_samples;  // one WritePcm's samples
};
