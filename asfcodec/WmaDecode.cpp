/*
 * Decodes a file's audio to PCM through a synchronous reader that is created once and reused by
 * each Open. Open finds the first usable audio output and reads the duration and tags. Read hands
 * out bytes from the reader's samples and keeps the unread tail of the last sample for the next
 * call. It also tracks a byte position, which becomes the millisecond position and the percent.
 * Seeks and ranges only store a target and set a pending flag; the next Read applies the target to
 * the reader and drops the leftover bytes.
 */
#include "asfcodec/WmaDecode.h"

#include <cstring>

CWmaDecode::~CWmaDecode() {
    Close();
    if (m_pReader) m_pReader->Release();
}

BOOL CWmaDecode::Open(const std::wstring& path) {
    if (!m_pReader && FAILED(WMCreateSyncReader(nullptr, 0, &m_pReader))) {
        m_pReader = nullptr;
        return FALSE;
    }
    // Tags are reset here because Close leaves them; every position and range field goes back to
    // zero, so nothing of the previous file carries over.
    m_tags = TagRecord();
    Close();
    m_llRangeStartMs = m_llRangeEndMs = 0;
    m_llPositionMs = 0;
    m_nPercent = 0;
    m_bSeekPending = false;
    m_llDurationMs = 0;
    m_llBytePos = m_llSampleBytePos = 0;
    if (path.empty() || FAILED(m_pReader->Open(path.c_str()))) return FALSE;
    m_path = path;
    // A failure from here on closes the file again.
    auto fail = [this] {
        if (m_pHeader) m_pHeader->Release();
        m_pHeader = nullptr;
        m_pReader->Close();
        m_path.clear();
        m_wfx = WAVEFORMATEX{};
        return FALSE;
    };
    if (FAILED(m_pReader->GetHeaderInfo(&m_pHeader))) return fail();
    if (!FindAudioOutput()) return fail();
    if (FAILED(m_pReader->GetStreamNumberForOutput(m_dwOutput, &m_wStream)) ||
        FAILED(m_pReader->SetReadStreamSamples(m_wStream, FALSE)))
        return fail();
    WORD stream = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_QWORD;
    QWORD duration = 0;
    WORD len = sizeof(duration);
    // The attribute is in 100-ns units, so 30,000,000 becomes 3000 ms. If it is missing the
    // duration stays 0, and then both seek methods do nothing.
    if (SUCCEEDED(m_pHeader->GetAttributeByName(&stream, L"Duration", &type, reinterpret_cast<BYTE*>(&duration), &len)))
        m_llDurationMs = static_cast<INT64>(duration / 10000);
    ReadTagTexts(m_pHeader, m_tags);
    m_bOpen = TRUE;
    return TRUE;
}

bool CWmaDecode::FindAudioOutput() {
    DWORD count = 0;
    HRESULT hr = m_pReader->GetOutputCount(&count);
    if (FAILED(hr)) {
        ShowHrMessage(L"Could not get output count", hr, nullptr);
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        WM_OUTPUT_INFO info;
        hr = m_pReader->GetOutputProps(i, &info);
        if (FAILED(hr)) {
            ShowHrMessage(L"Could not get output props!", hr, nullptr);
            return false;
        }
        if (info.majortype == WMMEDIATYPE_Audio) {
            // The copy must be a usable PCM format before it is relied on.
            if (info.wfx.nBlockAlign == 0 || info.wfx.nSamplesPerSec == 0 || info.wfx.nAvgBytesPerSec == 0) continue;
            m_dwOutput = i;
            m_wfx = info.wfx;
            return true;
        }
    }
    ShowHrMessage(L"Could not find an audio stream in the specified file", E_UNEXPECTED, nullptr);
    return false;
}

BOOL CWmaDecode::SetOutputFormat(int nSampleRate, int nBitsPerSample, int nChannels) {
    if (!m_pReader || !m_bOpen || nSampleRate <= 0 || nBitsPerSample <= 0 || nChannels <= 0) return FALSE;
    WAVEFORMATEX w{};
    w.wFormatTag = 1;
    w.nChannels = static_cast<WORD>(nChannels);
    w.nSamplesPerSec = static_cast<DWORD>(nSampleRate);
    w.wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    // For example, 16 bits and 2 channels give 4-byte frames, which at 44100 Hz is 176400 bytes a
    // second.
    w.nBlockAlign = static_cast<WORD>(nBitsPerSample * nChannels / 8);
    w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
    if (FAILED(m_pReader->SetOutputProps(m_dwOutput, &w))) return FALSE;
    WM_OUTPUT_INFO info;
    // The format is read back, so m_wfx holds what the reader will actually deliver.
    if (SUCCEEDED(m_pReader->GetOutputProps(m_dwOutput, &info))) m_wfx = info.wfx;
    m_leftover.clear();
    // The leftover bytes were in the old layout. The byte positions are rebuilt from the time
    // position in the new frame size.
    m_llBytePos = m_llSampleBytePos = BytesAt(m_llPositionMs);
    return TRUE;
}

bool CWmaDecode::ReadNextSample() {
    m_sample.clear();
    INSSBuffer* p = nullptr;
    QWORD time = 0, dur = 0;
    DWORD flags = 0, output = 0;
    WORD stream = 0;
    HRESULT hr = m_pReader->GetNextSample(m_wStream, &p, &time, &dur, &flags, &output, &stream);
    if (FAILED(hr) || !p) {
        if (p) p->Release();
        return false;
    }
    // The sample's first frame (times are truncated, so rounded back).
    m_llSampleBytePos = static_cast<INT64>((time * m_wfx.nSamplesPerSec + 5000000) / 10000000) * m_wfx.nBlockAlign;
    BYTE* data = nullptr;
    DWORD len = 0;
    p->GetBufferAndLength(&data, &len);
    m_sample.assign(data, data + len);
    p->Release();
    return true;
}

INT64 CWmaDecode::BytesAt(INT64 llMs) const {
    // Dividing by 1000 before the block alignment keeps the result on a frame boundary: 1500 ms at
    // 44100 Hz is 66150 frames, or 264600 bytes with 4-byte frames.
    return llMs * static_cast<INT64>(m_wfx.nSamplesPerSec) / 1000 * m_wfx.nBlockAlign;
}

INT64 CWmaDecode::RangeEnd() const {
    INT64 d = m_llDurationMs;
    // An end of zero means no end was set, so the range runs to the duration.
    return m_llRangeEndMs > 0 ? m_llRangeEndMs : d;
}

int CWmaDecode::Read(BYTE* pBuffer, int nBytes) {
    if (!m_bOpen || !pBuffer || nBytes <= 0) return 0;
    // The exchange consumes the flag at once, so a seek recorded by another thread is applied only
    // once. The reader's range is in 100-ns units, hence the factor 10000.
    if (m_bSeekPending.exchange(false)) {
        INT64 target = m_llSeekTargetMs;
        if (target >= 0) {
            m_pReader->SetRange(static_cast<QWORD>(target) * 10000, 0);
            m_llBytePos = BytesAt(target);
        }
        // Nothing of the old position is played after a seek.
        m_leftover.clear();
    }
    if (m_llRangeEndMs > 0 && m_llRangeEndMs < m_llDurationMs) {
        // The range ends at the sample frame of its end time, whatever
        // the sizes of the requests that lead there.
        INT64 cap = BytesAt(m_llRangeEndMs) - m_llBytePos;
        if (cap <= 0) return 0;
        if (cap < nBytes) nBytes = static_cast<int>(cap);
    }
    int done = 0;
    size_t fromLeft = std::min<size_t>(m_leftover.size(), static_cast<size_t>(nBytes));
    if (fromLeft > 0) {
        m_llBytePos += static_cast<INT64>(fromLeft);
        std::memcpy(pBuffer, m_leftover.data(), fromLeft);
        m_leftover.erase(m_leftover.begin(), m_leftover.begin() + static_cast<std::ptrdiff_t>(fromLeft));
        done = static_cast<int>(fromLeft);
    }
    while (done < nBytes) {
        // A failed or empty sample ends the call early, so at the end of the stream fewer bytes
        // than asked are returned.
        if (!ReadNextSample() || m_sample.empty()) break;
        size_t need = static_cast<size_t>(nBytes - done);
        size_t take = std::min(need, m_sample.size());
        // The position is taken from the sample's own time rather than added up, so it realigns
        // with the stream at each sample.
        m_llBytePos = m_llSampleBytePos + static_cast<INT64>(take);
        std::memcpy(pBuffer + done, m_sample.data(), take);
        done += static_cast<int>(take);
        // Only the last sample of a call can have bytes left over.
        if (take < m_sample.size()) m_leftover.assign(m_sample.begin() + static_cast<std::ptrdiff_t>(take), m_sample.end());
    }
    if (done > 0) {
        // The position of the last sample frame handed out.
        m_llPositionMs = m_llBytePos / m_wfx.nBlockAlign * 1000 / static_cast<INT64>(m_wfx.nSamplesPerSec);
        const INT64 d = m_llDurationMs;
        m_nPercent = d > 0 ? static_cast<int>(m_llPositionMs * 100 / d) : 0;
    }
    return done;
}

void CWmaDecode::SeekFraction(INT64 llNum, INT64 llDen, BOOL bInRange) {
    INT64 dur = m_llDurationMs;
    // A fraction outside 0..1, or a duration that is not known, leaves everything unchanged.
    if (llNum < 0 || llDen <= 0 || llNum > llDen || dur <= 0) return;
    long double d = static_cast<long double>(llNum) / static_cast<long double>(llDen);
    // In whole numbers: a fraction made of a time lands on that time.
    auto part = [&](INT64 span) { return static_cast<INT64>(static_cast<__int128>(llNum) * span / llDen); };
    INT64 target = part(dur);
    // In range mode the fraction is of the range's length, counted from its start.
    if (bInRange) target = m_llRangeStartMs + part(RangeEnd() - m_llRangeStartMs);
    m_nPercent = static_cast<int>(d * 100);
    m_llSeekTargetMs = target;
    m_llPositionMs = target;
    // The flag is set after the target is stored, so a Read that sees the flag also sees the new
    // target.
    m_bSeekPending = true;
}

void CWmaDecode::SeekMs(INT64 llMs) {
    INT64 dur = m_llDurationMs;
    if (llMs < 0 || dur <= 0) return;
    INT64 target = std::min(llMs, dur);
    m_llSeekTargetMs = target;
    m_llPositionMs = target;
    m_nPercent = static_cast<int>(target * 100 / dur);
    m_bSeekPending = true;
}

void CWmaDecode::SetRange(INT64 llStartMs, INT64 llEndMs) {
    if (llStartMs > 0) m_llRangeStartMs = llStartMs;
    // Values that are zero or negative keep the earlier bounds, and an end at or past the duration
    // is not stored.
    if (llEndMs > 0 && llEndMs < m_llDurationMs) m_llRangeEndMs = llEndMs;
    if (m_llRangeStartMs > 0) SeekMs(m_llRangeStartMs);
}

void CWmaDecode::Rewind() { SeekMs(m_llRangeStartMs); }

INT64 CWmaDecode::GetDuration(BOOL bInSeconds, BOOL bInRange) const {
    INT64 d = bInRange ? RangeEnd() - m_llRangeStartMs : m_llDurationMs.load();
    return bInSeconds ? d / 1000 : d;
}

INT64 CWmaDecode::GetPosition(BOOL bInSeconds, BOOL bInRange) const {
    INT64 p = m_llPositionMs;
    if (bInRange) p -= m_llRangeStartMs;
    return bInSeconds ? p / 1000 : p;
}

int CWmaDecode::GetPercent(BOOL bInRange) const {
    if (!bInRange) return m_nPercent;
    INT64 l = GetDuration(FALSE, TRUE);
    return l > 0 ? static_cast<int>((m_llPositionMs - m_llRangeStartMs) * 100 / l) : 0;
}

int CWmaDecode::GetBitrate(BOOL bInKbps) {
    if (!m_pHeader) return 0;
    WORD stream = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
    DWORD rate = 0;
    WORD len = sizeof(rate);
    if (FAILED(m_pHeader->GetAttributeByName(&stream, L"Bitrate", &type, reinterpret_cast<BYTE*>(&rate), &len)))
        return 0;
    return static_cast<int>(bInKbps ? rate / 1000u : rate);
}

BOOL CWmaDecode::Close() {
    if (m_pHeader) {
        m_pHeader->Release();
        m_pHeader = nullptr;
    }
    // The reader itself is kept for the next Open and released by the destructor. If closing
    // fails, FALSE is returned with m_bOpen still set.
    if (m_pReader && m_bOpen && FAILED(m_pReader->Close())) return FALSE;
    m_bOpen = FALSE;
    m_leftover.clear();
    m_sample.clear();
    m_path.clear();
    return TRUE;
}
