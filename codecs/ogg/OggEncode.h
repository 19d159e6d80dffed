// OGG Vorbis encoder: interleaved little-endian PCM (8, 16, 24 or 32 bits,
// channels in the WAVE order) into an OGG Vorbis file, by quality, at a
// constant nominal bit rate, or between a minimum and a maximum around a
// nominal bit rate.  The comment header is written here, so that the
// vendor string is the tag's encoded-by text.  PCM is encoded in blocks of
// one second.
//
// One owner at a time: Open and Close on the thread that starts and stops
// the recording, WritePcm on the capture or conversion thread.
#pragma once

#include <vorbis/codec.h>

#include <cstdio>
#include <vector>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class COggEncode {
public:
    // Encoding methods.
    enum { MODE_QUALITY = 1, MODE_CBR = 2, MODE_MANAGED = 3 };

    COggEncode();
    virtual ~COggEncode();
    COggEncode(const COggEncode&) = delete;
    COggEncode& operator=(const COggEncode&) = delete;

    // Creates lpszPath and writes the three header packets.  The file is
    // labelled with nSampleRate as given: callers take the rate from
    // EncoderRate so that the encoder accepts it.  Fails for an empty
    // path, a sample size other than 1 to 4 bytes, an unknown mode, a file
    // that cannot be created or written, and a set-up the library refuses.
    // An open file is finished first.
    bool Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, int nMode, int nMinKbps,
              int nNominalKbps, int nMaxKbps, float fQuality);
    bool IsOpen() const { return m_pFile != nullptr; }
    // False when the file could not take the audio (now or before).
    bool WritePcm(const void* pBuf, UINT nBytes);
    // Encodes the audio taken so far, ends the page it is on and puts
    // every page on the disk, so that a file killed after it plays up to
    // there (less what the library keeps to overlap the next block).
    // Cheap when nothing came since the last call.
    bool Flush();
    // When the file lost what it held (another program cut it short): the
    // file is emptied and gets the header pages again, and the pages go on
    // after them, numbered and timed from there.
    bool StartOver();
    // Finishes the stream and the file; false when its end could not be
    // written.  A file a write failed on (now or before) is cut back to
    // its last whole page, which then ends the stream.  Safe on a closed
    // object.
    bool Close();
    // The descriptor of the open file, -1 when none.
    int FileNumber() const;
    // The samples per channel the file's pages give (the last file's after
    // its Close).
    UINT64 FramesInFile() const { return static_cast<UINT64>(m_llLastGranule); }

    // The rate a recording for this set-up should be made at: nSampleRate
    // when the mode takes it (the quality mode takes any rate the library
    // has a set-up for), else 44100 (the caller converts the audio).
    static int EncoderRate(int nSampleRate, int nChannels, int nMode, int nMinKbps, int nNominalKbps, int nMaxKbps,
                           float fQuality);
    // The bit rates (kbit/s) brought into the range the library takes at
    // the usual rates; only the nominal one with bCbr.  Other rates leave
    // the values alone.
    static void ClampBitrates(int nSampleRate, int nChannels, bool bCbr, int* pMinKbps, int* pNominalKbps,
                              int* pMaxKbps);
    // Where input channel j (WAVE order) goes among the encoder's channels
    // (Vorbis order); empty when the orders agree.
    static std::vector<int> CreateChannelMap(int nChannels);

    // Filled by the caller before Open; kept after Close.  strEncodedBy
    // becomes the vendor string ("Veltrisco Soft" at construction).
    Id3TagRecord m_tag;

private:
    static bool InitInfo(vorbis_info* vi, int nSampleRate, int nChannels, int nMode, int nMinKbps, int nNominalKbps,
                         int nMaxKbps, float fQuality);
    bool EncodeBlock(const BYTE* pPcm, UINT nBytes);
    void Drain();  // encoded blocks to pages, pages to the file
    bool WritePage(const ogg_page& page);
    // The header pages of Open at the start of the file, followed by an
    // end page: the file is a whole, empty stream until the first audio
    // page takes the end page's place.
    bool WriteHead();
    bool WriteEndPage();
    bool Finish();
    // After a failed write: the file ends after its last whole page, now
    // marked as the stream's end (or after the end page, when no audio
    // page is whole).
    bool CutBack();
    void ReleaseLibrary();

    CString m_strPath;
    int m_nChannels = 2;
    int m_nSampleRate = 44100;
    int m_nBitsPerSample = 16;
    int m_nMode = MODE_QUALITY;
    int m_nMinKbps = 0, m_nNominalKbps = 128, m_nMaxKbps = 0;
    float m_fQuality = 5.0f;
    int m_nBytesPerSample = 2;

    vorbis_info m_vi;
    vorbis_comment m_vc;
    vorbis_dsp_state m_vd;
    vorbis_block m_vb;
    ogg_stream_state m_os;
    bool m_bLibrary = false;  // the five states above are set up

    std::vector<int> m_channelMap;
    FILE* m_pFile = nullptr;
    bool m_bWriteFailed = false;
    // Where the whole pages written end, and where the last of them starts.
    INT64 m_llWholePages = 0;
    INT64 m_llLastPage = -1;
    INT64 m_llLastGranule = 0;  // the last whole page's, when it gives one
    std::vector<BYTE> m_head;   // the header pages
    int m_nHeadPages = 0;
    int m_nAudioPages = 0;      // whole pages after them
    INT64 m_llNextPageNo = 0;   // the library's number of the next page
    bool m_bEndPage = false;    // the end page follows the pages
    // What a start over takes off the pages' numbers and times.
    long m_nPageShift = 0;
    INT64 m_llGranuleShift = 0;
    bool m_bEndOfStream = false;
    bool m_bUnflushed = false;  // audio taken since the last Flush

    std::vector<BYTE> m_block;  // one second of PCM
    std::vector<unsigned char> m_page;  // the page being written
    size_t m_nBlockFill = 0;
};
