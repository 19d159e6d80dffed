#include "codecs/ogg/OggDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/ffparts/FfParts.h"
#include "codecs/ogg/VorbisComments.h"
#include "platform/files.h"

namespace {
// The most samples a link is taken to hold: 2^44, years at any rate.
constexpr INT64 kMaxSamples = INT64{1} << 44;
}  // namespace

// A link of another rate on its way to the first link's: planar float in,
// planar float out, the channel count kept.  The resampler runs on FFmpeg,
// loaded the first time a link needs it.
class COggDecode::Resampler {
public:
    Resampler(int nChannels, int nInRate, int nOutRate) {
        if (const FfPartsTable* parts = FfParts()) m_p.reset(parts->createResampler(nChannels, nInRate, nOutRate));
    }

    bool IsReady() const { return m_p != nullptr; }
    long Convert(const float* const* planes, long nFrames) { return m_p->Convert(planes, nFrames); }
    const float* const* Planes() const { return m_p->Planes(); }

private:
    std::unique_ptr<IPlanarResampler> m_p;
};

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
    m_links.clear();
    m_nLink = -1;
    m_llLinkOut = 0;
    m_pResampler.reset();
    m_pending.clear();
    m_nPendingPos = 0;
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
    // vorbisfile's look at a chain may read through a short first link
    // and leave the stream at the second one: the audio starts at the
    // first.  A file whose start cannot be reached again is not played.
    if (ov_pcm_tell(&m_vf) != 0 && ov_pcm_seek(&m_vf, 0) != 0) {
        Close();
        return false;
    }
    ReadInfo();
    m_channelMap = CreateChannelMap(m_nChannels);
    return true;
}

void COggDecode::ReadInfo() {
    if (const vorbis_info* vi = ov_info(&m_vf, 0)) {
        m_nChannels = vi->channels;
        m_nSampleRate = static_cast<int>(vi->rate);
        m_nBitrate = static_cast<int>(vi->bitrate_nominal / 1000);
    }
    m_fLength = ov_time_total(&m_vf, -1);
    // The links, and the chain's length in frames at the first link's rate.
    m_links.clear();
    INT64 raw = 0, out = 0;
    for (long i = 0; m_nSampleRate > 0 && i < ov_streams(&m_vf); ++i) {
        const vorbis_info* vi = ov_info(&m_vf, static_cast<int>(i));
        const ogg_int64_t total = ov_pcm_total(&m_vf, static_cast<int>(i));
        if (!vi || vi->rate <= 0 || vi->channels <= 0 || total < 0) break;
        // (Lengths a damaged granule position makes absurd are cut to a
        // few hundred years, so that no sum or product overflows.)
        const INT64 length = std::min<INT64>(total, kMaxSamples);
        Link link{static_cast<int>(vi->rate), vi->channels, raw, length, out, length};
        if (link.nRate != m_nSampleRate)
            link.llOutTotal = static_cast<INT64>(static_cast<double>(length) * m_nSampleRate / link.nRate);
        link.llOutTotal = std::min<INT64>(link.llOutTotal, kMaxSamples);
        m_links.push_back(link);
        raw += total;
        out += link.llOutTotal;
    }
    m_llTotalSamples = out;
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
    m_links.clear();
    m_nLink = -1;
    m_pResampler.reset();
    m_pending.clear();
    m_nPendingPos = 0;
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
    return static_cast<INT64>(std::min(m_fLength, static_cast<double>(kMaxSamples)) * 1000.0);
}

void COggDecode::MixToS16(const float* const* planes, int nChannels, long nFrames, int nOutChannels,
                          int16_t* pOut) {
    // vorbisfile's own conversion: x 32768, rounded to the nearest, clipped.
    auto put = [](float v) {
        const long s = std::lrint(static_cast<double>(v * 32768.f));
        return static_cast<int16_t>(std::clamp(s, -32768L, 32767L));
    };
    for (long i = 0; i < nFrames; ++i, pOut += nOutChannels) {
        if (nOutChannels == 1 && nChannels > 1) {
            float sum = 0;
            for (int c = 0; c < nChannels; ++c) sum += planes[c][i];
            pOut[0] = put(sum / static_cast<float>(nChannels));
            continue;
        }
        for (int c = 0; c < nOutChannels; ++c) {
            float v = planes[c % nChannels][i];
            // Channels the output has no place for are folded in at half.
            for (int k = nOutChannels + c; k < nChannels; k += nOutChannels) v += 0.5f * planes[k][i];
            pOut[c] = put(v);
        }
    }
}

void COggDecode::SetLink(int nLink, INT64 llOut) {
    m_nLink = nLink;
    m_llLinkOut = llOut;
    m_pResampler.reset();
    const vorbis_info* vi = ov_info(&m_vf, nLink);
    if (vi && vi->rate > 0 && vi->rate != m_nSampleRate) {
        m_pResampler = std::make_unique<Resampler>(vi->channels, static_cast<int>(vi->rate), m_nSampleRate);
        if (!m_pResampler->IsReady()) m_pResampler.reset();
    }
}

void COggDecode::EndLink() {
    if (!m_pResampler) return;
    const long n = m_pResampler->Convert(nullptr, 0);
    const int channels = ov_info(&m_vf, m_nLink) ? ov_info(&m_vf, m_nLink)->channels : m_nChannels;
    AppendFrames(m_pResampler->Planes(), channels, n);
    // The resampler's rounding may leave the link a few frames short of
    // its length at the output rate; silence makes it up, so that what
    // follows lies where the seeks put it.
    if (m_nLink >= 0 && static_cast<size_t>(m_nLink) < m_links.size()) {
        const INT64 missing = m_links[m_nLink].llOutTotal - m_llLinkOut;
        if (missing > 0 && missing <= 64) {
            m_pending.resize(m_pending.size() + static_cast<size_t>(missing * m_nChannels), 0);
            m_llLinkOut += missing;
        }
    }
    m_pResampler.reset();
}

void COggDecode::AppendFrames(const float* const* planes, int nChannels, long nFrames) {
    if (nFrames <= 0 || nChannels <= 0) return;
    // A resampled link ends at its length at the output rate.
    if (m_pResampler && m_nLink >= 0 && static_cast<size_t>(m_nLink) < m_links.size())
        nFrames = static_cast<long>(std::clamp<INT64>(m_links[m_nLink].llOutTotal - m_llLinkOut, 0, nFrames));
    const size_t at = m_pending.size();
    m_pending.resize(at + static_cast<size_t>(nFrames) * static_cast<size_t>(m_nChannels));
    MixToS16(planes, nChannels, nFrames, m_nChannels, m_pending.data() + at);
    m_llLinkOut += nFrames;
}

void COggDecode::AppendLink(float** planes, long nFrames) {
    const vorbis_info* vi = ov_info(&m_vf, m_nLink);
    const int channels = vi ? vi->channels : m_nChannels;
    // Vorbis order to the WAVE order.
    std::vector<const float*> ordered(planes, planes + channels);
    const std::vector<int> map = channels == m_nChannels ? m_channelMap : CreateChannelMap(channels);
    for (size_t k = 0; k < map.size(); ++k) ordered[static_cast<size_t>(map[k])] = planes[k];
    if (m_pResampler) {
        const long n = m_pResampler->Convert(ordered.data(), nFrames);
        AppendFrames(m_pResampler->Planes(), channels, n);
    } else {
        AppendFrames(ordered.data(), channels, nFrames);
    }
}

bool COggDecode::DecodeMore() {
    float** planes = nullptr;
    int section = 0;
    // A link resampled upwards is read in pieces whose output stays small,
    // whatever rate a damaged header claims.
    int want = 4096;
    if (m_pResampler)
        if (const vorbis_info* vi = ov_info(&m_vf, m_nLink))
            want = static_cast<int>(std::clamp<INT64>(65536LL * vi->rate / m_nSampleRate, 1, 4096));
    const long n = ov_read_float(&m_vf, &planes, want, &section);
    if (n == OV_HOLE) return true;  // a gap in the data: decoding goes on after it
    if (n <= 0) {
        EndLink();
        return false;
    }
    if (section != m_nLink) {
        EndLink();
        SetLink(section, 0);
    }
    AppendLink(planes, n);
    return true;
}

void COggDecode::ApplySeek(INT64 llTarget) {
    llTarget = std::clamp<INT64>(llTarget, 0, m_llTotalSamples);
    if (m_links.empty()) {
        if (ov_pcm_seek(&m_vf, llTarget) != 0) return;
        m_pending.clear();
        m_nPendingPos = 0;
        SetLink(0, llTarget);
        m_llPosition = llTarget;
        return;
    }
    size_t i = 0;
    while (i + 1 < m_links.size() && m_links[i + 1].llOutStart <= llTarget) ++i;
    const Link& link = m_links[i];
    const INT64 offset = llTarget - link.llOutStart;
    const INT64 raw = link.nRate == m_nSampleRate
                          ? offset
                          : static_cast<INT64>(static_cast<double>(offset) * link.nRate / m_nSampleRate);
    if (ov_pcm_seek(&m_vf, link.llRawStart + std::min(raw, link.llRawTotal)) != 0) return;
    m_pending.clear();
    m_nPendingPos = 0;
    SetLink(static_cast<int>(i), offset);
    m_llPosition = llTarget;
}

UINT COggDecode::ReadPcm(void* pBuf, UINT nBytes) {
    if (!m_bStreamOpen || !pBuf || m_nChannels <= 0) return 0;
    INT64 target = 0;
    if (m_range.TakeSeek(&target) && target >= 0) ApplySeek(target);
    const UINT frameBytes = 2u * static_cast<UINT>(m_nChannels);
    nBytes -= nBytes % frameBytes;
    if (!m_range.CapToStop(&nBytes, frameBytes, m_llPosition, m_nSampleRate, LengthMs())) return 0;
    BYTE* out = static_cast<BYTE*>(pBuf);
    UINT got = 0;
    while (got < nBytes) {
        if (m_nPendingPos >= m_pending.size()) {
            m_pending.clear();
            m_nPendingPos = 0;
            // The end of the stream, or a damaged stretch.
            if (!DecodeMore() && m_pending.empty()) break;
            continue;
        }
        const size_t n = std::min<size_t>((m_pending.size() - m_nPendingPos) * 2, nBytes - got);
        std::memcpy(out + got, m_pending.data() + m_nPendingPos, n);
        m_nPendingPos += n / 2;
        got += static_cast<UINT>(n);
    }
    m_llPosition += got / frameBytes;
    return got;
}

INT64 COggDecode::GetDuration(bool bSeconds, bool bInRange) const {
    const INT64 length = LengthMs();
    if (!bInRange) return bSeconds ? (length > 0 ? length / 1000 : 0) : length;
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
