// The fake backend: devices in memory with a clock thread that produces
// capture data and consumes playback data at the devices' rate.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio/backend.h"
#include "tests/fakes/audio/fakeaudio.h"

namespace vraudio {
namespace {

using Clock = std::chrono::steady_clock;

// One stream's state, shared through shared_ptr by the FakeStream handle and the backend's stream
// list, so the clock thread can still deliver to it after the handle removed it from the list.
struct FakeStreamState {
    // Under the backend's lock.
    std::string deviceId;
    PcmFormat format;
    bool playback = false;
    bool running = false;
    bool failed = false;
    bool failPending = false;
    Err failure = Err::Ok;
    // Fractional byte allowance grown by elapsed time on each tick and spent in whole chunks or
    // blocks.
    double credit = 0;          // bytes the device may move
    uint64_t offset = 0;        // capture: bytes produced so far
    uint64_t chunk = 0;         // capture: chunks produced so far
    std::vector<BYTE> pending;  // playback: written, not played
    // Bytes of pending already played; the vector is only cleared once all of it has played.
    size_t pendingHead = 0;
    uint64_t written = 0;
    uint64_t played = 0;
    // Flush bumps it under cbm; progress captured with an older epoch is dropped before it reaches
    // the sink.
    std::atomic<uint64_t> epoch{0};  // bumped by Flush: older progress is void
    uint32_t fragment = 0;
    // Sink calls happen under cbm and only while alive.
    std::mutex cbm;
    // Cleared by Remove under cbm, so once a stream's destructor returns no sink callback for it
    // runs or will run.
    bool alive = true;
    CaptureSink* csink = nullptr;
    PlaybackSink* psink = nullptr;
};

class FakeBackend;

// The handle given to the engine; every call takes the backend's lock and answers with the stored
// failure once the stream has failed.
class FakeStream final : public Stream {
public:
    FakeStream(FakeBackend* be, std::shared_ptr<FakeStreamState> st) : m_be(be), m_st(std::move(st)) {}
    ~FakeStream() override;
    Err SetRunning(bool run) override;
    Err Flush() override;
    Err Write(const BYTE* data, size_t n) override;
    Err QueryPlayed(uint64_t* played) override;

private:
    FakeBackend* m_be;
    std::shared_ptr<FakeStreamState> m_st;
};

// Devices and streams sit in m_cfg and m_streams under m; one clock thread, started by the
// constructor and joined by the destructor, moves the data.
class FakeBackend final : public Backend {
public:
    explicit FakeBackend(const FakeAudioConfig& cfg) : m_cfg(cfg) {
        // A device configured without volumes gets one volume of 1.0 per channel, and at least one
        // even when the channel count is 0 or less.
        for (auto& d : m_cfg.devices)
            if (d.volume.empty()) d.volume.assign(std::max<int>(1, d.format.nChannels), 1.0f);
        m_thread = std::thread([this] { Run(); });
    }
    ~FakeBackend() override {
        {
            // m_quit is set under m and the thread woken, so its 5 ms wait ends at once and it
            // leaves the loop.
            std::lock_guard<std::mutex> lk(m);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    // A device not in the configuration opens; a configured error wins; an empty format list
    // accepts any format; otherwise the format must equal one listed.
    MMRESULT WaveOpenResult(const DeviceInfo& dev, const PcmFormat& f) override {
        std::lock_guard<std::mutex> lk(m);
        const FakeAudioDevice* d = FindLocked(dev.id, dev.sink);
        if (!d) return MMSYSERR_NOERROR;
        if (d->waveOpenError != MMSYSERR_NOERROR) return d->waveOpenError;
        if (d->waveFormats.empty()) return MMSYSERR_NOERROR;
        for (const auto& w : d->waveFormats) {
            PcmFormat p;
            if (ParseFormat(&w, &p) && SameFormat(p, f)) return MMSYSERR_NOERROR;
        }
        return WAVERR_BADFORMAT;
    }
    HRESULT ActivateResult(const DeviceInfo& dev) override {
        std::lock_guard<std::mutex> lk(m);
        const FakeAudioDevice* d = FindLocked(dev.id, dev.sink);
        return d ? d->activateError : S_OK;
    }
    // With otherFormats nonzero, only the device's own format initializes.
    HRESULT InitializeResult(const DeviceInfo& dev, const PcmFormat& f) override {
        std::lock_guard<std::mutex> lk(m);
        const FakeAudioDevice* d = FindLocked(dev.id, dev.sink);
        if (!d) return S_OK;
        if (FAILED(d->initializeError)) return d->initializeError;
        if (d->otherFormats != 0 && !SameFormat(f, dev.format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        return S_OK;
    }
    // otherFormats 0 answers S_OK, 1 answers S_FALSE, any other value answers unsupported.
    HRESULT FormatSupport(const DeviceInfo& dev, const PcmFormat&) override {
        std::lock_guard<std::mutex> lk(m);
        const FakeAudioDevice* d = FindLocked(dev.id, dev.sink);
        if (!d || d->otherFormats == 0) return S_OK;
        return d->otherFormats == 1 ? S_FALSE : AUDCLNT_E_UNSUPPORTED_FORMAT;
    }

    Err Devices(std::vector<DeviceInfo>* devices, std::string* defaultSink, std::string* defaultSource) override {
        std::lock_guard<std::mutex> lk(m);
        if (m_cfg.noServer) return Err::NoServer;
        std::vector<DeviceInfo> out;
        uint32_t idx = 0;
        for (const auto& d : m_cfg.devices) {
            DeviceInfo i;
            i.id = d.id;
            i.name = d.name;
            i.sink = !d.capture;
            i.monitor = d.capture && d.monitor;
            i.monitorOf = d.monitorOf;
            // A device whose format does not parse is listed as 44.1 kHz stereo 16-bit.
            if (!ParseFormat(&d.format, &i.format)) i.format = PcmFormat{44100, 2, 16, 16, false, 3};
            i.state = d.state;
            i.index = idx++;
            out.push_back(std::move(i));
        }
        // Each sink gets the id of the monitor source that names it in monitorOf; with several,
        // the last one wins.
        for (auto& i : out)
            if (i.sink)
                for (const auto& s : out)
                    if (s.monitor && s.monitorOf == i.id) i.monitorSource = s.id;
        // The stable sort puts all sinks first while keeping configuration order within each
        // group; index still holds the position in the configuration.
        std::stable_sort(out.begin(), out.end(), [](const DeviceInfo& a, const DeviceInfo& b) { return a.sink && !b.sink; });
        if (defaultSink) *defaultSink = DefaultLocked(true);
        if (defaultSource) *defaultSource = DefaultLocked(false);
        if (devices) *devices = std::move(out);
        return Err::Ok;
    }

    Err GetVolume(const std::string& id, bool sink, VolumeInfo* v) override {
        std::lock_guard<std::mutex> lk(m);
        if (m_cfg.noServer) return Err::NoServer;
        FakeAudioDevice* d = FindLocked(id, sink);
        if (!d) return Err::NoDevice;
        v->channels = d->volume;
        v->muted = d->muted;
        return Err::Ok;
    }

    // Only as many channels as both lists hold are set: two values for a device of one channel set
    // just the first.
    Err SetVolume(const std::string& id, bool sink, const std::vector<float>* vol, const bool* muted) override {
        {
            std::lock_guard<std::mutex> lk(m);
            if (m_cfg.noServer) return Err::NoServer;
            FakeAudioDevice* d = FindLocked(id, sink);
            if (!d) return Err::NoDevice;
            if (vol) {
                for (size_t i = 0; i < d->volume.size() && i < vol->size(); ++i) d->volume[i] = (*vol)[i];
            }
            if (muted) d->muted = *muted;
        }
        // The listener is called after m is released, so it can call back into the backend, such
        // as Devices, without blocking on m.
        Notify(ChangeEvent::DeviceChanged, sink);
        return Err::Ok;
    }

    // An empty id opens the default device of the direction; only an active device opens.
    Err Open(const std::string& id, const PcmFormat& f, uint32_t bytes, bool playback, bool startHeld, CaptureSink* cs,
             PlaybackSink* ps, std::unique_ptr<Stream>* out) {
        std::lock_guard<std::mutex> lk(m);
        if (m_cfg.noServer) return Err::NoServer;
        std::string dev = id.empty() ? DefaultLocked(playback) : id;
        FakeAudioDevice* d = FindLocked(dev, playback);
        if (!d) return Err::NoDevice;
        if (d->state != DEVICE_STATE_ACTIVE) return Err::Invalidated;
        auto st = std::make_shared<FakeStreamState>();
        st->deviceId = dev;
        st->format = f;
        st->playback = playback;
        st->running = playback && !startHeld;
        // The fragment is at least one block, even when 0 bytes were asked for.
        st->fragment = std::max<uint32_t>(bytes, f.BlockAlign());
        st->csink = cs;
        st->psink = ps;
        m_streams.push_back(st);
        *out = std::make_unique<FakeStream>(this, st);
        return Err::Ok;
    }

    Err OpenCapture(const std::string& id, const PcmFormat& f, uint32_t fragmentBytes, CaptureSink* sink,
                    std::unique_ptr<Stream>* out) override {
        // Capture streams always open held; SetRunning starts them.
        return Open(id, f, fragmentBytes, false, true, sink, nullptr, out);
    }
    Err OpenPlayback(const std::string& id, const PcmFormat& f, uint32_t bufferBytes, bool startHeld,
                     PlaybackSink* sink, std::unique_ptr<Stream>* out) override {
        return Open(id, f, bufferBytes, true, startHeld, nullptr, sink, out);
    }

    void SetChangeListener(std::function<void(const ChangeEvent&)> fn) override {
        std::lock_guard<std::mutex> lk(m_listenerMutex);
        m_listener = std::move(fn);
    }

    // The listener runs with m_listenerMutex held, so SetChangeListener waits for a call in
    // progress to return.
    void Notify(ChangeEvent::Kind kind, bool sink) {
        std::lock_guard<std::mutex> lk(m_listenerMutex);
        if (!m_listener) return;
        ChangeEvent ev;
        ev.kind = kind;
        ev.sink = sink;
        m_listener(ev);
    }

    // --- for FakeStream and the test functions ---
    std::mutex m;
    // The stream first leaves the list under m, so the clock stops taking it up; then alive is
    // cleared under cbm, which waits for any delivery already under way.
    void Remove(const std::shared_ptr<FakeStreamState>& st) {
        {
            std::lock_guard<std::mutex> lk(m);
            m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), st), m_streams.end());
        }
        std::lock_guard<std::mutex> cb(st->cbm);
        st->alive = false;
    }
    bool NoServerLocked() const { return m_cfg.noServer; }
    // Takes no lock: its only caller, the clock thread, already holds m.
    void AppendRendered(const std::string& id, const BYTE* p, size_t n) {
        auto& v = m_rendered[id];
        v.insert(v.end(), p, p + n);
    }
    // A copy of everything played on the device so far; an unknown id gets an empty entry.
    std::vector<BYTE> Rendered(const std::string& id) {
        std::lock_guard<std::mutex> lk(m);
        return m_rendered[id];
    }
    void ClearRendered(const std::string& id) {
        std::lock_guard<std::mutex> lk(m);
        m_rendered[id].clear();
    }
    // The sink with this id is tried first, so when a sink and a source share an id, only the sink
    // changes.
    void ExternalVolume(const std::string& id, float vol, bool muted) {
        bool sink = false;
        {
            std::lock_guard<std::mutex> lk(m);
            FakeAudioDevice* d = FindLocked(id, true);
            if (d) {
                sink = true;
            } else {
                d = FindLocked(id, false);
            }
            if (!d) return;
            std::fill(d->volume.begin(), d->volume.end(), vol);
            d->muted = muted;
        }
        Notify(ChangeEvent::DeviceChanged, sink);
    }
    // Only the first device with the id changes; the stream marking that follows runs even when no
    // device matched.
    void SetState(const std::string& id, DWORD state, bool remove) {
        bool sink = false;
        {
            std::lock_guard<std::mutex> lk(m);
            for (size_t i = 0; i < m_cfg.devices.size(); ++i) {
                if (m_cfg.devices[i].id != id) continue;
                sink = !m_cfg.devices[i].capture;
                if (remove)
                    m_cfg.devices.erase(m_cfg.devices.begin() + static_cast<long>(i));
                else
                    m_cfg.devices[i].state = state;
                break;
            }
            // Each open stream on the device that is removed or leaves the active state fails with
            // Invalidated, and failPending has the clock thread report that once to its sinks.
            if (remove || state != DEVICE_STATE_ACTIVE)
                for (auto& st : m_streams)
                    if (st->deviceId == id && !st->failed) {
                        st->failed = true;
                        st->failPending = true;
                        st->failure = Err::Invalidated;
                    }
        }
        Notify(remove ? ChangeEvent::DevicesAddedOrRemoved : ChangeEvent::DeviceChanged, sink);
    }
    bool MixerCount(UINT* n) override {
        std::lock_guard<std::mutex> lk(m);
        if (m_cfg.mixers.empty()) return false;
        *n = static_cast<UINT>(m_cfg.mixers.size());
        return true;
    }
    // An id past the configured mixers gives false and leaves out untouched.
    bool GetMixer(UINT id, MixerModelDevice* out) override {
        std::lock_guard<std::mutex> lk(m);
        if (id >= m_cfg.mixers.size()) return false;
        *out = m_cfg.mixers[id];
        if (out->name.empty()) out->name = L"Fake Mixer";
        return true;
    }
    bool PutMixer(UINT id, const MixerModelDevice& in) override {
        std::lock_guard<std::mutex> lk(m);
        if (id >= m_cfg.mixers.size()) return false;
        m_cfg.mixers[id] = in;
        return true;
    }

private:
    // The configured default when a device of that direction has its id; else the first device of
    // the direction that is not a monitor source; else an empty string.
    std::string DefaultLocked(bool sink) const {
        const std::string& want = sink ? m_cfg.defaultSink : m_cfg.defaultSource;
        for (const auto& d : m_cfg.devices)
            if (d.capture != sink && d.id == want) return d.id;
        for (const auto& d : m_cfg.devices)
            if (d.capture != sink && !(d.capture && d.monitor)) return d.id;
        return std::string();
    }
    // A capture device is found only with sink false and a playback device only with sink true.
    FakeAudioDevice* FindLocked(const std::string& id, bool sink) {
        for (auto& d : m_cfg.devices)
            if (d.id == id && d.capture != sink) return &d;
        return nullptr;
    }
    const FakeAudioDevice* FindAnyLocked(const std::string& id) const {
        for (const auto& d : m_cfg.devices)
            if (d.id == id) return &d;
        return nullptr;
    }

    // What one tick owes one stream, gathered under m and handed to the sinks after m is released.
    struct Delivery {
        std::shared_ptr<FakeStreamState> st;
        std::vector<std::pair<std::vector<BYTE>, bool>> chunks;  // data, hole
        uint64_t played = 0;
        uint64_t epoch = 0;
        bool progress = false;
        bool fail = false;
    };

    // Wakes about every 5 ms, or at once on quit, and gives each running stream the bytes its rate
    // allows for the time passed.
    void Run() {
        auto last = Clock::now();
        std::unique_lock<std::mutex> lk(m);
        while (!m_quit) {
            m_cv.wait_for(lk, std::chrono::milliseconds(5));
            if (m_quit) break;
            auto now = Clock::now();
            // Scaled by speed: at 2, each real second counts as two seconds of sound.
            double dt = std::chrono::duration<double>(now - last).count() * m_cfg.speed;
            last = now;
            std::vector<Delivery> work;
            for (auto& st : m_streams) {
                Delivery dv;
                dv.st = st;
                // A pending failure is handed on once, ahead of the failed check that then skips
                // the stream for good.
                if (st->failPending) {
                    st->failPending = false;
                    dv.fail = true;
                    work.push_back(std::move(dv));
                    continue;
                }
                if (st->failed || !st->running) continue;
                const uint32_t ba = st->format.BlockAlign();
                // At 44.1 kHz stereo 16-bit (176400 bytes a second), a 5 ms tick adds 882 bytes.
                st->credit += dt * st->format.BytesPerSec();
                if (!st->playback) {
                    const FakeAudioDevice* d = FindAnyLocked(st->deviceId);
                    // Capture moves 10 ms chunks: 44100 / 100 × 4 = 1764 bytes, so a 5 ms tick
                    // yields a chunk about every other tick.
                    const uint32_t chunkBytes = std::max<uint32_t>(ba, st->format.rate / 100 * ba);
                    while (st->credit >= chunkBytes) {
                        st->credit -= chunkBytes;
                        // Chunks count from 1, so holeEvery 3 makes chunks 3, 6, 9 and so on
                        // holes; d is null once the device is gone from the configuration.
                        bool hole = d && d->holeEvery && ((st->chunk + 1) % d->holeEvery) == 0;
                        std::vector<BYTE> buf;
                        if (!hole) {
                            buf.resize(chunkBytes);
                            if (m_cfg.fill)
                                m_cfg.fill(st->deviceId, buf.data(), chunkBytes, st->offset);
                            else
                                for (size_t i = 0; i < chunkBytes; ++i)
                                    buf[i] = static_cast<BYTE>((st->offset + i + 1) & 0xFF);
                        } else {
                            buf.resize(chunkBytes);  // size only; delivered as a hole
                        }
                        // Holes advance the offset as well, so the data after a hole stays at its
                        // place in the stream.
                        st->offset += chunkBytes;
                        st->chunk++;
                        dv.chunks.emplace_back(std::move(buf), hole);
                    }
                } else {
                    size_t avail = st->pending.size() - st->pendingHead;
                    // Playback moves whole blocks only; the leftover fraction stays in credit.
                    size_t can = static_cast<size_t>(st->credit) / ba * ba;
                    size_t n = std::min(avail, can);
                    if (avail == 0) st->credit = 0;  // an idle device does not save up time
                    if (n) {
                        AppendRendered(st->deviceId, st->pending.data() + st->pendingHead, n);
                        st->pendingHead += n;
                        st->credit -= static_cast<double>(n);
                        st->played += n;
                        if (st->pendingHead == st->pending.size()) {
                            st->pending.clear();
                            st->pendingHead = 0;
                        }
                        dv.played = st->played;
                        dv.epoch = st->epoch;
                        dv.progress = true;
                    }
                }
                if (!dv.chunks.empty() || dv.progress) work.push_back(std::move(dv));
            }
            // The sinks are called without m, so they can call the stream's methods, which take m,
            // from inside the callback.
            lk.unlock();
            for (auto& dv : work) {
                std::lock_guard<std::mutex> cb(dv.st->cbm);
                if (!dv.st->alive) continue;
                if (dv.fail) {
                    if (dv.st->csink) dv.st->csink->OnStreamFailed(Err::Invalidated);
                    if (dv.st->psink) dv.st->psink->OnStreamFailed(Err::Invalidated);
                    continue;
                }
                for (auto& [buf, hole] : dv.chunks)
                    if (dv.st->csink) dv.st->csink->OnCaptured(hole ? nullptr : buf.data(), buf.size());
                // Progress is handed on only if no Flush came between the snapshot and now.
                if (dv.progress && dv.st->psink && dv.epoch == dv.st->epoch) dv.st->psink->OnPlayed(dv.played);
            }
            lk.lock();
        }
    }

    FakeAudioConfig m_cfg;
    std::vector<std::shared_ptr<FakeStreamState>> m_streams;
    std::map<std::string, std::vector<BYTE>> m_rendered;
    std::condition_variable m_cv;
    bool m_quit = false;
    std::thread m_thread;
    std::mutex m_listenerMutex;
    std::function<void(const ChangeEvent&)> m_listener;
};

// The state may outlive the handle while the clock thread still holds it in its work list.
FakeStream::~FakeStream() { m_be->Remove(m_st); }

Err FakeStream::SetRunning(bool run) {
    std::lock_guard<std::mutex> lk(m_be->m);
    if (m_be->NoServerLocked()) return Err::NoServer;
    if (m_st->failed) return m_st->failure;
    m_st->running = run;
    return Err::Ok;
}

// Played counts restart at 0 after a flush, which is why older progress is voided by the epoch.
Err FakeStream::Flush() {
    std::lock_guard<std::mutex> lk(m_be->m);
    if (m_be->NoServerLocked()) return Err::NoServer;
    if (m_st->failed) return m_st->failure;
    m_st->pending.clear();
    m_st->pendingHead = 0;
    m_st->written = 0;
    m_st->played = 0;
    std::lock_guard<std::mutex> cb(m_st->cbm);  // no progress of before is being delivered
    ++m_st->epoch;
    return Err::Ok;
}

Err FakeStream::Write(const BYTE* data, size_t n) {
    std::lock_guard<std::mutex> lk(m_be->m);
    if (m_be->NoServerLocked()) return Err::NoServer;
    if (m_st->failed) return m_st->failure;
    // Null data writes silence: 0x80 for unsigned 8-bit samples, 0 for all others.
    if (data)
        m_st->pending.insert(m_st->pending.end(), data, data + n);
    else
        m_st->pending.insert(m_st->pending.end(), n, m_st->format.bits == 8 && !m_st->format.isFloat ? 0x80 : 0);
    m_st->written += n;
    return Err::Ok;
}

// Bytes played since the last Flush.
Err FakeStream::QueryPlayed(uint64_t* played) {
    std::lock_guard<std::mutex> lk(m_be->m);
    if (m_be->NoServerLocked()) return Err::NoServer;
    if (m_st->failed) return m_st->failure;
    *played = m_st->played;
    return Err::Ok;
}

// g_fake owns the backend under g_fakeMutex; g_fakePtr lets the accessor functions below read it
// without taking that mutex.
std::mutex g_fakeMutex;
std::unique_ptr<FakeBackend> g_fake;
std::atomic<FakeBackend*> g_fakePtr{nullptr};

}  // namespace

}  // namespace vraudio

using vraudio::g_fake;
using vraudio::g_fakeMutex;
using vraudio::g_fakePtr;

// A null config removes the fake; the new backend, or null, is installed before the old one is
// destroyed.
void AudioUseFakeBackend(const FakeAudioConfig* config) {
    std::lock_guard<std::mutex> lk(g_fakeMutex);
    std::unique_ptr<vraudio::FakeBackend> old = std::move(g_fake);
    if (config) g_fake = std::make_unique<vraudio::FakeBackend>(*config);
    g_fakePtr = g_fake.get();
    vraudio::InstallBackend(g_fake.get());
    // Let the notification thread finish with the old backend first.
    old.reset();
}

bool AudioFakeActive() { return g_fakePtr.load() != nullptr; }

// Empty when no fake backend is installed.
std::vector<BYTE> AudioFakeRendered(const std::string& deviceId) {
    auto* f = g_fakePtr.load();
    return f ? f->Rendered(deviceId) : std::vector<BYTE>();
}

void AudioFakeClearRendered(const std::string& deviceId) {
    if (auto* f = g_fakePtr.load()) f->ClearRendered(deviceId);
}

void AudioFakeSetVolume(const std::string& deviceId, float volume, bool muted) {
    if (auto* f = g_fakePtr.load()) f->ExternalVolume(deviceId, volume, muted);
}

void AudioFakeSetState(const std::string& deviceId, DWORD state) {
    if (auto* f = g_fakePtr.load()) f->SetState(deviceId, state, false);
}

// Removal passes state 0, which SetState ignores when remove is true.
void AudioFakeRemoveDevice(const std::string& deviceId) {
    if (auto* f = g_fakePtr.load()) f->SetState(deviceId, 0, true);
}

// A default-constructed device when no fake is installed or the id is past the configured mixers.
FakeMixerDevice AudioFakeMixer(UINT mixerId) {
    FakeMixerDevice d;
    if (auto* f = g_fakePtr.load()) f->GetMixer(mixerId, &d);
    return d;
}
