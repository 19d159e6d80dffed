/*
 * Describes one audio codec, its constant-bit-rate formats, and the stream configurations and
 * profiles built from them, plus the exported factory and version functions. The format list is
 * derived from FormatTable by Formats and copied into each CCodecInfo, whose GetCodecFormatDesc
 * wraps one entry in a new CStreamConfig. CProfile::AddStream copies a configuration's wave format
 * and stream number into two parallel vectors, and GetStream builds a fresh CStreamConfig from
 * them. RuntimeMajorVersion parses WMGetProductVersion, which an environment variable can
 * override, and it picks the codec name and whether enumeration settings are accepted.
 */
#include "platform/wmf/Profile.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <set>
#include <string>

#include "platform/text.h"

namespace wmf {
namespace {

// What the standard audio codec encodes: kbit/s per rate for 1 and 2
// channels (the encoder takes 24 kbit/s and more at up to 48 kHz).
struct RateRow {
    DWORD nRate;
    std::vector<int> mono;
    std::vector<int> stereo;
};

// Built once, on the first call, and shared by every caller afterwards.
const std::vector<RateRow>& FormatTable() {
    static const std::vector<RateRow> rows = {
        {8000, {24}, {24, 32}},
        {11025, {24, 32}, {24, 32}},
        {16000, {24, 32}, {24, 32, 40}},
        {22050, {24, 32}, {24, 32, 48}},
        {32000, {32, 40, 48}, {40, 48, 64}},
        {44100, {32, 48, 64}, {48, 64, 80, 96, 128, 160, 192, 256, 320}},
        {48000, {64, 96, 128}, {96, 128, 160, 192, 256, 320}},
    };
    return rows;
}

struct Format {
    WAVEFORMATEX wfx;
    int nKbps;
};

// Yields 44 entries: rows from 48000 Hz down, stereo before mono, and bit rates from highest to
// lowest, so entry 0 is 48 kHz stereo at 320 kbit/s.
std::vector<Format> Formats() {
    std::vector<Format> out;
    // Highest quality first, as codec lists go.
    const auto& rows = FormatTable();
    for (auto r = rows.rbegin(); r != rows.rend(); ++r)
        for (int ch = 2; ch >= 1; --ch) {
            const std::vector<int>& rates = ch == 1 ? r->mono : r->stereo;
            for (auto k = rates.rbegin(); k != rates.rend(); ++k) {
                Format f{};
                f.wfx.wFormatTag = kWmaV2FormatTag;
                f.wfx.nChannels = static_cast<WORD>(ch);
                f.wfx.nSamplesPerSec = r->nRate;
                // kbit/s to bytes per second: 320 * 1000 / 8 = 40000, and 24 gives 3000.
                f.wfx.nAvgBytesPerSec = static_cast<DWORD>(*k * 1000 / 8);
                f.wfx.nBlockAlign = 1;
                f.wfx.wBitsPerSample = 16;
                f.nKbps = *k;
                out.push_back(f);
            }
        }
    return out;
}

std::wstring CodecName() {
    // Any major version below 9, including 0 from an unparsable text, gives the older name.
    return RuntimeMajorVersion() >= 9 ? L"Windows Media Audio 9.2" : L"Windows Media Audio 8";
}

class CCodecInfo final : public IWMCodecInfo3 {
public:
    HRESULT GetCodecInfoCount(WMT_MAJOR_TYPE guidType, DWORD* pcCodecs) override {
        if (!pcCodecs) return E_INVALIDARG;
        *pcCodecs = guidType == WMMEDIATYPE_Audio ? 1 : 0;
        return S_OK;
    }
    HRESULT GetCodecFormatCount(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, DWORD* pcFormat) override {
        if (!pcFormat || guidType != WMMEDIATYPE_Audio || dwCodecIndex != 0) return E_INVALIDARG;
        // No VBR and no two-pass encoding: those settings list nothing.
        *pcFormat = (m_bVbr || m_dwPasses != 1) ? 0 : static_cast<DWORD>(m_formats.size());
        return S_OK;
    }
    HRESULT GetCodecFormat(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                           IWMStreamConfig** ppIStreamConfig) override {
        return GetCodecFormatDesc(guidType, dwCodecIndex, dwFormatIndex, ppIStreamConfig, nullptr, nullptr);
    }
    HRESULT GetCodecName(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) override {
        if (!pcchName || guidType != WMMEDIATYPE_Audio || dwCodecIndex != 0) return E_INVALIDARG;
        return CopyText(CodecName(), wszName, pcchName);
    }
    HRESULT GetCodecFormatDesc(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                               IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc, DWORD* pcchDesc) override {
        DWORD count = 0;
        // Checks type, codec index and format index through the count, so the VBR and pass
        // settings also gate this call.
        if (FAILED(GetCodecFormatCount(guidType, dwCodecIndex, &count)) || dwFormatIndex >= count)
            return E_INVALIDARG;
        const Format& f = m_formats[dwFormatIndex];
        if (pcchDesc) {
            wchar_t desc[80];
            // Example: 44100 Hz mono at 32 kbit/s gives "32 kbps, 44 kHz, mono CBR", because the
            // kHz figure is truncated by integer division.
            std::swprintf(desc, 80, L"%d kbps, %d kHz, %ls CBR", f.nKbps,
                          static_cast<int>(f.wfx.nSamplesPerSec / 1000), f.wfx.nChannels == 1 ? L"mono" : L"stereo");
            HRESULT hr = CopyText(desc, wszDesc, pcchDesc);
            if (FAILED(hr)) return hr;
        }
        // The new configuration has the defaults from Profile.h: stream 1 and a 3000 ms buffer
        // window.
        if (ppIStreamConfig) *ppIStreamConfig = new CStreamConfig(f.wfx);
        return S_OK;
    }
    HRESULT SetCodecEnumerationSetting(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, LPCWSTR pszName,
                                       WMT_ATTR_DATATYPE Type, const BYTE* pValue, DWORD dwSize) override {
        // Both settings take exactly 4 bytes, BOOL or DWORD.
        if (guidType != WMMEDIATYPE_Audio || dwCodecIndex != 0 || !pszName || !pValue || dwSize != 4)
            return E_INVALIDARG;
        // Runtimes before 9 have no enumeration settings.
        if (RuntimeMajorVersion() < 9) return NS_E_INVALID_REQUEST;
        DWORD v = 0;
        // memcpy reads the value without assuming pValue is aligned.
        std::memcpy(&v, pValue, 4);
        std::wstring name = pszName;
        // The name must come with its own type; a known name with the wrong type is rejected like
        // an unknown one.
        if (name == g_wszVBREnabled && Type == WMT_TYPE_BOOL) {
            m_bVbr = v != 0;
        } else if (name == g_wszNumPasses && Type == WMT_TYPE_DWORD) {
            m_dwPasses = v;
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    HRESULT GetCodecEnumerationSetting(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, LPCWSTR pszName,
                                       WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) override {
        if (guidType != WMMEDIATYPE_Audio || dwCodecIndex != 0 || !pszName || !pType || !pdwSize)
            return E_INVALIDARG;
        std::wstring name = pszName;
        DWORD v = 0;
        if (name == g_wszVBREnabled) {
            *pType = WMT_TYPE_BOOL;
            v = m_bVbr;
        } else if (name == g_wszNumPasses) {
            *pType = WMT_TYPE_DWORD;
            v = m_dwPasses;
        } else {
            return E_INVALIDARG;
        }
        // A null pValue is a size query; *pdwSize becomes 4 in both cases.
        if (pValue) {
            if (*pdwSize < 4) return ASF_E_BUFFERTOOSMALL;
            std::memcpy(pValue, &v, 4);
        }
        *pdwSize = 4;
        return S_OK;
    }

private:
    // A null out only reports the length needed, terminator included; a buffer that is too small
    // fails and leaves *pcch unchanged.
    static HRESULT CopyText(const std::wstring& s, WCHAR* out, DWORD* pcch) {
        DWORD need = static_cast<DWORD>(s.size() + 1);
        if (out) {
            if (*pcch < need) return ASF_E_BUFFERTOOSMALL;
            std::wmemcpy(out, s.c_str(), need);
        }
        *pcch = need;
        return S_OK;
    }

    // Each codec-info object starts with CBR and one pass, so it lists every format.
    std::vector<Format> m_formats = Formats();
    bool m_bVbr = false;
    DWORD m_dwPasses = 1;
};

class CProfileManager final : public IWMProfileManager {
public:
    HRESULT CreateEmptyProfile(WMT_VERSION dwVersion, IWMProfile** ppProfile) override {
        if (!ppProfile) return E_POINTER;
        *ppProfile = new CProfile(dwVersion);
        return S_OK;
    }
    HRESULT GetCodecInfo(IWMCodecInfo3** ppCodecInfo) override {
        if (!ppCodecInfo) return E_POINTER;
        *ppCodecInfo = new CCodecInfo();
        return S_OK;
    }
};

}  // namespace

// _wtoi stops at the first '.', so "9.0.0" gives 9; text with no leading digits gives 0.
int RuntimeMajorVersion() { return _wtoi(WMGetProductVersion()); }

HRESULT CStreamConfig::GetMajorType(WMT_MAJOR_TYPE* pType) {
    if (!pType) return E_POINTER;
    *pType = WMMEDIATYPE_Audio;
    return S_OK;
}
HRESULT CStreamConfig::GetWaveFormat(WAVEFORMATEX* pwfx) {
    if (!pwfx) return E_POINTER;
    *pwfx = m_wfx;
    return S_OK;
}
HRESULT CStreamConfig::GetStreamNumber(WORD* pwStreamNum) {
    if (!pwStreamNum) return E_POINTER;
    *pwStreamNum = m_wStream;
    return S_OK;
}
HRESULT CStreamConfig::SetStreamNumber(WORD wStreamNum) {
    // Stream numbers run from 1 to 63 inclusive; anything else leaves the current number
    // unchanged.
    if (wStreamNum < 1 || wStreamNum > 63) return E_INVALIDARG;
    m_wStream = wStreamNum;
    return S_OK;
}
HRESULT CStreamConfig::GetBufferWindow(DWORD* pmsBufferWindow) {
    if (!pmsBufferWindow) return E_POINTER;
    *pmsBufferWindow = m_dwBufferWindow;
    return S_OK;
}
HRESULT CStreamConfig::SetBufferWindow(DWORD msBufferWindow) {
    // Any value is accepted, including 0.
    m_dwBufferWindow = msBufferWindow;
    return S_OK;
}

HRESULT CProfile::GetVersion(WMT_VERSION* pdwVersion) {
    if (!pdwVersion) return E_POINTER;
    *pdwVersion = m_version;
    return S_OK;
}
HRESULT CProfile::GetStreamCount(DWORD* pcStreams) {
    if (!pcStreams) return E_POINTER;
    *pcStreams = static_cast<DWORD>(m_streams.size());
    return S_OK;
}
HRESULT CProfile::AddStream(IWMStreamConfig* pConfig) {
    if (!pConfig) return E_POINTER;
    WAVEFORMATEX wfx{};
    WORD number = 0;
    // Only the format and stream number are copied; pConfig itself is not kept, so later changes
    // to it do not reach the profile.
    if (FAILED(pConfig->GetWaveFormat(&wfx)) || FAILED(pConfig->GetStreamNumber(&number))) return E_INVALIDARG;
    // A stream number already in the profile is refused, which keeps the numbers unique and
    // m_streams and m_numbers the same length.
    for (WORD n : m_numbers)
        if (n == number) return NS_E_INVALID_REQUEST;
    m_streams.push_back(wfx);
    m_numbers.push_back(number);
    return S_OK;
}
HRESULT CProfile::GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) {
    if (!ppConfig) return E_POINTER;
    if (dwStreamIndex >= m_streams.size()) return E_INVALIDARG;
    // Each call makes a new configuration. Its buffer window is the default, since the profile
    // stores none.
    auto* c = new CStreamConfig(m_streams[dwStreamIndex]);
    c->SetStreamNumber(m_numbers[dwStreamIndex]);
    *ppConfig = c;
    return S_OK;
}

}  // namespace wmf

// Atomic, so references may be taken and released on different threads.
ULONG IWMObject::AddRef() { return static_cast<ULONG>(__atomic_add_fetch(&m_nRefs, 1, __ATOMIC_ACQ_REL)); }

ULONG IWMObject::Release() {
    long n = __atomic_sub_fetch(&m_nRefs, 1, __ATOMIC_ACQ_REL);
    // The object is deleted when the count reaches 0, and the returned 0 tells the caller it is
    // gone.
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

extern "C" {

HRESULT WMCreateProfileManager(IWMProfileManager** ppProfileManager) {
    if (!ppProfileManager) return E_POINTER;
    *ppProfileManager = new wmf::CProfileManager();
    return S_OK;
}

const wchar_t* WMGetProductVersion() {
    // Each text reported is kept for the whole run, so the pointer stays
    // good whatever a later call reports (no thread-local storage: this
    // library is loaded at run time).
    static std::mutex lock;
    static std::set<std::wstring>* texts = new std::set<std::wstring>;
    // A set, non-empty environment variable replaces the fixed default text, after conversion from
    // UTF-8.
    const char* env = std::getenv("VELTRISCO_WMFVER");
    const std::wstring text = (env && *env) ? Utf8ToWide(env) : L"11.0.5721.5145";
    std::lock_guard<std::mutex> hold(lock);
    // insert returns the stored element for a text already seen, so the same text always yields
    // the same pointer. The lock covers only the set.
    return texts->insert(text).first->c_str();
}

}
