/*
 * Reads the Vorbis headers of an Ogg file and, on Write, copies the file to a temporary one with a
 * rebuilt comment header, checks the copy and moves it over the original. Open runs ReadHeaders,
 * which sets up the sync, stream, info and comment states and keeps copies of the identification
 * and setup packets; the source file and these states stay live until Close. CopyStream then pulls
 * the remaining audio packets through NextPacket from the same sync state, repacks them under the
 * same serial number, and copies any pages after the stream unchanged. CheckCopy parses the
 * temporary file again and compares its packet and page counts with those CopyStream recorded.
 */
#include "codecs/ogg/OggIDTag.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "codecs/ogg/VorbisComments.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Bytes asked of the sync buffer per read; the first page has to appear within the first read.
constexpr size_t kChunk = 4096;
// Zero bytes appended after the framing bit of the rebuilt comment packet.
constexpr size_t kCommentRoom = 1000;

const wchar_t kReadOnly[] = L"Can't change the file TAG, it may be read-only file!";
const wchar_t kWriteError[] = L"Write file error!";

// The packet points into bytes without owning them, so the vector must live until
// ogg_stream_packetin has taken the packet in; header packets carry granule position 0.
ogg_packet PacketOf(std::vector<unsigned char>& bytes, bool bBos, ogg_int64_t packetno) {
    ogg_packet p{};
    p.packet = bytes.data();
    p.bytes = static_cast<long>(bytes.size());
    p.b_o_s = bBos ? 1 : 0;
    p.granulepos = 0;
    p.packetno = packetno;
    return p;
}

// The folder of a path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    // "/a/b.ogg" gives "/a", "/b.ogg" gives "/", "b.ogg" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

COggIDTag::COggIDTag() {
    Reset();
}

COggIDTag::~COggIDTag() {
    Close();
}

void COggIDTag::Reset() {
    m_tag = VorbisTagRecord();
    m_strAllComments.Empty();
}

bool COggIDTag::Open(LPCWSTR lpszPath) {
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    Reset();
    // Close runs before the new file is opened, so a second Open on one object releases the
    // earlier file and states first; on any failure below the object is left closed.
    if (m_pFile || m_bStates) Close();
    m_pFile = _wfopen(m_strPath.c_str(), L"rb");
    if (!m_pFile || !ReadHeaders()) {
        Close();
        return false;
    }
    ParseVorbisComments(m_vc, &m_tag, &m_strAllComments);
    return true;
}

size_t COggIDTag::ReadChunk() {
    // Returns 0 at end of file, on a read error, or when the sync state gives no buffer; callers
    // take 0 as the end of the input.
    char* buffer = ogg_sync_buffer(&m_oy, kChunk);
    const size_t n = buffer ? std::fread(buffer, 1, kChunk, m_pFile) : 0;
    ogg_sync_wrote(&m_oy, static_cast<long>(n));
    return n;
}

bool COggIDTag::ReadHeaders() {
    if (!m_pFile) return false;
    ogg_sync_init(&m_oy);
    ogg_stream_init(&m_os, 0);
    vorbis_info_init(&m_vi);
    vorbis_comment_init(&m_vc);
    // The states are marked set up before the first read, so any failure below leaves them for
    // Close to clear.
    m_bStates = true;

    const size_t first = ReadChunk();
    ogg_page page;
    // Only the first read is searched for the first page: a short read means a truncated or empty
    // file, a full read without a page means the file is not Ogg.
    if (ogg_sync_pageout(&m_oy, &page) != 1) {
        m_strError = first < kChunk ? L"Input truncated or empty." : L"Input is not an Ogg bitstream.";
        return false;
    }
    m_nSerial = ogg_page_serialno(&page);
    ogg_stream_reset_serialno(&m_os, m_nSerial);
    if (ogg_stream_pagein(&m_os, &page) < 0) {
        m_strError = L"Error reading first page of Ogg bitstream.";
        return false;
    }
    ogg_packet packet;
    if (ogg_stream_packetout(&m_os, &packet) != 1) {
        m_strError = L"Error reading initial header packet.";
        return false;
    }
    if (vorbis_synthesis_headerin(&m_vi, &m_vc, &packet) < 0) {
        m_strError = L"Ogg bitstream does not contain vorbis data.";
        return false;
    }
    // The packet's bytes live in the stream state's buffer, which later pageins may reuse, so they
    // are copied; the comment packet is not kept because Write builds a new one.
    m_ident.assign(packet.packet, packet.packet + packet.bytes);

    int taken = 0;
    while (taken < 2) {
        int r = ogg_sync_pageout(&m_oy, &page);
        if (r == 0) {
            if (ReadChunk() == 0) {
                m_strError = L"EOF before end of vorbis headers.";
                return false;
            }
            continue;
        }
        // Resync gaps and pages of other logical streams are skipped while the comment and setup
        // headers are still missing.
        if (r < 0 || ogg_page_serialno(&page) != m_nSerial) continue;
        ogg_stream_pagein(&m_os, &page);
        while (taken < 2) {
            r = ogg_stream_packetout(&m_os, &packet);
            if (r == 0) break;
            if (r < 0) {
                m_strError = L"Corrupt secondary header.";
                return false;
            }
            if (vorbis_synthesis_headerin(&m_vi, &m_vc, &packet) < 0) {
                m_strError = L"Corrupt secondary header.";
                return false;
            }
            // The second packet after the identification is the setup header, which CopyStream
            // writes back as it is.
            if (++taken == 2) m_setup.assign(packet.packet, packet.packet + packet.bytes);
        }
    }
    return true;
}

// Returns 1 with the next audio packet of the Vorbis stream and 0 once it ends: at its
// end-of-stream page, at end of file, or at the first page with another serial number, which is
// kept in m_extraPage for CopyStream.
int COggIDTag::NextPacket(ogg_packet* pPacket) {
    for (;;) {
        const int r = ogg_stream_packetout(&m_os, pPacket);
        if (r == 1) return 1;
        if (r < 0) continue;  // a gap in the stream; the next packet follows
        if (m_bEndOfInput) return 0;
        ogg_page page;
        int p;
        while ((p = ogg_sync_pageout(&m_oy, &page)) != 1) {
            if (p < 0) continue;  // bytes skipped before the next page
            if (ReadChunk() == 0) {
                m_bEndOfInput = true;
                return 0;
            }
        }
        // m_extraPage points into the sync buffer, so CopyStream writes it before the next
        // ReadChunk can move that data.
        if (ogg_page_serialno(&page) != m_nSerial) {
            m_bEndOfInput = true;
            m_bExtraPage = true;
            m_extraPage = page;
            return 0;
        }
        // The end page's packets are still taken in; only the following call stops.
        if (ogg_page_eos(&page)) m_bEndOfInput = true;
        ogg_stream_pagein(&m_os, &page);
    }
}

// Samples a packet adds: a quarter of the previous block size plus this one, and 0 for the first
// packet, which has no previous block. Blocks of 256 then 2048 give (256+2048)/4 = 576; two blocks
// of 2048 give 1024.
int COggIDTag::GetBlockSize(ogg_packet* pPacket) {
    const int size = vorbis_packet_blocksize(&m_vi, pPacket);
    const int result = m_nPrevBlockSize ? (m_nPrevBlockSize + size) / 4 : 0;
    m_nPrevBlockSize = size;
    return result;
}

bool COggIDTag::WritePage(FILE* pOut, const ogg_page& page) {
    // Failure is sticky: once a write fails every later page is refused, and the callers' loops
    // end on m_bWriteFailed.
    if (m_bWriteFailed) return false;
    if (std::fwrite(page.header, 1, page.header_len, pOut) != static_cast<size_t>(page.header_len) ||
        std::fwrite(page.body, 1, page.body_len, pOut) != static_cast<size_t>(page.body_len))
        m_bWriteFailed = true;
    return !m_bWriteFailed;
}

bool COggIDTag::CopyStream(FILE* pOut) {
    // The counters CheckCopy compares start from zero on each copy.
    m_bEndOfInput = false;
    m_bExtraPage = false;
    m_bWriteFailed = false;
    m_nPrevBlockSize = 0;
    m_nPacketsCopied = 0;
    m_nPagesAfter = 0;

    std::vector<std::string> comments = VorbisCommentsOf(m_tag);
    for (const CString& other : m_tag.vecOther)
        if (!other.IsEmpty()) comments.push_back(WideToAnsi(other));
    // Named fields come first, then the non-empty vecOther entries; strEncodedBy becomes the
    // vendor string.
    std::vector<unsigned char> comment = BuildCommentPacket(WideToAnsi(m_tag.strEncodedBy), comments, kCommentRoom);

    ogg_stream_state out;
    // The copy keeps the source's serial number, which CheckCopy looks for.
    ogg_stream_init(&out, m_nSerial);
    ogg_packet ident = PacketOf(m_ident, true, 0);
    ogg_packet com = PacketOf(comment, false, 1);
    ogg_packet setup = PacketOf(m_setup, false, 2);
    ogg_stream_packetin(&out, &ident);
    ogg_stream_packetin(&out, &com);
    ogg_stream_packetin(&out, &setup);
    // Flushing before any audio packet puts the three headers on pages of their own, ahead of the
    // first audio page.
    ogg_page page;
    while (!m_bWriteFailed && ogg_stream_flush(&out, &page) != 0) WritePage(pOut, page);

    // granule counts samples from the block sizes. A packet without a position gets this count;
    // one whose position is below the count resets the count to it and forces a flush before the
    // next packet, so its page ends on it; one at or above the count keeps its own and lets a full
    // page out.
    ogg_int64_t granule = 0;
    bool flushPending = false, pageoutPending = false;
    ogg_packet packet;
    while (!m_bWriteFailed && NextPacket(&packet) == 1) {
        granule += GetBlockSize(&packet);
        // The pending page is taken out before the next packet goes in, so it ends with the packet
        // that set the flag.
        if (flushPending && ogg_stream_flush(&out, &page) != 0) WritePage(pOut, page);
        else if (pageoutPending && ogg_stream_pageout(&out, &page) != 0) WritePage(pOut, page);
        flushPending = pageoutPending = false;
        if (packet.granulepos == -1) {
            packet.granulepos = granule;
        } else if (packet.granulepos < granule) {
            granule = packet.granulepos;
            flushPending = true;
        } else {
            pageoutPending = true;
        }
        ogg_stream_packetin(&out, &packet);
        ++m_nPacketsCopied;
    }
    // Marking the output as ended makes the final flush label the last page end-of-stream.
    out.e_o_s = 1;
    while (!m_bWriteFailed && ogg_stream_flush(&out, &page) != 0) WritePage(pOut, page);
    ogg_stream_clear(&out);

    // The page with another serial that ended NextPacket goes first, then every remaining input
    // page as it is, each counted for CheckCopy.
    if (m_bExtraPage && WritePage(pOut, m_extraPage)) ++m_nPagesAfter;
    m_bEndOfInput = false;
    while (!m_bWriteFailed && !m_bEndOfInput) {
        int r;
        while ((r = ogg_sync_pageout(&m_oy, &page)) != 0) {
            // Skipped bytes only leave a message; the copy goes on and can still return true with
            // m_strError set.
            if (r < 0) m_strError = L"Corrupt or missing data, continuing...";
            else if (WritePage(pOut, page)) ++m_nPagesAfter;
            else break;
        }
        if (!m_bWriteFailed && ReadChunk() == 0) m_bEndOfInput = true;
    }
    if (m_bWriteFailed) {
        m_strError = L"Error writing stream to output. \r\n Output stream may be corrupted or truncated.";
        return false;
    }
    return true;
}

// Needs three headers the library accepts, audio packets up to an end-of-stream page or another
// serial, and all later pages counted whatever their serial; any resync gap fails, and the result
// holds only when both counts match CopyStream's.
bool COggIDTag::CheckCopy(const CString& strPath) const {
    FILE* f = _wfopen(strPath.c_str(), L"rb");
    if (!f) return false;
    ogg_sync_state oy;
    ogg_stream_state os;
    vorbis_info vi;
    vorbis_comment vc;
    ogg_sync_init(&oy);
    ogg_stream_init(&os, m_nSerial);
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    int headers = 0;
    long packets = 0, pagesAfter = 0;
    bool ok = true, ended = false;
    for (;;) {
        ogg_page page;
        int r = ogg_sync_pageout(&oy, &page);
        if (r < 0) {
            ok = false;  // we wrote every page whole
            break;
        }
        if (r == 0) {
            char* buffer = ogg_sync_buffer(&oy, kChunk);
            size_t n = std::fread(buffer, 1, kChunk, f);
            ogg_sync_wrote(&oy, static_cast<long>(n));
            if (n == 0) break;
            continue;
        }
        if (ended || ogg_page_serialno(&page) != m_nSerial) {
            ended = true;
            ++pagesAfter;
            continue;
        }
        if (ogg_stream_pagein(&os, &page) < 0) {
            ok = false;
            break;
        }
        ogg_packet packet;
        while (ok && (r = ogg_stream_packetout(&os, &packet)) != 0) {
            if (r < 0) ok = false;
            else if (headers < 3) ok = vorbis_synthesis_headerin(&vi, &vc, &packet) == 0 && ++headers;
            else ++packets;
        }
        if (!ok) break;
        if (ogg_page_eos(&page)) ended = true;
    }
    std::fclose(f);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    ogg_stream_clear(&os);
    ogg_sync_clear(&oy);
    return ok && headers == 3 && ended && packets == m_nPacketsCopied && pagesAfter == m_nPagesAfter;
}

bool COggIDTag::Write() {
    // Write needs the file Open left open; it closes it afterwards, so a second Write fails until
    // Open runs again.
    if (!m_pFile || !m_bStates) return false;
    const std::string path = PathToUtf8(m_strPath);
    struct stat st {};
    // The file and its folder must both be writable, since the temporary file is created in the
    // folder and then moved over the file; stat gives the mode the copy takes.
    const DWORD attributes = GetFileAttributesW(m_strPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) ||
        access(path.c_str(), W_OK) != 0 || access(FolderOf(path).c_str(), W_OK) != 0 ||
        stat(path.c_str(), &st) != 0) {
        m_strError = kReadOnly;
        Close();
        return false;
    }

    const CString tmp = m_strPath + L".oggtmp";
    FILE* out = _wfopen(tmp.c_str(), L"wb");
    if (!out) {
        m_strError = kWriteError;
        Close();
        return false;
    }
    bool ok = CopyStream(out);
    // Buffered data reaches the disk at fclose, so a failure there also fails the write.
    if (std::fclose(out) != 0 && ok) {
        ok = false;
        m_strError = kWriteError;
    }
    // The source is closed before the check and before the move replaces it.
    Close();
    if (ok && !CheckCopy(tmp)) {
        ok = false;
        m_strError = kWriteError;
    }
    if (ok) {
        // The copy takes the original's permission bits.
        chmod(PathToUtf8(tmp).c_str(), st.st_mode & 07777);
        // One step: the file is either the old one or the new one.
        if (!MoveFileExW(tmp.c_str(), m_strPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ok = false;
            m_strError = kReadOnly;
        }
    }
    // On any failure the temporary file is removed and the original is left as it was.
    if (!ok) _wremove(tmp.c_str());
    return ok;
}

void COggIDTag::Close() {
    // Runs any number of times: the states are cleared only while m_bStates is set, and the file
    // pointer is reset.
    if (m_bStates) {
        vorbis_comment_clear(&m_vc);
        ogg_stream_clear(&m_os);
        ogg_sync_clear(&m_oy);
        vorbis_info_clear(&m_vi);
        m_bStates = false;
    }
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_ident.clear();
    m_setup.clear();
}
