/*
 * Exposes the process-wide WMA binding as the program's IAudioEncoder and IAudioDecoder objects.
 * The library has one encoder and one decoder, so g_encodeOwner and g_decodeOwner record which
 * adapter object holds each. An object claims one with a compare-and-swap in Open and gives it
 * back in Close, or as soon as opening fails. A second encoder is refused as busy, while a second
 * decoder falls back to reading only the file's information and tags. Describe and Open both build
 * their stream through Snap, so both derive the format from the same catalogue lookup.
 */
#include "codecs/wma/WmaAdapter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "codecs/wma/WMCodec.h"
#include "platform/wmf/AsfHeader.h"

namespace {

// Which adapter object holds the library's encoder and decoder.
std::atomic<const void*> g_encodeOwner{nullptr};
std::atomic<const void*> g_decodeOwner{nullptr};

// The stream a recording with these settings gets: the rate, channels and
// value snapped to the catalogue, and the format's index in it (-1 none).
struct WmaStream {
    int nSampleRate;
    int nChannels;
    int nValue;  // kbit/s, or the quality with VBR
    BOOL bVbr;
    int nFormatIndex;
};

// Always asks for 16-bit samples, and snaps the quality setting with VBR or the kbit/s setting
// without. nFormatIndex is -1 while nothing is loaded; otherwise it is whatever the library
// returns.
WmaStream Snap(const EncoderSettings& e) {
    WmaStream s{};
    // VBR only where the library offers it.
    s.bVbr = e.bWmaVbr && g_WMCodec.IsVbrSupported() ? TRUE : FALSE;
    s.nSampleRate = e.nWmaSampleRate;
    s.nChannels = e.nWmaChannels;
    s.nValue = s.bVbr ? e.nWmaQuality : e.nWmaKbps;
    g_WMCodec.GetNearestFormat(&s.nSampleRate, &s.nChannels, &s.nValue, s.bVbr, e.nWmaCodecIndex);
    s.nFormatIndex =
        g_WMCodec.EncodeGetFormatIndex(s.nSampleRate, 16, s.nChannels, s.nValue, s.bVbr, e.nWmaCodecIndex);
    return s;
}

class WmaEncoder final : public IAudioEncoder {
public:
    ~WmaEncoder() override { Close(); }

    // pInfo is filled even when no format index is found, and false is then returned; with VBR the
    // reported kbit/s is 0.
    bool Describe(const EncoderSettings& e, StreamInfo* pInfo) const override {
        if (!g_WMCodec.IsLoaded()) return false;
        const WmaStream s = Snap(e);
        pInfo->pcm = PcmFormat{s.nSampleRate, 16, s.nChannels};
        pInfo->nKbps = s.bVbr ? 0 : s.nValue;
        pInfo->nBitrateMode = s.bVbr ? BITRATE_VBR : BITRATE_CBR;
        pInfo->strFormatName = L"WMA";
        return s.nFormatIndex >= 0;
    }

    bool Open(const CString& strPath, const EncoderSettings& e, const TagRecord& tag) override {
        Close();
        m_lastError = ErrorReport{};
        if (!g_WMCodec.IsLoaded()) return false;
        const void* none = nullptr;
        // Claims the shared encoder atomically; every later failure in Open drops the claim again,
        // so a failed open never leaves it held.
        if (!g_encodeOwner.compare_exchange_strong(none, this)) {
            // Another take (still finishing, say) or a conversion has it.
            m_lastError = ErrorReport(ErrorKind::EncoderBusy);
            m_lastError.file = strPath;
            return false;
        }
        const WmaStream s = Snap(e);
        m_nSampleRate = s.nSampleRate;
        m_llFramesInFile = 0;
        // A negative index skips EncodeOpenFile through the && short-circuit.
        m_bOpen = s.nFormatIndex >= 0 &&
                  g_WMCodec.EncodeOpenFile(strPath, s.nSampleRate, 16, s.nChannels, e.nWmaCodecIndex, s.nFormatIndex,
                                           s.bVbr, &tag);
        if (!m_bOpen) g_encodeOwner = nullptr;
        return m_bOpen;
    }
    ErrorReport LastError() const override { return m_lastError; }
    bool IsOpen() const override { return m_bOpen; }
    bool Write(const BYTE* pData, UINT nBytes) override {
        if (!m_bOpen) return false;
        return g_WMCodec.EncodeWrite(pData, static_cast<int>(nBytes)) != 0;
    }
    bool Flush() override { return m_bOpen && g_WMCodec.EncodeFlush() != 0; }
    bool StartOver() override { return m_bOpen && g_WMCodec.EncodeStartOver() != 0; }
    int FileDescriptor() const override { return m_bOpen ? g_WMCodec.EncodeGetFile() : -1; }
    bool Close() override {
        // m_bOpen is cleared first, so a repeated Close, such as the destructor's, returns true
        // without calling the library.
        if (!m_bOpen) return true;
        m_bOpen = false;
        // The file stays at hand to read what the close left in it.
        const int fd = g_WMCodec.EncodeGetFile();
        // Duplicating the descriptor before EncodeCloseFile keeps a handle of this object's own
        // for reading the finished header afterwards. F_DUPFD_CLOEXEC keeps it from passing into
        // child processes.
        const int kept = fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        const bool ok = g_WMCodec.EncodeCloseFile() != 0;
        g_encodeOwner = nullptr;
        wmf::AsfHeader header;
        if (kept >= 0 && wmf::ReadAsfHeader(kept, &header) && m_nSampleRate > 0)
            m_llFramesInFile = header.Duration() * static_cast<UINT64>(m_nSampleRate) / 10000000;
        if (kept >= 0) close(kept);
        return ok;
    }
    UINT64 FramesInFile() const override { return m_llFramesInFile; }

private:
    bool m_bOpen = false;
    int m_nSampleRate = 0;
    UINT64 m_llFramesInFile = 0;
    ErrorReport m_lastError;
};

class WmaDecoder final : public IAudioDecoder {
public:
    ~WmaDecoder() override { Close(); }

    bool Open(const CString& strPath) override {
        Close();
        if (!g_WMCodec.IsLoaded()) return false;
        const void* none = nullptr;
        // Only the object holding the claim uses the library's decoder; every other object gets
        // InfoOnly, which can report format, duration and tags but never returns PCM.
        if (g_decodeOwner.compare_exchange_strong(none, this)) {
            m_tags = TagRecord();
            if (g_WMCodec.DecodeOpenFile(strPath, &m_info, &m_tags)) {
                m_state = State::Decoding;
                return true;
            }
            g_decodeOwner = nullptr;
            return false;
        }
        // The library's decoder plays another file: the information only.
        TagRecord tags;
        if (!g_WMCodec.GetFileInfo(strPath, &m_info, &tags)) return false;
        // A file whose information shows neither a duration nor a rate is refused.
        if (m_info.llDuration <= 0 && m_info.nSampleRate <= 0) return false;
        m_tags = tags;
        m_state = State::InfoOnly;
        return true;
    }
    bool IsOpen() const override { return m_state != State::Closed; }
    // Only a Decoding object closes the library's decoder and releases the claim; InfoOnly and
    // Closed objects just reset their state.
    bool Close() override {
        const State was = m_state;
        m_state = State::Closed;
        m_info = WmaFileInfoCStr();
        if (was != State::Decoding) return true;
        const bool ok = g_WMCodec.DecodeCloseFile() != 0;
        g_decodeOwner = nullptr;
        return ok;
    }

    PcmFormat GetFormat() const override {
        return PcmFormat{m_info.nSampleRate, m_info.nBitsPerSample, m_info.nChannels};
    }
    int GetKbps() const override { return m_info.nBitrate; }

    UINT ReadPcm(BYTE* pBuf, UINT nBytes) override {
        if (m_state != State::Decoding || !pBuf) return 0;
        // Rounds the request down to whole sample frames: 16-bit stereo gives a block of 4, so
        // 1023 bytes becomes 1020. A request smaller than one frame returns 0 without calling the
        // library.
        const UINT block = static_cast<UINT>(m_info.nBitsPerSample / 8 * m_info.nChannels);
        if (block > 0) nBytes -= nBytes % block;
        if (nBytes == 0) return 0;
        // Capped at the int maximum because the library takes an int; a negative result counts as
        // 0.
        const int n = g_WMCodec.DecodeGetData(pBuf, static_cast<int>(std::min<UINT>(nBytes, 0x7FFFFFFF)));
        return n > 0 ? static_cast<UINT>(n) : 0;
    }
    void Seek(INT64 llNum, INT64 llDen, bool bInRange) override {
        if (m_state == State::Decoding) g_WMCodec.DecodeSetSeek(llNum, llDen, bInRange);
    }
    // Seeks by the fraction llMs over the duration and clamps requests past the end to the end. It
    // returns the full duration in ms, also when no seek was made.
    INT64 SeekMs(INT64 llMs) override {
        const INT64 duration = GetDuration(false, false);
        if (m_state == State::Decoding && llMs >= 0 && duration > 0)
            g_WMCodec.DecodeSetSeek(std::min(llMs, duration), duration, FALSE);
        return duration;
    }
    void SetRange(INT64 llStartMs, INT64 llEndMs) override {
        if (m_state == State::Decoding) g_WMCodec.DecodeSetDecodeRange(llStartMs, llEndMs);
    }
    INT64 GetDuration(bool bSeconds, bool bInRange) const override {
        if (m_state == State::Decoding) return g_WMCodec.DecodeGetDuration(bSeconds, bInRange);
        // Without the decoder, the duration comes from the file information in ms, and seconds
        // truncate: 90500 ms gives 90.
        return bSeconds ? m_info.llDuration / 1000 : m_info.llDuration;
    }
    INT64 GetPosition(bool bSeconds, bool bInRange) const override {
        if (m_state != State::Decoding) return 0;
        return g_WMCodec.DecodeGetPos(bSeconds, bInRange);
    }
    SeekHold GetSeekHold() const override { return SeekHold::Pause; }
    bool GetTag(TagRecord* pTag) const override {
        if (m_state == State::Closed) return false;
        *pTag = m_tags;
        return true;
    }

private:
    enum class State { Closed, Decoding, InfoOnly };
    State m_state = State::Closed;
    WmaFileInfoCStr m_info;
    TagRecord m_tags;
};

}  // namespace

std::unique_ptr<IAudioEncoder> CreateWmaEncoder() { return std::make_unique<WmaEncoder>(); }
std::unique_ptr<IAudioDecoder> CreateWmaDecoder() { return std::make_unique<WmaDecoder>(); }

bool ReadWmaFileTag(const CString& strPath, TagRecord* pTag) {
    *pTag = TagRecord{};
    return g_WMCodec.TagRead(strPath, pTag) != 0;
}

// The options are not used; every field of the tag goes to the library through TagWrite.
bool WriteWmaFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions&) {
    return g_WMCodec.TagWrite(strPath, &tag) != 0;
}
