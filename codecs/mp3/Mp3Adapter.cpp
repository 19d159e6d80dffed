/*
 * Adapts CMp3Encode and CMp3Decode to the program's encoder and decoder interfaces, and reads or
 * writes a file's tag through CMp3TagLib. Open keeps the TagRecord and starts the file with head
 * room computed from those tag fields. It also has the encoder keep the closed file's descriptor.
 * After Close, WriteTagAfterClose writes the tag through that descriptor. The pending flag allows
 * this at most once per successful Open. The decoder passes each call on to CMp3Decode.
 */
#include "codecs/mp3/Mp3Adapter.h"

#include <unistd.h>

#include "codecs/mp3/Mp3Decode.h"
#include "codecs/mp3/Mp3Encode.h"
#include "codecs/mp3/Mp3TagLib.h"
#include "platform/files.h"

namespace {

class Mp3Encoder final : public IAudioEncoder {
public:
    bool Describe(const EncoderSettings& e, StreamInfo* pInfo) const override {
        pInfo->pcm = PcmFormat{e.nMp3SampleRate, 16, e.nMp3Channels};
        // The minimum kbit/s setting is reported as the stream's rate in both bit rate modes.
        pInfo->nKbps = e.nMp3MinKbps;
        pInfo->nBitrateMode = e.bMp3Vbr ? BITRATE_VBR : BITRATE_CBR;
        pInfo->strFormatName = L"MP3";
        return true;
    }

    bool Open(const CString& strPath, const EncoderSettings& e, const TagRecord& tag) override {
        // Reopening first closes a stream that is still open.
        if (m_encode.IsOpen()) m_encode.Close();
        // The tag goes in once the encoder has closed the file.
        m_strPath = strPath;
        m_tag = tag;
        m_bUnicodeTag = e.bMp3UnicodeTag != 0;
        // Cleared before opening, so a failed Open leaves no tag pending.
        m_bTagPending = false;
        // The file starts with room for its ID3v2 tag, so that the tag
        // goes in without moving the audio; the tag goes into the file the
        // encoder wrote, through its descriptor: never into whatever its
        // path leads to by then.
        CMp3TagLib id3;
        CopyTagFields(id3.m_tagMerged, m_tag);
        // The head room comes from the same fields that WriteTagAfterClose writes later.
        m_encode.SetHead(id3.HeadRoom(m_bUnicodeTag));
        m_encode.SetKeepClosedFile(true);
        const bool ok = m_encode.Open(strPath.c_str(), e.nMp3SampleRate, 16, e.nMp3Channels, e.bMp3JointStereo,
                                      e.nMp3MinKbps, e.nMp3MaxKbps, e.nMp3Quality, 0, e.nMp3SampleRate,
                                      e.bMp3Vbr ? 2 : -1, e.bMp3Copyright, e.bMp3Original, e.bMp3Private);
        // Set only on success, so WriteTagAfterClose does nothing after a failed Open.
        m_bTagPending = ok;
        return ok;
    }
    ErrorReport LastError() const override { return m_encode.LastError(); }
    bool IsOpen() const override { return m_encode.IsOpen(); }
    bool Write(const BYTE* pData, UINT nBytes) override { return m_encode.WritePcm(pData, nBytes); }
    bool Flush() override { return m_encode.Flush(); }
    // The encoder finishes the stream and writes the VBR/info header.
    bool Close() override { return m_encode.IsOpen() ? m_encode.Close() : true; }
    UINT64 FramesInFile() const override { return m_encode.FramesInFile(); }
    bool StartOver() override { return m_encode.StartOver(); }
    int FileDescriptor() const override { return m_encode.FileNumber(); }

    TagResult WriteTagAfterClose() override {
        // Close must run first: while the stream is open, nothing is written and the tag stays
        // pending.
        if (!m_bTagPending || m_encode.IsOpen()) return TagResult::NotNeeded;
        // Cleared before any step that can fail, so a failed tag write is not tried again.
        m_bTagPending = false;
        const int fd = m_encode.TakeClosedFile();
        if (fd < 0) return TagResult::Failed;
        CMp3TagLib id3;
        CopyTagFields(id3.m_tagMerged, m_tag);
        // Writing through the descriptor reaches the file the encoder wrote, even if its path now
        // leads elsewhere; the descriptor is closed afterwards whatever the result.
        const bool ok = id3.WriteTo(fd, true, m_bUnicodeTag);
        close(fd);
        return ok ? TagResult::Written : TagResult::Failed;
    }

private:
    CMp3Encode m_encode;
    CString m_strPath;
    TagRecord m_tag;
    bool m_bUnicodeTag = false;
    bool m_bTagPending = false;  // a file was opened and has not been tagged yet
};

class Mp3Decoder final : public IAudioDecoder {
public:
    bool Open(const CString& strPath) override { return m_decode.Open(strPath.c_str()); }
    bool IsOpen() const override { return m_decode.IsOpen(); }
    bool Close() override {
        if (m_decode.IsOpen()) m_decode.Close();
        return true;
    }
    PcmFormat GetFormat() const override {
        return PcmFormat{m_decode.GetSampleRate(), m_decode.GetBitsPerSample(), m_decode.GetChannels()};
    }
    int GetKbps() const override { return m_decode.GetBitrate(true); }
    UINT ReadPcm(BYTE* pBuf, UINT nBytes) override { return m_decode.ReadPcm(pBuf, nBytes); }
    void Seek(INT64 llNum, INT64 llDen, bool bInRange) override { m_decode.Seek(llNum, llDen, bInRange); }
    INT64 SeekMs(INT64 llMs) override { return m_decode.SeekMs(llMs); }
    void SetRange(INT64 llStartMs, INT64 llEndMs) override { m_decode.SetRange(llStartMs, llEndMs); }
    INT64 GetDuration(bool bSeconds, bool bInRange) const override { return m_decode.GetDuration(bSeconds, bInRange); }
    INT64 GetPosition(bool bSeconds, bool bInRange) const override { return m_decode.GetPosition(bSeconds, bInRange); }
    SeekHold GetSeekHold() const override { return SeekHold::Pause; }

private:
    CMp3Decode m_decode;
};

}  // namespace

std::unique_ptr<IAudioEncoder> CreateMp3Encoder() { return std::make_unique<Mp3Encoder>(); }
std::unique_ptr<IAudioDecoder> CreateMp3Decoder() { return std::make_unique<Mp3Decoder>(); }

bool ReadMp3FileTag(const CString& strPath, TagRecord* pTag) {
    *pTag = TagRecord{};
    CMp3TagLib id3;
    if (!id3.Open(strPath.c_str())) return false;
    // The result of Read is not checked: true means only that the file opened.
    id3.Read();
    CopyTagFields(*pTag, id3.m_tagMerged);
    id3.Close();
    return true;
}

bool WriteMp3FileTag(const CString& strPath, const TagRecord& tag, const TagWriteOptions& options) {
    CMp3TagLib id3;
    if (!id3.Open(strPath.c_str())) return false;
    CopyTagFields(id3.m_tagMerged, tag);
    // The Unicode choice comes from the caller's options.
    const bool ok = id3.Write(true, options.bUnicode);
    id3.Close();
    return ok;
}
