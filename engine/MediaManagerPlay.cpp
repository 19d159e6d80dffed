// The engine's playback side: opening a file with the decoder of its
// format, starting the output, the playback callback (decoded PCM and the
// level values), pause, resume, seeking, ranges, length and position.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "engine/MediaManager.h"

namespace {

// The magnitude of sample i of a buffer, scaled to 0..1 afterwards by the
// width's full scale.
inline float Magnitude(const BYTE* p, size_t i, int bits) {
    switch (bits) {
    case 8:
        return static_cast<float>(std::abs(static_cast<int>(p[i]) - 128));
    case 16: {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
        return static_cast<float>(std::abs(static_cast<int>(v)));
    }
    case 24: {
        const BYTE* s = p + 3 * i;
        std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
                                                   (static_cast<std::uint32_t>(s[2]) << 16));
        if (v & 0x800000) v -= 0x1000000;
        return static_cast<float>(std::abs(v));
    }
    case 32: {
        const BYTE* s = p + 4 * i;
        const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
                                                 (static_cast<std::uint32_t>(s[2]) << 16) |
                                                 (static_cast<std::uint32_t>(s[3]) << 24));
        return std::abs(static_cast<float>(v));
    }
    default:
        return 0.0f;
    }
}

}  // namespace

// ---------------------------------------------------------------------
// Control

BOOL CMediaManager::Play(__int64 llStartMs, __int64 llEndMs) {
    if (m_bPumping) return FALSE;
    StopMonitorInternal();
    // A paused recording still holds its encoder and capture, a paused
    // playback its device and decoder: both are stopped first by their
    // owners.
    const int state = m_nState;
    if (state == MEDIA_PLAY || state == MEDIA_PLAY_PAUSE || state == MEDIA_RECORD || state == MEDIA_RECORD_PAUSE)
        return FALSE;
    m_bEndOfData = FALSE;
    // A decoder left open by a playback that ended unnoticed goes first.
    CloseDecoder();
    if (!OpenPlayFile()) return FALSE;
    m_bInCallback = FALSE;
    ClearLevels();
    EnterCriticalSection(&m_csRecord);
    m_llRecordedBytes = 0;
    LeaveCriticalSection(&m_csRecord);
    delete[] m_pPending;
    m_pPending = nullptr;
    m_nPendingBytes = 0;
    if (llStartMs > 0 || llEndMs > 0) SetDecodeRange(llStartMs, llEndMs);
    if (!m_soundOut.Start()) {
        m_soundOut.Stop();
        CloseDecoder();
        return FALSE;
    }
    m_nState = MEDIA_PLAY;
    return TRUE;
}

BOOL CMediaManager::StopPlay() {
    if (m_bPumping) return FALSE;
    if (m_nState != MEDIA_PLAY && m_nState != MEDIA_PLAY_PAUSE) return FALSE;
    WaitCallbackDone();
    m_soundOut.Stop();
    WaitForSingleObject(m_soundOut.GetStopEvent(), StopEventWaitMs());
    CloseDecoder();
    m_nState = MEDIA_STOP;
    ClearLevels();
    return TRUE;
}

BOOL CMediaManager::PausePlay() {
    if (m_bPumping || m_nState != MEDIA_PLAY) return FALSE;
    if (!m_soundOut.Pause()) return FALSE;
    m_nState = MEDIA_PLAY_PAUSE;
    return TRUE;
}

BOOL CMediaManager::ResumePlay() {
    if (m_bPumping || m_nState != MEDIA_PLAY_PAUSE) return FALSE;
    if (!m_soundOut.Resume()) return FALSE;
    m_nState = MEDIA_PLAY;
    return TRUE;
}

void CMediaManager::SeekPlay(UINT nPos, UINT nRange) {
    if (m_bPumping) return;
    const int state = m_nState;
    if (state != MEDIA_PLAY && state != MEDIA_PLAY_PAUSE) return;
    if (!IsDecoderOpen() || nRange == 0) return;
    // The decoder only records the target; the next read applies it.  The
    // output holds still around the seek for the formats whose readers
    // need it, and a paused player stays paused.
    const bool playing = state == MEDIA_PLAY;
    switch (m_nFormat) {
    case FMT_WAV:
        SeekDecoder(nPos, nRange);
        break;
    case FMT_APE:
    case FMT_FLAC:
        if (playing) PausePlay();
        Sleep(50);
        SeekDecoder(nPos, nRange);
        Sleep(50);
        if (playing) ResumePlay();
        break;
    default:  // MP3, OGG, WMA
        if (playing) PausePlay();
        SeekDecoder(nPos, nRange);
        if (playing) ResumePlay();
        break;
    }
}

void CMediaManager::SeekDecoder(UINT nPos, UINT nRange) {
    switch (m_nFormat) {
    case FMT_WAV:
        m_waveReader.Seek(nPos, nRange, false);
        break;
    case FMT_MP3:
        m_mp3Decode.Seek(nPos, nRange, false);
        break;
    default:
        break;
    }
}

UINT CMediaManager::GetPosition() {
    const int state = m_nState;
    if (state != MEDIA_PLAY && state != MEDIA_PLAY_PAUSE) return 0;
    if (!IsDecoderOpen()) return 0;
    switch (m_nFormat) {
    case FMT_WAV:
        return static_cast<UINT>(std::min<UINT64>(m_waveReader.GetPosition(true, false), UINT_MAX));
    case FMT_MP3:
        return static_cast<UINT>(std::clamp<INT64>(m_mp3Decode.GetPosition(true, false), 0, UINT_MAX));
    default:
        return 0;
    }
}

BOOL CMediaManager::IsPlayEnded() {
    if (m_nState != MEDIA_PLAY || !m_soundOut.IsClosed()) return FALSE;
    // The output is closed, so no callback reads any more: the decoder is
    // closed here, on this thread, rather than by the callback under the
    // feet of GetPosition, GetLength or SeekPlay.
    if (!m_bPumping) CloseDecoder();
    return TRUE;
}

// ---------------------------------------------------------------------
// Opening a file

BOOL CMediaManager::OpenPlayFile() {
    if (m_strFilePath.IsEmpty()) return FALSE;
    m_nFormat = g_MediaCenter.GetMediaFormat(m_strFilePath);
    return OpenDecoder();
}

// The decoder of m_nFormat: opens the file and takes its stream values.
BOOL CMediaManager::OpenDecoder() {
    int rate = 0, bits = 0, channels = 0, kbps = 0;
    const wchar_t* name = L"";
    switch (m_nFormat) {
    case FMT_WAV:
        if (!m_waveReader.Open(m_strFilePath.c_str(), true, 44100, 16, 2) || !m_waveReader.IsOpen()) return FALSE;
        rate = static_cast<int>(m_waveReader.GetSampleRate(true));
        bits = static_cast<int>(m_waveReader.GetBitsPerSample(true));
        channels = static_cast<int>(m_waveReader.GetChannels(true));
        kbps = static_cast<int>(static_cast<long long>(bits) * channels * rate / 1000);
        name = L"WAV";
        break;
    case FMT_MP3:
        if (!m_mp3Decode.Open(m_strFilePath.c_str())) return FALSE;
        rate = m_mp3Decode.GetSampleRate();
        bits = m_mp3Decode.GetBitsPerSample();
        channels = m_mp3Decode.GetChannels();
        kbps = m_mp3Decode.GetBitrate(true);
        name = L"MP3";
        break;
    default:
        // OGG, APE, FLAC and WMA decoders are not part of the program yet.
        return FALSE;
    }
    m_soundOut.SetFormat(rate, bits, channels);
    ReadDecoderTags();
    m_nSampleRate = rate;
    m_nBitsPerSample = bits;
    m_nChannels = channels;
    m_nKbps = kbps;
    m_nBitrateMode = 0;
    m_strFormatName = name;
    return TRUE;
}

void CMediaManager::ReadDecoderTags() {
    switch (m_nFormat) {
    case FMT_MP3: {
        // Both tags, merged; a file that cannot be opened leaves the tag as
        // it was.
        if (!m_mp3Tag.Open(m_strFilePath.c_str())) break;
        m_mp3Tag.Read();
        const Id3TagRecord& t = m_mp3Tag.m_tagMerged;
        m_tag.strTitle = t.strTitle;
        m_tag.strArtist = t.strArtist;
        m_tag.strAlbum = t.strAlbum;
        m_tag.strYear = t.strYear;
        m_tag.strGenre = t.strGenre;
        m_tag.strComment = t.strComment;
        m_tag.strTrack = t.strTrack;
        m_tag.strComposer = t.strComposer;
        m_tag.strOrigArtist = t.strOrigArtist;
        m_tag.strCopyright = t.strCopyright;
        m_tag.strCopyrightURL = t.strCopyrightURL;
        m_tag.strEncodedBy = t.strEncodedBy;
        m_tag.strLyrics = t.strLyrics;
        m_mp3Tag.Close();
        break;
    }
    case FMT_WAV:
    default:
        g_MediaCenter.ClearTagRecord(&m_tag);  // a WAV file shows no tag
        break;
    }
}

void CMediaManager::SetDecodeRange(__int64 llStartMs, __int64 llEndMs) {
    switch (m_nFormat) {
    case FMT_WAV:
        m_waveReader.SetRange(llStartMs, llEndMs);
        break;
    case FMT_MP3:
        m_mp3Decode.SetRange(llStartMs, llEndMs);
        break;
    default:
        break;
    }
}

UINT CMediaManager::ReadDecoder(BYTE* pData, UINT nBytes) {
    if (!IsDecoderOpen()) return 0;
    switch (m_nFormat) {
    case FMT_WAV:
        return m_waveReader.ReadPcm(pData, nBytes);
    case FMT_MP3:
        return m_mp3Decode.ReadPcm(pData, nBytes);
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------
// The playback callback (playback thread or render worker)

void CMediaManager::SoundOutProc(BYTE* pData, DWORD* pdwBytes, void* pUser) {
    auto* self = static_cast<CMediaManager*>(pUser);
    if (!self) return;
    self->m_bInCallback = TRUE;
    self->OnSoundOutData(pData, pdwBytes);
    self->m_bInCallback = FALSE;
}

void CMediaManager::OnSoundOutData(BYTE* pData, DWORD* pdwBytes) {
    if (!pdwBytes) return;
    const DWORD room = *pdwBytes;
    *pdwBytes = 0;
    // Once the data ran out nothing more is read.
    if (!pData || m_bEndOfData) return;
    const UINT count = ReadDecoder(pData, room);
    if (count == 0) {
        // The end (or a read error, which ends playback the same way):
        // queued buffers play out, then the output closes.  The decoder is
        // closed on the user-interface thread (IsPlayEnded, StopPlay).
        m_bEndOfData = TRUE;
        m_soundOut.StopFeeding();
        return;
    }
    *pdwBytes = std::min<DWORD>(count, room);
    ComputePlayLevels(pData, *pdwBytes);
}

// As for capture (2 ms slices, left from channel 0, right from the last
// channel, the same smoothing), for 8, 16, 24 and 32-bit samples; a buffer
// of less than one slice leaves the arrays as they are.
void CMediaManager::ComputePlayLevels(const BYTE* pData, DWORD dwBytes) {
    const int bits = m_nBitsPerSample;
    const int rate = m_nSampleRate;
    const int channels = m_nChannels;
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || rate <= 0 || channels <= 0) return;
    const UINT frames = static_cast<UINT>(static_cast<long long>(rate) * 2 / 1000);
    const UINT samples = static_cast<UINT>(static_cast<long long>(rate) * channels * 2 / 1000);
    const UINT sliceBytes = static_cast<UINT>(bits / 8) * samples;
    if (sliceBytes == 0 || dwBytes < sliceBytes) return;
    UINT count = dwBytes / sliceBytes;
    if (count > static_cast<UINT>(kLevelPoints)) count = kLevelPoints;
    const size_t right = static_cast<size_t>(channels) - 1;
    float scale = 32768.0f;
    if (bits == 8) scale = 128.0f;
    if (bits == 24) scale = 8388608.0f;
    if (bits == 32) scale = 2147483648.0f;

    EnterCriticalSection(&m_csLevels);
    for (UINT j = 0; j < count; ++j) {
        const size_t first = static_cast<size_t>(j) * samples;
        float vl = Magnitude(pData, first, bits);
        float vr = Magnitude(pData, first + right, bits);
        for (UINT k = 1; k < frames; ++k) {
            const size_t at = first + static_cast<size_t>(k) * static_cast<size_t>(channels);
            vl = (Magnitude(pData, at, bits) + vl) * 0.5f;
            vr = (Magnitude(pData, at + right, bits) + vr) * 0.5f;
        }
        m_fLevelL[j] = vl / scale;
        m_fLevelR[j] = vr / scale;
    }
    for (UINT j = count; j < static_cast<UINT>(kLevelPoints); ++j) m_fLevelL[j] = m_fLevelR[j] = 0.0f;
    LeaveCriticalSection(&m_csLevels);
}
