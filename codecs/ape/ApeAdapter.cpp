/*
 * Adapts the APE encoder, decoder and tag classes to the codec seam. Each adapter object owns one
 * CApeEncode or CApeDecode and forwards the interface calls to it, and the two factories hand them
 * out as IAudioEncoder and IAudioDecoder. The free tag functions read and write a closed file's
 * tag through CApeTag, and the read side fills in an empty encoded-by field.
 */
#include "codecs/ape/ApeAdapter.h"

#include "codecs/ape/ApeDecode.h"
#include "codecs/ape/ApeEncode.h"
#include "codecs/ape/ApeTag.h"
#include "codecs/tagtext/TagFile.h"

namespace {

class ApeEncoder final : public IAudioEncoder {
public:
    bool Describe(const EncoderSettings& e, StreamInfo* pInfo) const override {
        pInfo->pcm = PcmFormat{e.nApeSampleRate, e.nApeBits, e.nApeChannels};
        // Reports the uncompressed PCM rate as the bitrate, e.g. 44100 Hz, 2 channels and 16 bits
        // give 44100*2*16/1000 = 1411 kbit/s.
        pInfo->nKbps = e.nApeSampleRate * e.nApeChannels * e.nApeBits / 1000;
        pInfo->nBitrateMode = BITRATE_CBR;
        pInfo->strFormatName = L"APE";
        return true;
    }
    bool Open(const CString& strPath, const EncoderSettings& e, const TagRecord& tag) override {
        // The order matters: the tag is set only after closing, because CApeEncode::Close empties
        // m_tag, and with the encoder closed its Open does not call Close again.
        if (m_encode.IsOpen()) m_encode.Close();
        m_encode.m_tag = tag;
        return m_encode.Open(strPath.c_str(), e.nApeSampleRate, e.nApeBits, e.nApeChannels,
                             ApeCompressionLevel(e.nApeLevelIndex));
    }
    bool IsOpen() const override { return m_encode.IsOpen(); }
    bool Write(const BYTE* pData, UINT nBytes) override { return m_encode.WritePcm(pData, nBytes); }
    bool Flush() override { return m_encode.Flush(); }
    // The audio is finished, then the tag written.
    bool Close() override { return m_encode.IsOpen() ? m_encode.Close() : true; }
    UINT64 FramesInFile() const override { return m_encode.FramesInFile(); }
    bool StartOver() override { return m_encode.StartOver(); }
    int FileDescriptor() const override { return m_encode.FileNumber(); }

private:
    CApeEncode m_encode;
};

class ApeDecoder final : public IAudioDecoder {
public:
    bool Open(const CString& strPath) override { return m_decode.Open(strPath.c_str()); }
    bool IsOpen() const override { return m_decode.IsOpen(); }
    // Always true; closing a decoder that is not open does nothing.
    bool Close() override {
        if (m_decode.IsOpen()) m_decode.Close();
        return true;
    }
    PcmFormat GetFormat() const override {
        return PcmFormat{m_decode.GetSampleRate(), m_decode.GetBitsPerSample(), m_decode.GetChannels()};
    }
    int GetKbps() const override { return m_decode.m_nBitrate; }
    UINT ReadPcm(BYTE* pBuf, UINT nBytes) override { return m_decode.ReadPcm(pBuf, nBytes); }
    void Seek(INT64 llNum, INT64 llDen, bool bInRange) override { m_decode.Seek(llNum, llDen, bInRange); }
    INT64 SeekMs(INT64 llMs) override { return m_decode.SeekMs(llMs); }
    void SetRange(INT64 llStartMs, INT64 llEndMs) override { m_decode.SetRange(llStartMs, llEndMs); }
    INT64 GetDuration(bool bSeconds, bool bInRange) const override { return m_decode.GetDuration(bSeconds, bInRange); }
    INT64 GetPosition(bool bSeconds, bool bInRange) const override { return m_decode.GetPosition(bSeconds, bInRange); }
    SeekHold GetSeekHold() const override { return SeekHold::PauseSettle; }
    bool GetTag(TagRecord* pTag) const override {
        *pTag = TagRecord{};
        CopyTagFields(*pTag, m_decode.m_tag);
        return true;
    }

private:
    CApeDecode m_decode;
};

}  // namespace

std::unique_ptr<IAudioEncoder> CreateApeEncoder() { return std::make_unique<ApeEncoder>(); }
std::unique_ptr<IAudioDecoder> CreateApeDecoder() { return std::make_unique<ApeDecoder>(); }

// A tag that names no encoder shows this program there, as FLAC's does.
bool ReadApeFileTag(const CString& strPath, TagRecord* pTag) {
    // A file that cannot be read gives false, and no default encoded-by is added.
    if (!ReadTagOfFile<CApeTag>(strPath, pTag)) return false;
    if (pTag->strEncodedBy.empty()) pTag->strEncodedBy = L"Veltrisco Recorder";
    return true;
}

bool WriteApeFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions&) {
    // The write options are not used for APE.
    return WriteTagOfFile<CApeTag>(strPath, tag);
}
