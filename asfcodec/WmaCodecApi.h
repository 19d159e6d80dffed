// The boundary of the WMA codec libraries (libasfcodec8/9/10/11.so): the
// records that cross it and the 30 functions they export with C linkage.
// Shared by the libraries and the program's binding.
//
// Text is the platform's wide text (wchar_t); pointers are the platform's
// size, so the records' layouts below are those of this platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

struct WmaFileInfo {
    std::int32_t nSampleRate;     // of the decoded output, 0 when unknown
    std::int32_t nBitsPerSample;
    std::int32_t nChannels;
    std::int32_t nBitrate;        // kbit/s
    std::int64_t llDuration;      // ms
    wchar_t szType[256];          // "WMA", "WMV", "ASF" or empty
};
static_assert(offsetof(WmaFileInfo, nBitrate) == 12);
static_assert(offsetof(WmaFileInfo, llDuration) == 16);
static_assert(offsetof(WmaFileInfo, szType) == 24);
static_assert(sizeof(WmaFileInfo) == 24 + 256 * sizeof(wchar_t));

// 13 strings in the tag record's field order.
struct WmaTagStruct {
    wchar_t* pszTitle;
    wchar_t* pszAuthor;
    wchar_t* pszAlbum;
    wchar_t* pszYear;
    wchar_t* pszGenre;
    wchar_t* pszDescription;
    wchar_t* pszTrack;
    wchar_t* pszComposer;
    wchar_t* pszOrigArtist;
    wchar_t* pszCopyright;
    wchar_t* pszCopyrightURL;
    wchar_t* pszEncodedBy;
    wchar_t* pszLyrics;
};
static_assert(sizeof(WmaTagStruct) == 13 * sizeof(void*));
static_assert(offsetof(WmaTagStruct, pszLyrics) == 12 * sizeof(void*));

// Slot i of a tag record (0..12).
inline wchar_t*& TagSlot(WmaTagStruct* p, int i) { return (&p->pszTitle)[i]; }
inline const wchar_t* TagSlot(const WmaTagStruct* p, int i) { return (&p->pszTitle)[i]; }

// One encoder format of the catalogue.
struct WMACODECINFO {
    std::int32_t nCodecIdx;
    std::int32_t nFormatIdx;
    std::int32_t nSampleRate;
    std::int32_t nBitsPerSample;
    std::int32_t nChannels;
    std::int32_t nBitrate;   // kbit/s, or the quality with VBR
    std::int32_t bVBR;
    std::int32_t nCodecType;
    std::int32_t nVersion;   // codec version x 100
};
static_assert(sizeof(WMACODECINFO) == 36);

// One codec of the catalogue.
struct WMCodecIdxInfo {
    std::int32_t nCodecIdx;
    std::int32_t bVBR;
    std::int32_t nCodecType;
    std::int32_t nVersion;
    std::int32_t nFormatCount;
};
static_assert(sizeof(WMCodecIdxInfo) == 20);

#define WMA_CODECTYPE_STANDARD 1
#define WMA_CODECTYPE_PRO 2
#define WMA_CODECTYPE_LOSSLESS 3
#define WMA_CODECTYPE_VOICE 4
#define WMA_CODECTYPE_VIDEO 7
#define WMA_CODECTYPE_SCREEN 8
#define WMA_CODECTYPE_IMAGE 9
#define WMA_CODECTYPE_ADVANCED 10

#define DECODE_POS_PERCENT 1
#define DECODE_POS_SECONDS 2
#define DECODE_POS_MS 3

// The exports, as function types (the binding's entry pointers).
extern "C" {
typedef std::int32_t (*PFN_InitWMDLL)();
typedef void (*PFN_UnInitWMDLL)();
typedef void (*PFN_ReleaseWmaTagStruct)(WmaTagStruct*);
typedef std::int32_t (*PFN_GetFileInfo)(const wchar_t*, WmaFileInfo*, WmaTagStruct*);
typedef std::int32_t (*PFN_TagRead)(const wchar_t*, WmaTagStruct*);
typedef std::int32_t (*PFN_TagWrite)(const wchar_t*, const WmaTagStruct*);
typedef std::int32_t (*PFN_EncodeGetFormatIndex)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                                  std::int32_t);
typedef std::int32_t (*PFN_EncodeGetCodecType)(std::int32_t);
typedef std::int32_t (*PFN_EncodeOpenFile)(const wchar_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, const WmaTagStruct*);
typedef std::int32_t (*PFN_EncodeSetTag)(const WmaTagStruct*);
typedef std::int32_t (*PFN_EncodeWrite)(const void*, std::int32_t);
typedef std::int32_t (*PFN_EncodeFlush)();
typedef std::int32_t (*PFN_EncodeGetFile)();
typedef std::int32_t (*PFN_EncodeStartOver)();
typedef std::int32_t (*PFN_EncodeCloseFile)();
typedef std::int32_t (*PFN_GetCodecData)(WMACODECINFO*, std::int32_t);
typedef std::int32_t (*PFN_GetCodecIdxData)(WMCodecIdxInfo*, std::int32_t);
typedef std::int32_t (*PFN_GetCodecsString)(wchar_t**);
typedef std::int32_t (*PFN_DecodeOpenFile)(const wchar_t*, WmaFileInfo*, WmaTagStruct*);
typedef std::int32_t (*PFN_DecodeSetOutProps)(std::int32_t, std::int32_t, std::int32_t);
typedef std::int64_t (*PFN_DecodeGetDuration)(std::int32_t, std::int32_t);
typedef std::int64_t (*PFN_DecodeGetPos)(std::int32_t, std::int32_t);
typedef void (*PFN_DecodeSetSeek)(std::int64_t, std::int64_t, std::int32_t);
typedef void (*PFN_DecodeSetSeekTms)(std::int64_t);
typedef void (*PFN_DecodeSetDecodeRange)(std::int64_t, std::int64_t);
typedef void (*PFN_DecodeReSet)();
typedef std::int32_t (*PFN_DecodeGetData)(void*, std::int32_t);
typedef std::int32_t (*PFN_DecodeCloseFile)();
typedef std::int32_t (*PFN_DecodeIsOpen)();
typedef void (*PFN_ShowWMACInfo)();
}
