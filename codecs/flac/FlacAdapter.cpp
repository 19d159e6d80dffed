/*
 * Adapts the FLAC encoder, decoder and tag file to the program's generic encoder, decoder and tag
 * interfaces. Each adapter holds one codec object and forwards its calls to it, using the FLAC
 * fields of EncoderSettings for the stream. Tags cross between TagRecord and the codec's own tag
 * record through CopyTagFields in both directions. The free functions create the adapters and read
 * or write a file's tag without decoding any audio.
 */
#include "codecs/flac/FlacAdapter.h"

#include "codecs/flac/FlacDecode.h"
#include "codecs/flac/FlacEncode.h"
#include "codecs/flac/FlacTag.h"

namespace {

class FlacEncoder final : public IAudioEncoder {
public:
    bool Describe(const EncoderSettings& e, StreamInfo* pInfo) const override {
        pInfo->pcm = PcmFormat{e.nFlacSampleRate, e.nFlacBits, e.nFlacChannels};
        // The rate given is the uncompressed PCM rate, for example 44100 Hz × 2 channels × 16 bits
        // = 1411200, which is 1411 kbps; the product is taken in long long so that it cannot
        // overflow int.
        pInfo->nKbps =
            static_cast<int>(static_cast<long long>(e.nFlacSampleRate) * e.nFlacChannels * e.nFlacBits / 1000);
        pInfo->nBitrateMode = BITRATE_CBR;
        pInfo->strFormatName = L"FLAC";
        return true;
    }
    bool Open(const CString& strPath, const EncoderSettings& e, const TagRecord& tag) override {
        // The tag record is reset before copying, so that no field left by an earlier Open carries
        // into this file.
        m_encode.m_tag = VorbisTagRecord();
        CopyTagFields(m_encode.m_tag, tag);
        return m_encode.Open(strPath.c_str(), e.nFlacSampleRate, e.nFlacBits, e.nFlacChannels, e.nFlacLevel, false);
    }
    bool IsOpen() const override { return m_encode.IsOpen(); }
    bool Write(const BYTE* pData, UINT nBytes) override { return m_encode.WritePcm(pData, nBytes); }
    bool Flush() override { return m_encode.Flush(); }
    bool Close() override { return m_encode.Close(); }
    UINT64 FramesInFile() const override { return m_encode.FramesInFile(); }
    bool StartOver() override { return m_encode.StartOver(); }
    int FileDescriptor() const override { return m_encode.FileNumber(); }

private:
    CFlacEncode m_encode;
};

class FlacDecoder final : public IAudioDecoder {
public:
    bool Open(const CString& strPath) override { return m_decode.Open(strPath.c_str(), false); }
    bool IsOpen() const override { return m_decode.IsOpen(); }
    // Close always reports success, whatever the decoder does on closing.
    bool Close() override {
        m_decode.Close();
        return true;
    }
    PcmFormat GetFormat() const override {
        return PcmFormat{m_decode.GetSampleRate(), m_decode.GetBitsPerSample(), m_decode.GetChannels()};
    }
    int GetKbps() const override { return m_decode.GetBitrate(); }
    UINT ReadPcm(BYTE* pBuf, UINT nBytes) override { return m_decode.ReadPcm(pBuf, nBytes); }
    void Seek(INT64 llNum, INT64 llDen, bool bInRange) override { m_decode.Seek(llNum, llDen, bInRange); }
    INT64 SeekMs(INT64 llMs) override { return m_decode.SeekMs(llMs); }
    void SetRange(INT64 llStartMs, INT64 llEndMs) override { m_decode.SetRange(llStartMs, llEndMs); }
    INT64 GetDuration(bool bSeconds, bool bInRange) const override { return m_decode.GetDuration(bSeconds, bInRange); }
    INT64 GetPosition(bool bSeconds, bool bInRange) const override { return m_decode.GetPosition(bSeconds, bInRange); }
    SeekHold GetSeekHold() const override { return SeekHold::PauseSettle; }
    bool GetTag(TagRecord* pTag) const override {
        *pTag = TagRecord{};
        // The record is cleared first, so a closed decoder gives an empty tag together with false.
        if (!m_decode.IsOpen()) return false;
        CopyTagFields(*pTag, m_decode.m_tag);
        return true;
    }

private:
    CFlacDecode m_decode;
};

}  // namespace

std::unique_ptr<IAudioEncoder> CreateFlacEncoder() { return std::make_unique<FlacEncoder>(); }
std::unique_ptr<IAudioDecoder> CreateFlacDecoder() { return std::make_unique<FlacDecoder>(); }

bool ReadFlacFileTag(const CString& strPath, TagRecord* pTag) {
    *pTag = TagRecord{};
    CFlacTag tag;
    // When the file cannot be opened, the caller gets an empty record and false.
    if (!tag.Open(strPath.c_str(), false)) return false;
    CopyTagFields(*pTag, tag.m_tag);
    tag.Close();
    // A tag with no encoded-by field is given the program's own name.
    if (pTag->strEncodedBy.empty()) pTag->strEncodedBy = L"Veltrisco Recorder";
    return true;
}

bool WriteFlacFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions&) {
    CFlacTag file;
    if (!file.Open(strPath.c_str(), false)) return false;
    CopyTagFields(file.m_tag, tag);
    // The tag file is closed whether or not the write succeeded, and the write's result is what is
    // returned.
    const bool ok = file.Write();
    file.Close();
    return ok;
}
