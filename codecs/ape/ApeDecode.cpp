/*
 * Decodes an APE file through the library's IAPEDecompress. Open creates the decompressor, then
 * ReadInfo caches the stream's properties and ReadTag its tag into public fields. ReadPcm pulls
 * whole blocks, first applying any seek that Seek, SeekMs or SetRange recorded in the
 * CDecodeRange. It also keeps the position in milliseconds that GetPosition reports to other
 * threads.
 */
#include "codecs/ape/ApeDecode.h"

#include "codecs/ape/ApeTagKeys.h"
#include "codecs/ape/sdk/APETag.h"
#include "codecs/ape/sdk/MACLib.h"

CApeDecode::CApeDecode() { Reset(); }

CApeDecode::~CApeDecode() { Close(); }

void CApeDecode::Reset() {
    m_fFileVersion = 0;
    m_nCompressionLevel = 2000;
    m_nSampleRate = m_nBitsPerSample = m_nChannels = 0;
    m_nBitrate = m_nPeakLevel = m_nBlockAlign = 0;
    m_fLength = m_fLastPosition = 0;
    m_llWavBytes = m_llApeBytes = m_llTotalBlocks = 0;
    m_strLevelName.Empty();
    m_strPath.Empty();
    m_tag = TagRecordEx();
    m_strAllFields.Empty();
    m_bHasID3 = m_bHasApeTag = false;
    m_nResult = 0;
    m_nDamagedFrames = 0;
    m_range.Reset();
    m_llPositionMs = 0;
}

bool CApeDecode::Open(LPCWSTR lpszPath) {
    if (m_bOpen) Close();
    Reset();
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    int error = ERROR_SUCCESS;
    m_pDecompress.reset(CreateIAPEDecompress(m_strPath.c_str(), &error));
    // Set before the null check, so the library's error stays here even when creation fails.
    m_nResult = error;
    if (!m_pDecompress) return false;
    m_bOpen = true;
    ReadInfo();
    ReadTag();
    return true;
}

void CApeDecode::ReadInfo() {
    IAPEDecompress& d = *m_pDecompress;
    // The library reports the version times 1000, e.g. 3990 becomes 3.99.
    m_fFileVersion = static_cast<float>(d.GetInfo(APE_INFO_FILE_VERSION)) / 1000.0f;
    m_nCompressionLevel = static_cast<int>(d.GetInfo(APE_INFO_COMPRESSION_LEVEL));
    m_nSampleRate = static_cast<int>(d.GetInfo(APE_INFO_SAMPLE_RATE));
    m_nBitsPerSample = static_cast<int>(d.GetInfo(APE_INFO_BITS_PER_SAMPLE));
    m_nChannels = static_cast<int>(d.GetInfo(APE_INFO_CHANNELS));
    m_nBlockAlign = static_cast<int>(d.GetInfo(APE_INFO_BLOCK_ALIGN));
    m_llWavBytes = d.GetInfo(APE_INFO_WAV_TOTAL_BYTES);
    m_llApeBytes = d.GetInfo(APE_INFO_APE_TOTAL_BYTES);
    m_llTotalBlocks = d.GetInfo(APE_INFO_TOTAL_BLOCKS);
    m_fLength = static_cast<float>(d.GetInfo(APE_INFO_LENGTH_MS)) / 1000.0f;
    m_nBitrate = static_cast<int>(d.GetInfo(APE_INFO_AVERAGE_BITRATE));
    m_nPeakLevel = static_cast<int>(d.GetInfo(APE_INFO_PEAK_LEVEL));
    switch (m_nCompressionLevel) {
        case 1000: m_strLevelName = L"Fast"; break;
        case 2000: m_strLevelName = L"Normal"; break;
        case 3000: m_strLevelName = L"High"; break;
        case 4000: m_strLevelName = L"Extra High"; break;
        default: m_strLevelName.Empty(); break;
    }
}

bool CApeDecode::ReadTag() {
    // The tag object comes back as an integer through GetInfo and is cast to the library's
    // CAPETag.
    auto* tag = reinterpret_cast<CAPETag*>(m_pDecompress->GetInfo(APE_INFO_TAG));
    if (!tag) return false;
    if (!tag->GetAnalyzed()) tag->Analyze();
    m_bHasID3 = tag->GetHasID3Tag();
    m_bHasApeTag = tag->GetHasAPETag();
    ReadApeTagItems(*tag, &m_tag, &m_strAllFields);
    // Open ignores this result; a file with only an ID3 tag still fills m_tag.
    return m_bHasApeTag;
}

void CApeDecode::Close() {
    // No Reset here, so the cached information and tag stay readable until the next Open.
    m_pDecompress.reset();
    m_bOpen = false;
}

INT64 CApeDecode::LengthMs() const {
    if (m_fLength <= 0) return 0;
    return static_cast<INT64>(static_cast<double>(m_fLength) * 1000.0);
}

UINT CApeDecode::ReadPcm(void* pBuf, UINT nBytes) {
    if (!m_bOpen || !pBuf || m_nBlockAlign <= 0) return 0;
    INT64 target = 0;
    // The block target recorded by Seek or SeekMs is handed to the library before any data is
    // read, so this read starts at the new place.
    if (m_range.TakeSeek(&target) && target >= 0) m_pDecompress->Seek(target);
    // A range ends at its block, to the block.
    const UINT align = static_cast<UINT>(m_nBlockAlign);
    // E.g. 16-bit stereo has an align of 4: a request of 4099 bytes becomes 4096 bytes, 1024
    // blocks.
    nBytes -= nBytes % align;
    if (!m_range.CapToStop(&nBytes, align, m_pDecompress->GetInfo(APE_DECOMPRESS_CURRENT_BLOCK), m_nSampleRate,
                           LengthMs())) {
        // Nothing is read when CapToStop returns false, yet the position still follows the
        // library.
        m_llPositionMs = m_pDecompress->GetInfo(APE_DECOMPRESS_CURRENT_MS);
        return 0;
    }
    int got = 0;
    // GetData counts in blocks, both in the request and in got; the bytes returned are align times
    // got.
    m_nResult = m_pDecompress->GetData(static_cast<char*>(pBuf), static_cast<int>(nBytes / align), &got);
    m_llPositionMs = m_pDecompress->GetInfo(APE_DECOMPRESS_CURRENT_MS);
    m_fLastPosition = static_cast<float>(m_llPositionMs) / 1000.0f;
    m_nDamagedFrames = static_cast<int>(m_pDecompress->GetInfo(APE_DECOMPRESS_DAMAGED_FRAMES));
    // A library error looks to the caller like the end of the stream; m_nResult tells the two
    // apart.
    if (m_nResult != ERROR_SUCCESS) return 0;
    return align * static_cast<UINT>(got);
}

INT64 CApeDecode::GetDuration(bool bSeconds, bool bInRange) const {
    const INT64 length = LengthMs();
    // Outside the range, seconds are m_fLength truncated, e.g. 12.7 s gives 12 while milliseconds
    // give 12700.
    if (!bInRange) return bSeconds ? (length > 0 ? static_cast<INT64>(m_fLength) : 0) : length;
    if (length <= 0) return 0;
    return m_range.Duration(length, bSeconds);
}

INT64 CApeDecode::GetPosition(bool bSeconds, bool bInRange) const {
    if (!m_bOpen) return 0;
    return m_range.Position(m_llPositionMs, bSeconds, bInRange);
}

void CApeDecode::Seek(INT64 llNum, INT64 llDen, bool bInRange) {
    double f = 0;
    if (!m_bOpen || m_llTotalBlocks <= 0 || !m_range.FileFraction(llNum, llDen, bInRange, LengthMs(), &f)) return;
    // E.g. half of a file of 441000 blocks requests block 220500.
    m_range.RequestSeek(static_cast<INT64>(f * static_cast<double>(m_llTotalBlocks)));
}

INT64 CApeDecode::SeekMs(INT64 llMs) {
    if (!m_bOpen) return 0;
    return m_range.SeekToMs(llMs, LengthMs(), m_llTotalBlocks);
}

INT64 CApeDecode::SetRange(INT64 llStartMs, INT64 llEndMs) {
    // m_llRangeStartMs is the atomic that m_range was built on, so the seek goes to the start as
    // it stands after Narrow.
    return m_range.Narrow(llStartMs, llEndMs, LengthMs()) ? SeekMs(m_llRangeStartMs) : 0;
}
