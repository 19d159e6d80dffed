// The encoder: PCM into a WMA file through the runtime's writer, one
// audio stream of a format from the runtime's codec list, the tags in the
// header; and the catalogue of codecs and formats built once at start-up.
//
// Threads: Open and Close on the thread that starts and stops a
// recording, Write on the thread that captures; never at the same time.
#pragma once

#include <string>
#include <vector>

#include "asfcodec/AsfCommon.h"

class CWmaEncode {
public:
    CWmaEncode() = default;
    virtual ~CWmaEncode();

    BOOL BuildCodecCatalog();
    BOOL GetCodecInfo(WMACODECINFO* pInfo, BOOL bFirst);
    BOOL GetCodecIdxInfo(WMCodecIdxInfo* pInfo, BOOL bFirst);
    int FindFormatIndex(int nSampleRate, int nBitsPerSample, int nChannels, int nBitrate, BOOL bVbr,
                        int nCodecIndex) const;
    int GetCodecType(int nCodecIndex) const;
    const std::wstring& CodecsText() const { return m_strCodecs; }

    BOOL Open(const std::wstring& path, int nSampleRate, int nBitsPerSample, int nChannels, int nCodecIndex,
              int nFormatIndex, BOOL bVbr);
    BOOL BeginWriting();
    BOOL Write(const BYTE* pcm, int nBytes);
    // Hands the whole sample frames kept back to the writer and has it put
    // every whole packet into the file with a header that counts them.
    BOOL Flush();
    // The output file lost what it held (another program cut it short)
    // and starts over (IWMWriter::StartOver).
    BOOL StartOver();
    BOOL Close();
    BOOL IsOpen() const { return m_pWriter && !m_bClosed; }
    // The descriptor of the output file, -1 when none is being written.
    int OutputFile() const;

    // Copies the non-null slots into the tag strings.
    void SetTags(const WmaTagStruct* pTags);
    // Writes the non-empty tag strings into the open output's header.
    BOOL WriteTags();

    TagRecord m_tags;

private:
    BOOL EnumerateCodecs(IWMCodecInfo3* pInfo, BOOL bVbr);
    BOOL WriteSample(const BYTE* p, DWORD n);
    void ReleaseOutput();

    IWMWriter* m_pWriter = nullptr;
    IWMHeaderInfo3* m_pHeader = nullptr;
    WAVEFORMATEX m_input{};
    INT64 m_llTimeMs = 0;
    BOOL m_bClosed = TRUE;
    BOOL m_bFailed = FALSE;
    std::vector<BYTE> m_kept;
    int m_nBytesPerSecond = 0;

    std::wstring m_strCodecs;
    std::vector<WMACODECINFO> m_arrCodecInfo;
    std::vector<WMCodecIdxInfo> m_arrCodecIdx;
    short m_types[128];
    size_t m_nInfoCursor = 0;
    size_t m_nIdxCursor = 0;
};

// The type and version (x 100) of a codec by its name.
int ClassifyCodec(const std::wstring& name, int* pVersion);
