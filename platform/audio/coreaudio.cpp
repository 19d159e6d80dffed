// Endpoints, the shared-mode audio client and endpoint volume over the
// backend.
#include "platform/audio/coreaudio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>

#include "platform/audio/backend.h"
#include "platform/audio/monitorpace.h"
#include "platform/sync.h"
#include "platform/text.h"

using namespace vraudio;

// ---------------------------------------------------------------------
// Apartment and allocation
HRESULT CoInitializeEx(LPVOID, DWORD) { return S_OK; }
// There is no apartment to set up, so initialization and teardown do nothing and report success.
HRESULT CoInitialize(LPVOID) { return S_OK; }
void CoUninitialize() {}
// A zero-byte request allocates one byte, so a successful call never returns the null that
// malloc(0) may give.
LPVOID CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }
void CoTaskMemFree(LPVOID pv) { std::free(pv); }

// Draws 128 random bits from a 64-bit Mersenne twister that is seeded once and shared under a
// mutex. It then sets Data3's top nibble to 4 and Data4[0]'s top two bits to 10, the marking of a
// version-4 random GUID.
HRESULT CoCreateGuid(GUID* g) {
    if (!g) return E_INVALIDARG;
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::lock_guard<std::mutex> lk(m);
    uint64_t a = rng(), b = rng();
    g->Data1 = static_cast<DWORD>(a);
    g->Data2 = static_cast<WORD>(a >> 32);
    g->Data3 = static_cast<WORD>(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<BYTE>(b >> (8 * i));
    g->Data4[0] = static_cast<BYTE>((g->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

void PropVariantInit(PROPVARIANT* pv) {
    if (pv) *pv = PROPVARIANT{};
}

// Frees only a VT_LPWSTR string, the one kind GetValue in this file fills in, and then resets the
// value to empty.
HRESULT PropVariantClear(PROPVARIANT* pv) {
    if (!pv) return E_INVALIDARG;
    if (pv->vt == VT_LPWSTR) CoTaskMemFree(pv->pwszVal);
    *pv = PROPVARIANT{};
    return S_OK;
}

namespace {

// NoDevice and Invalidated both become AUDCLNT_E_DEVICE_INVALIDATED. Failed, and any value not
// listed, become E_FAIL.
HRESULT FromErr(Err e) {
    switch (e) {
    case Err::Ok: return S_OK;
    case Err::NoServer: return AUDCLNT_E_SERVICE_NOT_RUNNING;
    case Err::NoDevice:
    case Err::Invalidated: return AUDCLNT_E_DEVICE_INVALIDATED;
    case Err::BadFormat: return AUDCLNT_E_UNSUPPORTED_FORMAT;
    case Err::Busy: return AUDCLNT_E_DEVICE_IN_USE;
    default: return E_FAIL;
    }
}

// Copies the string with its terminator into CoTaskMemAlloc memory. The receiver frees it with
// CoTaskMemFree, as PropVariantClear does for the friendly name.
LPWSTR CoString(const std::wstring& s) {
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
    std::wmemcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Always uses the extensible form, so the channel mask and valid bits reach the caller, who frees
// the block with CoTaskMemFree.
WAVEFORMATEX* CoFormat(const PcmFormat& f) {
    WAVEFORMATEXTENSIBLE x;
    MakeWaveFormat(f, true, &x);
    void* p = CoTaskMemAlloc(sizeof x);
    std::memcpy(p, static_cast<const void*>(&x), sizeof x);
    return static_cast<WAVEFORMATEX*>(p);
}

// Finds a device again by id (the state may have changed).
Err Lookup(const std::string& id, bool sink, DeviceInfo* out, std::vector<DeviceInfo>* all = nullptr) {
    // Asks the backend for the full list on every call and matches both id and direction. all is
    // filled only when the device is found.
    std::vector<DeviceInfo> devs;
    if (Err e = GetBackend().Devices(&devs, nullptr, nullptr); e != Err::Ok) return e;
    for (const auto& d : devs)
        if (d.id == id && d.sink == sink) {
            *out = d;
            if (all) *all = std::move(devs);
            return Err::Ok;
        }
    return Err::NoDevice;
}

// The count starts at 1, so the creator owns the first reference, and an object handed out
// straight after new gives the caller that reference. Release deletes the object at 0. The
// protected destructor allows deletion only through Release.
template <class... Ifaces>
class ComObject : public Ifaces... {
public:
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override {
        LONG n = --m_refs;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

protected:
    virtual ~ComObject() = default;
    std::atomic<LONG> m_refs{1};
};

// Stores the pointer without adding a reference; every caller calls AddRef first.
template <class T>
HRESULT Give(T* obj, void** ppv) {
    *ppv = obj;
    return S_OK;
}

// ---------------------------------------------------------------------
class PropertyStore final : public ComObject<IPropertyStore> {
public:
    // Read-only, with one property, the friendly name, captured when the store is made.
    explicit PropertyStore(std::wstring name) : m_name(std::move(name)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IPropertyStore) {
            AddRef();
            return Give(static_cast<IPropertyStore*>(this), ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetCount(DWORD* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetAt(DWORD index, PROPERTYKEY* key) override {
        if (!key) return E_POINTER;
        if (index != 0) return E_INVALIDARG;
        *key = PKEY_Device_FriendlyName;
        return S_OK;
    }
    // Any other key returns S_OK with an empty value, because PropVariantInit clears the value
    // first.
    HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        if (!value) return E_POINTER;
        PropVariantInit(value);
        if (key.fmtid == PKEY_Device_FriendlyName.fmtid && key.pid == PKEY_Device_FriendlyName.pid) {
            value->vt = VT_LPWSTR;
            value->pwszVal = CoString(m_name);
        }
        return S_OK;
    }
    HRESULT SetValue(REFPROPERTYKEY, const PROPVARIANT&) override { return STG_E_ACCESSDENIED; }
    HRESULT Commit() override { return STG_E_ACCESSDENIED; }

private:
    std::wstring m_name;
};

// ---------------------------------------------------------------------
// Volume-change contexts: a Set call of this process remembers what it
// asked for, so that the notification of that change carries its context.
struct PendingChange {
    // One remembered Set request: the volumes and mute it asked for, its context, and its expiry.
    std::vector<float> volume;
    bool muted;
    GUID context;
    std::chrono::steady_clock::time_point until;
};
std::mutex g_pendingMutex;
std::map<std::string, std::deque<PendingChange>> g_pending;

// Entries are appended in time order, so expired ones are dropped from the front. A new entry
// lives 3 seconds, and a queue over 16 loses its oldest. A null context is stored as GUID_NULL.
void RememberChange(const std::string& key, const VolumeInfo& target, LPCGUID ctx) {
    std::lock_guard<std::mutex> lk(g_pendingMutex);
    auto& q = g_pending[key];
    auto now = std::chrono::steady_clock::now();
    while (!q.empty() && q.front().until < now) q.pop_front();
    q.push_back({target.channels, target.muted, ctx ? *ctx : GUID_NULL, now + std::chrono::seconds(3)});
    if (q.size() > 16) q.pop_front();
}

// Needs equal channel counts, and each pair of channels may differ by at most 1/4096.
bool SameVolume(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1.0f / 4096) return false;
    return true;
}

// Expired entries are skipped. With no match the result is GUID_NULL, as for a change made outside
// this process.
GUID ContextFor(const std::string& key, const VolumeInfo& now) {
    std::lock_guard<std::mutex> lk(g_pendingMutex);
    auto it = g_pending.find(key);
    if (it == g_pending.end()) return GUID_NULL;
    auto t = std::chrono::steady_clock::now();
    // The newest matching request made it.
    for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
        if (r->until >= t && r->muted == now.muted && SameVolume(r->volume, now.channels)) return r->context;
    return GUID_NULL;
}

// The loudest channel, clamped to 1. {0.5, 1.2} gives 1, and no channels gives 0.
float Master(const VolumeInfo& v) {
    float m = 0;
    for (float c : v.channels) m = std::max(m, c);
    return std::min(m, 1.0f);
}

class EndpointVolume final : public ComObject<IAudioEndpointVolume> {
public:
    EndpointVolume(std::string id, bool sink, unsigned channels)
        : m_id(std::move(id)), m_sink(sink), m_channels(std::max(1u, channels)) {}
    // Takes the subscription and the callbacks under the lock, then removes the subscriber and
    // releases the callbacks outside it. RemoveChangeSubscriber waits for a running delivery, so
    // OnChange with this pointer is finished before the members go.
    ~EndpointVolume() override {
        int sub = 0;
        std::vector<IAudioEndpointVolumeCallback*> cbs;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            sub = m_sub;
            m_sub = 0;
            cbs.swap(m_callbacks);
        }
        if (sub) RemoveChangeSubscriber(sub);
        for (auto* c : cbs) c->Release();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IAudioEndpointVolume) {
            AddRef();
            return Give(static_cast<IAudioEndpointVolume*>(this), ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // Reads the volume before subscribing, so the first OnChange compares against it and reports
    // only a real change. Each callback is held by AddRef until it is unregistered or this object
    // is destroyed. Only the first registration subscribes, and the id is stored once
    // AddChangeSubscriber returns.
    HRESULT RegisterControlChangeNotify(IAudioEndpointVolumeCallback* cb) override {
        if (!cb) return E_POINTER;
        VolumeInfo now;
        bool haveNow = GetBackend().GetVolume(m_id, m_sink, &now) == Err::Ok;
        bool subscribe = false;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            cb->AddRef();
            m_callbacks.push_back(cb);
            if (!m_sub) {
                subscribe = true;
                m_last = now;
                m_haveLast = haveNow;
            }
        }
        if (subscribe) {
            int id = AddChangeSubscriber([this](const ChangeEvent& e) { OnChange(e); });
            std::lock_guard<std::mutex> lk(m_mutex);
            m_sub = id;
        }
        return S_OK;
    }

    // A callback that was not registered gives E_INVALIDARG. Removing the last callback ends the
    // subscription, and the Release comes after every lock is dropped.
    HRESULT UnregisterControlChangeNotify(IAudioEndpointVolumeCallback* cb) override {
        if (!cb) return E_POINTER;
        int sub = 0;
        {
            // Waits until a notification in progress is through (the
            // recursive lock lets a callback unregister itself).
            std::lock_guard<std::recursive_mutex> run(m_runMutex);
            std::lock_guard<std::mutex> lk(m_mutex);
            auto it = std::find(m_callbacks.begin(), m_callbacks.end(), cb);
            if (it == m_callbacks.end()) return E_INVALIDARG;
            m_callbacks.erase(it);
            if (m_callbacks.empty()) {
                sub = m_sub;
                m_sub = 0;
            }
        }
        if (sub) RemoveChangeSubscriber(sub);
        cb->Release();
        return S_OK;
    }

    HRESULT GetChannelCount(UINT* n) override {
        if (!n) return E_POINTER;
        VolumeInfo v;
        if (Err e = GetBackend().GetVolume(m_id, m_sink, &v); e != Err::Ok) return FromErr(e);
        *n = static_cast<UINT>(v.channels.size());
        return S_OK;
    }

    HRESULT GetMasterVolumeLevelScalar(float* level) override {
        if (!level) return E_POINTER;
        VolumeInfo v;
        if (Err e = GetBackend().GetVolume(m_id, m_sink, &v); e != Err::Ok) return FromErr(e);
        *level = Master(v);
        return S_OK;
    }

    // The test is written as a negation so that NaN is refused too. Example: channels {0.8, 0.4}
    // at level 0.5 give m 0.8 and {0.5, 0.25}. If every channel is 0, each channel gets the level.
    HRESULT SetMasterVolumeLevelScalar(float level, LPCGUID ctx) override {
        if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
        VolumeInfo v;
        if (Err e = GetBackend().GetVolume(m_id, m_sink, &v); e != Err::Ok) return FromErr(e);
        // Keep the balance: the loudest channel gets the level.
        float m = 0;
        for (float c : v.channels) m = std::max(m, c);
        for (float& c : v.channels) c = m > 0 ? c * level / m : level;
        return Apply(v, true, false, ctx);
    }

    // A channel index at or past the backend's channel count gives E_INVALIDARG.
    HRESULT SetChannelVolumeLevelScalar(UINT ch, float level, LPCGUID ctx) override {
        if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
        VolumeInfo v;
        if (Err e = GetBackend().GetVolume(m_id, m_sink, &v); e != Err::Ok) return FromErr(e);
        if (ch >= v.channels.size()) return E_INVALIDARG;
        v.channels[ch] = level;
        return Apply(v, true, false, ctx);
    }

    HRESULT GetChannelVolumeLevelScalar(UINT ch, float* level) override {
        if (!level) return E_POINTER;
        VolumeInfo v;
        if (Err e = GetBackend().GetVolume(m_id, m_sink, &v); e != Err::Ok) return FromErr(e);
        if (ch >= v.channels.size()) return E_INVALIDARG;
        *level = std::min(v.channels[ch], 1.0f);
        return S_OK;
    }

    // The request goes to the backend even when the mute state is already as asked, in which case
    // S_FALSE comes back. A context is remembered either way.
    HRESULT SetMute(BOOL mute, LPCGUID ctx) override {
        VolumeInfo v;
        if (Err e = GetBackend().GetVolume(m_id, m_sink, &v); e != Err::Ok) return FromErr(e);
        bool changed = v.muted != (mute != FALSE);
        v.muted = mute != FALSE;
        HRESULT hr = Apply(v, false, true, ctx);
        return FAILED(hr) ? hr : (changed ? S_OK : S_FALSE);
    }

    HRESULT GetMute(BOOL* mute) override {
        if (!mute) return E_POINTER;
        VolumeInfo v;
        if (Err e = GetBackend().GetVolume(m_id, m_sink, &v); e != Err::Ok) return FromErr(e);
        *mute = v.muted ? TRUE : FALSE;
        return S_OK;
    }

private:
    // The prefix keeps a sink and a source with the same id in separate pending queues.
    std::string Key() const { return (m_sink ? "sink:" : "source:") + m_id; }

    HRESULT Apply(const VolumeInfo& v, bool setVol, bool setMute, LPCGUID ctx) {
        // What the server will report once the change is made: its own
        // integer steps of the requested volume.
        VolumeInfo target = v;
        for (float& c : target.channels) c = std::round(c * 65536.0f) / 65536.0f;
        // The request is remembered before SetVolume, so a notification that reaches the backend's
        // thread before SetVolume returns still finds its context. Example of the rounding: 0.3 ×
        // 65536 = 19660.8 rounds to 19661, giving 0.3000031. A mute-only request also remembers
        // the current volumes that v carries.
        RememberChange(Key(), target, ctx);
        Err e = GetBackend().SetVolume(m_id, m_sink, setVol ? &v.channels : nullptr, setMute ? &v.muted : nullptr);
        return FromErr(e);
    }

    // Runs on the notification thread. A DeviceChanged for the other direction is ignored, and
    // every other kind triggers a fresh read. Nothing is reported when volume and mute equal the
    // last reported state within 1/4096. Callbacks are copied with AddRef and called under
    // m_runMutex, so an unregister during the call waits and cannot free them.
    void OnChange(const ChangeEvent& e) {
        if (e.kind == ChangeEvent::DeviceChanged && e.sink != m_sink) return;
        VolumeInfo now;
        if (GetBackend().GetVolume(m_id, m_sink, &now) != Err::Ok) return;
        std::lock_guard<std::recursive_mutex> run(m_runMutex);
        std::vector<IAudioEndpointVolumeCallback*> cbs;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            if (m_haveLast && m_last.muted == now.muted && SameVolume(m_last.channels, now.channels)) return;
            m_last = now;
            m_haveLast = true;
            cbs = m_callbacks;
            for (auto* c : cbs) c->AddRef();
        }
        // The struct holds one float of afChannelVolumes, so the buffer grows by n - 1 floats. n
        // is at least 1, so a reading with no channels still has that element, while nChannels
        // says 0.
        const UINT n = static_cast<UINT>(std::max<size_t>(1, now.channels.size()));
        std::vector<BYTE> raw(sizeof(AUDIO_VOLUME_NOTIFICATION_DATA) + (n - 1) * sizeof(float));
        auto* data = new (raw.data()) AUDIO_VOLUME_NOTIFICATION_DATA;
        data->guidEventContext = ContextFor(Key(), now);
        data->bMuted = now.muted ? TRUE : FALSE;
        data->fMasterVolume = Master(now);
        data->nChannels = static_cast<UINT>(now.channels.size());
        for (UINT i = 0; i < now.channels.size(); ++i) data->afChannelVolumes[i] = std::min(now.channels[i], 1.0f);
        for (auto* c : cbs) {
            c->OnNotify(data);
            c->Release();
        }
    }

    std::string m_id;
    bool m_sink;
    unsigned m_channels;
    std::mutex m_mutex;
    std::recursive_mutex m_runMutex;
    std::vector<IAudioEndpointVolumeCallback*> m_callbacks;
    int m_sub = 0;
    VolumeInfo m_last;
    bool m_haveLast = false;
};

// ---------------------------------------------------------------------
class AudioClient;

// Holds a reference on its AudioClient for its whole life, so the owner outlives it.
class CaptureClient final : public ComObject<IAudioCaptureClient> {
public:
    explicit CaptureClient(AudioClient* owner);
    ~CaptureClient() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetBuffer(BYTE** ppData, UINT32* frames, DWORD* flags, UINT64* devPos, UINT64* qpcPos) override;
    HRESULT ReleaseBuffer(UINT32 frames) override;
    HRESULT GetNextPacketSize(UINT32* frames) override;

private:
    AudioClient* m_owner;
};

class RenderClient final : public ComObject<IAudioRenderClient> {
public:
    explicit RenderClient(AudioClient* owner);
    ~RenderClient() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetBuffer(UINT32 frames, BYTE** ppData) override;
    HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) override;

private:
    AudioClient* m_owner;
};

// The client has two locks. m_ctl guards the stream and the calls on it, and m_mutex guards what
// the backend's thread touches. Where both are taken, m_ctl comes first; the sinks take only
// m_mutex. Captured bytes queue as packets in QueueCaptured and leave through CapGetBuffer.
// Rendered bytes go through RenGetBuffer/RenReleaseBuffer into Stream::Write.
class AudioClient final : public ComObject<IAudioClient>, public CaptureSink, public PlaybackSink {
public:
    explicit AudioClient(const DeviceInfo& dev) : m_dev(dev) {}
    // The stream is destroyed in the body, before the other members. Its sink calls, which use the
    // packet queue under m_mutex, are therefore over before those members go.
    ~AudioClient() override {
        std::unique_ptr<Stream> s;
        {
            std::lock_guard<std::mutex> lk(m_ctl);
            s = std::move(m_stream);
        }
        s.reset();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IAudioClient) {
            static_cast<IAudioClient*>(this)->AddRef();
            *ppv = static_cast<IAudioClient*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // A failed open leaves m_stream null, so the client stays uninitialized and Initialize may be
    // called again. Buffer example: hnsBuffer 0 becomes 100000 (10 ms). At 44100 Hz that is
    // (100000 × 44100 + 9999999) / 10^7 = 441 frames, rounded up.
    HRESULT Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME hnsBuffer, REFERENCE_TIME,
                       const WAVEFORMATEX* pFormat, LPCGUID) override {
        std::lock_guard<std::mutex> c(m_ctl);
        if (m_stream) return AUDCLNT_E_ALREADY_INITIALIZED;
        if (!pFormat) return E_POINTER;
        if (mode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED;
        PcmFormat f;
        if (!ParseFormat(pFormat, &f)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        const bool loopback = (flags & AUDCLNT_STREAMFLAGS_LOOPBACK) != 0;
        if (loopback && !m_dev.sink) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;

        DeviceInfo dev;
        std::vector<DeviceInfo> all;
        if (Err e = Lookup(m_dev.id, m_dev.sink, &dev, &all); e != Err::Ok) return FromErr(e);
        if (dev.state != DEVICE_STATE_ACTIVE) return AUDCLNT_E_DEVICE_INVALIDATED;
        if (HRESULT hr = GetBackend().InitializeResult(dev, f); FAILED(hr)) return hr;

        REFERENCE_TIME dur = std::max<REFERENCE_TIME>(hnsBuffer, 100000);  // at least 10 ms
        UINT32 frames = static_cast<UINT32>((static_cast<uint64_t>(dur) * f.rate + 9999999) / 10000000);
        const uint32_t ba = f.BlockAlign();
        std::unique_ptr<Stream> s;
        Err e;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_format = f;
            m_bufferFrames = frames;
            m_capture = loopback || !m_dev.sink;
            // The limit is at least the buffer and at least 5 seconds of sound. 48 kHz stereo
            // 16-bit gives 192000 × 5 = 960000 bytes.
            m_limit = std::max<size_t>(static_cast<size_t>(frames) * ba, static_cast<size_t>(f.BytesPerSec()) * 5);
            // About 10 ms in whole frames, and never less than one frame. 48000 / 100 × 4 = 1920
            // bytes, while a rate under 100 gives one frame.
            m_packetBytes = std::max<uint32_t>(ba, f.rate / 100 * ba);
        }
        // The server hands captured sound over a whole buffer at a time:
        // the client takes it in whole buffers anyway, and each hand-over
        // wakes both sides.  A sink's monitor opens prompt, with short
        // hand-overs (see monitorpace.h); a caller that only shows levels
        // relaxes it.  Its relaxed hand-overs stay shorter than a buffer:
        // the sink renders that far ahead, and what it rendered before a
        // take's Record goes to the levels, not the take.
        const bool ofSink = (m_dev.sink && loopback) || dev.monitor;
        const uint32_t whole = std::max<uint32_t>(m_packetBytes, frames * ba);
        const uint32_t fragment = ofSink ? m_packetBytes : whole;
        m_monitorFragments[0] = ofSink ? m_packetBytes : 0;
        // The relaxed fragment is kRelaxedHandOverMs of sound in whole frames, capped at the whole
        // buffer.
        m_monitorFragments[1] = ofSink ? std::min<uint32_t>(whole, f.rate * kRelaxedHandOverMs / 1000 * ba) : 0;
        m_eventMode = (flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0;
        if (m_dev.sink && loopback) {
            // The sink's monitor, as it is now.
            if (dev.monitorSource.empty()) return AUDCLNT_E_DEVICE_INVALIDATED;
            // The monitor source comes from the fresh Lookup, so the sink's current monitor is the
            // one opened.
            e = GetBackend().OpenCapture(dev.monitorSource, f, fragment, this, &s);
        } else if (m_dev.sink) {
            // Opened held, so nothing plays until Start.
            e = GetBackend().OpenPlayback(dev.id, f, frames * ba, true, this, &s);
        } else {
            e = GetBackend().OpenCapture(dev.id, f, fragment, this, &s);
        }
        if (e != Err::Ok) return FromErr(e);
        m_stream = std::move(s);
        if (m_capture) {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_wholeBytes = whole;
            m_signalBytes = fragment;
        }
        return S_OK;
    }

    HRESULT GetBufferSize(UINT32* frames) override {
        if (!frames) return E_POINTER;
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = m_bufferFrames;
        return S_OK;
    }

    HRESULT GetStreamLatency(REFERENCE_TIME* lat) override {
        if (!lat) return E_POINTER;
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        *lat = static_cast<REFERENCE_TIME>(m_bufferFrames) * 10000000 / m_format.rate;
        return S_OK;
    }

    // For capture, the whole frames queued; for render, the bytes written but not yet played.
    HRESULT GetCurrentPadding(UINT32* padding) override {
        if (!padding) return E_POINTER;
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (HRESULT hr = StreamHealth(); FAILED(hr)) return hr;
        if (m_capture) {
            std::lock_guard<std::mutex> lk(m_mutex);
            *padding = static_cast<UINT32>(m_queuedBytes / m_format.BlockAlign());
            return S_OK;
        }
        return RenderPadding(padding);
    }

    // The share mode is ignored. The device's own format is accepted without asking the backend.
    // An S_FALSE needs closest to hand back the device format, which the caller frees with
    // CoTaskMemFree.
    HRESULT IsFormatSupported(AUDCLNT_SHAREMODE, const WAVEFORMATEX* pFormat, WAVEFORMATEX** closest) override {
        if (closest) *closest = nullptr;
        if (!pFormat) return E_POINTER;
        DeviceInfo dev;
        if (Err e = Lookup(m_dev.id, m_dev.sink, &dev); e != Err::Ok) return FromErr(e);
        PcmFormat f;
        if (!ParseFormat(pFormat, &f)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if (SameFormat(f, dev.format)) return S_OK;
        const HRESULT hr = GetBackend().FormatSupport(dev, f);
        if (hr == S_FALSE) {
            if (!closest) return E_POINTER;
            *closest = CoFormat(dev.format);
        }
        return hr;
    }

    HRESULT GetMixFormat(WAVEFORMATEX** fmt) override {
        if (!fmt) return E_POINTER;
        *fmt = nullptr;
        DeviceInfo dev;
        if (Err e = Lookup(m_dev.id, m_dev.sink, &dev); e != Err::Ok) return FromErr(e);
        *fmt = CoFormat(dev.format);
        return S_OK;
    }

    HRESULT GetDevicePeriod(REFERENCE_TIME* def, REFERENCE_TIME* min) override {
        // Fixed periods, given in 100-ns units: a default of 10 ms and a minimum of 3 ms.
        if (def) *def = 100000;
        if (min) *min = 30000;
        return S_OK;
    }

    HRESULT Start() override {
        // An event-mode client needs its handle before it starts. A failure the backend already
        // reported is returned before the stream is touched.
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (m_running) return AUDCLNT_E_NOT_STOPPED;
        if (m_eventMode) {
            std::lock_guard<std::mutex> lk(m_mutex);
            if (!m_event) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
        }
        if (HRESULT hr = StreamHealth(); FAILED(hr)) return hr;
        if (Err e = m_stream->SetRunning(true); e != Err::Ok) return FromErr(e);
        m_running = true;
        return S_OK;
    }

    HRESULT Stop() override {
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (!m_running) return S_FALSE;
        // The flag is cleared before the backend call, so the client counts as stopped even if
        // SetRunning fails. If the stream has already failed, S_OK comes back.
        m_running = false;
        Err e = m_stream->SetRunning(false);
        return (e == Err::Ok || FAILED(StreamHealth())) ? S_OK : FromErr(e);
    }

    // A capture of a monitor: its pace (monitorpace.h).
    HRESULT SetRelaxed(bool relaxed) {
        // Only a monitor's capture has fragments to change; any other client gives S_FALSE. When
        // relaxed, the event waits for a whole buffer; when prompt, it comes with each fragment.
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (!m_monitorFragments[0]) return S_FALSE;
        if (HRESULT hr = StreamHealth(); FAILED(hr)) return hr;
        const uint32_t fragment = m_monitorFragments[relaxed ? 1 : 0];
        if (Err e = m_stream->SetFragment(fragment); e != Err::Ok) return FromErr(e);
        std::lock_guard<std::mutex> lk(m_mutex);
        m_signalBytes = relaxed ? m_wholeBytes : fragment;
        return S_OK;
    }

    // For capture, the queued packets go, but m_arrivedBytes does not, so device positions go on
    // counting. For render, Flush sets the backend's played count to 0 and m_written is reset to
    // match, so padding restarts at 0.
    HRESULT Reset() override {
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (m_running) return AUDCLNT_E_NOT_STOPPED;
        if (m_capture) {
            std::lock_guard<std::mutex> lk(m_mutex);
            if (m_inBuffer) return AUDCLNT_E_BUFFER_OPERATION_PENDING;
            m_packets.clear();
            m_queuedBytes = 0;
            return S_OK;
        }
        if (m_inBuffer) return AUDCLNT_E_BUFFER_OPERATION_PENDING;
        Err e = m_stream->Flush();
        m_written = 0;
        return FromErr(e);
    }

    // Accepted only by a client initialized with AUDCLNT_STREAMFLAGS_EVENTCALLBACK.
    HRESULT SetEventHandle(HANDLE h) override {
        if (!h) return E_INVALIDARG;
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (!m_eventMode) return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
        std::lock_guard<std::mutex> lk(m_mutex);
        m_event = h;
        return S_OK;
    }

    // The new client takes its own reference on this AudioClient, and its starting count of 1 goes
    // to the caller.
    HRESULT GetService(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (riid == IID_IAudioCaptureClient) {
            if (!m_capture) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *ppv = static_cast<IAudioCaptureClient*>(new CaptureClient(this));
            return S_OK;
        }
        if (riid == IID_IAudioRenderClient) {
            if (m_capture) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
            *ppv = static_cast<IAudioRenderClient*>(new RenderClient(this));
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    // CaptureSink (backend thread).
    void OnCaptured(const BYTE* data, size_t n) override {
        // Set after the lock: a reader woken under it would only wait for it.
        if (HANDLE wake = QueueCaptured(data, n)) ::SetEvent(wake);
    }

    // The backend's thread: cuts into packets of whole frames; the event
    // to set, or null.
    HANDLE QueueCaptured(const BYTE* data, size_t n) {
        // A packet holds at most m_packetBytes, and sound and holes never share one. A packet
        // stays open until it is full or a piece of the other kind arrives. When a new packet
        // would pass m_limit, the rest of the piece is dropped and counted in m_arrivedBytes, and
        // the next packet is marked as a discontinuity.
        std::lock_guard<std::mutex> lk(m_mutex);
        const uint32_t ba = m_format.BlockAlign();
        // Silence is 0x80, the midpoint, for unsigned 8-bit PCM, and 0 for every other format.
        const BYTE silence = (m_format.bits == 8 && !m_format.isFloat) ? 0x80 : 0;
        while (n > 0) {
            // A partial frame left over from before comes first.
            Packet* open = nullptr;
            bool hole = data == nullptr;
            if (!m_packets.empty() && m_packets.back().open && m_packets.back().silent == hole) open = &m_packets.back();
            if (!open) {
                if (!m_packets.empty()) m_packets.back().open = false;
                // Checked only when a new packet starts. With limit 960000, 959000 queued and
                // packets of 1920, the piece is dropped.
                if (m_queuedBytes + m_packetBytes > m_limit) {
                    m_discontinuity = true;  // nobody fetches: drop
                    m_arrivedBytes += n;     // the device position goes on
                    return nullptr;
                }
                m_packets.push_back(Packet{});
                open = &m_packets.back();
                // The position, in frames, of the packet's first byte, counting dropped bytes.
                // After a drop, a reader sees the gap in devPos.
                open->position = m_arrivedBytes / ba;
                open->silent = hole;
                open->discontinuity = m_discontinuity;
                m_discontinuity = false;
            }
            size_t room = m_packetBytes - open->data.size();
            size_t k = std::min(room, n);
            if (data) {
                open->data.insert(open->data.end(), data, data + k);
                data += k;
            } else {
                open->data.insert(open->data.end(), k, silence);
            }
            n -= k;
            m_arrivedBytes += k;
            if (open->data.size() == m_packetBytes) open->open = false;
            // Recomputed as the sum of whole frames per packet, so a trailing partial frame is not
            // counted. With ba 4, a packet of 1922 bytes counts 1920.
            m_queuedBytes = 0;
            for (const auto& p : m_packets) m_queuedBytes += p.data.size() / ba * ba;
        }
        // The reader takes whole buffers: it is woken once one waits (or a
        // prompt monitor's short hand-over), not for every piece the server
        // sends.
        return m_queuedBytes >= m_signalBytes ? m_event : nullptr;
    }

    // Keeps the largest count seen, so a late, smaller report never moves it back. The event is
    // set on every report.
    void OnPlayed(uint64_t played) override {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (played > m_played) m_played = played;
        if (m_event) ::SetEvent(m_event);
    }

    // The failure is kept. Later capture calls, and the control calls through StreamHealth, return
    // its HRESULT, and the event wakes a waiting reader.
    void OnStreamFailed(Err why) override {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_failure = why;
        if (m_event) ::SetEvent(m_event);
    }

    // --- the capture client ---
    HRESULT CapGetBuffer(BYTE** ppData, UINT32* frames, DWORD* flags, UINT64* devPos, UINT64* qpcPos) {
        // Hands out the whole front packet. A front packet with less than one frame gives
        // AUDCLNT_S_BUFFER_EMPTY. m_current owns the bytes, so the pointer stays valid until
        // ReleaseBuffer while the backend keeps appending. qpcPos is the steady clock in 100-ns
        // units.
        if (!ppData || !frames || !flags) return E_POINTER;
        *ppData = nullptr;
        *frames = 0;
        *flags = 0;
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_failure != Err::Ok) return FromErr(m_failure);
        if (m_inBuffer) return AUDCLNT_E_OUT_OF_ORDER;
        const uint32_t ba = m_format.BlockAlign();
        if (m_packets.empty() || m_packets.front().data.size() < ba) return AUDCLNT_S_BUFFER_EMPTY;
        m_current = std::move(m_packets.front());
        m_packets.pop_front();
        m_current.data.resize(m_current.data.size() / ba * ba);  // whole frames only
        // min keeps the count from wrapping below 0.
        m_queuedBytes -= std::min(m_queuedBytes, m_current.data.size());
        m_inBuffer = true;
        *ppData = m_current.data.data();
        *frames = static_cast<UINT32>(m_current.data.size() / ba);
        *flags = (m_current.silent ? AUDCLNT_BUFFERFLAGS_SILENT : 0) |
                 (m_current.discontinuity ? AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY : 0);
        if (devPos) *devPos = m_current.position;
        if (qpcPos)
            *qpcPos = static_cast<UINT64>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                    .count() / 100);
        return S_OK;
    }

    // A count of 0 puts the packet back in front and counts it as queued again, so the next
    // GetBuffer returns the same frames. Any other count must equal the whole packet, and
    // m_position then counts the frames taken.
    HRESULT CapReleaseBuffer(UINT32 frames) {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!m_inBuffer) return AUDCLNT_E_OUT_OF_ORDER;
        const uint32_t ba = m_format.BlockAlign();
        UINT32 got = static_cast<UINT32>(m_current.data.size() / ba);
        if (frames != 0 && frames != got) return AUDCLNT_E_INVALID_SIZE;
        m_inBuffer = false;
        if (frames == 0) {
            // Not taken: the packet stays first.
            m_queuedBytes += m_current.data.size();
            m_packets.push_front(std::move(m_current));
        } else {
            m_position += got;
        }
        m_current = Packet{};
        return S_OK;
    }

    // The front packet may still be filling, so the size reported can grow before GetBuffer.
    HRESULT CapNextPacketSize(UINT32* frames) {
        if (!frames) return E_POINTER;
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_failure != Err::Ok) return FromErr(m_failure);
        const uint32_t ba = m_format.BlockAlign();
        *frames = m_packets.empty() ? 0 : static_cast<UINT32>(m_packets.front().data.size() / ba);
        return S_OK;
    }

    // --- the render client ---
    HRESULT RenGetBuffer(UINT32 frames, BYTE** ppData) {
        // The request must fit the free space, the buffer minus the padding clamped to the buffer.
        // With 480 frames and 300 padding, at most 180 fit. The buffer is zeroed and stays valid
        // until ReleaseBuffer.
        if (!ppData) return E_POINTER;
        *ppData = nullptr;
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (m_inBuffer) return AUDCLNT_E_OUT_OF_ORDER;
        if (HRESULT hr = StreamHealth(); FAILED(hr)) return hr;
        UINT32 padding = 0;
        if (HRESULT hr = RenderPadding(&padding); FAILED(hr)) return hr;
        if (frames > m_bufferFrames - std::min(padding, m_bufferFrames)) return AUDCLNT_E_BUFFER_TOO_LARGE;
        m_renderBuffer.assign(static_cast<size_t>(frames) * m_format.BlockAlign(), 0);
        m_requested = frames;
        m_inBuffer = true;
        *ppData = m_renderBuffer.data();
        return S_OK;
    }

    // A release may give fewer frames than requested, and 0 writes nothing. The silent flag writes
    // silence by passing null. m_written grows only when Write succeeds, so padding matches the
    // backend.
    HRESULT RenReleaseBuffer(UINT32 frames, DWORD flags) {
        std::lock_guard<std::mutex> c(m_ctl);
        if (!m_inBuffer) return AUDCLNT_E_OUT_OF_ORDER;
        if (frames > m_requested) return AUDCLNT_E_INVALID_SIZE;
        m_inBuffer = false;
        if (frames == 0) return S_OK;
        const size_t n = static_cast<size_t>(frames) * m_format.BlockAlign();
        Err e = m_stream->Write((flags & AUDCLNT_BUFFERFLAGS_SILENT) ? nullptr : m_renderBuffer.data(), n);
        if (e != Err::Ok) return FromErr(e);
        m_written += n;
        return S_OK;
    }

private:
    // open: the packet may still take bytes from QueueCaptured.
    struct Packet {
        std::vector<BYTE> data;
        bool silent = false;
        bool discontinuity = false;
        bool open = true;
        uint64_t position = 0;  // frames that arrived before its first one, dropped ones too
    };

    // Takes m_mutex, so callers that hold m_ctl keep the m_ctl-then-m_mutex order.
    HRESULT StreamHealth() {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_failure == Err::Ok ? S_OK : FromErr(m_failure);
    }

    // Under m_ctl.
    HRESULT RenderPadding(UINT32* padding) {
        // Asks the backend fresh each time. m_written counts from the last Reset, just as the
        // backend's played count does after Flush.
        uint64_t played = 0;
        if (Err e = m_stream->QueryPlayed(&played); e != Err::Ok) return FromErr(e);
        uint64_t queued = m_written > played ? m_written - played : 0;
        *padding = static_cast<UINT32>(queued / m_format.BlockAlign());
        return S_OK;
    }

    DeviceInfo m_dev;
    std::mutex m_ctl;  // the stream and the calls on it
    std::unique_ptr<Stream> m_stream;
    bool m_running = false;
    bool m_capture = true;
    UINT32 m_bufferFrames = 0;
    uint64_t m_written = 0;     // render
    std::vector<BYTE> m_renderBuffer;
    UINT32 m_requested = 0;
    uint32_t m_monitorFragments[2] = {0, 0};  // a monitor's capture: prompt, relaxed; else 0
    bool m_eventMode = false;                 // AUDCLNT_STREAMFLAGS_EVENTCALLBACK

    std::mutex m_mutex;  // what the backend's thread touches, and the packets
    PcmFormat m_format;
    std::deque<Packet> m_packets;
    Packet m_current;
    size_t m_queuedBytes = 0;
    size_t m_limit = 0;
    uint32_t m_packetBytes = 0;
    uint32_t m_wholeBytes = 0;   // capture: the buffer, in whole frames
    uint32_t m_signalBytes = 0;  // capture: the event is set once this much waits
    bool m_inBuffer = false;
    bool m_discontinuity = false;
    uint64_t m_position = 0;
    uint64_t m_arrivedBytes = 0;  // every byte the server delivered, also those dropped
    uint64_t m_played = 0;
    Err m_failure = Err::Ok;
    HANDLE m_event = nullptr;
};

// AddRef and Release go through IAudioClient to pick one base of the owner, which also derives
// from the sink classes.
CaptureClient::CaptureClient(AudioClient* owner) : m_owner(owner) { static_cast<IAudioClient*>(m_owner)->AddRef(); }
CaptureClient::~CaptureClient() { static_cast<IAudioClient*>(m_owner)->Release(); }
HRESULT CaptureClient::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAudioCaptureClient) {
        AddRef();
        *ppv = static_cast<IAudioCaptureClient*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT CaptureClient::GetBuffer(BYTE** ppData, UINT32* frames, DWORD* flags, UINT64* devPos, UINT64* qpcPos) {
    return m_owner->CapGetBuffer(ppData, frames, flags, devPos, qpcPos);
}
HRESULT CaptureClient::ReleaseBuffer(UINT32 frames) { return m_owner->CapReleaseBuffer(frames); }
HRESULT CaptureClient::GetNextPacketSize(UINT32* frames) { return m_owner->CapNextPacketSize(frames); }

RenderClient::RenderClient(AudioClient* owner) : m_owner(owner) { static_cast<IAudioClient*>(m_owner)->AddRef(); }
RenderClient::~RenderClient() { static_cast<IAudioClient*>(m_owner)->Release(); }
HRESULT RenderClient::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IAudioRenderClient) {
        AddRef();
        *ppv = static_cast<IAudioRenderClient*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT RenderClient::GetBuffer(UINT32 frames, BYTE** ppData) { return m_owner->RenGetBuffer(frames, ppData); }
HRESULT RenderClient::ReleaseBuffer(UINT32 frames, DWORD flags) { return m_owner->RenReleaseBuffer(frames, flags); }

// ---------------------------------------------------------------------
class MMDevice final : public ComObject<IMMDevice> {
public:
    explicit MMDevice(DeviceInfo d) : m_dev(std::move(d)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMMDevice) {
            AddRef();
            return Give(static_cast<IMMDevice*>(this), ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Looks the device up again, so one removed since enumeration gives an error, and
    // ActivateResult lets a backend refuse. An audio client needs an active device, while the
    // endpoint volume does not.
    HRESULT Activate(REFIID riid, DWORD, PROPVARIANT*, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        DeviceInfo now;
        if (Err e = Lookup(m_dev.id, m_dev.sink, &now); e != Err::Ok) return FromErr(e);
        if (HRESULT hr = GetBackend().ActivateResult(now); FAILED(hr)) return hr;
        if (riid == IID_IAudioClient) {
            if (now.state != DEVICE_STATE_ACTIVE) return AUDCLNT_E_DEVICE_INVALIDATED;
            *ppv = static_cast<IAudioClient*>(new AudioClient(now));
            return S_OK;
        }
        if (riid == IID_IAudioEndpointVolume) {
            *ppv = static_cast<IAudioEndpointVolume*>(new EndpointVolume(now.id, now.sink, now.format.channels));
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The name and state come from when this MMDevice was made and are not read again.
    HRESULT OpenPropertyStore(DWORD, IPropertyStore** pp) override {
        if (!pp) return E_POINTER;
        *pp = new PropertyStore(m_dev.name);
        return S_OK;
    }
    HRESULT GetId(LPWSTR* pp) override {
        if (!pp) return E_POINTER;
        *pp = CoString(Utf8ToWide(m_dev.id));
        return S_OK;
    }
    HRESULT GetState(DWORD* st) override {
        if (!st) return E_POINTER;
        *st = m_dev.state;
        return S_OK;
    }

private:
    DeviceInfo m_dev;
};

class DeviceCollection final : public ComObject<IMMDeviceCollection> {
public:
    explicit DeviceCollection(std::vector<DeviceInfo> d) : m_devs(std::move(d)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMMDeviceCollection) {
            AddRef();
            return Give(static_cast<IMMDeviceCollection*>(this), ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetCount(UINT* n) override {
        if (!n) return E_POINTER;
        *n = static_cast<UINT>(m_devs.size());
        return S_OK;
    }
    HRESULT Item(UINT i, IMMDevice** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (i >= m_devs.size()) return E_INVALIDARG;
        *pp = new MMDevice(m_devs[i]);
        return S_OK;
    }

private:
    std::vector<DeviceInfo> m_devs;
};

class DeviceEnumerator final : public ComObject<IMMDeviceEnumerator> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IMMDeviceEnumerator) {
            AddRef();
            return Give(static_cast<IMMDeviceEnumerator*>(this), ppv);
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // mask is matched against the device's state bits. For eCapture, (flow == eRender) == d.sink
    // keeps the sources.
    HRESULT EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (flow != eRender && flow != eCapture && flow != eAll) return E_INVALIDARG;
        std::vector<DeviceInfo> devs;
        if (Err e = GetBackend().Devices(&devs, nullptr, nullptr); e != Err::Ok) return FromErr(e);
        std::vector<DeviceInfo> out;
        for (auto& d : devs) {
            if (d.monitor) continue;  // monitors are reached by loopback, not as capture endpoints
            bool want = flow == eAll || (flow == eRender) == d.sink;
            if (want && (d.state & mask)) out.push_back(std::move(d));
        }
        *pp = new DeviceCollection(std::move(out));
        return S_OK;
    }

    // The role is ignored; one default exists per direction.
    HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        if (flow != eRender && flow != eCapture) return E_INVALIDARG;
        std::vector<DeviceInfo> devs;
        std::string defSink, defSource;
        if (Err e = GetBackend().Devices(&devs, &defSink, &defSource); e != Err::Ok) return FromErr(e);
        const std::string& want = flow == eRender ? defSink : defSource;
        const bool sink = flow == eRender;
        for (const auto& d : devs)
            if (d.sink == sink && d.id == want && !d.monitor && d.state == DEVICE_STATE_ACTIVE) {
                *pp = new MMDevice(d);
                return S_OK;
            }
        // The default is gone or is a monitor: the first active endpoint.
        for (const auto& d : devs)
            if (d.sink == sink && !d.monitor && d.state == DEVICE_STATE_ACTIVE) {
                *pp = new MMDevice(d);
                return S_OK;
            }
        return E_NOTFOUND;
    }

    // The UTF-16 id is converted to UTF-8 and matched in either direction, whatever the device's
    // state.
    HRESULT GetDevice(LPCWSTR id, IMMDevice** pp) override {
        if (!pp || !id) return E_POINTER;
        *pp = nullptr;
        std::vector<DeviceInfo> devs;
        if (Err e = GetBackend().Devices(&devs, nullptr, nullptr); e != Err::Ok) return FromErr(e);
        std::string want = WideToUtf8(id);
        for (const auto& d : devs)
            if (d.id == want && !d.monitor) {
                *pp = new MMDevice(d);
                return S_OK;
            }
        return E_NOTFOUND;
    }
};

}  // namespace

namespace vraudio {
// A client that did not come from this file fails the cast and gives E_POINTER.
HRESULT SetLoopbackRelaxed(IAudioClient* client, bool relaxed) {
    auto* c = dynamic_cast<AudioClient*>(client);
    if (!c) return E_POINTER;
    return c->SetRelaxed(relaxed);
}
}  // namespace vraudio

// QueryInterface adds a reference and Release drops the creator's. On success the caller holds the
// only reference; on failure the enumerator is deleted.
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN, DWORD, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_MMDeviceEnumerator) return REGDB_E_CLASSNOTREG;
    auto* e = new DeviceEnumerator;
    HRESULT hr = e->QueryInterface(riid, ppv);
    e->Release();
    return hr;
}
