// The stream interface of the MP3 encoder library (libvrlame.so), which the
// program loads at run time from its own folder.  Both the library and its
// caller include this header, so the records cannot drift apart.
//
// All records are byte-packed; their sizes are part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

// File name of the library in the program folder.
#define VR_LAME_LIBRARY_NAME L"libvrlame.so"

// Result codes.
using BE_ERR = DWORD;
#define BE_ERR_SUCCESSFUL 0x00000000u
#define BE_ERR_INVALID_FORMAT 0x00000001u
#define BE_ERR_INVALID_FORMAT_PARAMETERS 0x00000002u
#define BE_ERR_NO_MORE_HANDLES 0x00000003u
#define BE_ERR_INVALID_HANDLE 0x00000004u
#define BE_ERR_BUFFER_TOO_SMALL 0x00000005u

// Kinds of configuration record.
#define BE_CONFIG_MP3 0
#define BE_CONFIG_LAME 256

// Channel modes (nMode).
#define BE_MP3_MODE_STEREO 0
#define BE_MP3_MODE_JSTEREO 1
#define BE_MP3_MODE_DUALCHANNEL 2
#define BE_MP3_MODE_MONO 3

// MPEG versions (dwMpegVersion).
#define MPEG1 1
#define MPEG2 0

// No preset (nPreset).
#define LQP_NOPRESET (-1)

// Size of the home page text in BE_VERSION (without its terminator).
#define BE_MAX_HOMEPAGE 128

// VBR methods (nVbrMethod).
enum VBRMETHOD : LONG {
    VBR_METHOD_NONE = -1,
    VBR_METHOD_DEFAULT = 0,
    VBR_METHOD_OLD = 1,
    VBR_METHOD_NEW = 2,
    VBR_METHOD_MTRH = 3,
    VBR_METHOD_ABR = 4
};

#pragma pack(push, 1)

// The configuration record in its LHV1 layout (dwConfig BE_CONFIG_LAME).
struct BE_CONFIG {
    DWORD dwConfig;
    union {
        struct {
            DWORD dwStructVersion;
            DWORD dwStructSize;

            DWORD dwSampleRate;    // of the input
            DWORD dwReSampleRate;  // of the output; 0 = the encoder decides
            LONG nMode;            // BE_MP3_MODE_...
            DWORD dwBitrate;       // constant bit rate, or the VBR minimum (kbit/s)
            DWORD dwMaxBitrate;    // VBR maximum (kbit/s)
            LONG nPreset;
            DWORD dwMpegVersion;
            DWORD dwPsyModel;
            DWORD dwEmphasis;

            BOOL bPrivate;
            BOOL bCRC;
            BOOL bCopyright;
            BOOL bOriginal;

            BOOL bWriteVBRHeader;
            BOOL bEnableVBR;
            INT nVBRQuality;     // 0 (best) to 9
            DWORD dwVbrAbr_bps;  // average bit rate for VBR_METHOD_ABR
            VBRMETHOD nVbrMethod;
            BOOL bNoRes;

            BOOL bStrictIso;
            WORD nQuality;

            BYTE btReserved[255 - 4 * sizeof(DWORD) - sizeof(WORD)];
        } LHV1;
        BYTE raw[327];
    } format;
};

struct BE_VERSION {
    BYTE byDLLMajorVersion;
    BYTE byDLLMinorVersion;
    BYTE byMajorVersion;  // of the encoder engine
    BYTE byMinorVersion;
    BYTE byDay;  // release date
    BYTE byMonth;
    WORD wYear;
    CHAR zHomepage[BE_MAX_HOMEPAGE + 1];
    BYTE byAlphaLevel;
    BYTE byBetaLevel;
    BYTE byMMXEnabled;
    BYTE btReserved[125];
};

#pragma pack(pop)

static_assert(sizeof(BE_CONFIG) == 331, "BE_CONFIG is the packed 331-byte record");
static_assert(sizeof(BE_CONFIG::format) == 327, "the LHV1 part fills the union");
static_assert(offsetof(BE_CONFIG, format) == 4, "dwConfig comes first");
static_assert(offsetof(BE_CONFIG, format.LHV1.dwSampleRate) == 12);
static_assert(offsetof(BE_CONFIG, format.LHV1.nMode) == 20);
static_assert(offsetof(BE_CONFIG, format.LHV1.bPrivate) == 48);
static_assert(offsetof(BE_CONFIG, format.LHV1.bWriteVBRHeader) == 64);
static_assert(offsetof(BE_CONFIG, format.LHV1.nVbrMethod) == 80);
static_assert(offsetof(BE_CONFIG, format.LHV1.nQuality) == 92);
static_assert(offsetof(BE_CONFIG, format.LHV1.btReserved) == 94);
static_assert(sizeof(VBRMETHOD) == 4);
static_assert(sizeof(BE_VERSION) == 265, "BE_VERSION is packed");

using PBE_CONFIG = BE_CONFIG*;
using PBE_VERSION = BE_VERSION*;

// A stream of the library: an opaque value as wide as a pointer; 0 is
// never a valid stream.
using HBE_STREAM = std::uintptr_t;
using PHBE_STREAM = HBE_STREAM*;
static_assert(sizeof(HBE_STREAM) == sizeof(void*));

// The exported entry points, with C linkage.
extern "C" {
// Starts a stream.  *dwSamples: 16-bit samples (all channels together) to
// pass per beEncodeChunk; *dwBufferSize: bytes the output buffer of each
// call must hold.
BE_ERR beInitStream(PBE_CONFIG pbeConfig, LPDWORD dwSamples, LPDWORD dwBufferSize, PHBE_STREAM phbeStream);
// Encodes nSamples interleaved 16-bit samples (at most *dwSamples of
// beInitStream) into pOutput; *pdwOutput: bytes produced.
BE_ERR beEncodeChunk(HBE_STREAM hbeStream, DWORD nSamples, SHORT* pSamples, BYTE* pOutput, LPDWORD pdwOutput);
// Flushes the encoder; after it the stream takes no more samples.
BE_ERR beDeinitStream(HBE_STREAM hbeStream, BYTE* pOutput, LPDWORD pdwOutput);
// Ends the stream; its handle is invalid afterwards.
BE_ERR beCloseStream(HBE_STREAM hbeStream);
void beVersion(PBE_VERSION pbeVersion);
// Writes the VBR/info header of the stream most recently closed on the
// calling thread into the finished file.
BE_ERR beWriteVBRHeader(LPCSTR lpszFileName);
// Writes the VBR/info header of a flushed stream into the finished file
// (path in UTF-8).
BE_ERR beWriteInfoTag(HBE_STREAM hbeStream, LPCSTR lpszFileName);
}

// The same entry points as the caller binds them.
using BEINITSTREAM = BE_ERR (*)(PBE_CONFIG, LPDWORD, LPDWORD, PHBE_STREAM);
using BEENCODECHUNK = BE_ERR (*)(HBE_STREAM, DWORD, SHORT*, BYTE*, LPDWORD);
using BEDEINITSTREAM = BE_ERR (*)(HBE_STREAM, BYTE*, LPDWORD);
using BECLOSESTREAM = BE_ERR (*)(HBE_STREAM);
using BEVERSION = void (*)(PBE_VERSION);
using BEWRITEVBRHEADER = BE_ERR (*)(LPCSTR);
using BEWRITEINFOTAG = BE_ERR (*)(HBE_STREAM, LPCSTR);
