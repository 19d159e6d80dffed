#include "codecs/ogg/OggDecode.h"

#include <cstring>

#include "codecs/ogg/VorbisComments.h"
#include "platform/files.h"

COggDecode::COggDecode() {
    std::memset(&m_vf, 0, sizeof m_vf);
    Reset();
    ResetTag();
}

COggDecode::~COggDecode() {
    Close();
}

void COggDecode::Reset() {
    m_strPath.Empty();
    m_nChannels = 0;
    m_nSampleRate = 0;
    m_nBitrate = 0;
    m_fLength = 0;
    m_llTotalSamples = 0;
    m_llTotalBytes = 0;
    m_range.Reset();
    m_llPosition = 0;
}

void COggDecode::ResetTag() {
    m_tag = VorbisTagRecord();
    m_strAllComments.Empty();
}

bool COggDecode::Open(LPCWSTR lpszPath) {
    if (IsOpen()) Close();
    Reset();
    ResetTag();
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    m_pFile = _wfopen(m_strPath.c_str(), L"rb");
    if (!m_pFile) return false;
    std::memset(&m_vf, 0, sizeof m_vf);
    if (ov_open(m_pFile, &m_vf, nullptr, 0) < 0) {
        // vorbisfile leaves a file it refused to the caller.
        std::fclose(m_pFile);
        m_pFile = nullptr;
        return false;
    }
    m_bStreamOpen = true;
    ReadInfo();
    m_channelMap = CreateChannelMap(m_nChannels);
    return true;
}

void COggDecode::ReadInfo() {
    if (const vorbis_info* vi = ov_info(&m_vf, -1)) {
        m_nChannels = vi->channels;
        m_nSampleRate = static_cast<int>(vi->rate);
        m_nBitrate = static_cast<int>(vi->bitrate_nominal / 1000);
    }
    m_fLength = ov_time_total(&m_vf, -1);
    m_llTotalSamples = ov_pcm_total(&m_vf, -1);
    if (m_llTotalSamples < 0) m_llTotalSamples = 0;
    m_llTotalBytes = 2LL * m_nChannels * m_llTotalSamples;
    if (const vorbis_comment* vc = ov_comment(&m_vf, -1)) ParseVorbisComments(*vc, &m_tag, &m_strAllComments);
}

bool COggDecode::Close() {
    bool ok = true;
    if (m_bStreamOpen) ok = ov_clear(&m_vf) == 0;  // closes the file
    else if (m_pFile) std::fclose(m_pFile);
    m_bStreamOpen = false;
    m_pFile = nullptr;
    m_channelMap.clear();
    return ok;
}

std::vector<int> COggDecode::CreateChannelMap(int nChannels) {
    // Vorbis order (left, centre, right, rear, LFE last) to the WAVE order
    // (left, right, centre, LFE, back, side).
    switch (nChannels) {
        case 3: return {0, 2, 1};                    // L C R        -> L R C
        case 5: return {0, 2, 1, 3, 4};              // L C R BL BR  -> L R C BL BR
        case 6: return {0, 2, 1, 4, 5, 3};           // + LFE last   -> L R C LFE BL BR
        case 7: return {0, 2, 1, 5, 6, 4, 3};        // L C R SL SR BC LFE -> L R C LFE BC SL SR
        case 8: return {0, 2, 1, 6, 7, 4, 5, 3};     // L C R SL SR BL BR LFE -> L R C LFE BL BR SL SR
        default: return {};
    }
}

INT64 COggDecode::LengthMs() const {
    if (m_fLength == OV_EINVAL || m_fLength <= 0) return 0;
    return static_cast<INT64>(m_fLength * 1000.0);
}

UINT COggDecode::ReadPcm(void* pBuf, UINT nBytes) {
    if (!m_bStreamOpen || !pBuf || m_nChannels <= 0) return 0;
    INT64 target = 0;
    if (m_range.TakeSeek(&target) && target >= 0 && ov_pcm_seek(&m_vf, target) == 0) m_llPosition = target;
    const UINT frameBytes = 2u * static_cast<UINT>(m_nChannels);
    nBytes -= nBytes % frameBytes;
    if (!m_range.CapToStop(&nBytes, frameBytes, m_llPosition, m_nSampleRate, LengthMs())) return 0;
    char* out = static_cast<char*>(pBuf);
    UINT got = 0;
    while (got < nBytes) {
        int section = 0;
        long n = ov_read(&m_vf, out + got, static_cast<int>(nBytes - got), 0, 2, 1, &section);
        if (n <= 0) break;  // end of stream, or a damaged stretch
        got += static_cast<UINT>(n);
    }
    got -= got % frameBytes;
    if (!m_channelMap.empty()) {
        m_frame.resize(frameBytes);
        for (UINT at = 0; at < got; at += frameBytes) {
            for (int j = 0; j < m_nChannels; ++j) std::memcpy(&m_frame[2 * m_channelMap[j]], out + at + 2 * j, 2);
            std::memcpy(out + at, m_frame.data(), frameBytes);
        }
    }
    const ogg_int64_t pos = ov_pcm_tell(&m_vf);
    if (pos >= 0) m_llPosition = pos;
    return got;
}

INT64 COggDecode::GetDuration(bool bSeconds, bool bInRange) const {
    const INT64 length = LengthMs();
    if (!bInRange) return bSeconds ? (length > 0 ? static_cast<INT64>(m_fLength) : 0) : length;
    if (length <= 0) return 0;
    return m_range.Duration(length, bSeconds);
}

INT64 COggDecode::GetPosition(bool bSeconds, bool bInRange) const {
    if (!IsOpen() || m_nSampleRate <= 0) return 0;
    return m_range.Position(m_llPosition * 1000 / m_nSampleRate, bSeconds, bInRange);
}

void COggDecode::Seek(INT64 llNum, INT64 llDen, bool bInRange) {
    double f = 0;
    if (m_llTotalSamples <= 0 || !m_range.FileFraction(llNum, llDen, bInRange, LengthMs(), &f)) return;
    m_range.RequestSeek(static_cast<INT64>(f * static_cast<double>(m_llTotalSamples)));
}

INT64 COggDecode::SeekMs(INT64 llMs) { return m_range.SeekToMs(llMs, LengthMs(), m_llTotalSamples); }

INT64 COggDecode::SetRange(INT64 llStartMs, INT64 llEndMs) {
    return m_range.Narrow(llStartMs, llEndMs, LengthMs()) ? SeekMs(m_llRangeStartMs) : 0;
}
