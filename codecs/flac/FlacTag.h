// FLAC tags: reads and rewrites the Vorbis-comment block of an existing
// FLAC file through the libFLAC metadata chain.  Every object has a chain
// of its own.  Open reads the file's metadata, which stays in memory until
// Close; Write stores m_tag (the library rewrites the whole file only when
// the new block no longer fits in the room the old one and the padding
// leave).
//
// Only the user-interface thread calls it.
#pragma once

#include <FLAC/metadata.h>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"
#include "platform/wintypes.h"

class CFlacTag {
public:
    CFlacTag();
    virtual ~CFlacTag();
    CFlacTag(const CFlacTag&) = delete;
    CFlacTag& operator=(const CFlacTag&) = delete;

    // An open file is closed first.  False for an empty path or a file
    // whose metadata cannot be read.
    bool Open(LPCWSTR lpszPath, bool bOgg = false);
    bool IsOpen() const { return m_bOpen; }
    // Reads the comment block of the chain again (a file without one gives
    // an empty tag).
    void Read();
    // Replaces the comment block by one built from m_tag (a file without
    // one gets it after its last block) and writes the chain back; false
    // when the block cannot be made or placed or the file cannot be
    // written (it is then as it was, unless the disk failed during the
    // write).
    bool Write();
    void Close();

    VorbisTagRecord m_tag;
    CString m_strAllComments;
    CString m_strVendor;

private:
    void Reset();

    CString m_strPath;
    bool m_bOpen = false;
    bool m_bOgg = false;
    FLAC__Metadata_Chain* m_pChain = nullptr;
    FLAC__Metadata_Iterator* m_pIterator = nullptr;
    // The comment block the iterator stands on; null when the file has none
    // (the iterator then stands on the last block).
    FLAC__StreamMetadata* m_pTagBlock = nullptr;
};
