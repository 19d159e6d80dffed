// Inside the sound layer: what a backend (the sound server, or one the
// tests install) gives the wave API, the mixer and the audio client.
//
// Threads and locks:
//  - A backend calls CaptureSink/PlaybackSink from its own thread (the
//    server connection's thread, or the fake device clock).  Sinks only
//    move bytes and post messages; they may take their own device lock.
//  - Therefore nobody may call into a Stream (or destroy one) while holding
//    a device lock that a sink takes.
//  - A Stream's destructor returns only when no sink call of it is running
//    and none will follow.
//  - Change listeners are called on the backend's thread and must only
//    queue work (see PostLayerTask).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/coreaudio.h"
#include "platform/audio/mixermodel.h"
#include "platform/audio/mmsystem.h"

namespace vraudio {

enum class Err { Ok, NoServer, NoDevice, BadFormat, Busy, Invalidated, Failed };

// A PCM stream format as the layer understands it.
struct PcmFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;        // container bits per sample
    uint16_t validBits = 0;   // meaningful bits (24 in a 32-bit container)
    bool isFloat = false;
    uint32_t channelMask = 0; // 0 = default order for the count
    uint32_t BlockAlign() const { return static_cast<uint32_t>(channels) * bits / 8; }
    uint32_t BytesPerSec() const { return rate * BlockAlign(); }
    bool operator==(const PcmFormat&) const = default;
};

// FALSE for anything but integer PCM (8/16/24/32 bits) or 32-bit float,
// 1..32 channels, 1..384000 Hz, with a consistent block alignment.
bool ParseFormat(const WAVEFORMATEX* wfx, PcmFormat* out);
// The format as WAVEFORMATEXTENSIBLE (cbSize 22) or plain WAVEFORMATEX.
void MakeWaveFormat(const PcmFormat& f, bool extensible, WAVEFORMATEXTENSIBLE* out);
// Same rate, channels, container and kind?
bool SameFormat(const PcmFormat& a, const PcmFormat& b);
// The default speaker mask for a channel count (stereo 0x3, 5.1 0x3F, ...).
uint32_t DefaultChannelMask(unsigned channels);

struct DeviceInfo {
    std::string id;
    std::wstring name;
    bool sink = false;
    bool monitor = false;        // a source that monitors a sink
    std::string monitorOf;       // sources: that sink
    std::string monitorSource;   // sinks: their monitor source
    PcmFormat format;            // the device's own format
    DWORD state = DEVICE_STATE_ACTIVE;
    uint32_t index = 0;          // server's order
};

struct VolumeInfo {
    std::vector<float> channels;  // 0..1 (may exceed 1 above 100%)
    bool muted = false;
};

class CaptureSink {
public:
    // data null: a hole of n bytes (the server had nothing there).
    virtual void OnCaptured(const BYTE* data, size_t n) = 0;
    virtual void OnStreamFailed(Err why) = 0;

protected:
    ~CaptureSink() = default;
};

class PlaybackSink {
public:
    // Bytes of this stream the device has played so far.
    virtual void OnPlayed(uint64_t played) = 0;
    virtual void OnStreamFailed(Err why) = 0;

protected:
    ~PlaybackSink() = default;
};

class Stream {
public:
    virtual ~Stream() = default;
    // Runs or holds the stream (a held playback stream keeps its data).
    virtual Err SetRunning(bool run) = 0;
    // Playback: drops everything not played yet; the played count is reset
    // to 0 and so is the written count.  A capture of several sources
    // summed: drops the sound waiting to be summed.
    virtual Err Flush() = 0;
    // Playback: appends bytes (data null: silence).
    virtual Err Write(const BYTE* data, size_t n) = 0;
    // Playback: bytes played so far, freshly asked.
    virtual Err QueryPlayed(uint64_t* played) = 0;
    // Capture: hands sound over in fragments of this many bytes from now
    // on, running or held, without losing or repeating any; returns once
    // the device has taken the change.  A backend without fragments of its
    // own has nothing to change.
    virtual Err SetFragment(uint32_t /*fragmentBytes*/) { return Err::Ok; }
};

struct ChangeEvent {
    enum Kind { DeviceChanged, DevicesAddedOrRemoved, DefaultsChanged } kind = DeviceChanged;
    bool sink = false;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Sinks and sources in the server's order, and the default devices.
    virtual Err Devices(std::vector<DeviceInfo>* devices, std::string* defaultSink, std::string* defaultSource) = 0;
    virtual Err GetVolume(const std::string& id, bool sink, VolumeInfo* v) = 0;
    // vol and/or muted may be null (unchanged).
    virtual Err SetVolume(const std::string& id, bool sink, const std::vector<float>* vol, const bool* muted) = 0;
    // id "" = the default device.
    virtual Err OpenCapture(const std::string& id, const PcmFormat& f, uint32_t fragmentBytes, CaptureSink* sink,
                            std::unique_ptr<Stream>* out) = 0;
    virtual Err OpenPlayback(const std::string& id, const PcmFormat& f, uint32_t bufferBytes, bool startHeld,
                             PlaybackSink* sink, std::unique_ptr<Stream>* out) = 0;
    // One listener; null removes it.
    virtual void SetChangeListener(std::function<void(const ChangeEvent&)> fn) = 0;
    // Starts reaching the server without waiting for it, so that the first
    // call that needs it finds it there or on its way.
    virtual void BeginConnect() {}

    // What a device accepts.  The sound server takes every request the
    // layer passes on (it converts formats); other backends may refuse.
    // waveInOpen/waveOutOpen of format f.
    virtual MMRESULT WaveOpenResult(const DeviceInfo& /*dev*/, const PcmFormat& /*f*/) { return MMSYSERR_NOERROR; }
    // IMMDevice::Activate.
    virtual HRESULT ActivateResult(const DeviceInfo& /*dev*/) { return S_OK; }
    // IAudioClient::Initialize (shared mode) with format f.
    virtual HRESULT InitializeResult(const DeviceInfo& /*dev*/, const PcmFormat& /*f*/) { return S_OK; }
    // IsFormatSupported for a format f other than the device's own: S_OK,
    // S_FALSE (the device's own format is the closest match) or
    // AUDCLNT_E_UNSUPPORTED_FORMAT.
    virtual HRESULT FormatSupport(const DeviceInfo& /*dev*/, const PcmFormat& /*f*/) { return S_OK; }

    // Mixers a backend carries itself.  MixerCount false: none, the layer
    // builds one mixer from the devices.  GetMixer/PutMixer copy one out
    // and write a changed one back.
    virtual bool MixerCount(UINT* /*count*/) { return false; }
    virtual bool GetMixer(UINT /*id*/, MixerModelDevice* /*out*/) { return false; }
    virtual bool PutMixer(UINT /*id*/, const MixerModelDevice& /*in*/) { return false; }
};

// The backend in use: the one installed, else the sound server.
Backend& GetBackend();
Backend& PulseBackendInstance();
// Installs another backend (null: back to the sound server) and moves the
// change listener to it.  Switch only while nothing of the layer is open;
// the caller keeps b alive until it is replaced.
void InstallBackend(Backend* b);

// Runs fn on the layer's notification thread, in order.
void PostLayerTask(std::function<void()> fn);
bool OnLayerThread();

// Subscribers to device changes, called on the notification thread.  After
// RemoveChangeSubscriber returns the function is not running (unless it is
// the caller) and will not run again.
int AddChangeSubscriber(std::function<void(const ChangeEvent&)> fn);
void RemoveChangeSubscriber(int id);
// Called when the backend is switched: the listener moves to the new one.
void RebindChangeListener();

// The source that WAVE_MAPPER records from ("" = the default source).
std::string MapperSource();
void SetMapperSource(const std::string& id);

}  // namespace vraudio
