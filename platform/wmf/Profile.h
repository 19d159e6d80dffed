// The codec list, stream configurations and profiles of the runtime.
#pragma once

#include <vector>

#include "platform/wmf/wmsdk.h"

namespace wmf {

// The wave format tag of the standard audio codec's streams.
constexpr WORD kWmaV2FormatTag = 0x0161;

// The runtime's reported version (major part), from WMGetProductVersion.
int RuntimeMajorVersion();

class CStreamConfig final : public IWMStreamConfig {
public:
    explicit CStreamConfig(const WAVEFORMATEX& wfx) : m_wfx(wfx) {}
    HRESULT GetMajorType(WMT_MAJOR_TYPE* pType) override;
    HRESULT GetWaveFormat(WAVEFORMATEX* pwfx) override;
    HRESULT GetStreamNumber(WORD* pwStreamNum) override;
    HRESULT SetStreamNumber(WORD wStreamNum) override;
    HRESULT GetBufferWindow(DWORD* pmsBufferWindow) override;
    HRESULT SetBufferWindow(DWORD msBufferWindow) override;

private:
    WAVEFORMATEX m_wfx;
    WORD m_wStream = 1;
    DWORD m_dwBufferWindow = 3000;
};

class CProfile final : public IWMProfile {
public:
    explicit CProfile(WMT_VERSION v) : m_version(v) {}
    HRESULT GetVersion(WMT_VERSION* pdwVersion) override;
    HRESULT GetStreamCount(DWORD* pcStreams) override;
    HRESULT AddStream(IWMStreamConfig* pConfig) override;
    HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) override;

private:
    WMT_VERSION m_version;
    std::vector<WAVEFORMATEX> m_streams;
    std::vector<WORD> m_numbers;
};

}  // namespace wmf
