// Formats, the notification thread and the change subscribers of the sound
// layer.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio/backend.h"

namespace vraudio {

// Builds the result in a local copy and writes *out only after every check has passed, so a
// refused format leaves *out as it was. validBits starts equal to the container width, and only
// the extensible branch can lower it. For example, 48000 Hz stereo 16-bit PCM passes only with
// nBlockAlign 4 (2 × 16 / 8).
bool ParseFormat(const WAVEFORMATEX* wfx, PcmFormat* out) {
    if (!wfx || !out) return false;
    PcmFormat f;
    f.rate = wfx->nSamplesPerSec;
    f.channels = wfx->nChannels;
    f.bits = wfx->wBitsPerSample;
    f.validBits = f.bits;
    switch (wfx->wFormatTag) {
    case WAVE_FORMAT_PCM:
        if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
        break;
    case WAVE_FORMAT_IEEE_FLOAT:
        if (f.bits != 32) return false;
        f.isFloat = true;
        break;
    case WAVE_FORMAT_EXTENSIBLE: {
        // 22 is the size of the extension fields that follow WAVEFORMATEX. With less, SubFormat,
        // Samples and dwChannelMask are not there to read.
        if (wfx->cbSize < 22) return false;
        const auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wfx);
        GUID sub;
        std::memcpy(&sub, &x->SubFormat, sizeof sub);
        WORD valid = 0;
        // Samples is a union of WORDs, and its first member is wValidBitsPerSample, so the first
        // WORD holds the valid bits.
        std::memcpy(&valid, &x->Samples, sizeof valid);
        DWORD mask = 0;
        std::memcpy(&mask, &x->dwChannelMask, sizeof mask);
        if (sub == KSDATAFORMAT_SUBTYPE_PCM) {
            if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32) return false;
            // A valid-bits value of 0 means the whole container is meaningful, e.g. 16 for a
            // 16-bit container.
            f.validBits = valid ? valid : f.bits;
            if (f.validBits > f.bits) return false;
            // Only 24 bits in a 32-bit container differ from the container.
            if (f.validBits != f.bits && !(f.bits == 32 && f.validBits == 24)) return false;
        } else if (sub == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) {
            if (f.bits != 32) return false;
            f.isFloat = true;
        } else {
            return false;
        }
        // Counts the set bits in the mask: m &= m - 1 clears the lowest one on each pass. The mask
        // is kept only when it names exactly one speaker per channel; otherwise channelMask stays
        // 0. Example: mask 0x3 with 2 channels is kept, and 0x3F with 2 channels is dropped.
        int n = 0;
        for (DWORD m = mask; m; m &= m - 1) ++n;
        if (mask && n == f.channels) f.channelMask = mask;
        break;
    }
    default:
        return false;
    }
    // These range checks come after the tag switch, so they hold for all three accepted tags
    // alike.
    if (f.channels < 1 || f.channels > 32) return false;
    if (f.rate < 1 || f.rate > 384000) return false;
    // The block alignment must equal channels × bits / 8 exactly. Six channels of 24 bits need 18,
    // and any other value refuses the format.
    if (wfx->nBlockAlign != f.BlockAlign()) return false;
    *out = f;
    return true;
}

// A channel count with no entry gives 0, and MakeWaveFormat then writes that 0 into dwChannelMask.
uint32_t DefaultChannelMask(unsigned channels) {
    switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 3: return 0x7;
    case 4: return 0x33;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0x637;
    case 8: return 0xFF;
    default: return 0;
    }
}

// Zeroes the whole struct first, so any field the format does not set reads 0. In the plain form
// only the WAVEFORMATEX part is filled, and cbSize 0 tells a reader not to look past it.
void MakeWaveFormat(const PcmFormat& f, bool extensible, WAVEFORMATEXTENSIBLE* out) {
    *out = WAVEFORMATEXTENSIBLE{};
    out->Format.nChannels = f.channels;
    out->Format.nSamplesPerSec = f.rate;
    out->Format.wBitsPerSample = f.bits;
    out->Format.nBlockAlign = static_cast<WORD>(f.BlockAlign());
    out->Format.nAvgBytesPerSec = f.BytesPerSec();
    if (extensible) {
        out->Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        out->Format.cbSize = 22;
        // A validBits of 0 stands for the container width, and a channelMask of 0 takes the
        // default mask for the channel count.
        out->Samples.wValidBitsPerSample = f.validBits ? f.validBits : f.bits;
        out->dwChannelMask = f.channelMask ? f.channelMask : DefaultChannelMask(f.channels);
        out->SubFormat = f.isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    } else {
        out->Format.wFormatTag = f.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        out->Format.cbSize = 0;
    }
}

// Unlike operator==, this ignores channelMask and treats validBits 0 as equal to bits. So {32
// bits, validBits 0} matches {32, 32} but not {32, 24}.
bool SameFormat(const PcmFormat& a, const PcmFormat& b) {
    return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits && a.isFloat == b.isFloat &&
           (a.validBits ? a.validBits : a.bits) == (b.validBits ? b.validBits : b.bits);
}

// ---------------------------------------------------------------------
// The notification thread.  It lives as long as the process.
namespace {

// A single worker with a FIFO queue: tasks run one at a time in the order they were posted.
struct LayerThread {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    std::thread::id id;

    // The id is read from the thread object before detach, because after detach no handle is left
    // to ask. OnLayerThread compares against it.
    LayerThread() {
        std::thread t([this] { Run(); });
        id = t.get_id();
        t.detach();
    }
    void Run() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lk(m);
                cv.wait(lk, [this] { return !tasks.empty(); });
                fn = std::move(tasks.front());
                tasks.pop_front();
            }
            // The task runs with the lock released, so it can post further tasks, and other
            // threads can post meanwhile, without blocking.
            fn();
        }
    }
};

// The worker thread starts on the first call, whether that is PostLayerTask or OnLayerThread.
LayerThread& Layer() {
    static LayerThread* t = new LayerThread;  // never destroyed: callbacks may run at exit
    return *t;
}

// m guards fns and next, and evm guards events. run is held for a whole delivery. pending is true
// while a DeliverEvents is queued and not yet running. bindm serializes RebindChangeListener, and
// bound is the backend that currently carries OnBackendEvent.
struct Subscribers {
    std::mutex m;              // the map
    std::recursive_mutex run;  // held while subscribers run
    std::map<int, std::function<void(const ChangeEvent&)>> fns;
    int next = 1;
    std::atomic<bool> pending{false};
    std::mutex evm;
    std::vector<ChangeEvent> events;
    Backend* bound = nullptr;
    std::mutex bindm;
};

Subscribers& Subs() {
    static Subscribers* s = new Subscribers;
    return *s;
}

// Takes every queued event and clears pending under evm in the same step. An event that arrives
// after the swap therefore queues a new delivery rather than being lost.
void DeliverEvents() {
    Subscribers& s = Subs();
    std::vector<ChangeEvent> evs;
    {
        std::lock_guard<std::mutex> lk(s.evm);
        evs.swap(s.events);
        s.pending = false;
    }
    // Coalesce: one event of each kind is enough, subscribers read the state anew.
    bool seen[3][2] = {};
    // Keeps the first event of each (kind, sink) pair, in arrival order. Sink DeviceChanged,
    // DevicesAddedOrRemoved, sink DeviceChanged gives two events.
    std::vector<ChangeEvent> uniq;
    for (const auto& e : evs) {
        if (seen[e.kind][e.sink ? 1 : 0]) continue;
        seen[e.kind][e.sink ? 1 : 0] = true;
        uniq.push_back(e);
    }
    // Held for the whole delivery, so RemoveChangeSubscriber, which locks it too, waits until this
    // delivery is over.
    std::lock_guard<std::recursive_mutex> run(s.run);
    // Subscribers are copied out under m and called without it, so a subscriber may add or remove
    // subscribers without blocking on m.
    std::vector<std::pair<int, std::function<void(const ChangeEvent&)>>> fns;
    {
        std::lock_guard<std::mutex> lk(s.m);
        for (auto& kv : s.fns) fns.emplace_back(kv.first, kv.second);
    }
    for (auto& [id, fn] : fns) {
        {
            std::lock_guard<std::mutex> lk(s.m);
            // Checked again before each call, so a subscriber removed during this delivery, for
            // instance by an earlier one, is skipped.
            if (!s.fns.count(id)) continue;
        }
        for (const auto& e : uniq) fn(e);
    }
}

// Runs on the backend's thread and only queues the event. The exchange posts a delivery only when
// none is pending, so a burst of events costs one DeliverEvents.
void OnBackendEvent(const ChangeEvent& e) {
    Subscribers& s = Subs();
    {
        std::lock_guard<std::mutex> lk(s.evm);
        s.events.push_back(e);
    }
    if (!s.pending.exchange(true)) PostLayerTask(DeliverEvents);
}

}  // namespace

void PostLayerTask(std::function<void()> fn) {
    LayerThread& t = Layer();
    {
        std::lock_guard<std::mutex> lk(t.m);
        t.tasks.push_back(std::move(fn));
    }
    t.cv.notify_one();
}

bool OnLayerThread() { return std::this_thread::get_id() == Layer().id; }

// Ids count up from 1 and are not reused. Adding the first subscriber binds the listener to the
// backend.
int AddChangeSubscriber(std::function<void(const ChangeEvent&)> fn) {
    Subscribers& s = Subs();
    int id;
    bool first;
    {
        std::lock_guard<std::mutex> lk(s.m);
        id = s.next++;
        first = s.fns.empty();
        s.fns[id] = std::move(fn);
    }
    if (first) RebindChangeListener();
    return id;
}

// An id that is not registered still goes through the wait. Removing the last subscriber unbinds
// the listener.
void RemoveChangeSubscriber(int id) {
    Subscribers& s = Subs();
    bool last;
    {
        std::lock_guard<std::mutex> lk(s.m);
        s.fns.erase(id);
        last = s.fns.empty();
    }
    // Wait for a delivery in progress (the recursive lock lets a subscriber
    // remove itself from inside).
    { std::lock_guard<std::recursive_mutex> run(s.run); }
    if (last) RebindChangeListener();
}

// Runs under bindm, so concurrent calls from Add, Remove and InstallBackend settle one after
// another, each reading the current state. Example: InstallBackend(test) while subscribers exist
// leaves bound as the server backend, which differs from now. The server backend's listener is
// cleared, and the test backend gets OnBackendEvent.
void RebindChangeListener() {
    Subscribers& s = Subs();
    std::lock_guard<std::mutex> bind(s.bindm);
    bool want;
    {
        std::lock_guard<std::mutex> lk(s.m);
        want = !s.fns.empty();
    }
    Backend* now = &GetBackend();
    if (s.bound && (s.bound != now || !want)) {
        s.bound->SetChangeListener(nullptr);
        s.bound = nullptr;
    }
    if (want && !s.bound) {
        now->SetChangeListener(OnBackendEvent);
        s.bound = now;
    }
}

// ---------------------------------------------------------------------
namespace {
std::mutex g_mapperMutex;
std::string g_mapperSource;
}  // namespace

std::string MapperSource() {
    std::lock_guard<std::mutex> lk(g_mapperMutex);
    return g_mapperSource;
}

void SetMapperSource(const std::string& id) {
    std::lock_guard<std::mutex> lk(g_mapperMutex);
    g_mapperSource = id;
}

namespace {
std::atomic<Backend*> g_installed{nullptr};
}  // namespace

// An atomic load, so a switch by InstallBackend is seen without a lock. Null falls back to the
// sound server.
Backend& GetBackend() {
    if (Backend* b = g_installed.load()) return *b;
    return PulseBackendInstance();
}

// Stores the backend before rebinding, so RebindChangeListener already sees the new one.
void InstallBackend(Backend* b) {
    g_installed = b;
    RebindChangeListener();
}

}  // namespace vraudio
