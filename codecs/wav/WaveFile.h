// WAVE files: reads RIFF (little-endian) and RIFX (big-endian) files of
// integer PCM and delivers little-endian PCM; writes little-endian RIFF
// files with the plain 44-byte header.
//
// One object is open either for reading or for writing.  The operation
// names are the ones every codec class of the program shares.
//
// Threads: during playback ReadPcm runs on the playback thread while the
// user-interface thread calls Seek, SeekMs, GetDuration and GetPosition;
// seeks only record a pending target that the next ReadPcm applies.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CWaveFile {
public:
    // RIFF sizes are 32-bit: the largest data chunk whose file still has a
    // valid RIFF size (file length - 8 <= 0xFFFFFFFF with the 44-byte header).
    static constexpr UINT64 kMaxDataBytes = 0xFFFFFFFFull - 36;

    CWaveFile();
    virtual ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // Reading (bRead): the format arguments are ignored.  Writing: an
    // existing file is truncated; the sample width follows the container
    // rule (8 -> 8-bit, 9..16 -> 16-bit, 17..24 -> 24-bit, 25..32 -> 32-bit,
    // anything else 16-bit) and the placeholder header is written.
    bool Open(LPCWSTR lpszPath, bool bRead, int nSampleRate, int nBitsPerSample, int nChannels);
    bool IsOpen() const { return m_pFile != nullptr; }
    bool CanSeek() const { return true; }

    UINT GetSampleRate(bool = true) const { return m_nSampleRate; }
    UINT GetBitsPerSample(bool = true) const { return m_nBitsPerSample; }
    UINT GetChannels(bool = true) const { return m_nChannels; }
    UINT GetAvgBytesPerSec(bool = true) const { return m_nAvgBytesPerSec; }
    UINT GetBlockAlign() const { return m_nBlockAlign; }
    bool IsBigEndian() const { return m_bBigEndian; }

    // Read mode: whole sample frames of little-endian PCM; 0 at the end of
    // the data or of the range (and in write mode).
    UINT ReadPcm(BYTE* pBuf, UINT nBytes);
    // Write mode: appends the bytes.  False for 0 bytes, in read mode, for a
    // short write (what was written stays) and when the data would pass
    // the limit of the 32-bit RIFF sizes (nothing is written then).
    // What is written goes to the file at once, and the header's sizes are
    // brought up to date at the first data and then every few seconds, so
    // that a program killed while writing leaves a file that reads up to
    // shortly before the end; it never waits for the disk (Flush does).  A
    // failure to hand the bytes to the file is a failed write.
    bool WritePcm(const BYTE* pBuf, UINT nBytes);
    // Write mode: hands everything written to the file, writes the current
    // sizes into the header and asks the system to put the data on the
    // disk.  False when any of it failed.
    bool Flush();
    // Write mode, when the file lost what it held (another program cut it
    // short): it is emptied and gets the placeholder header again, and the
    // data goes on after it.  False when that failed.
    bool StartOver();

    void Seek(__int64 llNum, __int64 llDen, bool bInRange);
    void SeekMs(__int64 llMs);
    void SetRange(__int64 llStartMs, __int64 llEndMs);
    void SeekToRangeStart() { SeekMs(m_llRangeStartMs); }
    UINT64 GetDuration(bool bSeconds, bool bInRange) const;
    UINT64 GetPosition(bool bSeconds, bool bInRange) const;

    // Write mode: rewrites the header with the final sizes first.  False
    // when the header could not be finished or the file not be flushed and
    // closed.  A file a write failed on (a full disk, say) is cut back to
    // its last whole sample frame on the disk, and the header gives that
    // size.  Closing a closed object only resets it (true).
    bool Close();
    // The sample frames of the data chunk of the file the last Close wrote
    // (cut back or not); 0 before.
    UINT64 ClosedFrames() const { return m_llClosedFrames; }
    // The descriptor of the open file, -1 when none.
    int FileNumber() const;

    // The data chunk as found (read mode).
    UINT64 GetDataStart() const { return m_llDataStart; }
    UINT64 GetDataSize() const { return m_llDataSize; }

    // Lowers the data limit of a writer (tests of the 4 GiB limit).
    void SetMaxDataBytes(UINT64 llMax) { m_llMaxDataBytes = llMax; }

    // INFO texts of a file read ("INAM", "IART", "ICRD", "ICMT", "ICOP",
    // "ISFT"), read by the conversion worker.  The software text defaults
    // to "Veltrisco Soft".
    std::wstring m_strTitle;
    std::wstring m_strArtist;
    std::wstring m_strCreationDate;
    std::wstring m_strComment;
    std::wstring m_strCopyright;
    std::wstring m_strSoftware;

private:
    struct CuePoint {
        DWORD dwId, dwPosition, fccChunk, dwChunkStart, dwBlockStart, dwSampleOffset;
    };
    struct SampleLoop {
        DWORD dwId, dwType, dwStart, dwEnd, dwFraction, dwPlayCount;
    };

    // What the walk over a file's chunks has met so far.
    struct ChunkWalk {
        DWORD riffSize = 0;  // 0 when it runs past the end of the file
        bool haveRiff = false;
        bool haveWave = false;
        bool haveFmt = false;
        bool haveData = false;
    };
    enum class ChunkStep { Fail, Next, End };

    void Reset();
    bool ReadChunks();
    // The chunk whose id was just read; first: the file's first id.
    ChunkStep ReadChunk(const char* id, bool first, ChunkWalk& walk);
    bool ReadFmtChunk(ChunkWalk& walk);
    bool SkipFactChunk();
    bool ReadPeakChunk();
    bool ReadDataChunk(ChunkWalk& walk);
    bool ReadCueChunk();
    bool ReadSmplChunk();
    bool ReadAcidChunk();
    bool ReadBextChunk();
    // Where a chunk's body ends: its declared size clipped to the file.
    UINT64 ClipToFile(UINT64 bodyStart, UINT64 size) const;
    bool ReadFormat(DWORD size);
    bool ReadList();
    bool ReadInfoText(UINT64 end, std::string* out);
    bool ReadBytes(void* p, size_t n);
    bool Read16(WORD* v);
    bool Read32(DWORD* v);
    bool SeekTo(UINT64 pos);
    UINT64 Tell() const;
    bool WriteHeader(UINT64 fileLength, UINT64 dataSize);
    // The 44 header bytes with these sizes.
    void FillHeader(BYTE* h, UINT64 riffSize, UINT64 dataSize) const;
    // Write mode: the header's sizes from the data written so far, all of
    // it handed to the file.
    bool RefreshHeader();
    // Close after a failed write: what the stream still holds is dropped,
    // the file cut to whole sample frames and its header rewritten in
    // place.  Always false.
    bool CloseCutBack();
    UINT64 DurationMs() const;
    UINT64 OffsetFor(unsigned __int128 num, unsigned __int128 den) const;
    void SetFormat(int nSampleRate, int nBitsPerSample, int nChannels);

    FILE* m_pFile = nullptr;
    bool m_bRead = true;
    std::wstring m_strPath;
    bool m_bBigEndian = false;

    // The format as delivered.
    WORD m_wFormatTag = WAVE_FORMAT_PCM;
    UINT m_nChannels = 0;
    UINT m_nSampleRate = 0;
    UINT m_nAvgBytesPerSec = 0;
    UINT m_nBlockAlign = 0;
    UINT m_nBitsPerSample = 0;
    UINT m_nBytesPerSample = 0;
    // The extensible part of a format chunk (parsed, not used further).
    WORD m_wExtSize = 0;
    WORD m_wValidBits = 0;
    DWORD m_dwChannelMask = 0;
    GUID m_subFormat;

    UINT64 m_llFileLength = 0;
    UINT64 m_llDataStart = 0;
    UINT64 m_llDataSize = 0;
    UINT64 m_llDataEnd = 0;
    UINT64 m_llMaxDataBytes = kMaxDataBytes;
    // The header gives the data's sizes (write mode): it no longer is the
    // placeholder.
    bool m_bSized = false;
    // What ClosedFrames tells (kept by Reset).
    UINT64 m_llClosedFrames = 0;
    // A write, a hand-over or a header refresh failed (write mode).
    bool m_bWriteFailed = false;
    __int64 m_llRangeStartMs = 0;
    __int64 m_llRangeEndMs = 0;

    // Pending seek (set by the user-interface thread, applied by ReadPcm)
    // and the read position it reports.
    std::atomic<bool> m_bSeekPending{false};
    std::atomic<UINT64> m_llSeekOffset{0};
    std::atomic<UINT64> m_llReadPos{0};  // bytes from data start

    // Values of the other chunks, kept as read.
    std::vector<CuePoint> m_cuePoints;
    std::vector<SampleLoop> m_sampleLoops;
    DWORD m_smplHeader[9] = {};
    BYTE m_acid[24] = {};
    std::string m_bextDescription;
    std::string m_bextOriginator;
    std::string m_bextCodingHistory;
    std::vector<float> m_peakValues;
    std::vector<std::string> m_labels;
};
