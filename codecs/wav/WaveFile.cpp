#include "codecs/wav/WaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/text.h"

namespace {

// {00000001-0721-11D3-8644-C8C1CA000000}: ambisonic B-format, PCM samples.
constexpr GUID kSubtypeAmbisonicPcm = {0x00000001, 0x0721, 0x11D3, {0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00}};

// INFO texts and the broadcast coding history are kept up to these sizes;
// longer ones are read in part and the rest is skipped.
constexpr UINT64 kMaxInfoText = 64 * 1024;
constexpr UINT64 kMaxCodingHistory = 256;

constexpr UINT64 kHeaderBytes = 44;

// While writing: the bytes go to the file at once, the header's sizes are
// rewritten after every few seconds (without a sync: when the data reaches
// the disk is the caller's choice, through Flush).
constexpr UINT64 kHeaderSeconds = 2;

bool IsId(const char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

bool IsAnyId(const char* id, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (IsId(id, n)) return true;
    return false;
}

bool IsPrintableId(const char* id) {
    for (int i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>(id[i]);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

UINT64 Even(UINT64 n) { return (n + 1) & ~static_cast<UINT64>(1); }

// The sample container of a width: whole bytes, 1..4.
UINT ContainerBytes(int bits) {
    if (bits >= 1 && bits <= 32) return static_cast<UINT>((bits + 7) / 8);
    return 2;
}

void PutLE16(BYTE* p, UINT v) {
    p[0] = static_cast<BYTE>(v & 0xFF);
    p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
}
void PutLE32(BYTE* p, UINT64 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>((v >> (8 * i)) & 0xFF);
}

}  // namespace

CWaveFile::CWaveFile() { Reset(); }

CWaveFile::~CWaveFile() { Close(); }

void CWaveFile::Reset() {
    m_pFile = nullptr;
    m_bRead = true;
    m_strPath.clear();
    m_bBigEndian = false;
    m_wFormatTag = WAVE_FORMAT_PCM;
    m_nChannels = m_nSampleRate = m_nAvgBytesPerSec = m_nBlockAlign = m_nBitsPerSample = m_nBytesPerSample = 0;
    m_wExtSize = m_wValidBits = 0;
    m_dwChannelMask = 0;
    m_subFormat = GUID{};
    m_llFileLength = m_llDataStart = m_llDataSize = m_llDataEnd = 0;
    m_llMaxDataBytes = kMaxDataBytes;
    m_bSized = false;
    m_bWriteFailed = false;
    m_llRangeStartMs = m_llRangeEndMs = 0;
    m_bSeekPending = false;
    m_llSeekOffset = 0;
    m_llReadPos = 0;
    m_strTitle.clear();
    m_strArtist.clear();
    m_strCreationDate.clear();
    m_strComment.clear();
    m_strCopyright.clear();
    m_strSoftware = L"Veltrisco Soft";
    m_cuePoints.clear();
    m_sampleLoops.clear();
    std::memset(m_smplHeader, 0, sizeof(m_smplHeader));
    std::memset(m_acid, 0, sizeof(m_acid));
    m_bextDescription.clear();
    m_bextOriginator.clear();
    m_bextCodingHistory.clear();
    m_peakValues.clear();
    m_labels.clear();
}

void CWaveFile::SetFormat(int nSampleRate, int nBitsPerSample, int nChannels) {
    m_nBytesPerSample = ContainerBytes(nBitsPerSample);
    m_nBitsPerSample = 8 * m_nBytesPerSample;
    m_nChannels = static_cast<UINT>(nChannels);
    m_nSampleRate = static_cast<UINT>(nSampleRate);
    m_nBlockAlign = m_nChannels * m_nBytesPerSample;
    m_nAvgBytesPerSec = m_nBlockAlign * m_nSampleRate;
}

// ---------------------------------------------------------------------
// Low-level reading

bool CWaveFile::ReadBytes(void* p, size_t n) { return n == 0 || std::fread(p, 1, n, m_pFile) == n; }

bool CWaveFile::Read16(WORD* v) {
    BYTE b[2];
    if (!ReadBytes(b, 2)) return false;
    *v = m_bBigEndian ? static_cast<WORD>((b[0] << 8) | b[1]) : static_cast<WORD>((b[1] << 8) | b[0]);
    return true;
}

bool CWaveFile::Read32(DWORD* v) {
    BYTE b[4];
    if (!ReadBytes(b, 4)) return false;
    if (m_bBigEndian)
        *v = (static_cast<DWORD>(b[0]) << 24) | (static_cast<DWORD>(b[1]) << 16) | (static_cast<DWORD>(b[2]) << 8) | b[3];
    else
        *v = (static_cast<DWORD>(b[3]) << 24) | (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[1]) << 8) | b[0];
    return true;
}

bool CWaveFile::SeekTo(UINT64 pos) {
    if (pos > static_cast<UINT64>(INT64_MAX)) return false;
    return _fseeki64(m_pFile, static_cast<INT64>(pos), SEEK_SET) == 0;
}

UINT64 CWaveFile::Tell() const {
    INT64 p = _ftelli64(m_pFile);
    return p < 0 ? 0 : static_cast<UINT64>(p);
}

// ---------------------------------------------------------------------
// Opening

bool CWaveFile::Open(LPCWSTR lpszPath, bool bRead, int nSampleRate, int nBitsPerSample, int nChannels) {
    Close();
    if (!lpszPath || !*lpszPath) return false;
    m_bRead = bRead;
    if (bRead) {
        m_pFile = _wfopen(lpszPath, L"rb");
        if (!m_pFile) return false;
        if (!ReadChunks()) {
            std::fclose(m_pFile);
            Reset();
            return false;
        }
        m_llReadPos = 0;
    } else {
        if (nChannels < 1 || nChannels > 0xFFFF || nSampleRate < 1) return false;
        SetFormat(nSampleRate, nBitsPerSample, nChannels);
        m_pFile = _wfopen(lpszPath, L"wb");
        if (!m_pFile) {
            Reset();
            return false;
        }
        // Each write goes in at once: one that fails leaves in the file
        // exactly what went in, and says so then.
        std::setvbuf(m_pFile, nullptr, _IONBF, 0);
        m_llDataStart = kHeaderBytes;
        m_llClosedFrames = 0;
        // The placeholder: RIFF size 8, data size 0.  A reader takes a file
        // that was never finished by its length.  From here on the file is
        // a WAV file, empty until its data comes.
        if (!WriteHeader(8, 0)) {
            std::fclose(m_pFile);
            Reset();
            return false;
        }
    }
    m_strPath = lpszPath;
    return true;
}

bool CWaveFile::ReadFormat(DWORD size) {
    if (size < 16) return false;
    WORD tag = 0, channels = 0, blockAlign = 0, bits = 0;
    DWORD rate = 0, byteRate = 0;
    if (!Read16(&tag) || !Read16(&channels) || !Read32(&rate) || !Read32(&byteRate) || !Read16(&blockAlign) ||
        !Read16(&bits))
        return false;
    bool accepted = (tag == WAVE_FORMAT_PCM);
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        if (size < 40) return false;
        DWORD d1 = 0;
        WORD d2 = 0, d3 = 0;
        if (!Read16(&m_wExtSize) || !Read16(&m_wValidBits) || !Read32(&m_dwChannelMask) || !Read32(&d1) ||
            !Read16(&d2) || !Read16(&d3) || !ReadBytes(m_subFormat.Data4, 8))
            return false;
        m_subFormat.Data1 = d1;
        m_subFormat.Data2 = d2;
        m_subFormat.Data3 = d3;
        accepted = (m_subFormat == KSDATAFORMAT_SUBTYPE_PCM) || (m_subFormat == kSubtypeAmbisonicPcm);
    }
    // Integer PCM only: float, A-law, u-law, ADPCM and the rest are refused.
    if (!accepted || channels == 0) return false;
    m_wFormatTag = tag;
    SetFormat(static_cast<int>(rate), bits, channels);
    return true;
}

bool CWaveFile::ReadInfoText(UINT64 end, std::string* out) {
    const UINT64 here = Tell();
    const UINT64 n = std::min(end > here ? end - here : 0, kMaxInfoText);
    std::string buf(static_cast<size_t>(n), '\0');
    if (!ReadBytes(buf.data(), buf.size())) return false;
    size_t nul = buf.find('\0');
    if (nul != std::string::npos) buf.resize(nul);
    *out = std::move(buf);
    return true;
}

bool CWaveFile::ReadList() {
    DWORD size = 0;
    if (!Read32(&size)) return false;
    const UINT64 start = Tell();
    const UINT64 end = std::min(start + size, m_llFileLength);
    while (Tell() + 4 <= end) {
        char id[4];
        if (!ReadBytes(id, 4)) return false;
        if (IsId(id, "INFO") || IsId(id, "adtl")) continue;  // list types: no size
        if (IsId(id, "data")) {
            // A list that claims the data chunk: end it here so the outer
            // walk meets the data.
            return SeekTo(Tell() - 4);
        }
        DWORD sub = 0;
        if (!Read32(&sub)) return false;
        const UINT64 subStart = Tell();
        const UINT64 even = Even(sub);
        const UINT64 subEnd = std::min(subStart + even, end);
        if (IsAnyId(id, {"ISRC", "ICRD", "IPRD", "IENG", "ISBJ", "IARL", "INAM", "ICOP", "ISFT", "ICMT", "IART"})) {
            std::string text;
            if (even > 0 && !ReadInfoText(subEnd, &text)) return false;
            std::wstring wide = AnsiToWide(text);
            if (IsId(id, "INAM"))
                m_strTitle = wide;
            else if (IsId(id, "IART"))
                m_strArtist = wide;
            else if (IsId(id, "ICRD"))
                m_strCreationDate = wide;
            else if (IsId(id, "ICMT"))
                m_strComment = wide;
            else if (IsId(id, "ICOP"))
                m_strCopyright = wide;
            else if (IsId(id, "ISFT"))
                m_strSoftware = wide;
        } else if (IsId(id, "labl")) {
            DWORD cueId = 0;
            if (sub >= 4 && subStart + 4 <= end) {
                if (!Read32(&cueId)) return false;
                const UINT64 textLen = Even(sub - 4);
                if (textLen >= 1 && textLen <= 512 && Tell() + textLen <= end) {
                    std::string text(static_cast<size_t>(textLen), '\0');
                    if (!ReadBytes(text.data(), text.size())) return false;
                    text.resize(std::strlen(text.c_str()));
                    m_labels.push_back(std::move(text));
                }
            }
        } else {
            // DISP, note, ltxt and everything else: small ones are read (and
            // not used), large ones skipped; one larger than the whole list
            // ends the list.
            const bool known = IsAnyId(id, {"DISP", "note", "ltxt"});
            if (!known && sub > size) break;
            if (even >= 1 && even <= 512 && subStart + even <= end) {
                BYTE buf[512];
                if (!ReadBytes(buf, static_cast<size_t>(even))) return false;
            }
        }
        if (!SeekTo(std::max(subEnd, Tell()))) return false;
    }
    return SeekTo(std::max(end, Tell()));
}

UINT64 CWaveFile::ClipToFile(UINT64 bodyStart, UINT64 size) const { return std::min(bodyStart + size, m_llFileLength); }

bool CWaveFile::ReadChunks() {
    INT64 len = GetStreamSize64(m_pFile);
    if (len < 0 || !SeekTo(0)) return false;
    m_llFileLength = static_cast<UINT64>(len);

    ChunkWalk walk;
    for (bool first = true;; first = false) {
        char id[4];
        if (!ReadBytes(id, 4)) return false;
        const ChunkStep step = ReadChunk(id, first, walk);
        if (step == ChunkStep::Fail) return false;
        if (step == ChunkStep::End || Tell() + 4 >= m_llFileLength) break;
    }
    if (!walk.haveData) return false;
    return SeekTo(m_llDataStart);
}

CWaveFile::ChunkStep CWaveFile::ReadChunk(const char* id, bool first, ChunkWalk& walk) {
    const auto step = [](bool ok) { return ok ? ChunkStep::Next : ChunkStep::Fail; };
    if (IsId(id, "RIFF") || IsId(id, "RIFX")) {
        if (!first) return ChunkStep::Fail;
        m_bBigEndian = IsId(id, "RIFX");
        if (!Read32(&walk.riffSize)) return ChunkStep::Fail;
        if (m_llFileLength < static_cast<UINT64>(walk.riffSize) + 8) walk.riffSize = 0;
        walk.haveRiff = true;
        return ChunkStep::Next;
    }
    if (IsId(id, "WAVE")) {
        walk.haveWave = walk.haveRiff;
        return step(walk.haveRiff);
    }
    if (IsId(id, "fmt ")) return step(walk.haveRiff && walk.haveWave && ReadFmtChunk(walk));
    if (IsId(id, "fact")) return step(walk.haveRiff && walk.haveWave && SkipFactChunk());
    if (IsId(id, "PEAK")) return step(walk.haveFmt && ReadPeakChunk());
    if (IsId(id, "data")) return step(walk.haveFmt && ReadDataChunk(walk));
    if (IsId(id, "cue ")) return step(ReadCueChunk());
    if (IsId(id, "LIST") || IsId(id, "INFO")) return step(ReadList());
    if (IsId(id, "smpl")) return step(ReadSmplChunk());
    if (IsId(id, "acid")) return step(ReadAcidChunk());
    if (IsId(id, "bext")) return step(ReadBextChunk());
    const bool padded = IsAnyId(id, {"PAD ", "clm ", "DISP", "MEXT", "strc", "levl", "elmo", "afsp", "plst"});
    if (padded || IsPrintableId(id)) {
        DWORD size = 0;
        if (!Read32(&size)) return ChunkStep::End;  // an id with no room for its size: the walk is over
        const UINT64 body = Tell();
        return step(SeekTo(std::max(ClipToFile(body, padded ? Even(size) : size), body)));
    }
    // Not a chunk: try one byte further on, until an id lines up on a
    // multiple of 4.
    const UINT64 pos = Tell();
    if (pos % 4 == 0) return ChunkStep::End;
    return step(SeekTo(pos - 3));
}

bool CWaveFile::ReadFmtChunk(ChunkWalk& walk) {
    DWORD size = 0;
    if (!Read32(&size)) return false;
    const UINT64 end = ClipToFile(Tell(), size);
    if (!walk.haveFmt) {
        if (!ReadFormat(size)) return false;
        walk.haveFmt = true;
    }
    return SeekTo(std::max(end, Tell()));
}

bool CWaveFile::SkipFactChunk() {
    DWORD size = 0, frames = 0;
    if (!Read32(&size)) return false;
    const UINT64 end = ClipToFile(Tell(), size);
    if (size >= 4 && !Read32(&frames)) return false;
    return SeekTo(std::max(end, Tell()));
}

bool CWaveFile::ReadPeakChunk() {
    DWORD size = 0;
    if (!Read32(&size)) return false;
    if (static_cast<UINT64>(size) != 8 + 8 * static_cast<UINT64>(m_nChannels)) return false;
    DWORD version = 0, stamp = 0;
    if (!Read32(&version) || !Read32(&stamp)) return false;
    m_peakValues.clear();
    for (UINT c = 0; c < m_nChannels; ++c) {
        DWORD bits = 0, where = 0;
        if (!Read32(&bits) || !Read32(&where)) return false;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        m_peakValues.push_back(v);
    }
    return true;
}

bool CWaveFile::ReadDataChunk(ChunkWalk& walk) {
    DWORD size = 0;
    if (!Read32(&size)) return false;
    const UINT64 fileLen = m_llFileLength;
    const UINT64 start = Tell();
    UINT64 dataSize = size;
    // A recording that never finished (ours, with the placeholder header,
    // or another recorder's): a data chunk of size 0 that the RIFF size
    // leaves nothing after is the last chunk, and the rest of the file is
    // its data.  A RIFF size past the end of the file was taken as 0.
    if (size == 0 && (walk.riffSize == 0 || static_cast<UINT64>(walk.riffSize) + 8 <= start))
        dataSize = fileLen - start;
    if (dataSize > fileLen - start) dataSize = fileLen - start;
    m_llDataStart = start;
    m_llDataSize = dataSize;
    m_llDataEnd = (start + dataSize < fileLen) ? start + dataSize : 0;
    walk.haveData = true;
    return SeekTo(start + dataSize);
}

bool CWaveFile::ReadCueChunk() {
    DWORD size = 0, count = 0;
    if (!Read32(&size)) return false;
    const UINT64 end = ClipToFile(Tell(), size);
    if (size >= 4) {
        if (!Read32(&count)) return false;
        const UINT64 fit = std::min<UINT64>(count, (size - 4) / 24);
        if (count <= 10 && Tell() + fit * 24 <= m_llFileLength) {
            m_cuePoints.clear();
            for (UINT64 k = 0; k < fit; ++k) {
                CuePoint p{};
                if (!Read32(&p.dwId) || !Read32(&p.dwPosition) || !Read32(&p.fccChunk) ||
                    !Read32(&p.dwChunkStart) || !Read32(&p.dwBlockStart) || !Read32(&p.dwSampleOffset))
                    return false;
                m_cuePoints.push_back(p);
            }
        }
    }
    return SeekTo(std::max(end, Tell()));
}

bool CWaveFile::ReadSmplChunk() {
    DWORD size = 0;
    if (!Read32(&size)) return false;
    const UINT64 body = Tell();
    const UINT64 limit = ClipToFile(body, size);
    if (size >= 36 && body + 36 <= m_llFileLength) {
        for (DWORD& v : m_smplHeader)
            if (!Read32(&v)) return false;
        m_sampleLoops.clear();
        while (Tell() + 24 <= limit) {
            SampleLoop l{};
            if (!Read32(&l.dwId) || !Read32(&l.dwType) || !Read32(&l.dwStart) || !Read32(&l.dwEnd) ||
                !Read32(&l.dwFraction) || !Read32(&l.dwPlayCount))
                return false;
            if (m_sampleLoops.size() < 16) m_sampleLoops.push_back(l);
        }
    }
    return SeekTo(std::max(ClipToFile(body, Even(size)), Tell()));
}

bool CWaveFile::ReadAcidChunk() {
    DWORD size = 0;
    if (!Read32(&size)) return false;
    const UINT64 body = Tell();
    if (size >= 24 && body + 24 <= m_llFileLength && !ReadBytes(m_acid, sizeof m_acid)) return false;
    return SeekTo(std::max(ClipToFile(body, Even(size)), Tell()));
}

bool CWaveFile::ReadBextChunk() {
    DWORD size = 0;
    if (!Read32(&size)) return false;
    const UINT64 body = Tell();
    const UINT64 end = ClipToFile(body, size);
    if (size >= 602 && body + 602 <= m_llFileLength) {
        char description[256], originator[32], reference[32], date[10], time[8];
        DWORD timeLow = 0, timeHigh = 0;
        WORD version = 0;
        BYTE umid[64];
        if (!ReadBytes(description, sizeof description) || !ReadBytes(originator, sizeof originator) ||
            !ReadBytes(reference, sizeof reference) || !ReadBytes(date, sizeof date) ||
            !ReadBytes(time, sizeof time) || !Read32(&timeLow) || !Read32(&timeHigh) || !Read16(&version) ||
            !ReadBytes(umid, sizeof umid) || !SeekTo(Tell() + 190))
            return false;
        m_bextDescription.assign(description, strnlen(description, sizeof description));
        m_bextOriginator.assign(originator, strnlen(originator, sizeof originator));
        if (size >= 603) {
            const UINT64 here = Tell();
            const UINT64 n = std::min<UINT64>({size - 602ull, kMaxCodingHistory, end > here ? end - here : 0});
            std::string history(static_cast<size_t>(n), '\0');
            if (!ReadBytes(history.data(), history.size())) return false;
            m_bextCodingHistory.assign(history.c_str());
        }
    }
    return SeekTo(std::max(end, Tell()));
}

// ---------------------------------------------------------------------
// Reading samples and seeking

UINT CWaveFile::ReadPcm(BYTE* pBuf, UINT nBytes) {
    if (!m_pFile || !m_bRead || !pBuf || m_nBlockAlign == 0) return 0;
    if (m_bSeekPending.exchange(false)) {
        const UINT64 off = m_llSeekOffset.load();
        if (!SeekTo(m_llDataStart + off)) return 0;
        m_llReadPos = off;
    }
    const UINT64 pos = m_llReadPos.load();
    UINT64 want = nBytes;
    if (m_llRangeEndMs > 0) {
        unsigned __int128 endByte = static_cast<unsigned __int128>(m_llRangeEndMs) * m_nAvgBytesPerSec / 1000;
        endByte -= endByte % m_nBlockAlign;
        if (pos >= endByte) return 0;
        want = std::min<UINT64>(want, static_cast<UINT64>(endByte - pos));
    }
    want -= want % m_nBlockAlign;
    if (pos >= m_llDataSize) return 0;
    want = std::min(want, m_llDataSize - pos);
    want -= want % m_nBlockAlign;
    if (want == 0) return 0;

    const size_t got = std::fread(pBuf, 1, static_cast<size_t>(want), m_pFile);
    if (m_bBigEndian && m_nBytesPerSample > 1) {
        const size_t w = m_nBytesPerSample;
        for (size_t k = 0; k + w <= got; k += w) std::reverse(pBuf + k, pBuf + k + w);
    }
    m_llReadPos = pos + got;
    return static_cast<UINT>(got);
}

UINT64 CWaveFile::DurationMs() const {
    if (m_nAvgBytesPerSec == 0) return 0;
    UINT64 size = m_llDataSize;
    if (!m_bRead && size == 0 && m_pFile) {
        UINT64 here = Tell();
        size = here > m_llDataStart ? here - m_llDataStart : 0;
    }
    return static_cast<UINT64>(static_cast<unsigned __int128>(size) * 1000 / m_nAvgBytesPerSec);
}

// The byte offset of the fraction num / den of the data (0..1), rounded
// down to a whole block; exact integer arithmetic, so that a time that
// falls on a frame lands on that frame.
UINT64 CWaveFile::OffsetFor(unsigned __int128 num, unsigned __int128 den) const {
    if (den == 0) return 0;
    if (num > den) num = den;
    auto off = static_cast<UINT64>(num * m_llDataSize / den);
    if (m_nBlockAlign) off -= off % m_nBlockAlign;
    return std::min(off, m_llDataSize);
}

void CWaveFile::SeekMs(__int64 llMs) {
    if (llMs < 0 || !m_bRead || !m_pFile) return;
    const UINT64 dur = DurationMs();
    if (dur == 0) return;
    m_llSeekOffset = OffsetFor(static_cast<UINT64>(llMs), dur);
    m_bSeekPending = true;
}

void CWaveFile::Seek(__int64 llNum, __int64 llDen, bool bInRange) {
    if (llDen <= 0 || llNum < 0 || llNum > llDen || !m_bRead || !m_pFile) return;
    const UINT64 dur = DurationMs();
    if (dur == 0) return;
    using U = unsigned __int128;
    if (!bInRange) {
        m_llSeekOffset = OffsetFor(static_cast<U>(llNum), static_cast<U>(llDen));
    } else {
        // target = start + num / den x (end - start), as a fraction of the
        // duration.
        const auto start = static_cast<UINT64>(m_llRangeStartMs);
        const UINT64 end = m_llRangeEndMs > 0 ? static_cast<UINT64>(m_llRangeEndMs) : dur;
        const UINT64 span = end > start ? end - start : 0;
        const U target = static_cast<U>(start) * static_cast<U>(llDen) + static_cast<U>(llNum) * span;
        m_llSeekOffset = OffsetFor(target, static_cast<U>(llDen) * dur);
    }
    m_bSeekPending = true;
}

void CWaveFile::SetRange(__int64 llStartMs, __int64 llEndMs) {
    const UINT64 dur = DurationMs();
    if (llStartMs > 0) m_llRangeStartMs = llStartMs;
    if (llEndMs > 0 && static_cast<UINT64>(llEndMs) < dur) m_llRangeEndMs = llEndMs;
    if (llStartMs > 0) SeekMs(llStartMs);
}

UINT64 CWaveFile::GetDuration(bool bSeconds, bool bInRange) const {
    UINT64 ms = DurationMs();
    if (bInRange) {
        const UINT64 e = m_llRangeEndMs > 0 ? static_cast<UINT64>(m_llRangeEndMs) : ms;
        const auto s = static_cast<UINT64>(m_llRangeStartMs);
        ms = e > s ? e - s : 0;
    }
    return bSeconds ? ms / 1000 : ms;
}

UINT64 CWaveFile::GetPosition(bool bSeconds, bool bInRange) const {
    if (!m_pFile || m_nAvgBytesPerSec == 0) return 0;
    UINT64 bytes;
    if (m_bRead) {
        bytes = std::min(m_llReadPos.load(), m_llDataSize);
    } else {
        bytes = m_llDataSize;
    }
    UINT64 ms = static_cast<UINT64>(static_cast<unsigned __int128>(bytes) * 1000 / m_nAvgBytesPerSec);
    if (bInRange) {
        const auto s = static_cast<UINT64>(m_llRangeStartMs);
        ms = ms > s ? ms - s : 0;
    }
    return bSeconds ? ms / 1000 : ms;
}

// ---------------------------------------------------------------------
// Writing

bool CWaveFile::WriteHeader(UINT64 riffSize, UINT64 dataSize) {
    BYTE h[kHeaderBytes];
    FillHeader(h, riffSize, dataSize);
    return std::fwrite(h, 1, sizeof h, m_pFile) == sizeof h;
}

void CWaveFile::FillHeader(BYTE* h, UINT64 riffSize, UINT64 dataSize) const {
    std::memcpy(h, "RIFF", 4);
    PutLE32(h + 4, riffSize);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLE32(h + 16, 16);
    PutLE16(h + 20, WAVE_FORMAT_PCM);
    PutLE16(h + 22, m_nChannels);
    PutLE32(h + 24, m_nSampleRate);
    PutLE32(h + 28, m_nAvgBytesPerSec);
    PutLE16(h + 32, m_nBlockAlign);
    PutLE16(h + 34, m_nBitsPerSample);
    std::memcpy(h + 36, "data", 4);
    PutLE32(h + 40, dataSize);
}

bool CWaveFile::WritePcm(const BYTE* pBuf, UINT nBytes) {
    if (!m_pFile || m_bRead || !pBuf || nBytes == 0) return false;
    // Past this the 32-bit sizes of the header would wrap: refuse the
    // block; the file written so far stays valid.
    if (m_llDataSize + nBytes > m_llMaxDataBytes) {
        errno = EFBIG;  // the reason the caller reports
        return false;
    }
    if (m_bWriteFailed) return false;
    const size_t n = std::fwrite(pBuf, 1, nBytes, m_pFile);
    m_llDataSize += n;
    if (n != nBytes) {
        m_bWriteFailed = true;
        return false;
    }
    const UINT64 second = m_nAvgBytesPerSec ? m_nAvgBytesPerSec : 1;
    // At every few seconds of sound, whatever Flush did in between: the
    // header then never lags the data by more than that.  The first data
    // gets its sizes at once: readers take the placeholder's data as
    // running to the end of the file, whatever part of a frame ends it.
    const UINT64 period = kHeaderSeconds * second;
    if (!m_bSized || m_llDataSize / period != (m_llDataSize - n) / period) return RefreshHeader();
    return true;
}

bool CWaveFile::RefreshHeader() {
    // The sizes of the data written so far: what the header will say at
    // the close, should the program never get there.
    const UINT64 len = kHeaderBytes + m_llDataSize;
    bool ok = std::fflush(m_pFile) == 0;
    ok = ok && SeekTo(0) && WriteHeader(len - 8, m_llDataSize);
    // Back to where the data ends, not to the end of the file: a file cut
    // short meanwhile stays shorter than what was written.
    ok = SeekTo(len) && ok;
    ok = std::fflush(m_pFile) == 0 && ok;
    if (ok) m_bSized = true;
    else m_bWriteFailed = true;
    return ok;
}

bool CWaveFile::Flush() {
    if (!m_pFile || m_bRead || m_bWriteFailed) return false;
    bool ok = RefreshHeader();
    // Files that cannot be synced (EINVAL, EROFS) are written all the same;
    // a device error or a full disk is a failed write.
    if (ok && ::fdatasync(::fileno(m_pFile)) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT)) {
        m_bWriteFailed = true;
        ok = false;
    }
    return ok;
}

bool CWaveFile::StartOver() {
    if (!m_pFile || m_bRead || m_bWriteFailed) return false;
    m_llDataSize = 0;
    m_bSized = false;
    const bool ok = std::fflush(m_pFile) == 0 && ::ftruncate(::fileno(m_pFile), 0) == 0 && SeekTo(0) &&
                    WriteHeader(8, 0) && std::fflush(m_pFile) == 0;
    if (!ok) m_bWriteFailed = true;
    return ok;
}

int CWaveFile::FileNumber() const { return m_pFile ? ::fileno(m_pFile) : -1; }

bool CWaveFile::CloseCutBack() {
    // The stream's buffer holds bytes that did not go in: they never will.
    __fpurge(m_pFile);
    const int fd = ::fileno(m_pFile);
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        const UINT64 size = static_cast<UINT64>(st.st_size);
        const UINT64 block = m_nBlockAlign ? m_nBlockAlign : 1;
        const UINT64 data = size > kHeaderBytes ? std::min<UINT64>((size - kHeaderBytes) / block * block, kMaxDataBytes) : 0;
        BYTE h[kHeaderBytes];
        FillHeader(h, kHeaderBytes - 8 + data, data);
        const bool cut = ::ftruncate(fd, static_cast<off_t>(kHeaderBytes + data)) == 0 &&
                         ::pwrite(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
        (void)cut;  // the close fails either way
        m_llClosedFrames = data / block;
    }
    std::fclose(m_pFile);
    m_pFile = nullptr;
    Reset();
    // Not the file that was written: what the failed write held is not in.
    return false;
}

bool CWaveFile::Close() {
    // What the stream holds must go in before the sizes are taken.
    if (m_pFile && !m_bRead && !m_bWriteFailed && std::fflush(m_pFile) != 0) m_bWriteFailed = true;
    if (m_pFile && !m_bRead && m_bWriteFailed) return CloseCutBack();
    bool ok = true;
    if (m_pFile) {
        if (!m_bRead) {
            ok = _fseeki64(m_pFile, 0, SEEK_END) == 0;
            const UINT64 len = ok ? Tell() : 0;
            if (ok) {
                m_llDataEnd = len;
                const UINT64 riff = len >= 8 ? len - 8 : 8;
                const UINT64 data = len > kHeaderBytes ? len - kHeaderBytes : 0;
                ok = riff <= 0xFFFFFFFFull && data <= 0xFFFFFFFFull && SeekTo(0) && WriteHeader(riff, data);
                m_llClosedFrames = m_nBlockAlign ? data / m_nBlockAlign : 0;
            }
            if (std::fflush(m_pFile) != 0) ok = false;
        }
        if (std::fclose(m_pFile) != 0) ok = false;
        m_pFile = nullptr;
    }
    Reset();
    return ok;
}
