// The fake sound backend: simulated devices in memory, for tests that need
// what a real sound server never does (refused formats, busy or vanished
// devices, unplugged endpoints, silent packets, mixers of other shapes).
//
// AudioUseFakeBackend(&config) makes every call of the sound layer (wave
// API, mixer API, endpoints, audio client, endpoint volume) work on the
// devices the config describes, until AudioUseFakeBackend(nullptr) goes
// back to the sound server.  Switch only while no device, client or mixer
// handle is open.  See platform/audio/README.md.  Only tests link it
// (library vr_audio_fake).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/audio/coreaudio.h"
#include "platform/audio/mixermodel.h"
#include "platform/audio/mmsystem.h"

// One simulated device.
struct FakeAudioDevice {
    std::string id;                 // the device's name at the server, unique
    std::wstring name;              // friendly name
    bool capture = true;            // a source (capture) or a sink (playback)
    bool monitor = false;           // a source that is the monitor of a sink
    std::string monitorOf;          // that sink's id
    DWORD state = DEVICE_STATE_ACTIVE;  // or DEVICE_STATE_UNPLUGGED / _NOTPRESENT / _DISABLED
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};  // the device's own format
    std::vector<float> volume;      // per channel, 0..1 (empty: 1.0 on every channel)
    bool muted = false;

    // What the device does wrong.
    HRESULT activateError = S_OK;     // IMMDevice::Activate answers this (e.g. AUDCLNT_E_DEVICE_INVALIDATED)
    HRESULT initializeError = S_OK;   // IAudioClient::Initialize answers this (e.g. AUDCLNT_E_DEVICE_IN_USE)
    MMRESULT waveOpenError = MMSYSERR_NOERROR;  // waveInOpen/waveOutOpen answer this (e.g. MMSYSERR_ALLOCATED)
    // waveInOpen/waveOutOpen of a format not in this list answer
    // WAVERR_BADFORMAT (empty list: every PCM format is taken).
    std::vector<WAVEFORMATEX> waveFormats;
    // IsFormatSupported for a format other than `format`:
    //  0: S_OK (the layer converts), 1: S_FALSE with `format` as the closest
    //  match, 2: AUDCLNT_E_UNSUPPORTED_FORMAT.
    int otherFormats = 0;
    // Every n-th chunk (10 ms of device time) this source delivers is a hole
    // (the audio client marks it AUDCLNT_BUFFERFLAGS_SILENT, the wave API
    // records zeros / 128 for 8-bit).  0: none.
    unsigned holeEvery = 0;
};

// A simulated mixer (see platform/audio/mixermodel.h); a mixer without a
// name is called "Fake Mixer".
using FakeMixerLine = MixerModelLine;
using FakeMixerDestination = MixerModelDestination;
using FakeMixerDevice = MixerModelDevice;

struct FakeAudioConfig {
    std::vector<FakeAudioDevice> devices;
    std::string defaultSink;        // "" = first sink
    std::string defaultSource;      // "" = first non-monitor source
    // Empty: one mixer built from the devices as for the sound server
    // (speakers = default sink, recording = one line per source with a MUX).
    std::vector<FakeMixerDevice> mixers;
    // Every call fails as without a sound server.
    bool noServer = false;
    // Device clock against real time: 2.0 runs every device twice as fast.
    double speed = 1.0;
    // Capture data: fills n bytes of source `deviceId` at byte offset
    // `offset` of its stream (the format is the stream's).  Unset: bytes
    // counting up from 1 (offset + 1, modulo 256).
    std::function<void(const std::string& deviceId, BYTE* dst, size_t n, uint64_t offset)> fill;
};

// Installs the fake backend with a copy of config (nullptr: back to the
// sound server).
void AudioUseFakeBackend(const FakeAudioConfig* config);
bool AudioFakeActive();

// Everything played to sink `deviceId` so far, in the stream's format, in
// the order it was played.
std::vector<BYTE> AudioFakeRendered(const std::string& deviceId);
void AudioFakeClearRendered(const std::string& deviceId);

// Changes made "elsewhere" (as another program would): the volume of a
// device (every channel) and its mute; registered endpoint-volume callbacks
// hear them with GUID_NULL.
void AudioFakeSetVolume(const std::string& deviceId, float volume, bool muted);
// Plugs or unplugs a device (its state), or removes it: open streams on it
// then fail with AUDCLNT_E_DEVICE_INVALIDATED.
void AudioFakeSetState(const std::string& deviceId, DWORD state);
void AudioFakeRemoveDevice(const std::string& deviceId);
// The current state of a simulated mixer, after the layer's changes.
FakeMixerDevice AudioFakeMixer(UINT mixerId);
