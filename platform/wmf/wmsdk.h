// Our media-format runtime: the reader, writer, metadata editor and codec
// information shapes of the Windows Media Format runtime, over FFmpeg
// (libavformat, libavcodec, libswresample) with our own ASF header code for
// the attributes.  It is a shared library of its own (libvrwmf.so).
//
// Objects are reference counted: every object handed out carries one
// reference for the caller, who gives it back with Release.  Interfaces
// that the original runtime obtains with QueryInterface are reached here
// through named getters (GetHeaderInfo, GetCodecInfo, ...), each adding a
// reference.
//
// Text: paths and attribute names are wide strings.  A WMT_TYPE_STRING
// value is a wide string with its terminator, its length counted in bytes
// (so (characters + 1) * sizeof(WCHAR)); on disk it is UTF-16LE.  WORD,
// DWORD, QWORD and BOOL values are native integers of 2, 4, 8 and 4 bytes.
//
// Threads: an object is used by one thread at a time; distinct objects may
// be used on distinct threads.
#pragma once

#include "platform/wintypes.h"

#define WMF_API __attribute__((visibility("default")))

// Results.
#define NS_E_FILE_NOT_FOUND static_cast<HRESULT>(0xC00D001Au)
#define NS_E_INVALID_INPUT_FORMAT static_cast<HRESULT>(0xC00D0BB8u)
#define NS_E_INVALID_DATA static_cast<HRESULT>(0xC00D002Fu)
#define NS_E_NO_MORE_SAMPLES static_cast<HRESULT>(0xC00D0BCFu)
#define NS_E_NOT_CONFIGURED static_cast<HRESULT>(0xC00D0016u)
#define NS_E_INVALID_REQUEST static_cast<HRESULT>(0xC00D002Bu)
#define NS_E_DRM_PROTECTED static_cast<HRESULT>(0xC00D0BBDu)
#define ASF_E_NOTFOUND static_cast<HRESULT>(0xC00D07F0u)
#define ASF_E_BUFFERTOOSMALL static_cast<HRESULT>(0xC00D07D2u)

// Attribute value types.
enum WMT_ATTR_DATATYPE : int {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4,
    WMT_TYPE_WORD = 5,
    WMT_TYPE_GUID = 6,
};

// Profile versions.
enum WMT_VERSION : DWORD {
    WMT_VER_4_0 = 0x40000,
    WMT_VER_7_0 = 0x70000,
    WMT_VER_8_0 = 0x80000,
    WMT_VER_9_0 = 0x90000,
};

// Major media types an output or a codec list is asked for.
enum WMT_MAJOR_TYPE : int {
    WMMEDIATYPE_Audio = 1,
    WMMEDIATYPE_Video = 2,
    WMMEDIATYPE_Other = 3,
};

// Reader rights (only playback is known).
#define WMT_RIGHT_PLAYBACK 0x00000001u

// Codec enumeration settings.
#define g_wszVBREnabled L"_VBRENABLED"
#define g_wszNumPasses L"_PASSESUSED"

class WMF_API IWMObject {
public:
    ULONG AddRef();
    ULONG Release();

protected:
    IWMObject() = default;
    virtual ~IWMObject() = default;
    IWMObject(const IWMObject&) = delete;
    IWMObject& operator=(const IWMObject&) = delete;

private:
    long m_nRefs = 1;
};

// One sample's bytes.
class WMF_API INSSBuffer : public IWMObject {
public:
    virtual HRESULT GetBufferAndLength(BYTE** ppBuffer, DWORD* pdwLength) = 0;
    virtual HRESULT SetLength(DWORD dwLength) = 0;
    virtual HRESULT GetMaxLength(DWORD* pdwLength) = 0;
};

// The attributes of a file's header, by name or by index.  Stream 0 is the
// file level.  The file level also answers the read-only attributes
// "Duration" (QWORD, 100 ns), "Bitrate" (DWORD, bit/s), "Seekable" and
// "Broadcast" (BOOL) by name; they have no index.
class WMF_API IWMHeaderInfo3 : public IWMObject {
public:
    // pcbLength in: room in bytes; out: the value's length.  A null pValue
    // asks for the length only.
    virtual HRESULT GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                       WORD* pcbLength) = 0;
    // Replaces every value of the name on the stream with this one.
    virtual HRESULT SetAttribute(WORD wStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE type, const BYTE* pValue,
                                 WORD cbLength) = 0;
    virtual HRESULT GetAttributeCount(WORD wStreamNum, WORD* pcAttributes) = 0;
    // The indices of a name's values (pszName null: every attribute), in
    // the order they are stored; pwLangIndex null or pointing at 0xFFFF
    // means any language.  *pwCount in: room; out: the count.
    virtual HRESULT GetAttributeIndices(WORD wStreamNum, LPCWSTR pszName, WORD* pwLangIndex, WORD* pwIndices,
                                        WORD* pwCount) = 0;
    // pwNameLen in characters with the terminator; pdwDataLength in bytes.
    virtual HRESULT GetAttributeByIndexEx(WORD wStreamNum, WORD wIndex, LPWSTR pwszName, WORD* pwNameLen,
                                          WMT_ATTR_DATATYPE* pType, WORD* pwLangIndex, BYTE* pValue,
                                          DWORD* pdwDataLength) = 0;
    // Indices above the deleted one move down by one.
    virtual HRESULT DeleteAttribute(WORD wStreamNum, WORD wIndex) = 0;
    virtual HRESULT AddAttribute(WORD wStreamNum, LPCWSTR pszName, WORD* pwIndex, WMT_ATTR_DATATYPE type,
                                 WORD wLangIndex, const BYTE* pValue, DWORD dwLength) = 0;
};

// What a reader output delivers.
struct WM_OUTPUT_INFO {
    WMT_MAJOR_TYPE majortype = WMMEDIATYPE_Other;
    WORD wStreamNum = 0;
    // Audio: the PCM the output delivers (format tag 1).
    WAVEFORMATEX wfx{};
};

// Reads decoded samples of a file, one stream at a time in file order.
class WMF_API IWMSyncReader : public IWMObject {
public:
    virtual HRESULT Open(LPCWSTR pwszFilename) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetOutputCount(DWORD* pcOutputs) = 0;
    virtual HRESULT GetOutputProps(DWORD dwOutputNum, WM_OUTPUT_INFO* pInfo) = 0;
    // Audio outputs only: the PCM rate, bits (8, 16, 24 or 32) and channels
    // (1..8) the output delivers from now on.
    virtual HRESULT SetOutputProps(DWORD dwOutputNum, const WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT GetStreamNumberForOutput(DWORD dwOutputNum, WORD* pwStreamNum) = 0;
    // FALSE: decoded samples (the only kind offered).
    virtual HRESULT SetReadStreamSamples(WORD wStreamNum, BOOL fCompressed) = 0;
    // The next sample of the stream; NS_E_NO_MORE_SAMPLES at the end (of the
    // file or of the range).  Times in 100 ns.
    virtual HRESULT GetNextSample(WORD wStreamNum, INSSBuffer** ppSample, QWORD* pcnsSampleTime,
                                  QWORD* pcnsDuration, DWORD* pdwFlags, DWORD* pdwOutputNum,
                                  WORD* pwStreamNum) = 0;
    // From cnsStartTime on, for cnsDuration (0: to the end).  The first
    // sample starts at the sample frame of cnsStartTime.
    virtual HRESULT SetRange(QWORD cnsStartTime, LONGLONG cnsDuration) = 0;
    virtual HRESULT GetHeaderInfo(IWMHeaderInfo3** ppHeader) = 0;
};

class IWMProfile;

// One stream's format in a profile (for audio, the encoder's wave format:
// its rate, channels and nAvgBytesPerSec = bit rate / 8).
class WMF_API IWMStreamConfig : public IWMObject {
public:
    virtual HRESULT GetMajorType(WMT_MAJOR_TYPE* pType) = 0;
    virtual HRESULT GetWaveFormat(WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT GetStreamNumber(WORD* pwStreamNum) = 0;
    virtual HRESULT SetStreamNumber(WORD wStreamNum) = 0;
    virtual HRESULT GetBufferWindow(DWORD* pmsBufferWindow) = 0;
    virtual HRESULT SetBufferWindow(DWORD msBufferWindow) = 0;
};

class WMF_API IWMProfile : public IWMObject {
public:
    virtual HRESULT GetVersion(WMT_VERSION* pdwVersion) = 0;
    virtual HRESULT GetStreamCount(DWORD* pcStreams) = 0;
    // The profile keeps its own copy of the configuration.
    virtual HRESULT AddStream(IWMStreamConfig* pConfig) = 0;
    virtual HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) = 0;
};

// The codecs this runtime encodes with and their formats.  The formats a
// codec lists depend on its enumeration settings (g_wszVBREnabled,
// g_wszNumPasses).
class WMF_API IWMCodecInfo3 : public IWMObject {
public:
    virtual HRESULT GetCodecInfoCount(WMT_MAJOR_TYPE guidType, DWORD* pcCodecs) = 0;
    virtual HRESULT GetCodecFormatCount(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, DWORD* pcFormat) = 0;
    virtual HRESULT GetCodecFormat(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                   IWMStreamConfig** ppIStreamConfig) = 0;
    // pcchName in: room in characters; out: length with the terminator.
    virtual HRESULT GetCodecName(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, WCHAR* wszName, DWORD* pcchName) = 0;
    virtual HRESULT GetCodecFormatDesc(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, DWORD dwFormatIndex,
                                       IWMStreamConfig** ppIStreamConfig, WCHAR* wszDesc, DWORD* pcchDesc) = 0;
    virtual HRESULT SetCodecEnumerationSetting(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, LPCWSTR pszName,
                                               WMT_ATTR_DATATYPE Type, const BYTE* pValue, DWORD dwSize) = 0;
    virtual HRESULT GetCodecEnumerationSetting(WMT_MAJOR_TYPE guidType, DWORD dwCodecIndex, LPCWSTR pszName,
                                               WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) = 0;
};

class WMF_API IWMProfileManager : public IWMObject {
public:
    virtual HRESULT CreateEmptyProfile(WMT_VERSION dwVersion, IWMProfile** ppProfile) = 0;
    virtual HRESULT GetCodecInfo(IWMCodecInfo3** ppCodecInfo) = 0;
};

// Writes one file from PCM input.  Order: SetProfile, SetOutputFilename,
// SetInputProps, attributes through GetHeaderInfo, BeginWriting,
// AllocateSample / WriteSample with increasing times, EndWriting.
class WMF_API IWMWriter : public IWMObject {
public:
    virtual HRESULT SetProfile(IWMProfile* pProfile) = 0;
    virtual HRESULT SetOutputFilename(LPCWSTR pwszFilename) = 0;
    virtual HRESULT GetInputCount(DWORD* pcInputs) = 0;
    // The input's PCM format (format tag 1, 8/16/24/32 bits).
    virtual HRESULT GetInputProps(DWORD dwInputNum, WAVEFORMATEX* pwfx) = 0;
    virtual HRESULT SetInputProps(DWORD dwInputNum, const WAVEFORMATEX* pwfx) = 0;
    // The attributes written into the file's header at EndWriting.
    virtual HRESULT GetHeaderInfo(IWMHeaderInfo3** ppHeader) = 0;
    virtual HRESULT BeginWriting() = 0;
    virtual HRESULT AllocateSample(DWORD dwSampleSize, INSSBuffer** ppSample) = 0;
    // Whole sample frames of the input's format.
    virtual HRESULT WriteSample(DWORD dwInputNum, QWORD cnsSampleTime, DWORD dwFlags, INSSBuffer* pSample) = 0;
    // Puts every whole data packet written so far into the file with a
    // header that describes them, and syncs it: a file the writer never
    // ends plays up to there.  Cheap when no sample came since the last
    // call.
    virtual HRESULT Flush() = 0;
    virtual HRESULT EndWriting() = 0;
    // The descriptor through which the file is written between
    // BeginWriting and EndWriting (-1 otherwise); every write of the
    // writer, its header's too, goes through it.
    virtual HRESULT GetOutputFile(int* pFd) = 0;
    // Between BeginWriting and EndWriting, when the file lost what it held (another program cut it short): the file is
    // emptied, gets a new header, and the packets to come follow it, timed
    // from 0.
    virtual HRESULT StartOver() = 0;
};

// Edits the header attributes of an existing file in place: Open, change
// the attributes through GetHeaderInfo, Flush (saves and closes) or Close
// (discards).  The audio and every other object are kept byte for byte.
class WMF_API IWMMetadataEditor : public IWMObject {
public:
    virtual HRESULT Open(LPCWSTR pwszFilename) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT GetHeaderInfo(IWMHeaderInfo3** ppHeader) = 0;
};

extern "C" {
WMF_API HRESULT WMCreateSyncReader(void* pUnkCert, DWORD dwRights, IWMSyncReader** ppSyncReader);
WMF_API HRESULT WMCreateWriter(void* pUnkCert, IWMWriter** ppWriter);
WMF_API HRESULT WMCreateEditor(IWMMetadataEditor** ppEditor);
WMF_API HRESULT WMCreateProfileManager(IWMProfileManager** ppProfileManager);
// The runtime's product version as text, "major.minor.build.revision".
// VELTRISCO_WMFVER in the environment ("9.0", "8", ...) reports another
// version; the codec list follows the reported version (a runtime below
// 9 offers no VBR setting).  Read at every call.
WMF_API const wchar_t* WMGetProductVersion();
}
