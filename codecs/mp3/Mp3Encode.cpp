#include "codecs/mp3/Mp3Encode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "codecs/mp3/Id3v2Check.h"
#include "codecs/mp3/Mp3FileEnd.h"
#include "codecs/mp3/Mp3Frame.h"
#include "codecs/seam/FileSync.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/text.h"

CMp3Encode::CMp3Encode(LPCWSTR lpszDllName) : m_strDllName(lpszDllName) {}

CMp3Encode::~CMp3Encode() {
    // A stream still open is finished, so the file keeps its last frames.
    if (IsOpen()) Close();
    if (m_nClosedFile >= 0) close(m_nClosedFile);
    FreeEncoderDll();
}

int CMp3Encode::TakeClosedFile() {
    const int fd = m_nClosedFile;
    m_nClosedFile = -1;
    return fd;
}

// ---------------------------------------------------------------------
// Bit-rate rules

int CMp3Encode::GetDefaultBitrate(int nSampleRate, int nChannels) {
    int kbps;
    switch (nSampleRate) {
    case 8000:
    case 11025:
    case 12000:
        kbps = 16;
        break;
    case 16000:
        kbps = 24;
        break;
    case 22050:
        kbps = 32;
        break;
    case 24000:
        kbps = 40;
        break;
    case 32000:
        kbps = 48;
        break;
    case 44100:
        kbps = 64;
        break;
    case 48000:
        kbps = 80;
        break;
    default:
        return 64;
    }
    return nChannels == 2 ? kbps * 2 : kbps;
}

static void BitrateRange(int nSampleRate, int& lo, int& hi) {
    if (nSampleRate <= 12000) {
        lo = 8;
        hi = 128;
    } else if (nSampleRate < 32000) {
        lo = 8;
        hi = 160;
    } else {
        lo = 32;
        hi = 320;
    }
}

bool CMp3Encode::IsValidBitrate(int nSampleRate, int nKbps) {
    int lo, hi;
    BitrateRange(nSampleRate, lo, hi);
    return nKbps >= lo && nKbps <= hi;
}

int CMp3Encode::ClampBitrate(int nSampleRate, int nKbps, bool bMin) {
    int lo, hi;
    BitrateRange(nSampleRate, lo, hi);
    if (nKbps >= lo && nKbps <= hi) return nKbps;
    return bMin ? lo : hi;
}

void CMp3Encode::FillConfig(BE_CONFIG& cfg, int nSampleRate, int nChannels, BOOL bJointStereo, int nBitrate,
                            int nMaxBitrate, int nVbrQuality, int nAbrKbps, int nResampleRate, int nVbrMethod,
                            BOOL bCopyright, BOOL bOriginal, BOOL bPrivate) {
    std::memset(&cfg, 0, sizeof cfg);
    auto& c = cfg.format.LHV1;
    const int method = (nVbrMethod >= VBR_METHOD_NONE && nVbrMethod <= VBR_METHOD_ABR) ? nVbrMethod : VBR_METHOD_NONE;
    const bool vbr = method >= 0;

    cfg.dwConfig = BE_CONFIG_LAME;
    c.dwStructVersion = 1;
    c.dwStructSize = sizeof(BE_CONFIG);
    c.dwSampleRate = static_cast<DWORD>(nSampleRate);
    c.dwReSampleRate = static_cast<DWORD>(nResampleRate);
    if (nChannels == 1) c.nMode = BE_MP3_MODE_MONO;
    else c.nMode = bJointStereo ? BE_MP3_MODE_JSTEREO : BE_MP3_MODE_STEREO;
    if (vbr) {
        c.dwBitrate = static_cast<DWORD>(ClampBitrate(nSampleRate, nBitrate, true));
        c.dwMaxBitrate = static_cast<DWORD>(ClampBitrate(nSampleRate, nMaxBitrate, false));
    } else {
        c.dwBitrate = static_cast<DWORD>(IsValidBitrate(nSampleRate, nBitrate) ? nBitrate
                                                                               : GetDefaultBitrate(nSampleRate, nChannels));
        c.dwMaxBitrate = 0;
    }
    c.nPreset = LQP_NOPRESET;
    c.dwMpegVersion = nSampleRate > 12000 ? MPEG1 : MPEG2;
    c.bPrivate = bPrivate ? TRUE : FALSE;
    c.bCopyright = bCopyright ? TRUE : FALSE;
    c.bOriginal = bOriginal ? TRUE : FALSE;
    c.bWriteVBRHeader = vbr ? TRUE : FALSE;
    c.bEnableVBR = vbr ? TRUE : FALSE;
    c.nVBRQuality = nVbrQuality;
    if (method == VBR_METHOD_ABR) {
        const int abr = IsValidBitrate(nSampleRate, nAbrKbps) ? nAbrKbps : GetDefaultBitrate(nSampleRate, nChannels);
        c.dwVbrAbr_bps = static_cast<DWORD>(abr) * 1000;
    }
    c.nVbrMethod = static_cast<VBRMETHOD>(method);
}

// ---------------------------------------------------------------------
// The library

bool CMp3Encode::LoadEncoderDll() {
    if (m_bLoaded) return true;
    std::wstring folder = GetModulePath(nullptr);
    size_t slash = folder.rfind(L'/');
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
    m_strDllPath = folder + m_strDllName;
    m_hDll = LoadLibraryW(m_strDllPath.c_str());
    m_bLoaded = m_hDll != nullptr;
    return m_bLoaded;
}

void CMp3Encode::FreeEncoderDll() {
    if (m_hDll) FreeLibrary(m_hDll);
    m_hDll = nullptr;
    m_bLoaded = false;
    m_beInitStream = nullptr;
    m_beEncodeChunk = nullptr;
    m_beDeinitStream = nullptr;
    m_beCloseStream = nullptr;
    m_beVersion = nullptr;
    m_beWriteVBRHeader = nullptr;
    m_beWriteInfoTag = nullptr;
}

template <typename T>
static T Bind(HMODULE h, const char* name) {
    return reinterpret_cast<T>(GetProcAddress(h, name));
}

// ---------------------------------------------------------------------
// Stream

bool CMp3Encode::Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, BOOL bJointStereo,
                      int nBitrate, int nMaxBitrate, int nVbrQuality, int nAbrKbps, int nResampleRate,
                      int nVbrMethod, BOOL bCopyright, BOOL bOriginal, BOOL bPrivate) {
    // The earlier stream is finished under its own path.
    if (IsOpen()) Close();
    if (m_nClosedFile >= 0) close(TakeClosedFile());
    m_strPath = lpszPath ? lpszPath : L"";
    m_lastError = ErrorReport{};

    if (!LoadEncoderDll()) {
        m_lastError.kind = ErrorKind::Mp3EncoderInit;
        m_lastError.file = m_strDllPath.c_str();
        m_lastError.systemError = static_cast<unsigned long>(GetLastError());
        return false;
    }

    // Everything the stream needs is checked before the output file is
    // created, so a failed Open leaves no file behind.
    m_beInitStream = Bind<BEINITSTREAM>(m_hDll, "beInitStream");
    m_beEncodeChunk = Bind<BEENCODECHUNK>(m_hDll, "beEncodeChunk");
    m_beDeinitStream = Bind<BEDEINITSTREAM>(m_hDll, "beDeinitStream");
    m_beCloseStream = Bind<BECLOSESTREAM>(m_hDll, "beCloseStream");
    m_beVersion = Bind<BEVERSION>(m_hDll, "beVersion");
    m_beWriteVBRHeader = Bind<BEWRITEVBRHEADER>(m_hDll, "beWriteVBRHeader");
    m_beWriteInfoTag = Bind<BEWRITEINFOTAG>(m_hDll, "beWriteInfoTag");  // optional
    if (!m_beInitStream || !m_beEncodeChunk || !m_beDeinitStream || !m_beCloseStream || !m_beVersion ||
        !m_beWriteVBRHeader)
        return false;
    if (m_strPath.IsEmpty()) return false;

    m_nSampleRate = nSampleRate;
    m_nBitsPerSample = nBitsPerSample;
    m_nChannels = nChannels;

    m_beVersion(&m_beVersionInfo);
    FillConfig(m_beConfig, nSampleRate, nChannels, bJointStereo, nBitrate, nMaxBitrate, nVbrQuality, nAbrKbps,
               nResampleRate, nVbrMethod, bCopyright, bOriginal, bPrivate);
    m_bVbr = m_beConfig.format.LHV1.bEnableVBR != FALSE;

    m_dwSamples = 0;
    m_dwBufferSize = 0;
    m_hbeStream = 0;
    m_err = m_beInitStream(&m_beConfig, &m_dwSamples, &m_dwBufferSize, &m_hbeStream);
    if (m_err != BE_ERR_SUCCESSFUL || m_dwSamples == 0 || m_dwBufferSize == 0) {
        if (m_err == BE_ERR_SUCCESSFUL) m_beCloseStream(m_hbeStream);
        return false;
    }
    m_bStreamLive = true;

    // Read back too: a file cut after a failed write, the tag put before it.
    m_pFile = _wfopen(m_strPath.c_str(), L"w+b");
    if (!m_pFile) {
        FailStream();
        return false;
    }
    // What the library gives back for a chunk goes out in one write, at
    // once: a stop anywhere leaves everything given back until then (its
    // last frame may be cut, which readers step over).
    std::setvbuf(m_pFile, nullptr, _IONBF, 0);
    if (!m_room.empty() && std::fwrite(m_room.data(), 1, m_room.size(), m_pFile) != m_room.size()) {
        // The file is left empty; errno keeps the reason.
        const int why = errno;
        const int cut = ftruncate(fileno(m_pFile), 0);
        (void)cut;
        std::fclose(m_pFile);
        m_pFile = nullptr;
        FailStream();
        errno = why;
        return false;
    }

    m_output.assign(m_dwBufferSize, 0);
    m_input.assign(static_cast<size_t>(m_dwSamples) * 2, 0);
    m_pending.clear();
    m_pending.reserve(m_input.size());
    m_bUnsynced = false;
    m_bWriteFailed = false;
    m_head.clear();
    m_bHeadKept = false;
    m_bStartedOver = false;
    m_llOutPos = m_llFrameAt = m_llSkip = 0;
    m_bFramesKnown = true;
    m_llPcmFrames = 0;
    m_llFileSamples = 0;
    return true;
}

void CMp3Encode::KeepHead() {
    m_bHeadKept = true;
    const int fd = fileno(m_pFile);
    BYTE b[10];
    INT64 at = 0;
    if (pread(fd, b, sizeof b, 0) == static_cast<ssize_t>(sizeof b)) at = static_cast<INT64>(id3v2::TagSize(b, sizeof b));
    // The library's first frame keeps the place of the VBR/info header
    // (nothing but zeros after its header until the close writes it), or
    // holds it (after the side information, and a CRC when there is one):
    // the audio begins after it.
    std::vector<BYTE> look(4096);
    const ssize_t got = pread(fd, look.data(), look.size(), at);
    Mp3FrameHeader h;
    if (got >= 4 && ParseFrameHeader(look.data(), h) && h.bytes <= static_cast<size_t>(got)) {
        const size_t tag = SideInfoEnd(h) + ((h.bits & 0x00010000) ? 0 : 2);
        const bool info = tag + 4 <= h.bytes && (std::memcmp(&look[tag], "Xing", 4) == 0 ||
                                                  std::memcmp(&look[tag], "Info", 4) == 0);
        const bool placeholder =
            std::all_of(look.begin() + 4, look.begin() + static_cast<long>(h.bytes), [](BYTE b) { return b == 0; });
        if (info || placeholder) at += static_cast<INT64>(h.bytes);
    }
    m_head.resize(static_cast<size_t>(at));
    if (pread(fd, m_head.data(), m_head.size(), 0) != static_cast<ssize_t>(m_head.size())) m_head.clear();
}

bool CMp3Encode::StartOver() {
    if (!m_pFile || !m_bStreamLive || m_bWriteFailed || !m_bFramesKnown) return false;
    const int fd = fileno(m_pFile);
    if (ftruncate(fd, 0) != 0 || !WriteAllAt(fd, m_head.data(), m_head.size(), 0) ||
        _fseeki64(m_pFile, static_cast<INT64>(m_head.size()), SEEK_SET) != 0) {
        m_bWriteFailed = true;
        return false;
    }
    m_bStartedOver = true;
    m_bUnsynced = true;
    // The frames go on from the next whole one.
    m_llSkip = m_llFrameAt - m_llOutPos;
    return true;
}

// Closes the library's stream after an error; later calls leave it alone.
void CMp3Encode::FailStream() {
    if (m_bStreamLive) m_beCloseStream(m_hbeStream);
    m_bStreamLive = false;
}

bool CMp3Encode::EncodeChunk(DWORD nSamples, const BYTE* pInput) {
    if (pInput != m_input.data()) std::memcpy(m_input.data(), pInput, static_cast<size_t>(nSamples) * 2);
    DWORD outBytes = 0;
    m_err = m_beEncodeChunk(m_hbeStream, nSamples, reinterpret_cast<SHORT*>(m_input.data()), m_output.data(),
                            &outBytes);
    if (m_err != BE_ERR_SUCCESSFUL || outBytes > m_output.size()) {
        FailStream();
        return false;
    }
    if (outBytes == 0) return true;
    if (m_bWriteFailed) return false;
    m_bUnsynced = true;
    if (WriteOutput(m_output.data(), outBytes)) {
        if (!m_bHeadKept) KeepHead();
        return true;
    }
    m_bWriteFailed = true;
    return false;
}

bool CMp3Encode::WriteOutput(const BYTE* p, size_t n) {
    // Where the frames begin: the library's output need not end on one.
    const INT64 end = m_llOutPos + static_cast<INT64>(n);
    const auto byteAt = [&](INT64 q) { return q >= m_llOutPos ? p[q - m_llOutPos] : m_carry[q - m_llOutPos + 3]; };
    while (m_bFramesKnown && m_llFrameAt + 4 <= end) {
        const BYTE h[4] = {byteAt(m_llFrameAt), byteAt(m_llFrameAt + 1), byteAt(m_llFrameAt + 2),
                           byteAt(m_llFrameAt + 3)};
        Mp3FrameHeader fh;
        m_bFramesKnown = ParseFrameHeader(h, fh) && fh.bytes > 0;
        m_llFrameAt += static_cast<INT64>(fh.bytes);
    }
    for (size_t i = n > 3 ? n - 3 : 0; i < n; ++i) {
        m_carry[0] = m_carry[1];
        m_carry[1] = m_carry[2];
        m_carry[2] = p[i];
    }
    m_llOutPos = end;
    // After a start over the rest of the frame it cut goes nowhere.
    const size_t skip = static_cast<size_t>(std::min<INT64>(m_llSkip, static_cast<INT64>(n)));
    m_llSkip -= static_cast<INT64>(skip);
    return std::fwrite(p + skip, 1, n - skip, m_pFile) == n - skip;
}

bool CMp3Encode::Flush() {
    if (!m_pFile || !m_bStreamLive || m_bWriteFailed) return false;
    if (!m_bUnsynced) return true;
    if (!SyncFileData(m_pFile)) {
        m_bWriteFailed = true;
        return false;
    }
    m_bUnsynced = false;
    return true;
}

bool CMp3Encode::WritePcm(const void* pBuf, UINT nBytes) {
    if (!m_pFile || !m_bStreamLive) return false;
    if (nBytes && !pBuf) return false;
    m_llPcmFrames += nBytes / (2u * static_cast<UINT>(m_nChannels > 0 ? m_nChannels : 1));
    const BYTE* p = static_cast<const BYTE*>(pBuf);
    const size_t frame = m_input.size();
    size_t left = nBytes;

    // Complete the pending chunk first.
    if (!m_pending.empty()) {
        size_t take = frame - m_pending.size();
        if (take > left) take = left;
        m_pending.insert(m_pending.end(), p, p + take);
        p += take;
        left -= take;
        if (m_pending.size() < frame) return true;
        bool ok = EncodeChunk(m_dwSamples, m_pending.data());
        m_pending.clear();
        if (!ok) return false;
    }
    while (left >= frame) {
        if (!EncodeChunk(m_dwSamples, p)) return false;
        p += frame;
        left -= frame;
    }
    m_pending.assign(p, p + left);
    return true;
}

bool CMp3Encode::Close() {
    if (!m_pFile) return false;
    bool ok = m_bStreamLive;

    // After a failed write nothing more goes in; the stream is finished all
    // the same, for its header.
    if (m_bStreamLive && !m_bWriteFailed && m_pending.size() >= 2) {
        if (!EncodeChunk(static_cast<DWORD>(m_pending.size() / 2), m_pending.data())) ok = false;
    }
    m_pending.clear();

    if (m_bStreamLive) {
        DWORD outBytes = 0;
        m_err = m_beDeinitStream(m_hbeStream, m_output.data(), &outBytes);
        if (m_err != BE_ERR_SUCCESSFUL || outBytes > m_output.size()) {
            FailStream();
            ok = false;
        } else if (!m_bWriteFailed && outBytes && !WriteOutput(m_output.data(), outBytes)) {
            m_bWriteFailed = true;
        }
    }

    m_input.clear();
    m_input.shrink_to_fit();
    m_output.clear();
    m_output.shrink_to_fit();
    m_pending.shrink_to_fit();

    // The header goes into the finished file, VBR or not.  The library
    // writes it by a path: the one that leads to this file's descriptor,
    // wherever the file is now.
    const int fd = fileno(m_pFile);
    if (m_bStreamLive) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (m_beWriteInfoTag) {
            m_beWriteInfoTag(m_hbeStream, path.c_str());
            m_beCloseStream(m_hbeStream);
        } else {
            m_beCloseStream(m_hbeStream);
            m_beWriteVBRHeader(path.c_str());
        }
        m_bStreamLive = false;
    }
    m_hbeStream = 0;
    m_llFileSamples = m_llPcmFrames;
    // After a failed write part of a frame may be in: the file ends after
    // its last whole one (its head stays).  After a start over the header the library
    // wrote counts the frames that went before it.  Either way the
    // header is made to describe the frames that are in the file.
    if (m_bWriteFailed || m_bStartedOver) {
        UINT64 samples = 0;
        if (!mp3end::CutToWholeFrames(fd, &samples)) ok = false;
        m_llFileSamples = std::min(samples, m_llPcmFrames);
        if (m_bWriteFailed) ok = false;
    }
    if (m_bKeepClosedFile) m_nClosedFile = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (std::fclose(m_pFile) != 0) ok = false;
    m_pFile = nullptr;
    return ok;
}
