/*
 * Wraps the OGG Vorbis encoder and decoder in the codec interfaces. Each adapter owns one
 * COggEncode or COggDecode and forwards every interface call to it, converting the seam's settings
 * and tag record into the arguments and tag types those classes take. The factories hand out the
 * adapters by unique_ptr. The two file-tag functions read or rewrite the comments of a file that
 * no adapter holds, through the COggIDTag helpers. Describe and Open derive the rate from the same
 * settings in the same way, so the format Describe reports is the one Open encodes.
 */
#include "codecs/ogg/OggAdapter.h"

#include "codecs/ogg/OggDecode.h"
#include "codecs/ogg/OggEncode.h"
#include "codecs/ogg/OggIDTag.h"
#include "codecs/tagtext/TagFile.h"

namespace {

class OggEncoder final : public IAudioEncoder {
public:
    // The rate the encoder takes for the set-up: the audio is captured (or
    // converted) at that rate, so the file plays at the right speed.
    bool Describe(const EncoderSettings& e, StreamInfo* pInfo) const override {
        // Rate(e) tries the encoder set-up for these settings and falls back to 44100 when
        // libvorbis rejects it, so the rate reported here is the rate Open will use.
        pInfo->pcm = PcmFormat{Rate(e), 16, e.nOggChannels};
        pInfo->nKbps = e.nOggNominalKbps;
        pInfo->nBitrateMode = e.nOggMethod == COggEncode::MODE_QUALITY ? BITRATE_VBR
                              : e.nOggMethod == COggEncode::MODE_CBR   ? BITRATE_ABR
                                                                       : BITRATE_CBR;
        pInfo->strFormatName = L"OGG";
        return true;
    }

    bool Open(const CString& strPath, const EncoderSettings& e, const TagRecord& tag) override {
        // The tag must be in place before m_encode.Open, which writes the comment header from
        // m_tag at once. It is reset first, so fields CopyTagFields leaves alone start empty
        // instead of keeping a previous file's values.
        m_encode.m_tag = Id3TagRecord();
        CopyTagFields(m_encode.m_tag, tag);
        return m_encode.Open(strPath.c_str(), Rate(e), 16, e.nOggChannels, e.nOggMethod, e.nOggMinKbps,
                             e.nOggNominalKbps, e.nOggMaxKbps, Quality(e));
    }
    bool IsOpen() const override { return m_encode.IsOpen(); }
    bool Write(const BYTE* pData, UINT nBytes) override { return m_encode.WritePcm(pData, nBytes); }
    bool Flush() override { return m_encode.Flush(); }
    bool Close() override { return m_encode.Close(); }
    UINT64 FramesInFile() const override { return m_encode.FramesInFile(); }
    bool StartOver() override { return m_encode.StartOver(); }
    int FileDescriptor() const override { return m_encode.FileNumber(); }

private:
    // nOggQuality is kept in tenths: a setting of 5 becomes 0.5, the value the quality mode passes
    // to vorbis_encode_init_vbr.
    static float Quality(const EncoderSettings& e) { return static_cast<float>(e.nOggQuality / 10.0); }
    static int Rate(const EncoderSettings& e) {
        return COggEncode::EncoderRate(e.nOggSampleRate, e.nOggChannels, e.nOggMethod, e.nOggMinKbps,
                                       e.nOggNominalKbps, e.nOggMaxKbps, Quality(e));
    }

    COggEncode m_encode;
};

class OggDecoder final : public IAudioDecoder {
public:
    bool Open(const CString& strPath) override { return m_decode.Open(strPath.c_str()); }
    bool IsOpen() const override { return m_decode.IsOpen(); }
    // A decoder that is not open closes successfully, so Close may be called repeatedly.
    bool Close() override { return m_decode.IsOpen() ? m_decode.Close() : true; }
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
    SeekHold GetSeekHold() const override { return SeekHold::Pause; }
    bool GetTag(TagRecord* pTag) const override {
        *pTag = TagRecord{};
        // *pTag has already been cleared, so a closed decoder returns false with an empty record,
        // not a previous file's tags.
        if (!m_decode.IsOpen()) return false;
        CopyTagFields(*pTag, m_decode.m_tag);
        return true;
    }

private:
    COggDecode m_decode;
};

}  // namespace

std::unique_ptr<IAudioEncoder> CreateOggEncoder() { return std::make_unique<OggEncoder>(); }
std::unique_ptr<IAudioDecoder> CreateOggDecoder() { return std::make_unique<OggDecoder>(); }

// Both tag functions work on a closed file, through the COggIDTag versions of the shared template
// helpers.
bool ReadOggFileTag(const CString& strPath, TagRecord* pTag) { return ReadTagOfFile<COggIDTag>(strPath, pTag); }

bool WriteOggFileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions&) {
    return WriteTagOfFile<COggIDTag>(strPath, tag);
}
