/*
 * Loads the FFmpeg parts library on the first call and keeps its table, or null, for every later
 * call.
 */
#include "codecs/ffparts/FfParts.h"

#include <cstdio>

#include "platform/module.h"

const FfPartsTable* FfParts() {
    // A function-local static runs the lambda once, so a failed load is reported once and never
    // retried.
    static const FfPartsTable* const table = [] {
        HMODULE h = LoadLibraryW(L"libvrffparts.so");
        auto entry = h ? reinterpret_cast<const FfPartsTable* (*)()>(GetProcAddress(h, VR_FFPARTS_ENTRY)) : nullptr;
        if (!entry) {
            std::fprintf(stderr, "libvrffparts.so could not be loaded: %s\n", GetLastLoadError().c_str());
            // The library is freed only when its entry is missing; once the table is returned the
            // library stays mapped, since the table lives inside it.
            if (h) FreeLibrary(h);
            return static_cast<const FfPartsTable*>(nullptr);
        }
        return entry();
    }();
    return table;
}
