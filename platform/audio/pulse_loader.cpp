// The sound-server backend comes from libvrpulse.so, loaded the first time
// somebody needs the server.  Without the library every call answers that
// there is no server.
#include <cstdio>

#include "platform/audio/backend.h"
#include "platform/module.h"

namespace vraudio {
namespace {

constexpr const wchar_t* kPulseLibrary = L"libvrpulse.so";
constexpr const char* kPulseEntry = "VrPulseBackend";

class NoServerBackend final : public Backend {
public:
    Err Devices(std::vector<DeviceInfo>*, std::string*, std::string*) override { return Err::NoServer; }
    Err GetVolume(const std::string&, bool, VolumeInfo*) override { return Err::NoServer; }
    Err SetVolume(const std::string&, bool, const std::vector<float>*, const bool*) override { return Err::NoServer; }
    Err OpenCapture(const std::string&, const PcmFormat&, uint32_t, CaptureSink*, std::unique_ptr<Stream>*) override {
        return Err::NoServer;
    }
    Err OpenPlayback(const std::string&, const PcmFormat&, uint32_t, bool, PlaybackSink*,
                     std::unique_ptr<Stream>*) override {
        return Err::NoServer;
    }
    void SetChangeListener(std::function<void(const ChangeEvent&)>) override {}
};

Backend* LoadPulseBackend() {
    HMODULE h = LoadLibraryW(kPulseLibrary);
    auto entry = h ? reinterpret_cast<Backend* (*)()>(GetProcAddress(h, kPulseEntry)) : nullptr;
    if (Backend* b = entry ? entry() : nullptr) return b;  // the library stays for the process
    std::fprintf(stderr, "libvrpulse.so could not be loaded: %s\n", GetLastLoadError().c_str());
    if (h) FreeLibrary(h);
    static NoServerBackend none;
    return &none;
}

}  // namespace

Backend& PulseBackendInstance() {
    static Backend* const be = LoadPulseBackend();
    return *be;
}

}  // namespace vraudio
