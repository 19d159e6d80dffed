// What the engine's end-to-end tests and the recording benchmark share,
// without GoogleTest (the benchmark does not link it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/coreaudio.h"

namespace e2e {

// The audio-client capture endpoint index of a source (a server name), or
// -1 when there is none.
inline int FindCaptureEndpoint(const std::string& source) {
    IMMDeviceEnumerator* en = nullptr;
    CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                     reinterpret_cast<void**>(&en));
    if (!en) return -1;
    IMMDeviceCollection* col = nullptr;
    en->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED, &col);
    en->Release();
    int found = -1;
    UINT n = 0;
    if (col) col->GetCount(&n);
    for (UINT i = 0; i < n && found < 0; ++i) {
        IMMDevice* d = nullptr;
        col->Item(i, &d);
        LPWSTR wid = nullptr;
        if (d && SUCCEEDED(d->GetId(&wid)) && wid) {
            if (std::wstring(wid) == std::wstring(source.begin(), source.end())) found = static_cast<int>(i);
            CoTaskMemFree(wid);
        }
        if (d) d->Release();
    }
    if (col) col->Release();
    return found;
}

// Loud pseudo-random 16-bit stereo frames (never a silent slice).
inline std::vector<uint8_t> Noise(size_t frames, uint32_t seed) {
    std::vector<uint8_t> v(frames * 4);
    uint32_t x = seed;
    for (size_t i = 0; i < v.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = static_cast<uint8_t>(x >> 24);
    }
    return v;
}

}  // namespace e2e
