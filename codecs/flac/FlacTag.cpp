/*
 * Reads and rewrites a FLAC file's Vorbis-comment block through a libFLAC metadata chain held in
 * memory between Open and Close. Open reads the chain, native or Ogg, and Read leaves the iterator
 * on the first comment block, or on the last block when there is none. Write puts a block built
 * from m_tag at the iterator, writes the chain back to the file, and reads it again.
 */
#include "codecs/flac/FlacTag.h"

#include "codecs/flac/FlacComments.h"
#include "platform/text.h"

CFlacTag::CFlacTag() { Reset(); }

CFlacTag::~CFlacTag() { Close(); }

void CFlacTag::Reset() {
    m_tag = VorbisTagRecord();
    m_strAllComments.Empty();
    // A fixed vendor string stays when the file has no comment block; ParseFlacComments may
    // replace it.
    m_strVendor = L"Veltrisco Soft";
    m_strPath.Empty();
    m_bOgg = false;
}

bool CFlacTag::Open(LPCWSTR lpszPath, bool bOgg) {
    if (IsOpen()) Close();
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    m_pChain = FLAC__metadata_chain_new();
    if (!m_pChain) return false;
    m_bOgg = bOgg;
    const std::string path = PathToUtf8(m_strPath);
    const FLAC__bool ok =
        bOgg ? FLAC__metadata_chain_read_ogg(m_pChain, path.c_str()) : FLAC__metadata_chain_read(m_pChain, path.c_str());
    if (!ok) {
        Close();
        return false;
    }
    Read();
    // Read leaves no iterator only when one could not be created.
    if (!m_pIterator) {
        Close();
        return false;
    }
    m_bOpen = true;
    return true;
}

void CFlacTag::Read() {
    if (m_pIterator) FLAC__metadata_iterator_delete(m_pIterator);
    m_pTagBlock = nullptr;
    m_tag = VorbisTagRecord();
    m_strAllComments.Empty();
    m_pIterator = m_pChain ? FLAC__metadata_iterator_new() : nullptr;
    if (!m_pIterator) return;
    FLAC__metadata_iterator_init(m_pIterator, m_pChain);
    do {
        if (FLAC__metadata_iterator_get_block_type(m_pIterator) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            // The block belongs to the chain; m_pTagBlock only points at it.
            m_pTagBlock = FLAC__metadata_iterator_get_block(m_pIterator);
            ParseFlacComments(m_pTagBlock->data.vorbis_comment, &m_tag, &m_strVendor, &m_strAllComments);
            return;
        }
    } while (FLAC__metadata_iterator_next(m_pIterator));
}

bool CFlacTag::Write() {
    if (!m_pChain || !m_pIterator) return false;
    FLAC__StreamMetadata* block = BuildFlacCommentBlock(FlacCommentPairs(m_tag));
    if (!block) return false;
    // In place of the old block; a file without one gets it after its last
    // block, which stays.
    const FLAC__bool placed = m_pTagBlock ? FLAC__metadata_iterator_set_block(m_pIterator, block)
                                          : FLAC__metadata_iterator_insert_block_after(m_pIterator, block);
    if (!placed) {
        // A block that was not placed still belongs to this code, so it is deleted here. After a
        // successful placement the chain owns it.
        FLAC__metadata_object_delete(block);
        return false;
    }
    m_pTagBlock = block;
    // Gathers the padding blocks into one at the end, so a larger block can take its room and the
    // whole file need not be rewritten.
    FLAC__metadata_chain_sort_padding(m_pChain);
    if (!FLAC__metadata_chain_write(m_pChain, true, false)) return false;
    // The chain changed, so the iterator and the parsed fields are rebuilt from it.
    Read();
    return true;
}

void CFlacTag::Close() {
    if (m_pIterator) FLAC__metadata_iterator_delete(m_pIterator);
    if (m_pChain) FLAC__metadata_chain_delete(m_pChain);
    m_pIterator = nullptr;
    m_pChain = nullptr;
    m_pTagBlock = nullptr;
    m_bOpen = false;
    // Reset empties m_tag and the comments, so a closed object shows no tag.
    Reset();
}
