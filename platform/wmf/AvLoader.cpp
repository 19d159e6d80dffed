// The reader and the writer run on FFmpeg: they live in libvrwmfav.so
// beside this library, loaded the first time one is made, so that binding
// a codec library (which the program does at start) maps no FFmpeg.  The
// header reader, the profiles and the metadata editor stay here.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/module.h"
#include "platform/text.h"
#include "platform/wmf/wmsdk.h"

namespace {

struct AvEntries {
    decltype(&WMCreateSyncReader) createSyncReader = nullptr;
    decltype(&WMCreateWriter) createWriter = nullptr;
};

// This library's folder, with the trailing '/'.
std::string OwnFolder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const AvEntries* Entries() {
    static const AvEntries* const entries = []() -> const AvEntries* {
        HMODULE h = LoadLibraryW(Utf8ToWide(OwnFolder() + "libvrwmfav.so").c_str());
        auto* e = new AvEntries;
        if (h) {
            e->createSyncReader = reinterpret_cast<decltype(&WMCreateSyncReader)>(GetProcAddress(h, "WMCreateSyncReader"));
            e->createWriter = reinterpret_cast<decltype(&WMCreateWriter)>(GetProcAddress(h, "WMCreateWriter"));
        }
        if (!e->createSyncReader || !e->createWriter) {
            std::fprintf(stderr, "libvrwmfav.so could not be loaded: %s\n", GetLastLoadError().c_str());
            delete e;
            if (h) FreeLibrary(h);
            return nullptr;
        }
        return e;
    }();
    return entries;
}

}  // namespace

extern "C" {

HRESULT WMCreateSyncReader(void* pUnkCert, DWORD dwRights, IWMSyncReader** ppSyncReader) {
    if (!ppSyncReader) return E_POINTER;
    *ppSyncReader = nullptr;
    const AvEntries* e = Entries();
    return e ? e->createSyncReader(pUnkCert, dwRights, ppSyncReader) : E_FAIL;
}

HRESULT WMCreateWriter(void* pUnkCert, IWMWriter** ppWriter) {
    if (!ppWriter) return E_POINTER;
    *ppWriter = nullptr;
    const AvEntries* e = Entries();
    return e ? e->createWriter(pUnkCert, ppWriter) : E_FAIL;
}

}
