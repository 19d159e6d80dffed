// OGG Vorbis comment rewriter: reads the comments of an existing file into
// a VorbisTagRecord and writes changed ones back.  Writing builds a new
// comment header (with 1000 bytes of room), copies the stream packet by
// packet into "<path>.oggtmp" with recomputed granule positions, checks
// the copy and renames it over the file in one step; whatever follows the
// Vorbis stream is copied page by page.
//
// Only the user-interface thread calls it.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdio>
#include <vector>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class COggIDTag {
public:
    COggIDTag();
    virtual ~COggIDTag();
    COggIDTag(const COggIDTag&) = delete;
    COggIDTag& operator=(const COggIDTag&) = delete;

    // Reads the headers and the comments; the file stays open for Write.
    bool Open(LPCWSTR lpszPath);
    // Writes m_tag (every field that is not empty and every vecOther entry;
    // strEncodedBy as the vendor, strISRC not) into the file opened last.
    // Afterwards the file is closed: Close and Open again before another
    // Write.  On failure m_strError says why and the file is as it was.
    bool Write();
    void Close();

    VorbisTagRecord m_tag;
    CString m_strAllComments;
    CString m_strError;

private:
    bool ReadHeaders();
    size_t ReadChunk();
    int NextPacket(ogg_packet* pPacket);
    int GetBlockSize(ogg_packet* pPacket);
    bool CopyStream(FILE* pOut);
    bool WritePage(FILE* pOut, const ogg_page& page);
    bool CheckCopy(const CString& strPath) const;
    void Reset();

    CString m_strPath;
    FILE* m_pFile = nullptr;
    ogg_sync_state m_oy;
    ogg_stream_state m_os;
    vorbis_comment m_vc;
    vorbis_info m_vi;
    bool m_bStates = false;

    int m_nSerial = 0;
    std::vector<unsigned char> m_ident;
    std::vector<unsigned char> m_setup;

    bool m_bEndOfInput = false;
    bool m_bExtraPage = false;
    ogg_page m_extraPage{};
    int m_nPrevBlockSize = 0;
    bool m_bWriteFailed = false;
    // What the copy holds, for checking it.
    long m_nPacketsCopied = 0;
    long m_nPagesAfter = 0;
};
