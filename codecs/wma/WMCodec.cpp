/*
 * Binds the program to one WMA codec library, chosen from the runtime's product version. Load
 * reads that version through the runtime library and maps major×10+minor to a library file in the
 * program folder. It then resolves the library's exports into the m_pfn fields, starts it with
 * InitWMDLL and reads the codec catalogue into m_arrCodecInfo and m_arrCodecIdx. Every wrapper
 * checks m_bLoaded before calling through a bound pointer, so a call made before a successful
 * Load, or after Unload, returns a neutral value. ResetBinding returns all binding state to its
 * empty form, and every failure path in Load ends there. GetNearestFormat reads only the
 * catalogue, so it depends on Load having filled it.
 */
#include "codecs/wma/WMCodec.h"

#include <cstdlib>
#include <cwchar>
#include <type_traits>

// The single process-wide instance; its destructor runs Unload when static objects are destroyed
// at exit.
CWMCodec g_WMCodec;

namespace {

// The runtime library, looked for in the program folder first.
constexpr const wchar_t* kRuntimeLibrary = L"libvrwmf.so";

// Keeps everything up to and including the last slash of the path GetModulePath reports, so a file
// name can be appended directly: /opt/app/bin/prog gives /opt/app/bin/. A path without a slash
// gives an empty string, which leaves a bare library name.
std::wstring ProgramFolder() {
    std::wstring path = GetModulePath(nullptr);
    size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The runtime's product version text; empty when the runtime cannot be
// loaded or does not tell.  The runtime, once found, stays loaded for the
// rest of the run: the FFmpeg libraries under it keep process-wide state
// that must not be unmapped when a codec library is freed.
std::wstring GetFileVersionString() {
    // A function-local static: the first successful load is kept and pinned, and later calls reuse
    // it. A failed load leaves it null, so the next call tries again.
    static HMODULE runtime = nullptr;
    if (!runtime && (runtime = LoadLibraryW(kRuntimeLibrary)) != nullptr) PinLibrary(runtime);
    if (!runtime) return std::wstring();
    using PFN_Version = const wchar_t* (*)();
    // Looked up on every call. A runtime without this export, or one that returns null, yields an
    // empty string, which ParseVersion turns into version 0 and so into no library.
    auto version = reinterpret_cast<PFN_Version>(GetProcAddress(runtime, "WMGetProductVersion"));
    const wchar_t* p = version ? version() : nullptr;
    return p ? std::wstring(p) : std::wstring();
}

// The default value of a rate without VBR, for 1 and for more channels.
int DefaultKbps(int rate, int channels) {
    struct Row {
        int rate, mono, other;
    };
    static const Row rows[] = {{8000, 8, 12},    {11025, 10, 10},  {16000, 12, 20},
                               {22050, 16, 22},  {32000, 20, 40},  {44100, 32, 96},
                               {48000, 128, 128}, {88200, 192, 192}, {96000, 256, 256}};
    // Matches the exact rate only, so a rate missing from the table, such as 12000, falls through
    // to 128. DefaultKbps(44100, 2) takes the other column and returns 96.
    for (const Row& r : rows)
        if (r.rate == rate) return channels == 1 ? r.mono : r.other;
    return 128;
}

}  // namespace

// Clears everything that describes a bound library: the handle, the loaded flag, the version, the
// VBR flag and every function pointer. It neither frees the library nor clears the catalogue, so
// callers free first, and Unload clears the vectors itself. m_strDllPath is left as it is.
void CWMCodec::ResetBinding() {
    m_nVersion = 0;
    m_bVbrSupported = FALSE;
    m_hDll = nullptr;
    m_bLoaded = FALSE;
    m_pfnInitWMDLL = nullptr;
    m_pfnUnInitWMDLL = nullptr;
    m_pfnReleaseWmaTagStruct = nullptr;
    m_pfnGetFileInfo = nullptr;
    m_pfnTagRead = nullptr;
    m_pfnTagWrite = nullptr;
    m_pfnEncodeGetFormatIndex = nullptr;
    m_pfnEncodeGetCodecType = nullptr;
    m_pfnEncodeOpenFile = nullptr;
    m_pfnEncodeWrite = nullptr;
    m_pfnEncodeFlush = nullptr;
    m_pfnEncodeGetFile = nullptr;
    m_pfnEncodeStartOver = nullptr;
    m_pfnEncodeCloseFile = nullptr;
    m_pfnGetCodecData = nullptr;
    m_pfnGetCodecIdxData = nullptr;
    m_pfnDecodeOpenFile = nullptr;
    m_pfnDecodeSetOutProps = nullptr;
    m_pfnDecodeGetPos = nullptr;
    m_pfnDecodeGetDuration = nullptr;
    m_pfnDecodeSetSeek = nullptr;
    m_pfnDecodeSetSeekTms = nullptr;
    m_pfnDecodeSetDecodeRange = nullptr;
    m_pfnDecodeReSet = nullptr;
    m_pfnDecodeGetData = nullptr;
    m_pfnDecodeCloseFile = nullptr;
    m_pfnDecodeIsOpen = nullptr;
    m_pfnGetCodecsString = nullptr;
    m_pfnShowWMACInfo = nullptr;
}

// All four outputs are zeroed first, so any part the text lacks stays 0, and all four pointers
// must be non-null. Each of the first three parts ends at the next dot, and wcstol stops at the
// first non-digit. For example, "12.0.19041.1" gives 12, 0, 19041 and 1, and "11." gives 11
// followed by zeros.
void CWMCodec::ParseVersion(const std::wstring& text, int* pMajor, int* pMinor, int* pBuild, int* pRevision) {
    int* parts[4] = {pMajor, pMinor, pBuild, pRevision};
    for (int* p : parts) *p = 0;
    size_t at = 0;
    // at may equal the size after a trailing dot; substr then yields an empty part, which reads as
    // 0.
    for (int i = 0; i < 4 && at <= text.size(); ++i) {
        // The last part takes the rest of the text.
        size_t dot = i < 3 ? text.find(L'.', at) : std::wstring::npos;
        std::wstring part = text.substr(at, dot == std::wstring::npos ? std::wstring::npos : dot - at);
        *parts[i] = static_cast<int>(std::wcstol(part.c_str(), nullptr, 10));
        if (dot == std::wstring::npos) break;
        at = dot + 1;
    }
}

// Thresholds on major×10+minor. For example, 75 maps to libasfcodec8.so, 92 to libasfcodec9.so,
// 100 and 105 to libasfcodec10.so, and 110 or above to libasfcodec11.so.
std::wstring CWMCodec::LibraryName(int nVersion) {
    if (nVersion < 70) return std::wstring();
    if (nVersion < 90) return L"libasfcodec8.so";
    if (nVersion < 100) return L"libasfcodec9.so";
    if (nVersion < 110) return L"libasfcodec10.so";
    return L"libasfcodec11.so";
}

void CWMCodec::ReadRuntimeVersion() {
    ParseVersion(GetFileVersionString(), &m_nVerMajor, &m_nVerMinor, &m_nVerBuild, &m_nVerRevision);
}

// Recomputes the choice from scratch on every call: the version fields, m_nVersion, the path and a
// provisional VBR flag for 9.0 and later, which Load narrows once the catalogue is known. A
// runtime reporting "12.0..." gives 120, libasfcodec11.so and VBR provisionally on.
void CWMCodec::SelectLibrary() {
    m_bVbrSupported = FALSE;
    ReadRuntimeVersion();
    m_nVersion = m_nVerMajor * 10 + m_nVerMinor;
    const std::wstring name = LibraryName(m_nVersion);
    m_strDllPath = name.empty() ? std::wstring() : ProgramFolder() + name;
    m_bVbrSupported = m_nVersion >= 90 ? TRUE : FALSE;
}

BOOL CWMCodec::Load() {
    // Drops any earlier binding first, so Load can be called again on the same instance.
    if (m_hDll) Unload();
    SelectLibrary();
    // With no usable version (below 7.0, or unreadable) there is no library name. Load returns
    // FALSE with the version fields and m_nVersion still describing what was found.
    if (m_strDllPath.empty()) return FALSE;
    const BOOL vbr = m_bVbrSupported;
    const int version = m_nVersion;
    m_hDll = LoadLibraryW(m_strDllPath.c_str());
    if (!m_hDll) return FALSE;
    // The library carries thread-local storage of the platform code it is
    // built with; unmapping it while other threads run is not safe, so
    // freeing it only drops our reference.
    PinLibrary(m_hDll);

    bool ok = true;
    // Binds one required export. After the first missing name, ok stays false and later calls do
    // nothing, so the remaining pointers stay null. The cast takes its target type from the member
    // itself, so each pointer gets its own PFN type.
    auto bind = [&](auto& pfn, const char* name) {
        if (!ok) return;
        pfn = reinterpret_cast<std::remove_reference_t<decltype(pfn)>>(GetProcAddress(m_hDll, name));
        ok = pfn != nullptr;
    };
    bind(m_pfnInitWMDLL, "InitWMDLL");
    bind(m_pfnUnInitWMDLL, "UnInitWMDLL");
    bind(m_pfnReleaseWmaTagStruct, "ReleaseWmaTagStruct");
    bind(m_pfnGetFileInfo, "GetFileInfo");
    bind(m_pfnTagRead, "TagRead");
    bind(m_pfnTagWrite, "TagWrite");
    bind(m_pfnEncodeGetFormatIndex, "EncodeGetFormatIndex");
    bind(m_pfnEncodeGetCodecType, "EncodeGetCodecType");
    bind(m_pfnEncodeOpenFile, "EncodeOpenFile");
    bind(m_pfnEncodeWrite, "EncodeWrite");
    bind(m_pfnEncodeCloseFile, "EncodeCloseFile");
    bind(m_pfnGetCodecData, "GetCodecData");
    bind(m_pfnGetCodecIdxData, "GetCodecIdxData");
    bind(m_pfnDecodeOpenFile, "DecodeOpenFile");
    bind(m_pfnDecodeSetOutProps, "DecodeSetOutProps");
    bind(m_pfnDecodeGetDuration, "DecodeGetDuration");
    bind(m_pfnDecodeGetPos, "DecodeGetPos");
    bind(m_pfnDecodeSetSeek, "DecodeSetSeek");
    bind(m_pfnDecodeSetSeekTms, "DecodeSetSeekTms");
    bind(m_pfnDecodeSetDecodeRange, "DecodeSetDecodeRange");
    bind(m_pfnDecodeReSet, "DecodeReSet");
    bind(m_pfnDecodeGetData, "DecodeGetData");
    bind(m_pfnDecodeCloseFile, "DecodeCloseFile");
    bind(m_pfnDecodeIsOpen, "DecodeIsOpen");
    bind(m_pfnGetCodecsString, "GetCodecsString");
    bind(m_pfnShowWMACInfo, "ShowWMACInfo");
    // Not among the names a library must have: one without it writes its
    // file as before, only at its close.
    m_pfnEncodeFlush = reinterpret_cast<PFN_EncodeFlush>(GetProcAddress(m_hDll, "EncodeFlush"));
    // EncodeGetFile and EncodeStartOver are optional too: when they are null, EncodeGetFile
    // returns -1 and EncodeStartOver returns FALSE. These three are looked up even when ok is
    // false, and ResetBinding then clears them.
    m_pfnEncodeGetFile = reinterpret_cast<PFN_EncodeGetFile>(GetProcAddress(m_hDll, "EncodeGetFile"));
    m_pfnEncodeStartOver = reinterpret_cast<PFN_EncodeStartOver>(GetProcAddress(m_hDll, "EncodeStartOver"));
    if (!ok) {
        // Not started: nothing to stop, only the library to free.
        FreeLibrary(m_hDll);
        ResetBinding();
        return FALSE;
    }
    // Reached only with every required pointer bound, so InitWMDLL and UnInitWMDLL are both
    // non-null here.
    if (!m_pfnInitWMDLL()) {
        // A start that failed part-way may have left objects behind.
        m_pfnUnInitWMDLL();
        FreeLibrary(m_hDll);
        ResetBinding();
        return FALSE;
    }
    m_nVersion = version;
    // m_bLoaded must be set before LoadCodecCatalog, which returns at once while it is FALSE. Load
    // succeeds whatever the catalogue holds; an empty catalogue only turns VBR off.
    m_bLoaded = TRUE;
    LoadCodecCatalog();
    // VBR is offered only when the catalogue has VBR formats to offer.
    bool vbrFormats = false;
    for (const WMACODECINFO& c : m_arrCodecInfo) vbrFormats = vbrFormats || c.bVBR != 0;
    // VBR needs both the version test from SelectLibrary and at least one catalogue entry with
    // bVBR set. A 9.x runtime whose entries all have bVBR 0 ends with VBR off.
    m_bVbrSupported = vbr && vbrFormats ? TRUE : FALSE;
    return TRUE;
}

// Without a handle it touches no library, but it still clears the catalogue and binding, so the
// destructor can call it after a failed Load. UnInitWMDLL runs only for a library that was
// started.
void CWMCodec::Unload() {
    if (m_hDll) {
        if (m_bLoaded && m_pfnUnInitWMDLL) m_pfnUnInitWMDLL();
        FreeLibrary(m_hDll);
    }
    m_arrCodecInfo.clear();
    m_arrCodecIdx.clear();
    ResetBinding();
}

// Each list is walked with a first flag: TRUE asks for the first entry and FALSE for the next, and
// any result other than 1 ends the list. One struct is reused and copied into the vector on each
// pass. Returns TRUE only when both lists have entries.
BOOL CWMCodec::LoadCodecCatalog() {
    if (!m_bLoaded) return FALSE;
    m_arrCodecInfo.clear();
    m_arrCodecIdx.clear();
    WMACODECINFO info{};
    for (BOOL first = TRUE; m_pfnGetCodecData(&info, first) == 1; first = FALSE) m_arrCodecInfo.push_back(info);
    WMCodecIdxInfo idx{};
    for (BOOL first = TRUE; m_pfnGetCodecIdxData(&idx, first) == 1; first = FALSE) m_arrCodecIdx.push_back(idx);
    return !m_arrCodecInfo.empty() && !m_arrCodecIdx.empty();
}

// The three outputs are written together at the end, and only when all three pointers are
// non-null. The rate is snapped upward in whole kHz: 12000 (k 12) becomes 16000, 44100 (k 44)
// stays 44100, and anything above 88 kHz becomes 96000. With VBR the lowest rate is 44100.
void CWMCodec::GetNearestFormat(int* pSampleRate, int* pChannels, int* pValue, BOOL bVbr, int nCodecIndex) const {
    if (!pSampleRate || !pChannels || !pValue) return;
    const int k = *pSampleRate / 1000;
    int rate;
    if (bVbr)
        rate = k <= 44 ? 44100 : k <= 48 ? 48000 : k <= 88 ? 88200 : 96000;
    else
        rate = k <= 8    ? 8000
               : k <= 11 ? 11025
               : k <= 16 ? 16000
               : k <= 22 ? 22050
               : k <= 32 ? 32000
               : k <= 44 ? 44100
               : k <= 48 ? 48000
               : k <= 88 ? 88200
                         : 96000;
    // The cast to unsigned turns a negative count into a very large one, which falls to the last
    // branch and gives 2. Counts 3 to 6 become 6, and 7 or 8 become 8. Without VBR, 0 becomes 1;
    // with VBR, 0 to 2 all become 2.
    const unsigned requested = static_cast<unsigned>(*pChannels);
    int channels;
    if (requested <= 2)
        channels = bVbr ? 2 : (requested <= 1 ? 1 : 2);
    else if (requested <= 6)
        channels = 6;
    else if (requested <= 8)
        channels = 8;
    else
        channels = 2;

    // An entry matches only on the codec index, the VBR kind, the snapped rate and channel count,
    // and the exact value.
    auto inCatalogue = [&](int value) {
        for (const WMACODECINFO& c : m_arrCodecInfo)
            if (c.nCodecIdx == nCodecIndex && (c.bVBR != 0) == (bVbr != 0) && c.nSampleRate == rate &&
                c.nChannels == channels && c.nBitrate == value)
                return true;
        return false;
    };
    int value = *pValue;
    if (!inCatalogue(value)) {
        // The requested value survives only as an exact match. Otherwise the fallback is 90 with
        // VBR, or DefaultKbps without; 44100 Hz stereo CBR falls back to 96.
        value = bVbr ? 90 : DefaultKbps(rate, channels);
        // The default itself may be missing: the catalogue's nearest value
        // for this codec, rate and channel count is taken instead.
        if (!inCatalogue(value)) {
            // Among the entries for this codec, kind, rate and channel count, picks the value
            // nearest the fallback, taking the higher one on a tie. With entries 64 and 128 and a
            // fallback of 96, both are 32 away, so 128 wins. With no such entry, the fallback is
            // returned unchanged.
            int best = -1;
            for (const WMACODECINFO& c : m_arrCodecInfo) {
                if (c.nCodecIdx != nCodecIndex || (c.bVBR != 0) != (bVbr != 0) || c.nSampleRate != rate ||
                    c.nChannels != channels)
                    continue;
                const int d = std::abs(c.nBitrate - value), bd = std::abs(best - value);
                if (best < 0 || d < bd || (d == bd && c.nBitrate > best)) best = c.nBitrate;
            }
            if (best >= 0) value = best;
        }
    }
    *pSampleRate = rate;
    *pChannels = channels;
    *pValue = value;
}

// Copies each field by index through TagSlot, and a null slot becomes an empty string. The
// TagRecord then owns its texts, so the library's struct can be released afterwards.
void CWMCodec::CopyTags(const WmaTagStruct& rec, TagRecord* pTags) {
    if (!pTags) return;
    for (int i = 0; i < TagRecord::kFieldCount; ++i) {
        const wchar_t* s = TagSlot(&rec, i);
        *pTags->Field(i) = s ? s : L"";
    }
}

void CWMCodec::CopyInfo(const WmaFileInfo& rec, WmaFileInfoCStr* pInfo) {
    if (!pInfo) return;
    pInfo->nSampleRate = rec.nSampleRate;
    pInfo->nBitsPerSample = rec.nBitsPerSample;
    pInfo->nChannels = rec.nChannels;
    pInfo->nBitrate = rec.nBitrate;
    pInfo->llDuration = rec.llDuration;
    // The text goes through a 256-character local buffer whose last character is forced to 0, so
    // the string built from it ends inside the buffer.
    wchar_t type[256];
    std::wmemcpy(type, rec.szType, 256);
    type[255] = 0;
    pInfo->strType = type;
}

void CWMCodec::ReleaseTagStruct(WmaTagStruct* pTags) {
    // Hands the library's allocations in a tag struct back to it; skipped while nothing is started
    // and for a null pointer.
    if (m_bLoaded && pTags) m_pfnReleaseWmaTagStruct(pTags);
}

BOOL CWMCodec::GetFileInfo(const CString& strPath, WmaFileInfoCStr* pInfo, TagRecord* pTags) {
    if (!m_bLoaded) return FALSE;
    WmaFileInfo info{};
    WmaTagStruct tags{};
    // The struct is zero-initialised and released on failure as well as on success, so it never
    // reaches ReleaseTagStruct uninitialised.
    if (!m_pfnGetFileInfo(strPath.c_str(), &info, &tags)) {
        ReleaseTagStruct(&tags);
        return FALSE;
    }
    CopyInfo(info, pInfo);
    CopyTags(tags, pTags);
    ReleaseTagStruct(&tags);
    return TRUE;
}

BOOL CWMCodec::TagRead(const CString& strPath, TagRecord* pTags) {
    // Same pattern as GetFileInfo, without the file information; a null pTags is refused before
    // the library is called.
    if (!m_bLoaded || !pTags) return FALSE;
    WmaTagStruct tags{};
    if (!m_pfnTagRead(strPath.c_str(), &tags)) {
        ReleaseTagStruct(&tags);
        return FALSE;
    }
    CopyTags(tags, pTags);
    ReleaseTagStruct(&tags);
    return TRUE;
}

namespace {
// A record whose slots point at the texts of a tag (read only by the library).
WmaTagStruct PointAt(const TagRecord& t) {
    // The record borrows the TagRecord's own buffers. The TagRecord must therefore outlive the
    // library call that reads the record, and the record must never go to ReleaseTagStruct.
    WmaTagStruct rec{};
    for (int i = 0; i < TagRecord::kFieldCount; ++i) TagSlot(&rec, i) = const_cast<wchar_t*>(t.Field(i)->c_str());
    return rec;
}
}  // namespace

BOOL CWMCodec::TagWrite(const CString& strPath, const TagRecord* pTags) {
    if (!m_bLoaded || !pTags) return FALSE;
    const WmaTagStruct rec = PointAt(*pTags);
    return m_pfnTagWrite(strPath.c_str(), &rec) != 0 ? TRUE : FALSE;
}

int CWMCodec::EncodeGetFormatIndex(int nSampleRate, int nBitsPerSample, int nChannels, int nKbpsOrQuality, BOOL bVbr,
                                   int nCodecIndex) {
    // Returns -1 while nothing is loaded; the adapter treats any negative index as no usable
    // format.
    if (!m_bLoaded) return -1;
    return m_pfnEncodeGetFormatIndex(nSampleRate, nBitsPerSample, nChannels, nKbpsOrQuality, bVbr, nCodecIndex);
}

BOOL CWMCodec::EncodeOpenFile(const CString& strPath, int nSampleRate, int nBitsPerSample, int nChannels,
                              int nCodecIndex, int nFormatIndex, BOOL bVbr, const TagRecord* pTags) {
    if (!m_bLoaded) return FALSE;
    WmaTagStruct rec{};
    // Without tags the library gets a null pointer rather than an empty record.
    if (pTags) rec = PointAt(*pTags);
    return m_pfnEncodeOpenFile(strPath.c_str(), nSampleRate, nBitsPerSample, nChannels, nCodecIndex, nFormatIndex,
                               bVbr, pTags ? &rec : nullptr) != 0
               ? TRUE
               : FALSE;
}

BOOL CWMCodec::EncodeWrite(const BYTE* pPcm, int nBytes) {
    if (!m_bLoaded) return FALSE;
    return m_pfnEncodeWrite(pPcm, nBytes) != 0 ? TRUE : FALSE;
}

BOOL CWMCodec::EncodeFlush() {
    if (!m_bLoaded) return FALSE;
    // A library without EncodeFlush counts as having flushed, whereas a missing EncodeGetFile or
    // EncodeStartOver reports failure.
    if (!m_pfnEncodeFlush) return TRUE;
    return m_pfnEncodeFlush() != 0 ? TRUE : FALSE;
}

int CWMCodec::EncodeGetFile() {
    if (!m_bLoaded || !m_pfnEncodeGetFile) return -1;
    return m_pfnEncodeGetFile();
}

BOOL CWMCodec::EncodeStartOver() {
    if (!m_bLoaded || !m_pfnEncodeStartOver) return FALSE;
    return m_pfnEncodeStartOver() != 0 ? TRUE : FALSE;
}

BOOL CWMCodec::EncodeCloseFile() {
    if (!m_bLoaded) return FALSE;
    return m_pfnEncodeCloseFile() != 0 ? TRUE : FALSE;
}

BOOL CWMCodec::DecodeOpenFile(const CString& strPath, WmaFileInfoCStr* pInfo, TagRecord* pTags) {
    if (!m_bLoaded) return FALSE;
    WmaFileInfo info{};
    WmaTagStruct tags{};
    if (!m_pfnDecodeOpenFile(strPath.c_str(), pInfo ? &info : nullptr, pTags ? &tags : nullptr)) {
        ReleaseTagStruct(&tags);
        return FALSE;
    }
    CopyInfo(info, pInfo);
    CopyTags(tags, pTags);
    ReleaseTagStruct(&tags);
    return TRUE;
}

void CWMCodec::DecodeSetSeek(INT64 llNum, INT64 llDen, BOOL bInRange) {
    // The position is passed as a fraction, llNum over llDen; the adapter's SeekMs passes
    // milliseconds over the duration.
    if (m_bLoaded) m_pfnDecodeSetSeek(llNum, llDen, bInRange);
}

void CWMCodec::DecodeSetDecodeRange(INT64 llStartMs, INT64 llEndMs) {
    if (m_bLoaded) m_pfnDecodeSetDecodeRange(llStartMs, llEndMs);
}

void CWMCodec::DecodeReSet() {
    if (m_bLoaded) m_pfnDecodeReSet();
}

int CWMCodec::DecodeGetData(BYTE* pBuffer, int nBytes) {
    if (!m_bLoaded) return 0;
    // Returns the library's count unchanged, and the adapter turns any negative count into 0.
    return m_pfnDecodeGetData(pBuffer, nBytes);
}

BOOL CWMCodec::DecodeCloseFile() {
    if (!m_bLoaded) return FALSE;
    return m_pfnDecodeCloseFile() != 0 ? TRUE : FALSE;
}

INT64 CWMCodec::DecodeGetDuration(BOOL bSeconds, BOOL bInRange) {
    if (!m_bLoaded) return 0;
    return m_pfnDecodeGetDuration(bSeconds, bInRange);
}

INT64 CWMCodec::DecodeGetPos(bool bSeconds, bool bInRange) {
    if (!m_bLoaded) return 0;
    // The bools become the library's DECODE_POS constants and a BOOL, whereas DecodeGetDuration
    // passes its BOOLs straight through.
    return m_pfnDecodeGetPos(bSeconds ? DECODE_POS_SECONDS : DECODE_POS_MS, bInRange ? TRUE : FALSE);
}

BOOL CWMCodec::DecodeIsOpen() {
    if (!m_bLoaded) return FALSE;
    return m_pfnDecodeIsOpen() != 0 ? TRUE : FALSE;
}
