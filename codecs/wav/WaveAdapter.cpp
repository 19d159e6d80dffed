/*
 * Wraps CWaveFile as the WAV encoder and decoder of the codec seam, and each forwards its calls to
 * its own CWaveFile member. The encoder takes its PCM format from the nWav settings and writes no
 * tag. The decoder reports the file's format and its INFO texts.
 */
#include "codecs/wav/WaveAdapter.h"

#include "codecs/wav/WaveFile.h"

namespace {

// Raw PCM rate, with the product taken in 64 bits before the division: 44100 Hz, 16 bits and 2
// channels give 1411200 / 1000 = 1411 kbit/s, and the fraction is dropped.
int PcmKbps(int rate, int bits, int channels) {
    return static_cast<int>(static_cast<long long>(rate) * channels * bits / 1000);
}

class WaveEncoder final : public IAudioEncoder {
public:
    bool Describe(const EncoderSettings& e, StreamInfo* pInfo) const override {
        pInfo->pcm = PcmFormat{e.nWavSampleRate, e.nWavBits, e.nWavChannels};
        pInfo->nKbps = PcmKbps(e.nWavSampleRate, e.nWavBits, e.nWavChannels);
        pInfo->nBitrateMode = BITRATE_CBR;
        pInfo->strFormatName = L"WAV";
        return true;
    }
    // The file gets no tag.
    bool Open(const CString& strPath, const EncoderSettings& e, const TagRecord&) override {
        return m_file.Open(strPath.c_str(), false, e.nWavSampleRate, e.nWavBits, e.nWavChannels);
    }
    bool IsOpen() const override { return m_file.IsOpen(); }
    // A Write with no open file answers true and drops the bytes. Flush below also answers true
    // then, so neither reports a failure for a file that is not open.
    bool Write(const BYTE* pData, UINT nBytes) override {
        if (!m_file.IsOpen()) return true;  // nothing to write to
        return m_file.WritePcm(pData, nBytes);
    }
    bool Flush() override { return !m_file.IsOpen() || m_file.Flush(); }
    bool Close() override { return m_file.Close(); }
    UINT64 FramesInFile() const override { return m_file.ClosedFrames(); }
    bool StartOver() override { return m_file.StartOver(); }
    int FileDescriptor() const override { return m_file.FileNumber(); }

private:
    CWaveFile m_file;
};

class WaveDecoder final : public IAudioDecoder {
public:
    bool Open(const CString& strPath) override {
        return m_file.Open(strPath.c_str(), true, 44100, 16, 2) && m_file.IsOpen();
    }
    bool IsOpen() const override { return m_file.IsOpen(); }
    // Closing a decoder that is not open succeeds, so Close may be called twice.
    bool Close() override { return m_file.IsOpen() ? m_file.Close() : true; }
    PcmFormat GetFormat() const override {
        return PcmFormat{static_cast<int>(m_file.GetSampleRate(true)), static_cast<int>(m_file.GetBitsPerSample(true)),
                         static_cast<int>(m_file.GetChannels(true))};
    }
    int GetKbps() const override {
        const PcmFormat f = GetFormat();
        // Derived from GetFormat: a 48000 Hz, 24-bit stereo file gives 2304 kbit/s.
        return PcmKbps(f.nSampleRate, f.nBitsPerSample, f.nChannels);
    }
    UINT ReadPcm(BYTE* pBuf, UINT nBytes) override { return m_file.ReadPcm(pBuf, nBytes); }
    void Seek(INT64 llNum, INT64 llDen, bool bInRange) override { m_file.Seek(llNum, llDen, bInRange); }
    INT64 SeekMs(INT64 llMs) override {
        // The seek itself goes to CWaveFile. The answer is the whole file's length in ms, whatever
        // range is set.
        m_file.SeekMs(llMs);
        return static_cast<INT64>(m_file.GetDuration(false, false));
    }
    void SetRange(INT64 llStartMs, INT64 llEndMs) override { m_file.SetRange(llStartMs, llEndMs); }
    INT64 GetDuration(bool bSeconds, bool bInRange) const override {
        return static_cast<INT64>(m_file.GetDuration(bSeconds, bInRange));
    }
    INT64 GetPosition(bool bSeconds, bool bInRange) const override {
        return static_cast<INT64>(m_file.GetPosition(bSeconds, bInRange));
    }
    // The reader applies a seek between two reads without a pause.
    SeekHold GetSeekHold() const override { return SeekHold::None; }
    // The INFO texts: title, artist, creation date (the year), comment,
    // copyright and software (Encoded By); the other fields stay empty.
    bool GetTag(TagRecord* pTag) const override {
        *pTag = TagRecord{};
        // The record was cleared before this test, so a closed file leaves it empty along with the
        // false answer.
        if (!m_file.IsOpen()) return false;
        pTag->strTitle = m_file.m_strTitle;
        pTag->strArtist = m_file.m_strArtist;
        pTag->strYear = m_file.m_strCreationDate;
        pTag->strComment = m_file.m_strComment;
        pTag->strCopyright = m_file.m_strCopyright;
        pTag->strEncodedBy = m_file.m_strSoftware;
        return true;
    }

private:
    CWaveFile m_file;
};

}  // namespace

std::unique_ptr<IAudioEncoder> CreateWaveEncoder() { return std::make_unique<WaveEncoder>(); }
std::unique_ptr<IAudioDecoder> CreateWaveDecoder() { return std::make_unique<WaveDecoder>(); }

// The path is never opened: the record is cleared and true returned whatever the file holds. The
// WAV row pairs this with no writeTag.
bool ReadWaveFileTag(const CString&, TagRecord* pTag) {
    *pTag = TagRecord{};
    return true;
}
