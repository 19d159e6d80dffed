/*
 * Builds a catalogue of the runtime's audio codecs and formats, and encodes PCM into a file
 * through a writer that is created once and reused. BuildCodecCatalog fills a text listing plus a
 * format array and a codec array. GetCodecInfo and GetCodecIdxInfo walk these arrays with cursors,
 * and FindFormatIndex searches the format array for Open. After Open come BeginWriting, any number
 * of Write calls, optional Flush or StartOver, and then Close. Write passes PCM on only in whole
 * seconds and keeps the rest in m_kept, which Flush and Close empty in whole frames.
 */
#include "asfcodec/WmaEncode.h"

#include <cstring>
#include <cwchar>

#include "platform/cstring.h"

int ClassifyCodec(const std::wstring& name, int* pVersion) {
    auto has = [&](const wchar_t* s) { return name.find(s) != std::wstring::npos; };
    // A name that matches none of the tests below counts as video. The audio tests run in order,
    // so a name that holds both Professional and Lossless is PRO.
    int type = WMA_CODECTYPE_VIDEO;
    if (has(L"Windows Media Audio")) {
        if (has(L"Professional"))
            type = WMA_CODECTYPE_PRO;
        else if (has(L"Lossless"))
            type = WMA_CODECTYPE_LOSSLESS;
        else if (has(L"Voice"))
            type = WMA_CODECTYPE_VOICE;
        else
            type = WMA_CODECTYPE_STANDARD;
    } else if (has(L"Windows Media Video") && has(L"Screen")) {
        type = WMA_CODECTYPE_SCREEN;
    } else if (has(L"Windows Media Video") && has(L"Image")) {
        type = WMA_CODECTYPE_IMAGE;
    } else if (has(L"Windows Media Video") && has(L"Advanced Profile")) {
        type = WMA_CODECTYPE_ADVANCED;
    }
    if (pVersion) {
        *pVersion = 0;
        size_t i = 0;
        // The version comes from the first space-separated word that starts with a digit. In
        // "Windows Media Audio 10 Professional" that word is "10", giving 1000; with no such word
        // the version stays 0.
        while (i < name.size()) {
            size_t j = name.find(L' ', i);
            if (j == std::wstring::npos) j = name.size();
            if (j > i && name[i] >= L'0' && name[i] <= L'9') {
                double v = std::wcstod(name.substr(i, j - i).c_str(), nullptr);
                *pVersion = static_cast<int>(v * 100.0);
                break;
            }
            i = j + 1;
        }
    }
    return type;
}

CWmaEncode::~CWmaEncode() {
    if (IsOpen()) Close();
    ReleaseOutput();
    if (m_pWriter) m_pWriter->Release();
}

BOOL CWmaEncode::BuildCodecCatalog() {
    IWMProfileManager* pm = nullptr;
    if (FAILED(WMCreateProfileManager(&pm))) return FALSE;
    IWMCodecInfo3* ci = nullptr;
    if (FAILED(pm->GetCodecInfo(&ci))) {
        pm->Release();
        return FALSE;
    }
    m_arrCodecInfo.clear();
    m_arrCodecIdx.clear();
    m_strCodecs.clear();
    // A value of -1 marks slots that no enumeration has classified.
    for (short& t : m_types) t = -1;
    m_nInfoCursor = m_nIdxCursor = 0;
    // The runtime-8 build lists CBR only. Otherwise the VBR formats come first in the arrays and
    // the CBR formats follow.
    if (kRuntime8Build) {
        DWORD n = 0;
        ci->GetCodecInfoCount(WMMEDIATYPE_Audio, &n);
        CString head;
        head.Format(L"Number of audio codecs: %d\r\n", static_cast<int>(n));
        m_strCodecs += head;
        EnumerateCodecs(ci, FALSE);
    } else {
        EnumerateCodecs(ci, TRUE);
        EnumerateCodecs(ci, FALSE);
    }
    ci->Release();
    pm->Release();
    return TRUE;
}

BOOL CWmaEncode::EnumerateCodecs(IWMCodecInfo3* ci, BOOL bVbr) {
    DWORD count = 0;
    if (FAILED(ci->GetCodecInfoCount(WMMEDIATYPE_Audio, &count))) return FALSE;
    CString line;
    if (!kRuntime8Build) {
        line.Format(L"\r\n\r\nWindows Media Audio %s Codecs: %d Codecs\r\n", bVbr ? L"VBR" : L"CBR",
                    static_cast<int>(count));
        m_strCodecs += line;
    }
    for (DWORD i = 0; i < count; ++i) {
        DWORD len = 0;
        // The first call passes a null buffer and only returns the length. The extra zeroed place
        // keeps the name terminated.
        if (FAILED(ci->GetCodecName(WMMEDIATYPE_Audio, i, nullptr, &len))) return FALSE;
        std::vector<wchar_t> buf(len + 1, 0);
        if (FAILED(ci->GetCodecName(WMMEDIATYPE_Audio, i, buf.data(), &len))) return FALSE;
        std::wstring name = buf.data();
        line.Format(L"\r\n%d %s\r\n", static_cast<int>(i), name.c_str());
        m_strCodecs += line;
        int version = 0;
        int type = ClassifyCodec(name, &version);
        // Only codec indices below 128 have a type slot; GetCodecType returns 1 for the others.
        if (i < 128 && !kRuntime8Build) m_types[i] = static_cast<short>(type);
        int kept = 0;
        bool enumerate = name.find(L"Windows Media Audio") != std::wstring::npos;
        if (enumerate && !kRuntime8Build) {
            // Voice codecs are listed only in the CBR pass. For the other audio codecs, the VBR
            // and pass settings decide which formats the count and descriptions below return. If a
            // setting fails, that codec's formats are skipped.
            if (type == WMA_CODECTYPE_VOICE) {
                enumerate = !bVbr;
            } else {
                DWORD vbr = bVbr ? 1 : 0, passes = 1;
                enumerate = SUCCEEDED(ci->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, i, g_wszVBREnabled, WMT_TYPE_BOOL,
                                                                     reinterpret_cast<BYTE*>(&vbr), 4)) &&
                            SUCCEEDED(ci->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, i, g_wszNumPasses,
                                                                     WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&passes), 4));
            }
        }
        DWORD formats = 0;
        if (enumerate && SUCCEEDED(ci->GetCodecFormatCount(WMMEDIATYPE_Audio, i, &formats))) {
            for (DWORD j = 0; j < formats; ++j) {
                DWORD dlen = 0;
                if (FAILED(ci->GetCodecFormatDesc(WMMEDIATYPE_Audio, i, j, nullptr, nullptr, &dlen))) continue;
                std::vector<wchar_t> desc(dlen + 1, 0);
                IWMStreamConfig* sc = nullptr;
                if (FAILED(ci->GetCodecFormatDesc(WMMEDIATYPE_Audio, i, j, &sc, desc.data(), &dlen)) || !sc) continue;
                WAVEFORMATEX w{};
                sc->GetWaveFormat(&w);
                sc->Release();
                // In VBR, the quality is the low byte of nAvgBytesPerSec read as signed. In CBR,
                // the value is kbit/s rounded: 16000 bytes/s is 128000 bit/s, and (128000 + 500) /
                // 1000 gives 128.
                int value = bVbr ? static_cast<signed char>(w.nAvgBytesPerSec & 0xFF)
                                 : static_cast<int>((w.nAvgBytesPerSec * 8 + 500) / 1000);
                if (bVbr)
                    line.Format(L"Idx:%d <%s>  %ldHz %ldBit Channel:%d Quality:%d\r\n", static_cast<int>(j), desc.data(),
                                static_cast<long>(w.nSamplesPerSec), static_cast<long>(w.wBitsPerSample),
                                static_cast<int>(w.nChannels), value);
                else
                    line.Format(L"Idx:%d <%s>  %ldHz %ldBit Channel:%d %ld(%ldK)bps\r\n", static_cast<int>(j),
                                desc.data(), static_cast<long>(w.nSamplesPerSec), static_cast<long>(w.wBitsPerSample),
                                static_cast<int>(w.nChannels), static_cast<long>(w.nAvgBytesPerSec * 8),
                                static_cast<long>(value));
                CString upper = line;
                upper.MakeUpper();
                // A format whose line contains (A/V) in any case, or whose value is not positive,
                // appears in the text but not in the catalogue.
                if (upper.find(L"(A/V)") == std::wstring::npos && value > 0) {
                    m_arrCodecInfo.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                                              static_cast<std::int32_t>(w.nSamplesPerSec), w.wBitsPerSample,
                                              w.nChannels, value, bVbr ? 1 : 0, type, version});
                    ++kept;
                }
                m_strCodecs += line;
            }
        }
        // Every codec gets an entry, including codecs that are not audio, whose format count is
        // then 0.
        m_arrCodecIdx.push_back({static_cast<std::int32_t>(i), bVbr ? 1 : 0, type, version, kept});
    }
    return TRUE;
}

BOOL CWmaEncode::GetCodecInfo(WMACODECINFO* pInfo, BOOL bFirst) {
    if (!pInfo) return FALSE;
    if (bFirst)
        m_nInfoCursor = 0;
    else
        ++m_nInfoCursor;
    // Past the end the cursor stays at the size, so later calls keep returning FALSE until one
    // passes bFirst.
    if (m_nInfoCursor >= m_arrCodecInfo.size()) {
        m_nInfoCursor = m_arrCodecInfo.size();
        return FALSE;
    }
    *pInfo = m_arrCodecInfo[m_nInfoCursor];
    return TRUE;
}

BOOL CWmaEncode::GetCodecIdxInfo(WMCodecIdxInfo* pInfo, BOOL bFirst) {
    if (!pInfo) return FALSE;
    if (bFirst)
        m_nIdxCursor = 0;
    else
        ++m_nIdxCursor;
    // This cursor works the same way as the format cursor above.
    if (m_nIdxCursor >= m_arrCodecIdx.size()) {
        m_nIdxCursor = m_arrCodecIdx.size();
        return FALSE;
    }
    *pInfo = m_arrCodecIdx[m_nIdxCursor];
    return TRUE;
}

int CWmaEncode::FindFormatIndex(int nSampleRate, int nBitsPerSample, int nChannels, int nBitrate, BOOL bVbr,
                                int nCodecIndex) const {
    for (const WMACODECINFO& c : m_arrCodecInfo) {
        bool match = c.nSampleRate == nSampleRate && c.nChannels == nChannels && c.nBitrate == nBitrate &&
                     c.nCodecIdx == nCodecIndex;
        // The runtime-8 build ignores bits and VBR because its catalogue holds CBR only. The first
        // match wins, and -1 means no match.
        if (!kRuntime8Build) match = match && c.nBitsPerSample == nBitsPerSample && c.bVBR == (bVbr ? 1 : 0);
        if (match) return c.nFormatIdx;
    }
    return -1;
}

int CWmaEncode::GetCodecType(int nCodecIndex) const {
    if (kRuntime8Build) return 1;
    // Indices that were never classified return -1 here.
    return (nCodecIndex >= 0 && nCodecIndex < 128) ? m_types[nCodecIndex] : 1;
}

BOOL CWmaEncode::Open(const std::wstring& path, int nSampleRate, int nBitsPerSample, int nChannels, int nCodecIndex,
                      int nFormatIndex, BOOL bVbr) {
    if (IsOpen()) Close();
    ReleaseOutput();
    // A recording needs its own file and a format that can be cut in seconds.
    if (path.empty() || nSampleRate <= 0 || nChannels <= 0 || nChannels > 8 ||
        (nBitsPerSample != 8 && nBitsPerSample != 16 && nBitsPerSample != 24 && nBitsPerSample != 32) ||
        nCodecIndex < 0 || nFormatIndex < 0)
        return FALSE;
    if (!m_pWriter && FAILED(WMCreateWriter(nullptr, &m_pWriter))) {
        m_pWriter = nullptr;
        return FALSE;
    }
    m_input = WAVEFORMATEX{};
    m_input.wFormatTag = 1;
    m_input.nSamplesPerSec = static_cast<DWORD>(nSampleRate);
    m_input.wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    m_input.nChannels = static_cast<WORD>(nChannels);
    // Example: 24-bit stereo at 48000 Hz gives 6-byte frames and 288000 bytes a second, the unit
    // that Write passes on.
    m_input.nBlockAlign = static_cast<WORD>(nBitsPerSample / 8 * nChannels);
    m_input.nAvgBytesPerSec = m_input.nBlockAlign * m_input.nSamplesPerSec;
    m_nBytesPerSecond = static_cast<int>(m_input.nAvgBytesPerSec);
    m_llTimeMs = 0;
    m_kept.clear();
    m_bFailed = FALSE;

    IWMProfileManager* pm = nullptr;
    IWMCodecInfo3* ci = nullptr;
    IWMStreamConfig* sc = nullptr;
    IWMProfile* profile = nullptr;
    BOOL ok = SUCCEEDED(WMCreateProfileManager(&pm)) && SUCCEEDED(pm->GetCodecInfo(&ci));
    // The VBR settings are made before GetCodecFormat, so the format index refers to the same list
    // the catalogue built for that mode.
    if (ok && !kRuntime8Build && GetCodecType(nCodecIndex) != WMA_CODECTYPE_VOICE) {
        DWORD vbr = bVbr ? 1 : 0, passes = 1;
        ok = SUCCEEDED(ci->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, static_cast<DWORD>(nCodecIndex), g_wszVBREnabled,
                                                      WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&vbr), 4)) &&
             SUCCEEDED(ci->SetCodecEnumerationSetting(WMMEDIATYPE_Audio, static_cast<DWORD>(nCodecIndex), g_wszNumPasses,
                                                      WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&passes), 4));
    }
    // Each step runs only if every step before it succeeded, so ci is only used once it has been
    // obtained.
    ok = ok && SUCCEEDED(ci->GetCodecFormat(WMMEDIATYPE_Audio, static_cast<DWORD>(nCodecIndex),
                                            static_cast<DWORD>(nFormatIndex), &sc));
    ok = ok && SUCCEEDED(pm->CreateEmptyProfile(kRuntime8Build ? WMT_VER_7_0 : WMT_VER_9_0, &profile));
    if (ok) {
        sc->SetStreamNumber(1);
        sc->SetBufferWindow(0xFFFFFFFF);
        // Unlike the setters above, these decide whether a file can be
        // written at all, so their failures count.
        ok = SUCCEEDED(profile->AddStream(sc)) && SUCCEEDED(m_pWriter->SetProfile(profile)) &&
             SUCCEEDED(m_pWriter->SetOutputFilename(path.c_str())) &&
             SUCCEEDED(m_pWriter->SetInputProps(0, &m_input)) && SUCCEEDED(m_pWriter->GetHeaderInfo(&m_pHeader));
    }
    // These objects are released whether or not the setup succeeded.
    if (profile) profile->Release();
    if (sc) sc->Release();
    if (ci) ci->Release();
    if (pm) pm->Release();
    if (!ok) {
        ReleaseOutput();
        return FALSE;
    }
    // Only an Open that fully succeeds clears m_bClosed.
    m_bClosed = FALSE;
    return TRUE;
}

BOOL CWmaEncode::BeginWriting() {
    if (!IsOpen()) return FALSE;
    if (FAILED(m_pWriter->BeginWriting())) {
        // A writer that failed to start is marked closed, so a later Close returns FALSE without
        // touching it.
        m_bClosed = TRUE;
        ReleaseOutput();
        return FALSE;
    }
    return TRUE;
}

BOOL CWmaEncode::WriteSample(const BYTE* p, DWORD n) {
    INSSBuffer* b = nullptr;
    if (FAILED(m_pWriter->AllocateSample(n, &b)) || !b) return FALSE;
    BYTE* dst = nullptr;
    DWORD len = 0;
    BOOL ok = SUCCEEDED(b->GetBufferAndLength(&dst, &len)) && len >= n;
    if (ok) {
        std::memcpy(dst, p, n);
        // Sample times are in 100-ns units. Write sends whole seconds, so time advances exactly:
        // 352800 bytes at 176400 a second is 2000 ms. The shorter tails from Flush and Close round
        // down, so 1000 bytes gives 5 ms.
        ok = SUCCEEDED(m_pWriter->WriteSample(0, static_cast<QWORD>(m_llTimeMs) * 10000, 0, b));
        m_llTimeMs += static_cast<INT64>(n) * 1000 / m_input.nAvgBytesPerSec;
    }
    b->Release();
    return ok;
}

BOOL CWmaEncode::Write(const BYTE* pcm, int nBytes) {
    if (!IsOpen() || m_bFailed || nBytes < 0 || (nBytes > 0 && !pcm)) return FALSE;
    m_kept.insert(m_kept.end(), pcm, pcm + nBytes);
    // Example: with 176400 bytes a second and 400000 bytes kept, 352800 bytes are written and
    // 47200 are kept for later.
    size_t whole = m_kept.size() - m_kept.size() % static_cast<size_t>(m_nBytesPerSecond);
    if (whole > 0) {
        if (!WriteSample(m_kept.data(), static_cast<DWORD>(whole))) {
            // After a failure, m_bFailed makes Write, Flush and StartOver refuse, and Close
            // reports FALSE.
            m_bFailed = TRUE;
            return FALSE;
        }
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    return TRUE;
}

BOOL CWmaEncode::Flush() {
    if (!IsOpen() || m_bFailed) return FALSE;
    // Bytes short of a whole frame stay in m_kept.
    const size_t n = m_kept.size() - m_kept.size() % m_input.nBlockAlign;
    if (n > 0) {
        if (!WriteSample(m_kept.data(), static_cast<DWORD>(n))) {
            m_bFailed = TRUE;
            return FALSE;
        }
        m_kept.erase(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return SUCCEEDED(m_pWriter->Flush()) ? TRUE : FALSE;
}

BOOL CWmaEncode::StartOver() {
    if (!IsOpen() || m_bFailed) return FALSE;
    if (SUCCEEDED(m_pWriter->StartOver())) return TRUE;
    m_bFailed = TRUE;
    return FALSE;
}

int CWmaEncode::OutputFile() const {
    int fd = -1;
    if (!IsOpen() || FAILED(m_pWriter->GetOutputFile(&fd))) return -1;
    return fd;
}

BOOL CWmaEncode::Close() {
    // m_bClosed makes a second Close return FALSE without touching the writer.
    if (!m_pWriter || m_bClosed) return FALSE;
    m_bClosed = TRUE;
    BOOL ok = !m_bFailed;
    // Only whole sample frames go out.
    size_t n = m_kept.size() - m_kept.size() % m_input.nBlockAlign;
    // The tail is written and EndWriting is called even after an earlier failure, though ok stays
    // FALSE. Bytes short of one frame are dropped by ReleaseOutput.
    if (n > 0) ok = WriteSample(m_kept.data(), static_cast<DWORD>(n)) && ok;
    ok = SUCCEEDED(m_pWriter->EndWriting()) && ok;
    ReleaseOutput();
    // The tags are cleared so the next file does not inherit them.
    m_tags = TagRecord();
    return ok;
}

void CWmaEncode::ReleaseOutput() {
    if (m_pHeader) {
        m_pHeader->Release();
        m_pHeader = nullptr;
    }
    m_kept.clear();
    m_kept.shrink_to_fit();
}

void CWmaEncode::SetTags(const WmaTagStruct* pTags) {
    if (!pTags) return;
    // Only non-null slots overwrite the record; null slots keep their earlier text.
    for (int i = 0; i < kTagSlots; ++i)
        if (TagSlot(pTags, i)) *m_tags.Field(i) = TagSlot(pTags, i);
}

BOOL CWmaEncode::WriteTags() {
    if (!m_pHeader) return FALSE;
    BOOL any = FALSE, ok = TRUE;
    for (int slot : kTagOrder) {
        const wchar_t* name = TagAttributeName(slot);
        const std::wstring& t = *m_tags.Field(slot);
        // Empty texts are skipped, so they leave the header's value as it was.
        if (!name || t.empty()) continue;
        size_t bytes = (t.size() + 1) * sizeof(wchar_t);
        // A text that is too long fails the result, but the other slots are still set.
        if (bytes > 0xFFFF) {
            ok = FALSE;
            continue;
        }
        any = TRUE;
        // Each text goes under the slot's name and, when there is one, its second name. Putting ok
        // last makes sure each call is made.
        for (const wchar_t* n : {name, TagTextAttributeName(slot)})
            if (n)
                ok = SUCCEEDED(m_pHeader->SetAttribute(0, n, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(t.c_str()),
                                                       static_cast<WORD>(bytes))) &&
                     ok;
    }
    // Returns TRUE only when at least one tag was set and every set succeeded.
    return any && ok;
}
