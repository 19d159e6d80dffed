// The wave API over the backend's streams.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/audio/backend.h"
#include "platform/audio/mixinput.h"
#include "platform/audio/mmsystem.h"
#include "platform/audio/monitorpace.h"
#include "platform/audio/waveloss.h"
#include "platform/sync.h"
#include "platform/text.h"

using namespace vraudio;

namespace {

// Several backend errors share one result: NoServer and Invalidated both become MMSYSERR_NODRIVER,
// so a caller cannot tell a missing server from a stream that went away. Any Err value not listed
// here becomes MMSYSERR_ERROR.
MMRESULT FromErr(Err e) {
    switch (e) {
    case Err::Ok: return MMSYSERR_NOERROR;
    case Err::NoServer: return MMSYSERR_NODRIVER;
    case Err::NoDevice: return MMSYSERR_BADDEVICEID;
    case Err::BadFormat: return WAVERR_BADFORMAT;
    case Err::Busy: return MMSYSERR_ALLOCATED;
    case Err::Invalidated: return MMSYSERR_NODRIVER;
    default: return MMSYSERR_ERROR;
    }
}

// Where the device's messages go.
struct Notify {
    // How target is read depends on type: a thread id for CALLBACK_THREAD, a window handle for
    // CALLBACK_WINDOW, and an event handle for CALLBACK_EVENT. CheckCallback fills in both fields.
    DWORD type = CALLBACK_NULL;
    DWORD_PTR target = 0;

    // Thread and window callbacks get the device handle as wParam and the header, or null, as
    // lParam. An event is only signalled, so its receiver learns neither the message nor the
    // header. CALLBACK_NULL posts nothing.
    void Post(void* handle, UINT msg, WAVEHDR* hdr) const {
        switch (type) {
        case CALLBACK_THREAD:
            ::PostThreadMessage(static_cast<DWORD>(target), msg, reinterpret_cast<WPARAM>(handle),
                                reinterpret_cast<LPARAM>(hdr));
            break;
        case CALLBACK_WINDOW:
            ::PostMessage(reinterpret_cast<HWND>(target), msg, reinterpret_cast<WPARAM>(handle),
                          reinterpret_cast<LPARAM>(hdr));
            break;
        case CALLBACK_EVENT:
            ::SetEvent(reinterpret_cast<HANDLE>(target));
            break;
        default:
            break;
        }
    }
};

// Only the callback bits of flags are checked here, so other bits pass through. A window target of
// zero skips the IsWindow test, and thread ids and event handles are taken as given.
MMRESULT CheckCallback(DWORD flags, DWORD_PTR callback, Notify* n) {
    DWORD type = flags & CALLBACK_TYPEMASK;
    if (type != CALLBACK_NULL && type != CALLBACK_THREAD && type != CALLBACK_WINDOW && type != CALLBACK_EVENT)
        return MMSYSERR_INVALFLAG;
    if (type == CALLBACK_WINDOW && callback && !::IsWindow(reinterpret_cast<HWND>(callback))) return MMSYSERR_INVALPARAM;
    n->type = type;
    n->target = callback;
    return MMSYSERR_NOERROR;
}

// The devices a wave id counts: sources (capture) or sinks (playback).
Err ListDevices(bool sinks, std::vector<DeviceInfo>* out, std::string* def) {
    // One backend query returns sinks and sources together, and they are filtered by d.sink in the
    // server's order, so a wave id is an index into that filtered order. Example: [sinkA, srcB,
    // sinkC] with sinks=true gives [sinkA, sinkC], and id 1 is sinkC.
    std::vector<DeviceInfo> all;
    std::string defSink, defSource;
    Err e = GetBackend().Devices(&all, &defSink, &defSource);
    if (e != Err::Ok) return e;
    out->clear();
    for (auto& d : all)
        if (d.sink == sinks) out->push_back(std::move(d));
    if (def) *def = sinks ? defSink : defSource;
    return Err::Ok;
}

// Resolves a wave id (or WAVE_MAPPER) to a device.  Capture: the id after
// the sources is the destination that records several at once (*mix set,
// dev left alone).
MMRESULT ResolveDevice(bool sinks, UINT deviceId, DeviceInfo* dev, bool* mix = nullptr) {
    // The list is fetched fresh on every call, so the same id can name a different device if the
    // server's list changes between calls.
    if (mix) *mix = false;
    std::vector<DeviceInfo> devs;
    std::string def;
    if (Err e = ListDevices(sinks, &devs, &def); e != Err::Ok) return FromErr(e);
    // For playback the mapper is the server's default sink, and for capture MapperRecordedSource
    // picks a source. An empty choice, or one not found in the list, gives MMSYSERR_NODRIVER
    // rather than MMSYSERR_BADDEVICEID.
    if (deviceId == WAVE_MAPPER) {
        const std::string want = sinks ? def : MapperRecordedSource(devs, def);
        for (const auto& d : devs)
            if (!want.empty() && d.id == want) {
                *dev = d;
                return MMSYSERR_NOERROR;
            }
        return MMSYSERR_NODRIVER;
    }
    // With 3 sources, ids 0 to 2 name sources and id 3 names the mix destination. That holds only
    // when the caller passes mix and MixOffered() is true; otherwise id 3 fails with
    // MMSYSERR_BADDEVICEID below.
    if (!sinks && mix && deviceId == devs.size() && MixOffered()) {
        *mix = true;
        return MMSYSERR_NOERROR;
    }
    if (deviceId >= devs.size()) return MMSYSERR_BADDEVICEID;
    *dev = devs[deviceId];
    return MMSYSERR_NOERROR;
}

// Copies at most n-1 characters and always writes a terminating zero, so n must be at least 1.
void CopyName(const std::wstring& name, WCHAR* dst, size_t n) {
    size_t k = std::min(name.size(), n - 1);
    std::wmemcpy(dst, name.data(), k);
    dst[k] = 0;
}

// ---------------------------------------------------------------------
// Capture

class WaveIn final : public CaptureSink {
public:
    // Lock order: ctl is always taken before m, never the other way round, and backend callbacks
    // take only m.
    std::mutex m;  // everything below; taken by OnCaptured on the backend's thread
    std::deque<WAVEHDR*> queue;
    std::vector<BYTE> backlog;  // captured while no buffer was queued
    size_t backlogLimit = 0;
    // Sound dropped while no buffer was queued and the backlog was full:
    // where in the stream (after how many bytes put into buffers) and how
    // much, in order.
    uint64_t filledBytes = 0;
    // Each entry is (stream position, length). The position counts filledBytes plus the backlog at
    // the moment of the drop, which is where the lost sound would have started.
    std::vector<std::pair<uint64_t, uint64_t>> drops;
    bool started = false;
    bool failed = false;
    Err failure = Err::Ok;
    Notify notify;
    PcmFormat format;
    HWAVEIN handle = nullptr;
    bool mix = false;  // the destination of several sources

    std::mutex ctl;  // serializes start/stop/reset/close
    std::unique_ptr<Stream> stream;
    uint32_t monitorFragments[2] = {0, 0};  // a monitor's capture: prompt, relaxed; else 0

    // Sound that arrives before waveInStart or after a stop is discarded, not backlogged.
    void OnCaptured(const BYTE* data, size_t n) override {
        std::lock_guard<std::mutex> lk(m);
        if (!started) return;
        FillLocked(data, n);
    }

    // As a driver does when its device goes away: every queued buffer comes
    // back with what it holds, and no buffer is taken any more.
    void OnStreamFailed(Err why) override {
        std::lock_guard<std::mutex> lk(m);
        // Once failed is set, waveInAddBuffer and waveInStart both return this failure mapped
        // through FromErr.
        failed = true;
        failure = why;
        while (!queue.empty()) CompleteFrontLocked();
    }

    // Moves bytes into the queued buffers; the rest waits in the backlog.
    void FillLocked(const BYTE* data, size_t n) {
        // 8-bit PCM is unsigned, with silence at 0x80; wider samples are signed, with silence at
        // 0. A null data pointer means n bytes of silence.
        const BYTE silence = format.bits == 8 ? 0x80 : 0;
        while (n > 0 && !queue.empty()) {
            WAVEHDR* h = queue.front();
            // Example: a 4000-byte buffer already holding 1000 bytes, with n=5000, takes k=3000
            // and completes. The remaining 2000 bytes go to the next buffer, or to the backlog if
            // none is queued.
            size_t room = h->dwBufferLength - h->dwBytesRecorded;
            size_t k = std::min(room, n);
            if (data)
                std::memcpy(h->lpData + h->dwBytesRecorded, data, k);
            else
                std::memset(h->lpData + h->dwBytesRecorded, silence, k);
            h->dwBytesRecorded += static_cast<DWORD>(k);
            filledBytes += k;
            if (data) data += k;
            n -= k;
            if (h->dwBytesRecorded == h->dwBufferLength) CompleteFrontLocked();
        }
        if (n > 0) {
            // The inner min keeps the subtraction from wrapping if the backlog ever exceeds its
            // limit. Example: with a limit of 352800, a backlog of 352000 and n=2000, k=800 bytes
            // are kept and 1200 are recorded as dropped.
            size_t k = std::min(n, backlogLimit - std::min(backlogLimit, backlog.size()));
            if (data)
                backlog.insert(backlog.end(), data, data + k);
            else
                backlog.insert(backlog.end(), k, silence);
            if (n > k) {
                // While the backlog stays full, neither filledBytes nor the backlog grows, so
                // repeated drops get the same position and merge into one entry. Example: two
                // 1200-byte losses in a row become a single (at, 2400).
                const uint64_t at = filledBytes + backlog.size();
                if (!drops.empty() && drops.back().first == at)
                    drops.back().second += n - k;
                else
                    drops.emplace_back(at, n - k);
            }
        }
    }

    // The backlog is swapped out first because FillLocked appends leftovers to backlog; reading
    // and appending to the same vector at once would not work.
    void DrainBacklogLocked() {
        if (backlog.empty() || queue.empty()) return;
        std::vector<BYTE> b;
        b.swap(backlog);
        FillLocked(b.data(), b.size());
        // What did not fit is back in the backlog (FillLocked appended it).
    }

    // The caller must hold m and must make sure the queue is not empty. The buffer may come back
    // only partly filled, as after a stop or a stream failure.
    void CompleteFrontLocked() {
        WAVEHDR* h = queue.front();
        queue.pop_front();
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        notify.Post(handle, MM_WIM_DATA, h);
    }
};

class WaveOut final : public PlaybackSink {
public:
    std::mutex m;  // everything below; taken by OnPlayed on the backend's thread
    // end is the running total of bytes written once this buffer's last byte has been handed over.
    // Example: buffers of 800 and 1600 bytes get ends 800 and 2400, so played=1000 completes only
    // the first.
    struct Queued {
        WAVEHDR* hdr;
        uint64_t end;
    };
    std::deque<Queued> queue;
    // Both counters are bytes since open or since the last waveOutReset.
    uint64_t written = 0;
    uint64_t played = 0;
    bool paused = false;
    bool failed = false;
    Err failure = Err::Ok;
    Notify notify;
    PcmFormat format;
    HWAVEOUT handle = nullptr;

    std::mutex ctl;  // serializes write/pause/restart/reset/close
    std::unique_ptr<Stream> stream;

    // Played positions only move forward: a smaller report is ignored, so a completed buffer never
    // goes back into the queue.
    void OnPlayed(uint64_t p) override {
        std::lock_guard<std::mutex> lk(m);
        if (p > played) played = p;
        CompletePlayedLocked();
    }

    // Unlike capture, queued buffers stay queued here; they come back as played reaches them or on
    // waveOutReset, and later writes are refused with the failure.
    void OnStreamFailed(Err why) override {
        std::lock_guard<std::mutex> lk(m);
        failed = true;
        failure = why;
    }

    // Buffers complete strictly in queue order. A buffer stays queued while any earlier one is
    // unfinished, even if its own end has already been reached.
    void CompletePlayedLocked() {
        while (!queue.empty() && queue.front().end <= played) {
            WAVEHDR* h = queue.front().hdr;
            queue.pop_front();
            h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            notify.Post(handle, MM_WOM_DONE, h);
        }
    }
};

// Handle tables: a handle is valid from open until close.
std::mutex g_handles;
// Handles are counter values, not pointers, and since the counter only grows, a closed handle is
// never handed out again.
std::map<HWAVEIN, std::shared_ptr<WaveIn>> g_waveIns;
std::map<HWAVEOUT, std::shared_ptr<WaveOut>> g_waveOuts;
uintptr_t g_nextHandle = 0x1000;

// A shared_ptr is returned so the device stays alive for the caller even if another thread closes
// the handle in the meantime.
std::shared_ptr<WaveIn> FindIn(HWAVEIN h) {
    std::lock_guard<std::mutex> lk(g_handles);
    auto it = g_waveIns.find(h);
    return it == g_waveIns.end() ? nullptr : it->second;
}

std::shared_ptr<WaveOut> FindOut(HWAVEOUT h) {
    std::lock_guard<std::mutex> lk(g_handles);
    auto it = g_waveOuts.find(h);
    return it == g_waveOuts.end() ? nullptr : it->second;
}

// Codes not listed return nullptr, which GetErrorText turns into MMSYSERR_BADERRNUM.
const wchar_t* ErrorText(MMRESULT e) {
    switch (e) {
    case MMSYSERR_NOERROR: return L"The command completed successfully.";
    case MMSYSERR_ERROR: return L"An unknown error occurred in the sound system.";
    case MMSYSERR_BADDEVICEID: return L"The device identifier is out of range.";
    case MMSYSERR_NOTENABLED: return L"The sound device is not enabled.";
    case MMSYSERR_ALLOCATED: return L"The sound device is already in use.";
    case MMSYSERR_INVALHANDLE: return L"The device handle is not valid.";
    case MMSYSERR_NODRIVER: return L"The sound server cannot be reached.";
    case MMSYSERR_NOMEM: return L"There is not enough memory for the sound device.";
    case MMSYSERR_NOTSUPPORTED: return L"The sound device does not support this function.";
    case MMSYSERR_BADERRNUM: return L"The error number is not defined.";
    case MMSYSERR_INVALFLAG: return L"A flag that is not valid was passed.";
    case MMSYSERR_INVALPARAM: return L"A parameter that is not valid was passed.";
    case MMSYSERR_HANDLEBUSY: return L"The handle is in use by another thread.";
    case WAVERR_BADFORMAT: return L"The sound device does not support this format.";
    case WAVERR_STILLPLAYING: return L"Buffers are still queued on the device.";
    case WAVERR_UNPREPARED: return L"The buffer header has not been prepared.";
    case WAVERR_SYNC: return L"The device is synchronous.";
    default: return nullptr;
    }
}

// The text is cut to size-1 characters and always terminated; for example, size 10 keeps 9
// characters. An unknown code still leaves an empty string in text.
MMRESULT GetErrorText(MMRESULT error, LPWSTR text, UINT size) {
    if (!text || size == 0) return MMSYSERR_INVALPARAM;
    const wchar_t* t = ErrorText(error);
    if (!t) {
        text[0] = 0;
        return MMSYSERR_BADERRNUM;
    }
    size_t k = std::min<size_t>(std::wcslen(t), size - 1);
    std::wmemcpy(text, t, k);
    text[k] = 0;
    return MMSYSERR_NOERROR;
}

// All 12 standard PCM format flags are reported for every device. Whether a format really opens is
// decided at open time by WaveOpenResult.
DWORD AllFormats() {
    return WAVE_FORMAT_1M08 | WAVE_FORMAT_1S08 | WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2M08 |
           WAVE_FORMAT_2S08 | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4M08 | WAVE_FORMAT_4S08 |
           WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;
}

// Preparing and unpreparing a header are the same for both directions.
template <class Device>
MMRESULT PrepareHeaderOn(const std::shared_ptr<Device>& w, LPWAVEHDR hdr, UINT size) {
    // Preparing only sets a flag and allocates nothing, so preparing an already prepared header
    // succeeds again.
    if (!w) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < sizeof(WAVEHDR) || !hdr->lpData) return MMSYSERR_INVALPARAM;
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

template <class Device>
MMRESULT UnprepareHeaderOn(const std::shared_ptr<Device>& w, LPWAVEHDR hdr, UINT size) {
    if (!w) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // m is taken because the backend thread clears WHDR_INQUEUE under this lock when it completes
    // a buffer.
    std::lock_guard<std::mutex> lk(w->m);
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

UINT CountDevices(bool sinks) {
    std::vector<DeviceInfo> devs;
    // A failed server query counts as zero devices. Capture adds one id for the mix destination
    // when it is offered.
    if (ListDevices(sinks, &devs, nullptr) != Err::Ok) return 0;
    return static_cast<UINT>(devs.size()) + (!sinks && MixOffered() ? 1 : 0);
}

// What waveInGetDevCaps and waveOutGetDevCaps have in common.
template <class Caps>
MMRESULT GetCaps(bool sinks, UINT_PTR deviceId, Caps* caps, UINT size) {
    if (!caps || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
    DeviceInfo d;
    bool mix = false;
    if (MMRESULT r = ResolveDevice(sinks, static_cast<UINT>(deviceId), &d, &mix)) return r;
    // The mix destination is always reported as stereo. Any other device has its channel count
    // capped at 2, so a 6-channel sink shows 2.
    if (mix) {
        d.name = kMixDestinationName;
        d.format.channels = 2;
    }
    *caps = Caps{};
    CopyName(d.name, caps->szPname, MAXPNAMELEN);
    caps->dwFormats = AllFormats();
    caps->wChannels = static_cast<WORD>(std::min<unsigned>(d.format.channels, 2));
    caps->vDriverVersion = 0x0100;
    return MMSYSERR_NOERROR;
}

// The checks waveInOpen and waveOutOpen make before a stream is opened (all
// of them for a WAVE_FORMAT_QUERY): format, callback, handle pointer, device.
MMRESULT CheckOpen(bool sinks, bool hasHandlePtr, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                   DWORD flags, PcmFormat* f, Notify* notify, DeviceInfo* dev, bool* mix = nullptr) {
    // The checks run in this order, so a bad format is reported before a bad callback, and either
    // before a missing handle pointer. A WAVE_FORMAT_QUERY may pass a null handle pointer.
    if (!format) return MMSYSERR_INVALPARAM;
    if (!ParseFormat(format, f)) return WAVERR_BADFORMAT;
    if (MMRESULT r = CheckCallback(flags, callback, notify)) return r;
    if (!(flags & WAVE_FORMAT_QUERY) && !hasHandlePtr) return MMSYSERR_INVALPARAM;
    if (MMRESULT r = ResolveDevice(sinks, deviceId, dev, mix)) return r;
    // The server converts whatever its lines deliver.
    return mix && *mix ? MMSYSERR_NOERROR : GetBackend().WaveOpenResult(*dev, *f);
}

// Gives an opened device its handle and announces it.
template <class Handle, class Device>
void RegisterOpened(std::map<Handle, std::shared_ptr<Device>>& table, const std::shared_ptr<Device>& w,
                    std::unique_ptr<Stream> s, Handle* out, UINT openMsg) {
    {
        // The handle is taken and entered in the table inside one critical section, so no two
        // devices can get the same handle. The open message is posted only after *out holds that
        // handle.
        std::lock_guard<std::mutex> lk(g_handles);
        w->handle = reinterpret_cast<Handle>(g_nextHandle++);
        w->stream = std::move(s);
        table[w->handle] = w;
    }
    *out = w->handle;
    w->notify.Post(w->handle, openMsg, nullptr);
}

// Refused while buffers are queued; after it no stream callback runs.
template <class Handle, class Device>
MMRESULT CloseDevice(std::map<Handle, std::shared_ptr<Device>>& table, Handle h, const std::shared_ptr<Device>& w,
                     UINT closeMsg) {
    // started is cleared before the handle leaves the table, so OnCaptured stops filling buffers.
    // The stream is destroyed only after ctl and m are released, and its callbacks take m.
    if (!w) return MMSYSERR_INVALHANDLE;
    std::unique_ptr<Stream> s;
    {
        std::lock_guard<std::mutex> c(w->ctl);
        {
            std::lock_guard<std::mutex> lk(w->m);
            if (!w->queue.empty()) return WAVERR_STILLPLAYING;
            if constexpr (std::is_same_v<Device, WaveIn>) w->started = false;
        }
        {
            std::lock_guard<std::mutex> lk(g_handles);
            // A second close of the same handle, racing the first, finds nothing to erase and gets
            // MMSYSERR_INVALHANDLE.
            if (!table.erase(h)) return MMSYSERR_INVALHANDLE;
        }
        s = std::move(w->stream);
    }
    s.reset();
    w->notify.Post(h, closeMsg, nullptr);
    return MMSYSERR_NOERROR;
}

}  // namespace

// ---------------------------------------------------------------------
UINT waveInGetNumDevs() { return CountDevices(false); }

MMRESULT waveInGetDevCaps(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size) {
    return GetCaps(false, deviceId, caps, size);
}

MMRESULT waveInOpen(LPHWAVEIN phwi, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR /*instance*/, DWORD flags) {
    PcmFormat f;
    Notify notify;
    DeviceInfo dev;
    bool mix = false;
    if (MMRESULT r = CheckOpen(false, phwi != nullptr, deviceId, format, callback, flags, &f, &notify, &dev, &mix))
        return r;
    if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;

    auto w = std::make_shared<WaveIn>();
    w->format = f;
    w->notify = notify;
    // The backlog holds two seconds of sound. Example: 44100 Hz, stereo, 16-bit gives 176400 bytes
    // per second and a limit of 352800 bytes.
    w->backlogLimit = static_cast<size_t>(f.BytesPerSec()) * 2;
    // A tenth of a second per hand-over: half of the buffers callers queue
    // (a fifth of a second each), so none waits long for its sound.  A
    // sink's monitor opens prompt, a fiftieth (see monitorpace.h), until a
    // caller that only shows levels relaxes it.
    const uint32_t relaxed = std::max<uint32_t>(f.BlockAlign(), f.rate * kRelaxedHandOverMs / 1000 * f.BlockAlign());
    // The rate is divided by 50 before multiplying, in integers. Example: 44100 Hz with 4-byte
    // frames gives 882 frames, or 3528 bytes. Rates below 50 fall back to one frame.
    const uint32_t prompt = std::max<uint32_t>(f.BlockAlign(), f.rate / 50 * f.BlockAlign());
    // The destination of several sources paces its monitors the same way.
    if (dev.monitor || mix) {
        w->monitorFragments[0] = prompt;
        w->monitorFragments[1] = relaxed;
    }
    w->mix = mix;
    // A monitor opens prompt and other devices open relaxed. The mix stream gets both sizes and
    // picks between them itself.
    const uint32_t fragment = dev.monitor ? prompt : relaxed;
    std::unique_ptr<Stream> s;
    const Err e = mix ? OpenMixCapture(f, prompt, relaxed, w.get(), &s)
                      : GetBackend().OpenCapture(dev.id, f, fragment, w.get(), &s);
    if (e != Err::Ok) return FromErr(e);
    RegisterOpened(g_waveIns, w, std::move(s), phwi, MM_WIM_OPEN);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi) { return CloseDevice(g_waveIns, hwi, FindIn(hwi), MM_WIM_CLOSE); }

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR hdr, UINT size) { return PrepareHeaderOn(FindIn(hwi), hdr, size); }

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR hdr, UINT size) { return UnprepareHeaderOn(FindIn(hwi), hdr, size); }

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR hdr, UINT size) {
    auto w = FindIn(hwi);
    if (!w) return MMSYSERR_INVALHANDLE;
    if (!hdr || size < sizeof(WAVEHDR) || !hdr->lpData) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lk(w->m);
    // A header queued before waveInStart is filled only after start. If capture is running, the
    // backlog is drained into it at once, and it can complete, with MM_WIM_DATA posted, before
    // this call returns.
    if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (w->failed) return FromErr(w->failure);
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    // A reused header starts empty, whatever it held when it last came back.
    hdr->dwBytesRecorded = 0;
    w->queue.push_back(hdr);
    if (w->started) w->DrainBacklogLocked();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN hwi) {
    auto w = FindIn(hwi);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> c(w->ctl);
    // A caller that found the device before a concurrent close sees the stream already moved out,
    // and is refused here.
    if (!w->stream) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> lk(w->m);
        if (w->failed) return FromErr(w->failure);
        if (w->started) return MMSYSERR_NOERROR;
        // started is set and the backlog drained before the stream runs, so older sound reaches
        // buffers ahead of new sound. The flag is rolled back if the stream will not start.
        w->started = true;
        w->DrainBacklogLocked();
    }
    if (Err e = w->stream->SetRunning(true); e != Err::Ok) {
        std::lock_guard<std::mutex> lk(w->m);
        w->started = false;
        return FromErr(e);
    }
    return MMSYSERR_NOERROR;
}

namespace {
// Stops capture; the buffer being filled comes back with what it holds.
MMRESULT StopIn(WaveIn* w) {
    {
        // started is cleared before the stream is stopped, so anything delivered during the stop
        // is discarded.
        std::lock_guard<std::mutex> lk(w->m);
        w->started = false;
    }
    Err e = w->stream ? w->stream->SetRunning(false) : Err::Ok;
    std::lock_guard<std::mutex> lk(w->m);
    // Only a partly filled front buffer comes back; empty buffers stay queued for the next start.
    if (!w->queue.empty() && w->queue.front()->dwBytesRecorded > 0) w->CompleteFrontLocked();
    // A stream that failed is stopped anyway.
    return (e == Err::Ok || w->failed) ? MMSYSERR_NOERROR : FromErr(e);
}
}  // namespace

namespace vraudio {
bool IsMixWaveIn(UINT deviceId) {
    std::vector<DeviceInfo> devs;
    // This uses the same rule as ResolveDevice: the mix destination's id is the number of sources.
    return MixOffered() && ListDevices(false, &devs, nullptr) == Err::Ok && deviceId == devs.size();
}

bool IsMixWaveInHandle(HWAVEIN hwi) {
    auto w = FindIn(hwi);
    return w && w->mix;
}

MMRESULT TakeWaveInDroppedBytes(HWAVEIN hwi, uint64_t received, uint64_t* bytes) {
    if (!bytes) return MMSYSERR_INVALPARAM;
    *bytes = 0;
    auto w = FindIn(hwi);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> lk(w->m);
    auto reached = w->drops.begin();
    // Drops at or before received are summed and removed, and later ones are kept. Example: drops
    // (1000,200) and (5000,300) with received=4000 give 200, and (5000,300) remains.
    for (; reached != w->drops.end() && reached->first <= received; ++reached) *bytes += reached->second;
    w->drops.erase(w->drops.begin(), reached);
    return MMSYSERR_NOERROR;
}

MMRESULT SetWaveInRelaxed(HWAVEIN hwi, bool relaxed, bool* applies) {
    if (applies) *applies = false;
    auto w = FindIn(hwi);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> c(w->ctl);
    if (!w->stream) return MMSYSERR_INVALHANDLE;
    // A device that is neither a monitor nor the mix destination succeeds here with applies left
    // false, and its fragment is unchanged.
    if (!w->monitorFragments[0]) return MMSYSERR_NOERROR;
    if (applies) *applies = true;
    {
        std::lock_guard<std::mutex> lk(w->m);
        if (w->failed) return FromErr(w->failure);
    }
    return FromErr(w->stream->SetFragment(w->monitorFragments[relaxed ? 1 : 0]));
}
}  // namespace vraudio

MMRESULT waveInStop(HWAVEIN hwi) {
    auto w = FindIn(hwi);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> c(w->ctl);
    return StopIn(w.get());
}

MMRESULT waveInReset(HWAVEIN hwi) {
    auto w = FindIn(hwi);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> c(w->ctl);
    MMRESULT r = StopIn(w.get());
    // Flushing happens after the stop, and only for the mix destination. Then every queued buffer
    // comes back, even empty ones.
    if (w->mix && w->stream) w->stream->Flush();
    std::lock_guard<std::mutex> lk(w->m);
    while (!w->queue.empty()) w->CompleteFrontLocked();
    // Neither what waited nor the gaps after it will ever be delivered.
    w->backlog.clear();
    // filledBytes is kept, so later drop positions keep counting from the same origin.
    w->drops.clear();
    return r;
}

MMRESULT waveInGetErrorText(MMRESULT error, LPWSTR text, UINT size) { return GetErrorText(error, text, size); }

// ---------------------------------------------------------------------
UINT waveOutGetNumDevs() { return CountDevices(true); }

MMRESULT waveOutGetDevCaps(UINT_PTR deviceId, WAVEOUTCAPSW* caps, UINT size) {
    MMRESULT r = GetCaps(true, deviceId, caps, size);
    // Volume support is only claimed for output devices, and only once the caps were filled in.
    if (r == MMSYSERR_NOERROR) caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    return r;
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR /*instance*/, DWORD flags) {
    PcmFormat f;
    Notify notify;
    DeviceInfo dev;
    if (MMRESULT r = CheckOpen(true, phwo != nullptr, deviceId, format, callback, flags, &f, &notify, &dev)) return r;
    if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;

    auto w = std::make_shared<WaveOut>();
    w->format = f;
    w->notify = notify;
    // This asks for a tenth of a second, and never less than one frame. Example: 48000 Hz with
    // 4-byte frames gives 4800 frames, or 19200 bytes.
    const uint32_t tlength = std::max<uint32_t>(f.BlockAlign(), f.rate / 10 * f.BlockAlign());
    std::unique_ptr<Stream> s;
    if (Err e = GetBackend().OpenPlayback(dev.id, f, tlength, false, w.get(), &s); e != Err::Ok) return FromErr(e);
    RegisterOpened(g_waveOuts, w, std::move(s), phwo, MM_WOM_OPEN);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) { return CloseDevice(g_waveOuts, hwo, FindOut(hwo), MM_WOM_CLOSE); }

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) { return PrepareHeaderOn(FindOut(hwo), hdr, size); }

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) { return UnprepareHeaderOn(FindOut(hwo), hdr, size); }

MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR hdr, UINT size) {
    auto w = FindOut(hwo);
    if (!w) return MMSYSERR_INVALHANDLE;
    // A zero-length header may have a null lpData.
    if (!hdr || size < sizeof(WAVEHDR) || (!hdr->lpData && hdr->dwBufferLength)) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> c(w->ctl);
    if (!w->stream) return MMSYSERR_INVALHANDLE;
    // Lengths are rounded down to whole frames, and the remainder is never played. Example:
    // BlockAlign 4 and 1003 bytes give 1000.
    const DWORD len = hdr->dwBufferLength / w->format.BlockAlign() * w->format.BlockAlign();
    {
        std::lock_guard<std::mutex> lk(w->m);
        if (!(hdr->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        if (hdr->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
        if (w->failed) return FromErr(w->failure);
        hdr->dwFlags = (hdr->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        w->written += len;
        // The buffer is queued before Write, so an OnPlayed call arriving during the write already
        // finds it.
        w->queue.push_back({hdr, w->written});
        // A zero-length buffer has end equal to written. It completes at once only if everything
        // before it has played; otherwise it waits behind those buffers.
        if (len == 0) w->CompletePlayedLocked();
    }
    if (len == 0) return MMSYSERR_NOERROR;
    Err e = w->stream->Write(reinterpret_cast<const BYTE*>(hdr->lpData), len);
    if (e != Err::Ok) {
        std::lock_guard<std::mutex> lk(w->m);
        // ctl keeps other writes out, so this undoes the entry just added, along with its byte
        // count.
        if (!w->queue.empty() && w->queue.back().hdr == hdr) {
            w->queue.pop_back();
            w->written -= len;
        }
        hdr->dwFlags &= ~WHDR_INQUEUE;
        return FromErr(e);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT hwo) {
    auto w = FindOut(hwo);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> c(w->ctl);
    if (!w->stream) return MMSYSERR_INVALHANDLE;
    // Pausing leaves the queue alone; queued buffers complete again once playback resumes and
    // progress is reported.
    if (Err e = w->stream->SetRunning(false); e != Err::Ok) return FromErr(e);
    std::lock_guard<std::mutex> lk(w->m);
    w->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT hwo) {
    auto w = FindOut(hwo);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> c(w->ctl);
    if (!w->stream) return MMSYSERR_INVALHANDLE;
    if (Err e = w->stream->SetRunning(true); e != Err::Ok) return FromErr(e);
    std::lock_guard<std::mutex> lk(w->m);
    w->paused = false;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    auto w = FindOut(hwo);
    if (!w) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> c(w->ctl);
    if (!w->stream) return MMSYSERR_INVALHANDLE;
    // The flush result is kept so that every buffer comes back even if the flush fails.
    Err e = w->stream->Flush();
    std::lock_guard<std::mutex> lk(w->m);
    // Every queued buffer comes back, played or not.
    while (!w->queue.empty()) {
        WAVEHDR* h = w->queue.front().hdr;
        w->queue.pop_front();
        h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        w->notify.Post(hwo, MM_WOM_DONE, h);
    }
    // Both counters restart at zero together, so buffers written after the reset are measured from
    // a fresh origin.
    w->written = 0;
    w->played = 0;
    return (e == Err::Ok || w->failed) ? MMSYSERR_NOERROR : FromErr(e);
}

MMRESULT waveOutGetErrorText(MMRESULT error, LPWSTR text, UINT size) { return GetErrorText(error, text, size); }
