// The engine's playback side: opening a file with the decoder of its
// format, starting the output, the playback callback (decoded PCM and the
// level values), pause, resume, seeking, ranges, length and position.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "engine/MediaManager.h"

#include "codecs/registry/FormatRegistry.h"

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

BOOL CMediaManager::Play(const CString& strPath, __int64 llStartMs, __int64 llEndMs) {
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
    if (!OpenPlayFile(strPath)) return FALSE;
    m_bInCallback = FALSE;
    ClearLevels();
    EnterCriticalSection(&m_csRecord);
    m_llRecordedBytes = 0;
    LeaveCriticalSection(&m_csRecord);
    m_nPendingBytes = 0;
    if (llStartMs > 0 || llEndMs > 0) SetDecodeRange(llStartMs, llEndMs);
    if (!m_soundOut.Start()) {
        if (m_soundOut.LastError()) QueueError(m_soundOut.LastError());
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
    m_bEndOfData = FALSE;  // a stopped playback has no end to report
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
    const SeekHold hold = m_pDecoder->GetSeekHold();
    if (hold == SeekHold::None) {
        SeekDecoder(nPos, nRange);
        return;
    }
    if (playing) PausePlay();
    if (hold == SeekHold::PauseSettle) Sleep(50);
    SeekDecoder(nPos, nRange);
    if (hold == SeekHold::PauseSettle) Sleep(50);
    if (playing) ResumePlay();
}

void CMediaManager::SeekDecoder(UINT nPos, UINT nRange) {
    if (m_pDecoder) m_pDecoder->Seek(nPos, nRange, false);
}

UINT CMediaManager::GetPosition() {
    const int state = m_nState;
    if (state != MEDIA_PLAY && state != MEDIA_PLAY_PAUSE) return 0;
    if (!IsDecoderOpen()) return 0;
    return static_cast<UINT>(std::clamp<INT64>(m_pDecoder->GetPosition(true, false), 0, UINT_MAX));
}

BOOL CMediaManager::IsPlayEnded() {
    if (m_nState != MEDIA_PLAY || !m_soundOut.IsClosed()) return FALSE;
    // The output is closed, so no callback reads any more: the decoder is
    // closed here, on this thread, rather than by the callback under the
    // feet of GetPosition, GetLength or SeekPlay.
    if (!m_bPumping) CloseDecoder();
    return TRUE;
}

BOOL CMediaManager::EndPlay() {
    if (!IsPlayEnded()) return FALSE;
    m_nState = MEDIA_STOP;
    m_bEndOfData = FALSE;
    return TRUE;
}

// ---------------------------------------------------------------------
// Opening a file

BOOL CMediaManager::OpenPlayFile(const CString& strPath) {
    SetFilePath(strPath);
    return OpenPlayFile();
}

BOOL CMediaManager::OpenPlayFile() {
    if (m_strFilePath.IsEmpty()) return FALSE;
    m_nFormat = g_MediaCenter.GetMediaFormat(m_strFilePath);
    return OpenDecoder();
}

// The decoder of m_nFormat from the codec table: opens the file and takes
// its stream values.
BOOL CMediaManager::OpenDecoder() {
    const CodecEntry* row = FindCodec(m_nFormat);
    if (!row || !row->createDecoder) return FALSE;
    // A new playback gets a new decoder; no callback runs now.
    if (m_pDecoder) m_pDecoder->Close();
    m_pDecoder = row->createDecoder();
    if (!m_pDecoder || !m_pDecoder->Open(m_strFilePath)) return FALSE;
    const PcmFormat pcm = m_pDecoder->GetFormat();
    m_soundOut.SetFormat(pcm.nSampleRate, pcm.nBitsPerSample, pcm.nChannels);
    ReadDecoderTags();
    m_nSampleRate = pcm.nSampleRate;
    m_nBitsPerSample = pcm.nBitsPerSample;
    m_nChannels = pcm.nChannels;
    m_nKbps = m_pDecoder->GetKbps();
    m_nBitrateMode = 0;
    m_strFormatName = row->pszName;
    return TRUE;
}

// The tag of the file being played: the one its decoder read, else the
// row's; a file whose tag cannot be read leaves the tag as it was, a
// format without tags shows none.
void CMediaManager::ReadDecoderTags() {
    TagRecord tag;
    if (m_pDecoder && m_pDecoder->GetTag(&tag)) {
        m_tag = tag;
        return;
    }
    const CodecEntry* row = FindCodec(m_nFormat);
    if (!row || !row->readTag) {
        g_MediaCenter.ClearTagRecord(&m_tag);
        return;
    }
    if (row->readTag(m_strFilePath, &tag)) m_tag = tag;
}

void CMediaManager::SetDecodeRange(__int64 llStartMs, __int64 llEndMs) {
    if (m_pDecoder) m_pDecoder->SetRange(llStartMs, llEndMs);
}

UINT CMediaManager::ReadDecoder(BYTE* pData, UINT nBytes) {
    if (!IsDecoderOpen()) return 0;
    return m_pDecoder->ReadPcm(pData, nBytes);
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
