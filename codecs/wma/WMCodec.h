// The program's side of the WMA codec libraries: finds out which version
// of the media-format runtime the machine has, loads the one library that
// fits (libasfcodec8/9/10/11.so in the program folder), binds its exports
// by name, starts it, keeps its codec catalogue and offers one wrapper per
// export the program uses.
//
// One instance, g_WMCodec, lives for the whole run; the main dialog calls
// Load once while it starts, and the instance's destruction unloads the
// library.  While nothing is loaded every wrapper answers 0 (or -1 from
// EncodeGetFormatIndex) or does nothing.
//
// Threads: no locks.  The callers order opening, writing, seeking and
// closing themselves; position and duration queries may run beside a read.
#pragma once

#include <string>
#include <vector>

#include "asfcodec/WmaCodecApi.h"
#include "platform/tagrecord.h"
#include "platform/cstring.h"
#include "platform/module.h"
#include "platform/wintypes.h"

// The program's copy of a WmaFileInfo.
struct WmaFileInfoCStr {
    int nSampleRate = 0;
    int nBitsPerSample = 0;
    int nChannels = 0;
    int nBitrate = 0;        // kbit/s
    INT64 llDuration = 0;    // ms
    CString strType;
};

class CWMCodec {
public:
    CWMCodec() { ResetBinding(); }
    virtual ~CWMCodec() { Unload(); }
    CWMCodec(const CWMCodec&) = delete;
    CWMCodec& operator=(const CWMCodec&) = delete;

    // Chooses, loads, binds and starts the library and fills the
    // catalogue; FALSE (and nothing loaded) on any failure.
    BOOL Load();
    // Stops and frees a loaded library.
    void Unload();
    BOOL IsLoaded() const { return m_bLoaded; }
    // A library that offers VBR formats was loaded.
    BOOL IsVbrSupported() const { return m_bVbrSupported; }
    // Snaps a requested rate, channel count and bit rate (or quality with
    // VBR) to a format the catalogue has.
    void GetNearestFormat(int* pSampleRate, int* pChannels, int* pKbpsOrQuality, BOOL bVbr, int nCodecIndex) const;

    // The runtime's version (major x 10 + minor) and the chosen library's
    // path, as the last Load found them.
    int GetVersion() const { return m_nVersion; }
    const std::wstring& GetDllPath() const { return m_strDllPath; }

    BOOL GetFileInfo(const CString& strPath, WmaFileInfoCStr* pInfo, TagRecord* pTags);
    BOOL TagRead(const CString& strPath, TagRecord* pTags);
    BOOL TagWrite(const CString& strPath, const TagRecord* pTags);
    int EncodeGetFormatIndex(int nSampleRate, int nBitsPerSample, int nChannels, int nKbpsOrQuality, BOOL bVbr,
                             int nCodecIndex);
    BOOL EncodeOpenFile(const CString& strPath, int nSampleRate, int nBitsPerSample, int nChannels, int nCodecIndex,
                        int nFormatIndex, BOOL bVbr, const TagRecord* pTags);
    BOOL EncodeWrite(const BYTE* pPcm, int nBytes);
    // The file on disk brought up to what was written (TRUE, doing nothing,
    // with a library that cannot).
    BOOL EncodeFlush();
    // The descriptor through which the open output is written; -1 when
    // none is open, and with a library that does not say.
    int EncodeGetFile();
    // When the output file lost what it held (another program cut it
    // short): the file starts over with a new header (FALSE when it could not, and with a
    // library that cannot).
    BOOL EncodeStartOver();
    BOOL EncodeCloseFile();
    BOOL DecodeOpenFile(const CString& strPath, WmaFileInfoCStr* pInfo, TagRecord* pTags);
    void DecodeSetSeek(INT64 llNum, INT64 llDen, BOOL bInRange);
    void DecodeSetDecodeRange(INT64 llStartMs, INT64 llEndMs);
    void DecodeReSet();
    int DecodeGetData(BYTE* pBuffer, int nBytes);
    BOOL DecodeCloseFile();
    INT64 DecodeGetDuration(BOOL bSeconds, BOOL bInRange);
    INT64 DecodeGetPos(bool bSeconds, bool bInRange);
    BOOL DecodeIsOpen();
    void ReleaseTagStruct(WmaTagStruct* pTags);

    // The four parts of the runtime's product version.
    int m_nVerMajor = 0;
    int m_nVerMinor = 0;
    int m_nVerBuild = 0;
    int m_nVerRevision = 0;
    // The library's catalogue, in its order (read by the WMA page and the
    // main dialog).
    std::vector<WMACODECINFO> m_arrCodecInfo;
    std::vector<WMCodecIdxInfo> m_arrCodecIdx;

    // Splits a product version text "major.minor.build.revision" into the
    // four parts; missing parts are 0 ("11" is major 11).
    static void ParseVersion(const std::wstring& text, int* pMajor, int* pMinor, int* pBuild, int* pRevision);
    // The library file of a version (major x 10 + minor); empty below 70.
    static std::wstring LibraryName(int nVersion);

private:
    void ReadRuntimeVersion();
    void SelectLibrary();
    BOOL LoadCodecCatalog();
    void ResetBinding();
    static void CopyTags(const WmaTagStruct& rec, TagRecord* pTags);
    static void CopyInfo(const WmaFileInfo& rec, WmaFileInfoCStr* pInfo);

    BOOL m_bLoaded = FALSE;
    int m_nVersion = 0;
    BOOL m_bVbrSupported = FALSE;
    std::wstring m_strDllPath;
    HMODULE m_hDll = nullptr;

    PFN_InitWMDLL m_pfnInitWMDLL = nullptr;
    PFN_UnInitWMDLL m_pfnUnInitWMDLL = nullptr;
    PFN_ReleaseWmaTagStruct m_pfnReleaseWmaTagStruct = nullptr;
    PFN_GetFileInfo m_pfnGetFileInfo = nullptr;
    PFN_TagRead m_pfnTagRead = nullptr;
    PFN_TagWrite m_pfnTagWrite = nullptr;
    PFN_EncodeGetFormatIndex m_pfnEncodeGetFormatIndex = nullptr;
    PFN_EncodeGetCodecType m_pfnEncodeGetCodecType = nullptr;
    PFN_EncodeOpenFile m_pfnEncodeOpenFile = nullptr;
    PFN_EncodeWrite m_pfnEncodeWrite = nullptr;
    PFN_EncodeFlush m_pfnEncodeFlush = nullptr;
    PFN_EncodeGetFile m_pfnEncodeGetFile = nullptr;
    PFN_EncodeStartOver m_pfnEncodeStartOver = nullptr;
    PFN_EncodeCloseFile m_pfnEncodeCloseFile = nullptr;
    PFN_GetCodecData m_pfnGetCodecData = nullptr;
    PFN_GetCodecIdxData m_pfnGetCodecIdxData = nullptr;
    PFN_DecodeOpenFile m_pfnDecodeOpenFile = nullptr;
    PFN_DecodeSetOutProps m_pfnDecodeSetOutProps = nullptr;
    PFN_DecodeGetPos m_pfnDecodeGetPos = nullptr;
    PFN_DecodeGetDuration m_pfnDecodeGetDuration = nullptr;
    PFN_DecodeSetSeek m_pfnDecodeSetSeek = nullptr;
    PFN_DecodeSetSeekTms m_pfnDecodeSetSeekTms = nullptr;
    PFN_DecodeSetDecodeRange m_pfnDecodeSetDecodeRange = nullptr;
    PFN_DecodeReSet m_pfnDecodeReSet = nullptr;
    PFN_DecodeGetData m_pfnDecodeGetData = nullptr;
    PFN_DecodeCloseFile m_pfnDecodeCloseFile = nullptr;
    PFN_DecodeIsOpen m_pfnDecodeIsOpen = nullptr;
    PFN_GetCodecsString m_pfnGetCodecsString = nullptr;
    PFN_ShowWMACInfo m_pfnShowWMACInfo = nullptr;
};

// The process-wide binding.
extern CWMCodec g_WMCodec;
