// Stand-ins for the encoder library, built in several variants: each
// forwards to the real libvrlame.so beside it, leaves out an entry point
// (FAKE_OMIT_INFOTAG, FAKE_OMIT_VBRHEADER) or fails the encoding after a
// number of chunks (FAKE_FAIL_AFTER).  Every call is counted, and calls
// that reach a stream after it was closed are counted apart.
#include <dlfcn.h>

#include <mutex>
#include <set>
#include <string>

#include "codecs/mp3/LameStream.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Locates libvrlame.so in the folder of the file that holds this code, found by passing dladdr the
// address of Real itself; the library is opened once, on the first lookup.
void* Real(const char* name) {
    static void* lib = [] {
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&Real), &info);
        std::string dir = info.dli_fname ? info.dli_fname : "";
        dir = dir.substr(0, dir.rfind('/') + 1);
        return dlopen((dir + "libvrlame.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return lib ? dlsym(lib, name) : nullptr;
}

// Guards g_closed and every counter; the exported readers take it too.
std::mutex g_lock;
// Handles that went through beCloseStream; entries are never erased.
std::set<HBE_STREAM> g_closed;
// Counts beEncodeChunk calls over all streams; only FAKE_FAIL_AFTER builds use it.
[[maybe_unused]] int g_chunks = 0;
int g_callsAfterClose = 0;
int g_vbrHeaderCalls = 0;
int g_infoTagCalls = 0;

// Counts a call on a closed handle; callers then return BE_ERR_INVALID_HANDLE without reaching the
// real library.
bool Closed(HBE_STREAM h) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_closed.count(h)) {
        ++g_callsAfterClose;
        return true;
    }
    return false;
}

}  // namespace

// Exported with C linkage and default visibility so tests can look the counters up by name.
FAKE_EXPORT int fakeCallsAfterClose() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_callsAfterClose;
}
FAKE_EXPORT int fakeVbrHeaderCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_vbrHeaderCalls;
}
FAKE_EXPORT int fakeInfoTagCalls() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_infoTagCalls;
}

FAKE_EXPORT BE_ERR beInitStream(PBE_CONFIG cfg, LPDWORD samples, LPDWORD bufferSize, PHBE_STREAM stream) {
    return reinterpret_cast<BEINITSTREAM>(Real("beInitStream"))(cfg, samples, bufferSize, stream);
}

FAKE_EXPORT BE_ERR beEncodeChunk(HBE_STREAM h, DWORD n, SHORT* in, BYTE* out, LPDWORD outBytes) {
    // With FAKE_FAIL_AFTER set to 3, calls one to three are forwarded and every later call fails.
    if (Closed(h)) return BE_ERR_INVALID_HANDLE;
#ifdef FAKE_FAIL_AFTER
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (++g_chunks > FAKE_FAIL_AFTER) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
#endif
    return reinterpret_cast<BEENCODECHUNK>(Real("beEncodeChunk"))(h, n, in, out, outBytes);
}

FAKE_EXPORT BE_ERR beDeinitStream(HBE_STREAM h, BYTE* out, LPDWORD outBytes) {
    if (Closed(h)) return BE_ERR_INVALID_HANDLE;
    return reinterpret_cast<BEDEINITSTREAM>(Real("beDeinitStream"))(h, out, outBytes);
}

// The handle is recorded before the real close, so any later call on it counts, including a second
// close, which is not forwarded.
FAKE_EXPORT BE_ERR beCloseStream(HBE_STREAM h) {
    if (Closed(h)) return BE_ERR_INVALID_HANDLE;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_closed.insert(h);
    }
    return reinterpret_cast<BECLOSESTREAM>(Real("beCloseStream"))(h);
}

FAKE_EXPORT void beVersion(PBE_VERSION v) {
    reinterpret_cast<BEVERSION>(Real("beVersion"))(v);
}

#ifndef FAKE_OMIT_VBRHEADER
// Takes a path rather than a handle, so it is counted without a check against closed streams.
FAKE_EXPORT BE_ERR beWriteVBRHeader(LPCSTR path) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_vbrHeaderCalls;
    }
    return reinterpret_cast<BEWRITEVBRHEADER>(Real("beWriteVBRHeader"))(path);
}
#endif

#ifndef FAKE_OMIT_INFOTAG
FAKE_EXPORT BE_ERR beWriteInfoTag(HBE_STREAM h, LPCSTR path) {
    if (Closed(h)) return BE_ERR_INVALID_HANDLE;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ++g_infoTagCalls;
    }
    return reinterpret_cast<BEWRITEINFOTAG>(Real("beWriteInfoTag"))(h, path);
}
#endif
