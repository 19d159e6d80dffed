// Endpoint devices, the shared-mode audio client and endpoint volume, in
// the shapes of the Vista audio interfaces, over the sound server.
//
// The interfaces are plain abstract classes with reference counts:
// AddRef/Release as usual, the object is freed when the count reaches 0.
// The apartment calls (CoInitializeEx, CoUninitialize) are accepted and do
// nothing; CoCreateInstance knows only CLSID_MMDeviceEnumerator.
//
// Endpoints:
//  - render endpoints are the server's sinks; the default render endpoint
//    (eConsole, eMultimedia, eCommunications alike) is the default sink.
//  - capture endpoints are the server's sources that are not monitors of a
//    sink, in the server's order; a source whose every port is unavailable
//    is DEVICE_STATE_UNPLUGGED, the others are DEVICE_STATE_ACTIVE.
//  - the friendly name (PKEY_Device_FriendlyName) is the device's
//    description.
//
// The audio client in shared mode:
//  - a capture endpoint records from its source; a render endpoint with
//    AUDCLNT_STREAMFLAGS_LOOPBACK records from that sink's monitor (the
//    sink is looked up again at Initialize, so the default sink of that
//    moment is used); without the flag a render endpoint plays.
//  - a capture gets its sound from the server a whole buffer (the duration
//    given to Initialize) at a time; a sink's monitor opens prompt, with
//    short hand-overs, until it is relaxed (see monitorpace.h).
//  - GetMixFormat answers the device's own format.  IsFormatSupported
//    answers S_OK for any integer or float PCM the server can convert, and
//    the server converts; a device's own format is used without conversion.
//  - GetBuffer of the capture client gives one packet of what has arrived;
//    AUDCLNT_BUFFERFLAGS_SILENT marks a packet where the server had no data
//    (its bytes are zeros to be treated as silence);
//    AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY marks the first packet after
//    data was lost because nobody fetched packets for too long; the device
//    position it gives is that of the packet's first frame, counting the
//    frames dropped before it (the gap to the end of the packet before is
//    what was lost).
//  - a client initialised with AUDCLNT_STREAMFLAGS_EVENTCALLBACK signals
//    the event given to SetEventHandle (after Initialize, before Start)
//    when sound arrives and a whole buffer of it waits to be read (capture;
//    a prompt monitor's: a short hand-over; however many pieces the server
//    sends it in), each time the device has played some (render), and when
//    the stream fails; Start without an event answers
//    AUDCLNT_E_EVENTHANDLE_NOT_SET, SetEventHandle on a client without the
//    flag AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED.
//  - the render client's GetCurrentPadding is what was written and has not
//    been played yet.
//  - when the device goes away the calls answer
//    AUDCLNT_E_DEVICE_INVALIDATED; without a sound server
//    AUDCLNT_E_SERVICE_NOT_RUNNING.
//
// Endpoint volume: the master volume scalar is the device's volume as the
// server shows it (1.0 = 100%, higher values read as 1.0), the same on
// every channel when set.  Registered callbacks hear every change of the
// device's volume or mute, whoever made it, on a thread of the sound layer
// (never the caller's); guidEventContext is the context given to the Set
// call of this process that made the change, GUID_NULL otherwise.
#pragma once

#include "platform/wintypes.h"

using UINT32 = std::uint32_t;
using LPCGUID = const GUID*;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
using IID = GUID;
using CLSID = GUID;
using LPUNKNOWN = struct IUnknown*;

#define FACILITY_WIN32 7
#define HRESULT_FROM_WIN32(x) \
    ((static_cast<HRESULT>(x)) <= 0 ? (static_cast<HRESULT>(x)) \
                                    : static_cast<HRESULT>((static_cast<DWORD>(x) & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u))
#define ERROR_NOT_FOUND 1168L
#define E_NOTFOUND HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0u)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154u)
#define STG_E_ACCESSDENIED static_cast<HRESULT>(0x80030005u)

#define AUDCLNT_ERR(n) static_cast<HRESULT>(0x88890000u | (n))
#define AUDCLNT_SUCCESS(n) static_cast<HRESULT>(0x08890000u | (n))
#define AUDCLNT_E_NOT_INITIALIZED AUDCLNT_ERR(0x001)
#define AUDCLNT_E_ALREADY_INITIALIZED AUDCLNT_ERR(0x002)
#define AUDCLNT_E_WRONG_ENDPOINT_TYPE AUDCLNT_ERR(0x003)
#define AUDCLNT_E_DEVICE_INVALIDATED AUDCLNT_ERR(0x004)
#define AUDCLNT_E_NOT_STOPPED AUDCLNT_ERR(0x005)
#define AUDCLNT_E_BUFFER_TOO_LARGE AUDCLNT_ERR(0x006)
#define AUDCLNT_E_OUT_OF_ORDER AUDCLNT_ERR(0x007)
#define AUDCLNT_E_UNSUPPORTED_FORMAT AUDCLNT_ERR(0x008)
#define AUDCLNT_E_INVALID_SIZE AUDCLNT_ERR(0x009)
#define AUDCLNT_E_DEVICE_IN_USE AUDCLNT_ERR(0x00A)
#define AUDCLNT_E_BUFFER_OPERATION_PENDING AUDCLNT_ERR(0x00B)
#define AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED AUDCLNT_ERR(0x00E)
#define AUDCLNT_E_ENDPOINT_CREATE_FAILED AUDCLNT_ERR(0x00F)
#define AUDCLNT_E_SERVICE_NOT_RUNNING AUDCLNT_ERR(0x010)
#define AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED AUDCLNT_ERR(0x011)
#define AUDCLNT_E_EVENTHANDLE_NOT_SET AUDCLNT_ERR(0x014)
#define AUDCLNT_E_BUFFER_SIZE_ERROR AUDCLNT_ERR(0x016)
#define AUDCLNT_E_BUFFER_ERROR AUDCLNT_ERR(0x018)
#define AUDCLNT_S_BUFFER_EMPTY AUDCLNT_SUCCESS(0x001)

#define AUDCLNT_STREAMFLAGS_CROSSPROCESS 0x00010000u
#define AUDCLNT_STREAMFLAGS_LOOPBACK 0x00020000u
#define AUDCLNT_STREAMFLAGS_EVENTCALLBACK 0x00040000u
#define AUDCLNT_STREAMFLAGS_NOPERSIST 0x00080000u

#define AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY 0x1u
#define AUDCLNT_BUFFERFLAGS_SILENT 0x2u
#define AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR 0x4u

enum AUDCLNT_SHAREMODE { AUDCLNT_SHAREMODE_SHARED = 0, AUDCLNT_SHAREMODE_EXCLUSIVE = 1 };
enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

#define DEVICE_STATE_ACTIVE 0x00000001u
#define DEVICE_STATE_DISABLED 0x00000002u
#define DEVICE_STATE_NOTPRESENT 0x00000004u
#define DEVICE_STATE_UNPLUGGED 0x00000008u
#define DEVICE_STATEMASK_ALL 0x0000000Fu

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID CLSID_MMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
inline constexpr GUID IID_IMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
inline constexpr GUID IID_IMMDeviceCollection = {0x0BD7A1BE, 0x7A1A, 0x44DB, {0x83, 0x97, 0xCC, 0x53, 0x92, 0x38, 0x7B, 0x5E}};
inline constexpr GUID IID_IMMDevice = {0xD666063F, 0x1587, 0x4E43, {0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36, 0x3F}};
inline constexpr GUID IID_IPropertyStore = {0x886D8EEB, 0x8CF2, 0x4446, {0x8D, 0x02, 0xCD, 0xBA, 0x1D, 0xBD, 0xCF, 0x99}};
inline constexpr GUID IID_IAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
inline constexpr GUID IID_IAudioCaptureClient = {0xC8ADBD64, 0xE71E, 0x48A0, {0xA4, 0xDE, 0x18, 0x5C, 0x39, 0x5C, 0xD3, 0x17}};
inline constexpr GUID IID_IAudioRenderClient = {0xF294ACFC, 0x3146, 0x4483, {0xA7, 0xBF, 0xAD, 0xDC, 0xA7, 0xC2, 0x60, 0xE2}};
inline constexpr GUID IID_IAudioEndpointVolume = {0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
inline constexpr GUID IID_IAudioEndpointVolumeCallback = {0x657804FA, 0xD6AD, 0x4496, {0x8A, 0x60, 0x35, 0x27, 0x52, 0xAF, 0x4F, 0x89}};

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
inline bool IsEqualIID(const GUID& a, const GUID& b) { return a == b; }

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid = 0;
};
using REFPROPERTYKEY = const PROPERTYKEY&;
inline constexpr PROPERTYKEY PKEY_Device_FriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

#define VT_EMPTY 0
#define VT_LPWSTR 31
using VARTYPE = WORD;

// Only the string form is used here.
struct PROPVARIANT {
    VARTYPE vt = VT_EMPTY;
    LPWSTR pwszVal = nullptr;
};
void PropVariantInit(PROPVARIANT* pv);
HRESULT PropVariantClear(PROPVARIANT* pv);

// ---------------------------------------------------------------------
// Interfaces
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct IPropertyStore : IUnknown {
    virtual HRESULT GetCount(DWORD* count) = 0;
    virtual HRESULT GetAt(DWORD index, PROPERTYKEY* key) = 0;
    virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) = 0;
    virtual HRESULT SetValue(REFPROPERTYKEY key, const PROPVARIANT& value) = 0;
    virtual HRESULT Commit() = 0;
};

struct IMMDevice : IUnknown {
    // riid: IID_IAudioClient or IID_IAudioEndpointVolume.
    virtual HRESULT Activate(REFIID riid, DWORD clsCtx, PROPVARIANT* activationParams, void** ppInterface) = 0;
    virtual HRESULT OpenPropertyStore(DWORD stgmAccess, IPropertyStore** ppProperties) = 0;
    // The device's id (free it with CoTaskMemFree).
    virtual HRESULT GetId(LPWSTR* ppstrId) = 0;
    virtual HRESULT GetState(DWORD* pdwState) = 0;
};

struct IMMDeviceCollection : IUnknown {
    virtual HRESULT GetCount(UINT* pcDevices) = 0;
    virtual HRESULT Item(UINT nDevice, IMMDevice** ppDevice) = 0;
};

struct IMMDeviceEnumerator : IUnknown {
    virtual HRESULT EnumAudioEndpoints(EDataFlow dataFlow, DWORD dwStateMask, IMMDeviceCollection** ppDevices) = 0;
    virtual HRESULT GetDefaultAudioEndpoint(EDataFlow dataFlow, ERole role, IMMDevice** ppEndpoint) = 0;
    virtual HRESULT GetDevice(LPCWSTR pwstrId, IMMDevice** ppDevice) = 0;
};

struct IAudioClient : IUnknown {
    virtual HRESULT Initialize(AUDCLNT_SHAREMODE shareMode, DWORD streamFlags, REFERENCE_TIME hnsBufferDuration,
                               REFERENCE_TIME hnsPeriodicity, const WAVEFORMATEX* pFormat, LPCGUID audioSessionGuid) = 0;
    virtual HRESULT GetBufferSize(UINT32* pNumBufferFrames) = 0;
    virtual HRESULT GetStreamLatency(REFERENCE_TIME* phnsLatency) = 0;
    virtual HRESULT GetCurrentPadding(UINT32* pNumPaddingFrames) = 0;
    // ppClosestMatch receives NULL or a format to free with CoTaskMemFree.
    virtual HRESULT IsFormatSupported(AUDCLNT_SHAREMODE shareMode, const WAVEFORMATEX* pFormat,
                                      WAVEFORMATEX** ppClosestMatch) = 0;
    // Free with CoTaskMemFree.
    virtual HRESULT GetMixFormat(WAVEFORMATEX** ppDeviceFormat) = 0;
    virtual HRESULT GetDevicePeriod(REFERENCE_TIME* phnsDefault, REFERENCE_TIME* phnsMinimum) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT SetEventHandle(HANDLE eventHandle) = 0;
    // riid: IID_IAudioCaptureClient or IID_IAudioRenderClient.
    virtual HRESULT GetService(REFIID riid, void** ppv) = 0;
};

struct IAudioCaptureClient : IUnknown {
    virtual HRESULT GetBuffer(BYTE** ppData, UINT32* pNumFramesToRead, DWORD* pdwFlags, UINT64* pu64DevicePosition,
                              UINT64* pu64QPCPosition) = 0;
    virtual HRESULT ReleaseBuffer(UINT32 numFramesRead) = 0;
    virtual HRESULT GetNextPacketSize(UINT32* pNumFramesInNextPacket) = 0;
};

struct IAudioRenderClient : IUnknown {
    virtual HRESULT GetBuffer(UINT32 numFramesRequested, BYTE** ppData) = 0;
    virtual HRESULT ReleaseBuffer(UINT32 numFramesWritten, DWORD dwFlags) = 0;
};

struct AUDIO_VOLUME_NOTIFICATION_DATA {
    GUID guidEventContext;
    BOOL bMuted = FALSE;
    float fMasterVolume = 0.0f;
    UINT nChannels = 0;
    float afChannelVolumes[1] = {0.0f};
};
using PAUDIO_VOLUME_NOTIFICATION_DATA = AUDIO_VOLUME_NOTIFICATION_DATA*;

struct IAudioEndpointVolumeCallback : IUnknown {
    virtual HRESULT OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA pNotify) = 0;
};

struct IAudioEndpointVolume : IUnknown {
    // The layer keeps a reference on the callback while it is registered.
    virtual HRESULT RegisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) = 0;
    // When this returns, the callback is not running and will not be called
    // again.  Do not call it from inside the callback.
    virtual HRESULT UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* pNotify) = 0;
    virtual HRESULT GetChannelCount(UINT* pnChannelCount) = 0;
    virtual HRESULT SetMasterVolumeLevelScalar(float fLevel, LPCGUID pguidEventContext) = 0;
    virtual HRESULT GetMasterVolumeLevelScalar(float* pfLevel) = 0;
    virtual HRESULT SetChannelVolumeLevelScalar(UINT nChannel, float fLevel, LPCGUID pguidEventContext) = 0;
    virtual HRESULT GetChannelVolumeLevelScalar(UINT nChannel, float* pfLevel) = 0;
    virtual HRESULT SetMute(BOOL bMute, LPCGUID pguidEventContext) = 0;
    virtual HRESULT GetMute(BOOL* pbMute) = 0;
};

// ---------------------------------------------------------------------
// The apartment and allocation calls.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN outer, DWORD clsContext, REFIID riid, LPVOID* ppv);
LPVOID CoTaskMemAlloc(size_t cb);
void CoTaskMemFree(LPVOID pv);
// A random (version 4) GUID.
HRESULT CoCreateGuid(GUID* pguid);

template <class T>
inline void SafeRelease(T** pp) {
    if (*pp) {
        (*pp)->Release();
        *pp = nullptr;
    }
}
