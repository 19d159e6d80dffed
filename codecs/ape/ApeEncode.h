// APE encoder: PCM in, a Monkey's Audio file out at one of the library's
// compression levels, the APE tag written once the audio is finished.
#pragma once

#include <memory>

#include "platform/tagrecord.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class IAPECompress;

class CApeEncode {
public:
    CApeEncode();
    virtual ~CApeEncode();
    CApeEncode(const CApeEncode&) = delete;
    CApeEncode& operator=(const CApeEncode&) = delete;

    // Creates lpszPath for PCM of this format (8, 16 or 24 bits, mono or
    // stereo) at nCompressionLevel (1000..5000).
    bool Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, int nCompressionLevel);
    // False for 0 bytes, and when the file takes no more (a write error, or
    // the largest size the format describes).
    bool WritePcm(const void* pBuf, UINT nBytes);
    // Makes the file on disk a whole APE file of everything written so far
    // and syncs it (cheap when nothing came since the last call).
    bool Flush();
    // When the file lost what it held (another program cut it short): the
    // file starts over as an APE file of no frames, and the
    // frames to come follow.
    bool StartOver();
    bool IsOpen() const { return m_bOpen; }
    // Finishes the audio, then writes m_tag into the same file (through
    // its descriptor, wherever the file is now); false when either could
    // not be written.  The tag is emptied.
    bool Close();
    // The descriptor of the file being written, -1 when none.
    int FileNumber() const;
    // The blocks the file the last Close finished holds.
    UINT64 FramesInFile() const { return m_llFramesInFile; }

    TagRecord m_tag;  // the tag written by Close

private:
    bool WriteTag(int fd);
    void Reset();

    CString m_strPath;
    bool m_bOpen = false;
    int m_nCompressionLevel = 0;
    int m_nSampleRate = 0;
    int m_nBitsPerSample = 0;
    int m_nChannels = 0;
    UINT64 m_llFramesInFile = 0;
    std::unique_ptr<IAPECompress> m_pCompress;
};
