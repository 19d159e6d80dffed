/*
 * Encodes PCM into an APE file through the library's IAPECompress. Open starts the compressor on
 * the path, and WritePcm, Flush and StartOver pass straight to it. Close finishes the audio, then
 * writes m_tag through a duplicate of the file's descriptor.
 */
#include "codecs/ape/ApeEncode.h"

#include <fcntl.h>
#include <unistd.h>

#include "codecs/ape/ApeTagKeys.h"
#include "codecs/ape/sdk/APETag.h"
#include "codecs/ape/sdk/MACLib.h"

CApeEncode::CApeEncode() { Reset(); }

CApeEncode::~CApeEncode() {
    if (m_bOpen) Close();
}

void CApeEncode::Reset() {
    m_strPath.Empty();
    // Reset empties m_tag but leaves m_llFramesInFile, so FramesInFile still reports the last
    // closed file.
    m_tag = TagRecord();
    m_nCompressionLevel = m_nSampleRate = m_nBitsPerSample = m_nChannels = 0;
}

bool CApeEncode::Open(LPCWSTR lpszPath, int nSampleRate, int nBitsPerSample, int nChannels, int nCompressionLevel) {
    if (m_bOpen) Close();
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    m_nSampleRate = nSampleRate;
    m_nBitsPerSample = nBitsPerSample;
    m_nChannels = nChannels;
    m_nCompressionLevel = nCompressionLevel;
    m_llFramesInFile = 0;
    WAVEFORMATEX wfe;
    FillWaveFormatEx(&wfe, nSampleRate, nBitsPerSample, nChannels);
    m_pCompress.reset(CreateIAPECompress());
    if (!m_pCompress) return false;
    // On failure the compressor is dropped and the object stays closed.
    if (m_pCompress->Start(m_strPath.c_str(), &wfe, MAX_AUDIO_BYTES_UNKNOWN, nCompressionLevel, nullptr,
                           CREATE_WAV_HEADER_ON_DECOMPRESSION) != ERROR_SUCCESS) {
        m_pCompress.reset();
        return false;
    }
    m_bOpen = true;
    return true;
}

bool CApeEncode::WritePcm(const void* pBuf, UINT nBytes) {
    // Sizes above INT_MAX are refused because AddData takes an int.
    if (nBytes == 0 || !m_pCompress || !pBuf || nBytes > 0x7fffffffu) return false;
    return m_pCompress->AddData(static_cast<const unsigned char*>(pBuf), static_cast<int>(nBytes)) == ERROR_SUCCESS;
}

bool CApeEncode::Flush() { return m_pCompress && m_pCompress->Flush() == ERROR_SUCCESS; }

bool CApeEncode::StartOver() { return m_pCompress && m_pCompress->StartOver() == ERROR_SUCCESS; }

int CApeEncode::FileNumber() const { return m_pCompress ? m_pCompress->FileDescriptor() : -1; }

bool CApeEncode::Close() {
    if (!m_pCompress) {
        m_bOpen = false;
        return true;
    }
    // The file stays at hand for its tag once the compressor let go of it.
    const int fd = m_pCompress->FileDescriptor() >= 0 ? fcntl(m_pCompress->FileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    bool ok = m_pCompress->Finish() == ERROR_SUCCESS;
    m_llFramesInFile = static_cast<UINT64>(m_pCompress->BlocksInFile());
    m_pCompress.reset();
    m_bOpen = false;
    // WriteTag runs even when Finish failed, before ok is checked; without a descriptor nothing is
    // tagged and Close returns false.
    ok = fd >= 0 && WriteTag(fd) && ok;
    if (fd >= 0) close(fd);
    Reset();
    return ok;
}

bool CApeEncode::WriteTag(int fd) {
    CAPETag tag(fd, true);
    bool any = false;
    bool ok = true;
    for (int i = 0; i < TagRecord::kFieldCount; ++i) {
        const std::wstring& value = *m_tag.Field(i);
        // Empty fields set no item.
        if (value.empty()) continue;
        any = true;
        if (tag.SetFieldString(kApeWriteKeys[i], value.c_str()) != ERROR_SUCCESS) ok = false;
    }
    // An empty tag leaves the file as the encoder wrote it.
    if (!any) return ok;
    // One failed field makes the result false, yet the tag is still saved with the others.
    return tag.Save(false) == ERROR_SUCCESS && ok;
}
