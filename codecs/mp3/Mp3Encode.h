// MP3 encoder: 16-bit PCM in, an MP3 file out, through the encoder
// library's stream interface (LameStream.h), loaded at run time from the
// program folder.  The ID3 tag is written by the caller after Close
// (CMp3TagLib).
#pragma once

#include <cstdio>
#include <utility>
#include <vector>

#include "codecs/mp3/LameStream.h"
#include "platform/cstring.h"
#include "platform/errorreport.h"
#include "platform/wintypes.h"

class CMp3Encode {
public:
    // lpszDllName: file name of the encoder library in the program folder.
    explicit CMp3Encode(LPCWSTR lpszDllName = VR_LAME_LIBRARY_NAME);
    virtual ~CMp3Encode();
    CMp3Encode(const CMp3Encode&) = delete;
    CMp3Encode& operator=(const CMp3Encode&) = delete;

    // nVbrMethod: -1 constant bit rate, 0 to 4 the library's VBR methods
    // (4 = average bit rate).  The input is 16-bit PCM of nChannels
    // channels; nBitsPerSample is only kept.  An open stream is finished
    // first.
    bool Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, BOOL bJointStereo,
              int nBitrate, int nMaxBitrate, int nVbrQuality, int nAbrKbps, int nResampleRate, int nVbrMethod,
              BOOL bCopyright, BOOL bOriginal, BOOL bPrivate);
    // Encodes and writes; bytes short of a whole chunk wait for the next
    // call (or Close).
    bool WritePcm(const void* pBuf, UINT nBytes);
    // Puts every frame encoded so far on the disk (the partial chunk and
    // what the library still holds wait for more audio or Close); a file
    // killed after it plays up to there.  Cheap when nothing was encoded
    // since the last call.
    bool Flush();
    // When the file lost what it held (another program cut it short): the
    // file is emptied, its head (the VBR/info frame, after
    // an ID3v2 tag when the file began with one) goes in again and the
    // frames go on after it; the close makes the head describe them.
    bool StartOver();
    // Encodes what is pending, finishes the stream and the file and writes
    // the VBR/info header into it (through the file's descriptor, wherever
    // the file is now).  False when anything on the way failed; a file a
    // write failed on is cut back to its last whole frame, and its header
    // describes the frames that remain.
    bool Close();
    bool IsOpen() const { return m_pFile != nullptr; }
    // The descriptor of the open file, -1 when none.
    int FileNumber() const { return m_pFile ? fileno(m_pFile) : -1; }
    // The bytes the next file Open makes starts with, before the first
    // frame (the room for its ID3v2 tag); none by default.
    void SetHead(std::vector<BYTE> head) { m_room = std::move(head); }
    // The samples per channel of the audio frames of the file the last
    // Close finished.
    UINT64 FramesInFile() const { return m_llFileSamples; }
    // Close keeps a descriptor of the file it finished, for the writes that
    // follow (the tag); the caller takes it with TakeClosedFile and closes
    // it.  A descriptor not taken is closed by the next Open or the
    // destructor.
    void SetKeepClosedFile(bool bKeep) { m_bKeepClosedFile = bKeep; }
    int TakeClosedFile();
    // Why the last Open failed, when the user is to be told
    // (ErrorKind::Mp3EncoderInit: the library, named in file, cannot be
    // loaded); ErrorKind::None otherwise.
    const ErrorReport& LastError() const { return m_lastError; }

    // Bit-rate rules (kbit/s) by sample rate.
    static int GetDefaultBitrate(int nSampleRate, int nChannels);
    static bool IsValidBitrate(int nSampleRate, int nKbps);
    static int ClampBitrate(int nSampleRate, int nKbps, bool bMin);

    // The configuration record as Open fills it.
    static void FillConfig(BE_CONFIG& cfg, int nSampleRate, int nChannels, BOOL bJointStereo, int nBitrate,
                           int nMaxBitrate, int nVbrQuality, int nAbrKbps, int nResampleRate, int nVbrMethod,
                           BOOL bCopyright, BOOL bOriginal, BOOL bPrivate);

private:
    bool LoadEncoderDll();
    void FreeEncoderDll();
    bool EncodeChunk(DWORD nSamples, const BYTE* pInput);
    void FailStream();
    // Keeps the head of the file once the first frames are in.
    void KeepHead();
    // Hands the library's output to the file, following where its frames
    // begin, less what a start over drops.
    bool WriteOutput(const BYTE* p, size_t n);

    CString m_strDllName;
    ErrorReport m_lastError;
    HMODULE m_hDll = nullptr;
    bool m_bLoaded = false;
    CString m_strDllPath;
    BEINITSTREAM m_beInitStream = nullptr;
    BEENCODECHUNK m_beEncodeChunk = nullptr;
    BEDEINITSTREAM m_beDeinitStream = nullptr;
    BECLOSESTREAM m_beCloseStream = nullptr;
    BEVERSION m_beVersion = nullptr;
    BEWRITEVBRHEADER m_beWriteVBRHeader = nullptr;
    BEWRITEINFOTAG m_beWriteInfoTag = nullptr;

    BE_VERSION m_beVersionInfo{};
    BE_CONFIG m_beConfig{};

    CString m_strPath;
    FILE* m_pFile = nullptr;

    DWORD m_dwSamples = 0;
    DWORD m_dwBufferSize = 0;
    HBE_STREAM m_hbeStream = 0;
    bool m_bStreamLive = false;  // the stream has not been closed in the library
    bool m_bUnsynced = false;    // frames written since the last Flush
    bool m_bWriteFailed = false;  // frames did not reach the file: it is not whole
    bool m_bKeepClosedFile = false;
    int m_nClosedFile = -1;
    std::vector<BYTE> m_head;     // the bytes before the first audio frame
    bool m_bHeadKept = false;
    bool m_bStartedOver = false;  // the frames from the start are gone
    INT64 m_llOutPos = 0;         // the library's output so far, in bytes
    INT64 m_llFrameAt = 0;        // where in it the next frame begins
    bool m_bFramesKnown = true;   // every frame header so far was read
    BYTE m_carry[3] = {};         // the output's last 3 bytes
    INT64 m_llSkip = 0;           // output still to drop
    UINT64 m_llPcmFrames = 0;     // samples per channel taken
    UINT64 m_llFileSamples = 0;   // FramesInFile

    std::vector<BYTE> m_room;     // what a new file starts with (SetHead)
    std::vector<BYTE> m_input;    // one chunk: m_dwSamples x 2 bytes
    std::vector<BYTE> m_output;   // m_dwBufferSize bytes
    std::vector<BYTE> m_pending;  // the bytes of the last incomplete chunk

    BE_ERR m_err = BE_ERR_SUCCESSFUL;
    int m_nSampleRate = 0;
    int m_nBitsPerSample = 0;
    int m_nChannels = 0;
    bool m_bVbr = false;
};
