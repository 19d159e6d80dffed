/*
 * Opens a file with a synchronous reader only to read its header: the duration, the bit rate, the
 * tags and, outside the runtime-8 build, the format of the first audio output. Open starts with
 * Close, so each call begins from cleared fields. Every failure after the reader exists calls
 * Close again, which leaves no reader behind. The values read stay available until the next Close.
 */
#include "asfcodec/AudioPlayer.h"

namespace {
constexpr const wchar_t* kCaption = L"DEZezuvAdodaz";
}

HRESULT CAudioPlayer::Open(const std::wstring& path) {
    Close();
    if (path.empty()) return E_INVALIDARG;
    HRESULT hr = WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &m_pReader);
    if (FAILED(hr)) {
        m_pReader = nullptr;
        ShowHrMessage(L"Could not create Reader", hr, kCaption);
        return hr;
    }
    m_path = path;
    hr = m_pReader->Open(path.c_str());
    if (FAILED(hr)) {
        Close();
        m_path = path;  // the type text of a protected file still shows
        return hr;
    }
    IWMHeaderInfo3* header = nullptr;
    hr = m_pReader->GetHeaderInfo(&header);
    if (FAILED(hr)) {
        ShowHrMessage(L"Could not QI for IWMHeaderInfo", hr, kCaption);
        Close();
        return hr;
    }
    WORD stream = 0;
    WMT_ATTR_DATATYPE type = WMT_TYPE_QWORD;
    QWORD duration = 0;
    WORD len = sizeof(duration);
    // The duration is in 100-nanosecond units; dividing by 10000 gives milliseconds, so 30,000,000
    // becomes 3000.
    if (SUCCEEDED(header->GetAttributeByName(&stream, L"Duration", &type, reinterpret_cast<BYTE*>(&duration), &len)))
        m_llDurationMs = static_cast<INT64>(duration / 10000);
    // len was changed by the Duration read, so it is set back to the DWORD's size before the
    // Bitrate read.
    len = sizeof(m_dwBitrate);
    header->GetAttributeByName(&stream, L"Bitrate", &type, reinterpret_cast<BYTE*>(&m_dwBitrate), &len);
    ReadTagTexts(header, m_tags);
    header->Release();

    // The runtime-8 build does not look for the audio output here.
    if (!kRuntime8Build) {
        DWORD count = 0;
        hr = m_pReader->GetOutputCount(&count);
        if (FAILED(hr)) {
            ShowHrMessage(L"Could not get output count", hr, kCaption);
            Close();
            return hr;
        }
        bool found = false;
        // The first output whose major type is audio supplies m_wfx; the runtime-8 build skips
        // this loop, so its sample rate, channels and bits stay 0.
        for (DWORD i = 0; i < count && !found; ++i) {
            WM_OUTPUT_INFO info;
            hr = m_pReader->GetOutputProps(i, &info);
            if (FAILED(hr)) {
                ShowHrMessage(L"Could not get output props", hr, kCaption);
                Close();
                return hr;
            }
            if (info.majortype == WMMEDIATYPE_Audio) {
                m_wfx = info.wfx;
                found = true;
            }
        }
        if (!found) {
            ShowHrMessage(L"Could not find an audio stream in the specified file", E_UNEXPECTED, kCaption);
            Close();
            return E_UNEXPECTED;
        }
    }
    return S_OK;
}

HRESULT CAudioPlayer::Close() {
    if (m_pReader) {
        m_pReader->Close();
        m_pReader->Release();
        m_pReader = nullptr;
    }
    m_wfx = WAVEFORMATEX{};
    m_dwBitrate = 0;
    m_llDurationMs = 0;
    m_path.clear();
    m_tags = TagRecord();
    return S_OK;
}
