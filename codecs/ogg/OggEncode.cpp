/*
 * Encodes interleaved little-endian PCM into an OGG Vorbis file through libvorbis and libogg,
 * keeping the file playable at every step. Open checks the format, clamps the bitrates to what
 * each standard rate allows, and writes the header pages followed by a small end page that marks
 * an empty stream. WritePcm gathers input into one-second blocks, which EncodeBlock turns into
 * float planes in Vorbis channel order. Drain moves finished packets onto pages, and WritePage
 * writes each page in one unbuffered write over the end page. Flush forces pending packets out and
 * syncs the file; StartOver truncates back to the header and renumbers what follows; Close
 * finishes the stream or, after a failed write, cuts the file back to its last whole page.
 */
#include "codecs/ogg/OggEncode.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include <unistd.h>

#include "codecs/ogg/VorbisComments.h"
#include "codecs/seam/FileSync.h"
#include "platform/files.h"
#include "platform/text.h"

COggEncode::COggEncode() {
    // Open uses this field as the vendor string of the comment packet it writes.
    m_tag.strEncodedBy = L"Veltrisco Soft";
}

COggEncode::~COggEncode() {
    Close();
}

// Each standard rate accepts a kbit/s range scaled by the channel count c. A value outside the
// range is replaced by that rate's default, not pulled to the nearest bound. For example, 44100 Hz
// stereo gives 48 to 320 with defaults of 128 nominal, 48 minimum and 320 maximum, so a nominal of
// 400 becomes 128. Any other rate returns with the values unchanged.
void COggEncode::ClampBitrates(int nSampleRate, int c, bool bCbr, int* pMin, int* pNominal, int* pMax) {
    int lo, hi, defNominal, defMin, defMax;
    switch (nSampleRate) {
        case 8000: lo = 8 * c; hi = 40 * c; defNominal = 8 * c + 8; defMin = 8 * c; defMax = 40 * c; break;
        case 11025:
        case 12000: lo = 16; hi = 48 * c; defNominal = 8 * c + 16; defMin = 16; defMax = 48 * c; break;
        case 16000: lo = 8 * c + 8; hi = 64 * c + 32; defNominal = 16 * c + 16; defMin = 8 * c + 8; defMax = 64 * c + 32; break;
        case 22050:
        case 24000: lo = 16 * c; hi = 80 * c; defNominal = 24 * c + 16; defMin = 16 * c; defMax = 80 * c; break;
        case 32000: lo = 8 * c + 24; hi = 160 * c; defNominal = 32 * c + 16; defMin = 8 * c + 24; defMax = 160 * c; break;
        case 44100:
        case 48000: lo = 16 * c + 16; hi = 96 * c + 128; defNominal = 48 * c + 32; defMin = 16 * c + 16; defMax = 96 * c + 128; break;
        default: return;
    }
    auto clamp = [&](int* v, int def) {
        if (*v < lo || *v > hi) *v = def;
    };
    clamp(pNominal, defNominal);
    // Constant bitrate uses only the nominal value, so the minimum and maximum are left as they
    // came.
    if (bCbr) return;
    clamp(pMin, defMin);
    clamp(pMax, defMax);
    // Sorting guarantees min ≤ nominal ≤ max whatever order the settings held. For example, min
    // 200, nominal 96 and max 160 become 96, 160 and 200.
    int v[3] = {*pMin, *pNominal, *pMax};
    std::sort(v, v + 3);
    *pMin = v[0];
    *pNominal = v[1];
    *pMax = v[2];
}

// The inverse of the decoder's map: entry j is the Vorbis plane that WAVE channel j goes to, as
// EncodeBlock uses it. Counts the switch does not list (mono, stereo, four channels) get no
// reordering.
std::vector<int> COggEncode::CreateChannelMap(int nChannels) {
    // WAVE order (left, right, centre, LFE, back, side) to the Vorbis order
    // (left, centre, right, side, back, LFE last).
    switch (nChannels) {
        case 3: return {0, 2, 1};                 // L R C           -> L C R
        case 5: return {0, 2, 1, 3, 4};           // L R C BL BR     -> L C R BL BR
        case 6: return {0, 2, 1, 5, 3, 4};        // L R C LFE BL BR -> L C R BL BR LFE
        case 7: return {0, 2, 1, 6, 5, 3, 4};     // L R C LFE BC SL SR -> L C R SL SR BC LFE
        case 8: return {0, 2, 1, 7, 5, 6, 3, 4};  // L R C LFE BL BR SL SR -> L C R SL SR BL BR LFE
        default: return {};
    }
}

// Maps the mode onto libvorbis's two set-up calls. Quality mode is VBR at fQuality. CBR passes the
// nominal rate as maximum, nominal and minimum alike. Managed mode passes all three in bits per
// second, maximum first, which is vorbis_encode_init's order. The result is true only when
// libvorbis accepts the combination.
bool COggEncode::InitInfo(vorbis_info* vi, int nSampleRate, int nChannels, int nMode, int nMinKbps,
                          int nNominalKbps, int nMaxKbps, float fQuality) {
    int result = -1;
    switch (nMode) {
        case MODE_QUALITY: result = vorbis_encode_init_vbr(vi, nChannels, nSampleRate, fQuality); break;
        case MODE_CBR:
            result = vorbis_encode_init(vi, nChannels, nSampleRate, nNominalKbps * 1000L, nNominalKbps * 1000L,
                                        nNominalKbps * 1000L);
            break;
        case MODE_MANAGED:
            result = vorbis_encode_init(vi, nChannels, nSampleRate, nMaxKbps * 1000L, nNominalKbps * 1000L,
                                        nMinKbps * 1000L);
            break;
        default: return false;
    }
    return result == 0;
}

// Tries the set-up on a scratch vorbis_info with the same clamping Open applies, so it predicts
// whether Open's set-up will succeed. Settings libvorbis rejects at this rate yield 44100 instead.
int COggEncode::EncoderRate(int nSampleRate, int nChannels, int nMode, int nMinKbps, int nNominalKbps, int nMaxKbps,
                            float fQuality) {
    ClampBitrates(nSampleRate, nChannels, nMode == MODE_CBR, &nMinKbps, &nNominalKbps, &nMaxKbps);
    vorbis_info vi;
    vorbis_info_init(&vi);
    const bool ok = InitInfo(&vi, nSampleRate, nChannels, nMode, nMinKbps, nNominalKbps, nMaxKbps, fQuality);
    vorbis_info_clear(&vi);
    return ok ? nSampleRate : 44100;
}

bool COggEncode::Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, int nMode,
                      int nMinKbps, int nNominalKbps, int nMaxKbps, float fQuality) {
    // Reopening closes the previous file first, which finishes its stream.
    if (IsOpen()) Close();
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    // Only whole-byte sample sizes of 8 to 32 bits are accepted, matching the 1 to 4 byte cases of
    // EncodeBlock.
    if (nBitsPerSample % 8 != 0 || nBitsPerSample < 8 || nBitsPerSample > 32) return false;
    if (nMode < MODE_QUALITY || nMode > MODE_MANAGED || nChannels <= 0 || nSampleRate <= 0) return false;

    ClampBitrates(nSampleRate, nChannels, nMode == MODE_CBR, &nMinKbps, &nNominalKbps, &nMaxKbps);
    m_nSampleRate = nSampleRate;
    m_nBitsPerSample = nBitsPerSample;
    m_nBytesPerSample = nBitsPerSample / 8;
    m_nChannels = nChannels;
    m_nMode = nMode;
    m_nMinKbps = nMinKbps;
    m_nNominalKbps = nNominalKbps;
    m_nMaxKbps = nMaxKbps;
    m_fQuality = fQuality;
    m_channelMap = CreateChannelMap(nChannels);
    // One second of input: 16-bit stereo at 44100 Hz gives 2 × 44100 × 2 = 176400 bytes.
    m_block.assign(static_cast<size_t>(m_nBytesPerSample) * nSampleRate * nChannels, 0);
    m_nBlockFill = 0;
    m_bWriteFailed = false;
    // The page bookkeeping starts over: no audio page written, no end page, and no renumbering
    // shift left from a previous StartOver.
    m_llWholePages = 0;
    m_llLastPage = -1;
    m_llLastGranule = 0;
    m_head.clear();
    m_nHeadPages = 0;
    m_nAudioPages = 0;
    m_llNextPageNo = 0;
    m_bEndPage = false;
    m_nPageShift = 0;
    m_llGranuleShift = 0;
    m_bEndOfStream = false;
    m_bUnflushed = false;

    vorbis_info_init(&m_vi);
    if (!InitInfo(&m_vi, nSampleRate, nChannels, nMode, nMinKbps, nNominalKbps, nMaxKbps, fQuality)) {
        vorbis_info_clear(&m_vi);
        return false;
    }
    // Read back too: the last page of a file cut after a failed write.
    m_pFile = _wfopen(m_strPath.c_str(), L"w+b");
    if (!m_pFile) {
        vorbis_info_clear(&m_vi);
        return false;
    }
    // Unbuffered, so each fwrite in WritePage reaches the file at once.
    std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    vorbis_comment_init(&m_vc);
    vorbis_analysis_init(&m_vd, &m_vi);
    vorbis_block_init(&m_vd, &m_vb);
    std::random_device rd;
    // A random serial number, masked to a non-negative int, identifies this logical stream on
    // every page.
    ogg_stream_init(&m_os, static_cast<int>(rd() & 0x7FFFFFFF));
    m_bLibrary = true;

    ogg_packet ident, libComment, setup;
    vorbis_analysis_headerout(&m_vd, &m_vc, &ident, &libComment, &setup);
    // The library's comment packet is swapped for one built from m_tag. The copy keeps
    // libComment's other fields and sets the flags and granule a header packet needs.
    std::vector<unsigned char> comment = BuildCommentPacket(WideToAnsi(m_tag.strEncodedBy), VorbisCommentsOf(m_tag));
    ogg_packet own = libComment;
    own.packet = comment.data();
    own.bytes = static_cast<long>(comment.size());
    own.b_o_s = 0;
    own.e_o_s = 0;
    own.granulepos = 0;
    ogg_stream_packetin(&m_os, &ident);
    ogg_stream_packetin(&m_os, &own);
    ogg_stream_packetin(&m_os, &setup);
    ogg_page page;
    // Flushing ends the headers on pages of their own, before any audio. The bytes are kept in
    // m_head so StartOver can write them again.
    while (ogg_stream_flush(&m_os, &page) != 0) {
        m_head.insert(m_head.end(), page.header, page.header + page.header_len);
        m_head.insert(m_head.end(), page.body, page.body + page.body_len);
        ++m_nHeadPages;
    }
    if (!WriteHead()) {
        Close();
        return false;
    }
    return true;
}

namespace {

// The end page: it ends the stream with the one-byte audio packet of no
// samples that the library ends an empty stream with.
constexpr size_t kEndPageBytes = 29;

}  // namespace

// Writes the saved header pages at the current position, which is the file start after Open or
// after StartOver's rewind. It then resets the audio-page counts, so m_llWholePages marks the end
// of the valid data.
bool COggEncode::WriteHead() {
    if (std::fwrite(m_head.data(), 1, m_head.size(), m_pFile) != m_head.size()) {
        m_bWriteFailed = true;
        return false;
    }
    m_llWholePages = static_cast<INT64>(m_head.size());
    m_llLastPage = -1;
    m_nAudioPages = 0;
    m_llLastGranule = 0;
    if (!WriteEndPage()) m_bWriteFailed = true;
    return !m_bWriteFailed;
}

// Builds a 29-byte page by hand: a 27-byte header, one lacing value and a one-byte body. The page
// is flagged end of stream (0x04), carries the stream's serial number and a granule of 0, and is
// numbered right after the header pages. If the headers took 2 pages, this page is number 2.
bool COggEncode::WriteEndPage() {
    unsigned char page[kEndPageBytes] = {'O', 'g', 'g', 'S', 0, 0x04};
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) page[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(14, static_cast<uint32_t>(m_os.serialno));
    put32(18, static_cast<uint32_t>(m_nHeadPages));
    page[26] = 1;  // one lacing value: a packet of one byte, 0
    page[27] = 1;
    ogg_page og{};
    og.header = page;
    og.header_len = 28;
    og.body = page + 28;
    og.body_len = 1;
    ogg_page_checksum_set(&og);
    // Past the pages, where the next page goes.
    m_bEndPage = WriteAllAt(fileno(m_pFile), page, sizeof page, m_llWholePages);
    return m_bEndPage;
}

bool COggEncode::WritePage(const ogg_page& page) {
    // One write per page (the file is unbuffered): wherever the program
    // stops, the file ends on a whole page.
    if (m_bWriteFailed) return false;
    // The page is copied so its header bytes can be renumbered without touching the page libogg
    // produced.
    m_page.assign(page.header, page.header + page.header_len);
    m_page.insert(m_page.end(), page.body, page.body + page.body_len);
    ogg_page og{};
    og.header = m_page.data();
    og.header_len = page.header_len;
    og.body = m_page.data() + page.header_len;
    og.body_len = page.body_len;
    // Taken from libogg's own numbering before any shift; StartOver computes the next shift from
    // it.
    m_llNextPageNo = ogg_page_pageno(&og) + 1;
    // For example, with 2 header pages and a restart when libogg's next page is 10, the shift is
    // 8, so libogg's page 10 is written as page 2. A granule of -1, meaning no packet ends on the
    // page, is left as it is.
    if (m_nPageShift != 0 || m_llGranuleShift != 0) {
        // Numbered and timed from the start over.
        const long pageNo = ogg_page_pageno(&og) - m_nPageShift;
        for (int i = 0; i < 4; ++i) m_page[18 + static_cast<size_t>(i)] = static_cast<BYTE>(pageNo >> (8 * i));
        const ogg_int64_t granule = ogg_page_granulepos(&og);
        if (granule >= 0) {
            const uint64_t shifted = static_cast<uint64_t>(granule - m_llGranuleShift);
            for (int i = 0; i < 8; ++i) m_page[6 + static_cast<size_t>(i)] = static_cast<BYTE>(shifted >> (8 * i));
        }
        ogg_page_checksum_set(&og);
    }
    if (std::fwrite(m_page.data(), 1, m_page.size(), m_pFile) != m_page.size()) {
        // Part of the page may be in: the close cuts it off.
        m_bWriteFailed = true;
        return false;
    }
    // The offset of the page just written, which CutBack reads back to mark as the last page.
    m_llLastPage = m_llWholePages;
    m_llWholePages += static_cast<INT64>(m_page.size());
    ++m_nAudioPages;
    // Read from the rewritten bytes, so this is the granule as written. StartOver adds it to
    // m_llGranuleShift, which keeps the shift equal to libogg's raw count at each restart: a
    // restart at 1000 followed by one at a written 500 gives a shift of 1500.
    if (ogg_page_granulepos(&og) >= 0) m_llLastGranule = ogg_page_granulepos(&og);
    // A page shorter than the end page it took the place of leaves none
    // of it behind.
    if (m_bEndPage && m_page.size() < kEndPageBytes && ftruncate(fileno(m_pFile), m_llWholePages) != 0)
        m_bWriteFailed = true;
    m_bEndPage = false;
    return !m_bWriteFailed;
}

bool COggEncode::StartOver() {
    if (!IsOpen() || m_bWriteFailed || m_bEndOfStream) return false;
    // The packets made so far end their page, which goes with the rest:
    // the next page begins a packet, and is numbered after the header
    // pages, timed from 0.
    ogg_page page;
    while (ogg_stream_flush(&m_os, &page) != 0) WritePage(page);
    if (m_bWriteFailed) return false;
    m_nPageShift = static_cast<long>(m_llNextPageNo) - m_nHeadPages;
    m_llGranuleShift += m_llLastGranule;
    // The file is emptied and rewound, and WriteHead writes the header and an end page again.
    // m_bUnflushed makes the next Flush sync the truncated file even when no audio follows.
    if (ftruncate(fileno(m_pFile), 0) != 0 || _fseeki64(m_pFile, 0, SEEK_SET) != 0) {
        m_bWriteFailed = true;
        return false;
    }
    m_bUnflushed = true;
    return WriteHead();
}

int COggEncode::FileNumber() const { return m_pFile ? fileno(m_pFile) : -1; }

// Runs after a failed write. It drops any partial page past m_llWholePages. When the last whole
// page carries audio (granule above 0) and has no end-of-stream flag, it sets that flag in place
// and rewrites only the header, since the checksum is stored there.
bool COggEncode::CutBack() {
    const int fd = fileno(m_pFile);
    // No audio page is whole: the empty stream of the open (its end page
    // goes where it was, taking no more room than it took).
    if (m_nAudioPages == 0)
        return WriteEndPage() && ftruncate(fd, m_llWholePages + static_cast<INT64>(kEndPageBytes)) == 0;
    if (ftruncate(fd, m_llWholePages) != 0) return false;
    if (m_llLastPage < 0) return true;
    // The last page ends the stream when it carries audio.
    std::vector<BYTE> page(static_cast<size_t>(m_llWholePages - m_llLastPage));
    if (page.size() < 27 || pread(fd, page.data(), page.size(), m_llLastPage) != static_cast<ssize_t>(page.size()))
        return false;
    ogg_page og{};
    og.header = page.data();
    og.header_len = 27 + page[26];
    og.body = page.data() + og.header_len;
    og.body_len = static_cast<long>(page.size()) - og.header_len;
    if (og.body_len < 0 || ogg_page_granulepos(&og) <= 0 || ogg_page_eos(&og)) return true;
    page[5] |= 0x04;
    ogg_page_checksum_set(&og);
    return pwrite(fd, page.data(), static_cast<size_t>(og.header_len), m_llLastPage) == og.header_len;
}

// Input is copied into m_block until a full second is gathered, while whole seconds already in the
// caller's buffer are encoded straight from it. For example, with a 176400-byte block holding
// 100000 bytes, a 200000-byte write adds 76400 to fill it, encodes the block, and keeps the
// remaining 123600.
bool COggEncode::WritePcm(const void* pBuf, UINT nBytes) {
    if (!IsOpen()) return false;
    if (m_bWriteFailed) return false;
    // Any data means a Flush is needed, even if it stays in m_block.
    if (nBytes > 0) m_bUnflushed = true;
    const BYTE* p = static_cast<const BYTE*>(pBuf);
    const size_t blockSize = m_block.size();
    if (m_nBlockFill > 0) {
        if (m_nBlockFill + nBytes < blockSize) {
            std::memcpy(&m_block[m_nBlockFill], p, nBytes);
            m_nBlockFill += nBytes;
            return true;
        }
        const size_t take = blockSize - m_nBlockFill;
        std::memcpy(&m_block[m_nBlockFill], p, take);
        EncodeBlock(m_block.data(), static_cast<UINT>(blockSize));
        m_nBlockFill = 0;
        p += take;
        nBytes -= static_cast<UINT>(take);
    }
    while (nBytes >= blockSize) {
        EncodeBlock(p, static_cast<UINT>(blockSize));
        p += blockSize;
        nBytes -= static_cast<UINT>(blockSize);
    }
    if (nBytes > 0) std::memcpy(m_block.data(), p, nBytes);
    m_nBlockFill = nBytes;
    return !m_bWriteFailed;
}

// De-interleaves one block into libvorbis's analysis planes, putting WAVE channel j into plane
// m_channelMap[j]. Each sample size is scaled to about -1..1: 8-bit is unsigned around 128, 16-bit
// is divided by 32768, 24-bit by 8388607 and 32-bit by 2^31.
bool COggEncode::EncodeBlock(const BYTE* pPcm, UINT nBytes) {
    const int frameBytes = m_nBytesPerSample * m_nChannels;
    const int frames = static_cast<int>(nBytes / frameBytes);
    if (frames <= 0) return false;
    float** buffer = vorbis_analysis_buffer(&m_vd, frames);
    for (int j = 0; j < m_nChannels; ++j) {
        float* dst = buffer[m_channelMap.empty() ? j : m_channelMap[j]];
        const BYTE* s = pPcm + j * m_nBytesPerSample;
        switch (m_nBytesPerSample) {
            case 1:
                for (int i = 0; i < frames; ++i, s += frameBytes) dst[i] = (static_cast<int>(s[0]) - 128) * 0.0078125f;
                break;
            case 2:
                for (int i = 0; i < frames; ++i, s += frameBytes)
                    dst[i] = static_cast<int16_t>(s[0] | (s[1] << 8)) / 32768.0f;
                break;
            case 3:
                for (int i = 0; i < frames; ++i, s += frameBytes) {
                    // The three bytes fill the top of a 32-bit word, and the shift right by 8
                    // carries the sign down: bytes 00 00 80 give -8388608.
                    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(s[0] << 8 | s[1] << 16 | s[2] << 24)) >> 8;
                    dst[i] = static_cast<float>(v / 8388607.0);
                }
                break;
            default:
                for (int i = 0; i < frames; ++i, s += frameBytes) {
                    int32_t v = static_cast<int32_t>(static_cast<uint32_t>(s[0] | s[1] << 8 | s[2] << 16) |
                                                     static_cast<uint32_t>(s[3]) << 24);
                    dst[i] = static_cast<float>(v / 2147483648.0);
                }
                break;
        }
    }
    // Tells libvorbis how many frames were filled; Drain then writes whatever pages are complete.
    vorbis_analysis_wrote(&m_vd, frames);
    Drain();
    return !m_bWriteFailed;
}

// Each ready block is analysed and passed through the bitrate manager, whose packets go into the
// stream, and each page that fills is written at once. After a page with the end-of-stream flag,
// no more pages are taken.
void COggEncode::Drain() {
    while (vorbis_analysis_blockout(&m_vd, &m_vb) == 1) {
        vorbis_analysis(&m_vb, nullptr);
        vorbis_bitrate_addblock(&m_vb);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&m_vd, &packet)) {
            ogg_stream_packetin(&m_os, &packet);
            ogg_page page;
            while (!m_bEndOfStream && ogg_stream_pageout(&m_os, &page) != 0) {
                WritePage(page);
                if (ogg_page_eos(&page)) m_bEndOfStream = true;
            }
        }
    }
}

// The partial block is encoded as a short block of its own, so all input given so far reaches the
// file.
bool COggEncode::Flush() {
    if (!IsOpen() || m_bWriteFailed) return false;
    if (!m_bUnflushed) return true;
    if (m_nBlockFill > 0) EncodeBlock(m_block.data(), static_cast<UINT>(m_nBlockFill));
    m_nBlockFill = 0;
    // The packets on a page of their own, though it is not full.
    ogg_page page;
    while (!m_bEndOfStream && ogg_stream_flush(&m_os, &page) != 0) WritePage(page);
    if (m_bWriteFailed) return false;
    // A failed sync counts as a write failure, so Close cuts the file back.
    if (!SyncFileData(m_pFile)) {
        m_bWriteFailed = true;
        return false;
    }
    m_bUnflushed = false;
    return true;
}

// After the last partial block, a write of 0 frames tells libvorbis the input has ended, and it
// emits the final packets with the end-of-stream flag.
bool COggEncode::Finish() {
    if (m_nBlockFill > 0) EncodeBlock(m_block.data(), static_cast<UINT>(m_nBlockFill));
    m_nBlockFill = 0;
    vorbis_analysis_wrote(&m_vd, 0);
    Drain();
    // Whatever the last packet left in the stream.
    ogg_page page;
    while (!m_bEndOfStream && ogg_stream_flush(&m_os, &page) != 0) WritePage(page);
    return !m_bWriteFailed;
}

// Frees the libogg and libvorbis state; m_bLibrary prevents freeing it twice or before Open set it
// up.
void COggEncode::ReleaseLibrary() {
    if (!m_bLibrary) return;
    ogg_stream_clear(&m_os);
    vorbis_block_clear(&m_vb);
    vorbis_dsp_clear(&m_vd);
    vorbis_comment_clear(&m_vc);
    vorbis_info_clear(&m_vi);
    m_bLibrary = false;
}

// Finish runs only when no write has failed. After a failure, the file is cut back to its last
// whole page, which is marked as the end of the stream. The result is false after any failed write
// or a failed fclose.
bool COggEncode::Close() {
    if (!IsOpen()) return true;
    bool ok = !m_bWriteFailed && Finish();
    ReleaseLibrary();
    if (m_bWriteFailed) {
        CutBack();
        ok = false;
    }
    if (std::fclose(m_pFile) != 0) ok = false;
    m_pFile = nullptr;
    m_channelMap.clear();
    m_block.clear();
    m_block.shrink_to_fit();
    m_nBlockFill = 0;
    m_page.clear();
    m_page.shrink_to_fit();
    return ok;
}
