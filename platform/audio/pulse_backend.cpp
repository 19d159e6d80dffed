// The sound-server backend, built as libvrpulse.so (loaded on first use,
// so that the window shows before the sound server's client library is
// mapped): one process-wide connection on one threaded main loop.  Every
// wait for the server is bounded; a connection that broke is made anew by
// the next call (and, while somebody listens for changes, by a retry
// timer).
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio/backend.h"
#include "platform/text.h"

namespace vraudio {
namespace {

// Upper bound on how long EnsureLocked blocks waiting for a new context to reach READY, FAILED or
// TERMINATED; when it runs out the call reports NoServer and the attempt carries on in the
// background.
constexpr int kConnectTimeoutMs = 3000;
// Bound for every single request to the server (stream connect, cork, flush, timing, volume,
// listing), passed as the ms argument of WaitLocked or RunOpLocked.
constexpr int kOpTimeoutMs = 3000;
// Period in microseconds of a playback stream's timer, which asks for timing info and turns it
// into OnPlayed reports, about a hundred times a second.
constexpr int kTimingPeriodUs = 10000;
// Delay in microseconds between reconnect attempts while a listener is set, so a lost server is
// retried once a second.
constexpr int kRetryPeriodUs = 1000000;

class PulseStream;

// The one main loop; callbacks wake the waiting caller through it.
pa_threaded_mainloop* g_ml = nullptr;
// Wakes every caller blocked in pa_threaded_mainloop_wait so it re-checks its condition; the 0
// means the signaller does not wait for the woken thread to accept. It does nothing if no loop was
// made.
void Wake() {
    if (g_ml) pa_threaded_mainloop_signal(g_ml, 0);
}

class PulseBackend final : public Backend {
public:
    // On a failed start m_ml ends null, and BeginConnect, SetChangeListener and EnsureLocked then
    // do nothing or report NoServer.
    PulseBackend() {
        m_ml = pa_threaded_mainloop_new();
        g_ml = m_ml;
        if (m_ml) {
            pa_threaded_mainloop_set_name(m_ml, "vr-sound");
            if (pa_threaded_mainloop_start(m_ml) < 0) {
                pa_threaded_mainloop_free(m_ml);
                m_ml = nullptr;
            }
        }
    }

    Err Devices(std::vector<DeviceInfo>* devices, std::string* defaultSink, std::string* defaultSource) override;
    Err GetVolume(const std::string& id, bool sink, VolumeInfo* v) override;
    Err SetVolume(const std::string& id, bool sink, const std::vector<float>* vol, const bool* muted) override;
    Err OpenCapture(const std::string& id, const PcmFormat& f, uint32_t fragmentBytes, CaptureSink* sink,
                    std::unique_ptr<Stream>* out) override;
    Err OpenPlayback(const std::string& id, const PcmFormat& f, uint32_t bufferBytes, bool startHeld, PlaybackSink* sink,
                     std::unique_ptr<Stream>* out) override;
    void SetChangeListener(std::function<void(const ChangeEvent&)> fn) override;
    void BeginConnect() override;

    // --- used by the streams (all under the main loop lock) ---
    pa_threaded_mainloop* Loop() const { return m_ml; }
    // Streams use this to tell a stream that broke while the server stays (Invalidated) from a
    // lost server (NoServer).
    bool Ready() const { return m_ctx && pa_context_get_state(m_ctx) == PA_CONTEXT_READY; }
    // Must be called with the loop lock held; it returns whether done() holds when the wait ends,
    // either because done() became true or because ms ran out.
    bool WaitLocked(const std::function<bool()>& done, int ms);
    // Runs an operation and waits for *done (set by its callback).
    bool RunOpLocked(pa_operation* o, const bool* done, int ms);

    void Lock() { pa_threaded_mainloop_lock(m_ml); }
    void Unlock() { pa_threaded_mainloop_unlock(m_ml); }

private:
    Err EnsureLocked();
    void StartConnectLocked();
    // Starts connecting unless the connection is there or on its way.
    void ConnectUnlessUnderwayLocked();
    void DropContextLocked();
    void SubscribeLocked();
    void ArmRetryLocked();
    static void ContextStateCb(pa_context* c, void* ud);
    static void SubscribeCb(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* ud);
    static void RetryCb(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* ud);

    // The loop every context, stream and timer callback runs on; null when it could not be made or
    // started.
    pa_threaded_mainloop* m_ml = nullptr;
    // The current connection; null when none is being made. It is replaced whole by
    // StartConnectLocked and never reused after a failure.
    pa_context* m_ctx = nullptr;
    // The pending reconnect timer, kept so that at most one is armed at a time.
    pa_time_event* m_retry = nullptr;
    // Called from the loop thread, under the loop lock, for each change event and each connect or
    // disconnect; an empty function also stops the retry timer.
    std::function<void(const ChangeEvent&)> m_listener;
    // The device listing last fetched, kept while no event of the server
    // says a device or a default changed: a start asks for it many times
    // over.  m_devicesChanged counts those events and new connections;
    // m_subscribed: this connection has asked for them.
    struct Listing {
        // Set only by Devices when the fetch completed with no change counted meanwhile.
        bool valid = false;
        // The value of m_devicesChanged that the kept listing was fetched under; any later event
        // makes them differ.
        uint64_t generation = 0;
        std::vector<DeviceInfo> devices;
        std::string defaultSink, defaultSource;
    } m_listing;
    // Raised on every subscribed event and on each READY, FAILED or TERMINATED of the context, so
    // a new connection also invalidates the kept listing.
    uint64_t m_devicesChanged = 0;
    // Cleared on each context state change that ends or starts a connection, so a listing is never
    // trusted across connections.
    bool m_subscribed = false;
    bool ListingStillTrueLocked();
};

// Holds the loop lock for a whole public call; callbacks run on the loop thread under the same
// lock, so they never interleave with the body.
struct MlGuard {
    explicit MlGuard(PulseBackend* b) : be(b) { be->Lock(); }
    ~MlGuard() { be->Unlock(); }
    PulseBackend* be;
};

// ---------------------------------------------------------------------
// Formats
bool ToPa(const PcmFormat& f, pa_sample_spec* ss, pa_channel_map* map) {
    // Float formats always map to 32-bit little-endian float, whatever f.bits says.
    if (f.isFloat) {
        ss->format = PA_SAMPLE_FLOAT32LE;
    } else {
        switch (f.bits) {
        case 8: ss->format = PA_SAMPLE_U8; break;
        case 16: ss->format = PA_SAMPLE_S16LE; break;
        case 24: ss->format = PA_SAMPLE_S24LE; break;
        // A 32-bit container with 24 valid bits maps to the padded 24-bit format; any other
        // validBits is taken as full 32-bit.
        case 32: ss->format = (f.validBits == 24) ? PA_SAMPLE_S24_32LE : PA_SAMPLE_S32LE; break;
        // Widths other than 8, 16, 24 and 32 (for example 12) are refused, and the stream open
        // then fails with BadFormat.
        default: return false;
        }
    }
    ss->rate = f.rate;
    ss->channels = static_cast<uint8_t>(f.channels);
    // The library check rejects a spec whose rate, channel count or format it does not accept, for
    // example zero channels.
    if (!pa_sample_spec_valid(ss)) return false;
    pa_channel_map_init(map);
    if (f.channels == 1) {
        pa_channel_map_init_mono(map);
        return true;
    }
    // Positions are taken from the mask's set bits in ascending order until one is found per
    // channel. For example, mask 0x3 with 2 channels gives FL, FR, and mask 0x3F with 2 channels
    // also gives FL, FR, because the loop stops at n == channels.
    if (f.channelMask) {
        // Indexed by bit position: entry b is the speaker of mask bit b. 18 entries match the loop
        // bound below.
        static const pa_channel_position_t bits[] = {
            PA_CHANNEL_POSITION_FRONT_LEFT,  PA_CHANNEL_POSITION_FRONT_RIGHT,          PA_CHANNEL_POSITION_FRONT_CENTER,
            PA_CHANNEL_POSITION_LFE,         PA_CHANNEL_POSITION_REAR_LEFT,            PA_CHANNEL_POSITION_REAR_RIGHT,
            PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
            PA_CHANNEL_POSITION_REAR_CENTER, PA_CHANNEL_POSITION_SIDE_LEFT,            PA_CHANNEL_POSITION_SIDE_RIGHT,
            PA_CHANNEL_POSITION_TOP_CENTER,  PA_CHANNEL_POSITION_TOP_FRONT_LEFT,       PA_CHANNEL_POSITION_TOP_FRONT_CENTER,
            PA_CHANNEL_POSITION_TOP_FRONT_RIGHT, PA_CHANNEL_POSITION_TOP_REAR_LEFT,    PA_CHANNEL_POSITION_TOP_REAR_CENTER,
            PA_CHANNEL_POSITION_TOP_REAR_RIGHT};
        unsigned n = 0;
        for (unsigned b = 0; b < 18 && n < f.channels; ++b)
            if (f.channelMask & (1u << b)) map->map[n++] = bits[b];
        // Too few set bits for the channel count (mask 0x3 with 4 channels leaves n at 2) falls
        // through to the standard wave-format map for that count.
        if (n == f.channels) {
            map->channels = static_cast<uint8_t>(n);
            return true;
        }
    }
    // Also covers a zero mask. The library call returns null when it cannot build a map for this
    // many channels, and the open then fails with BadFormat.
    if (!pa_channel_map_init_extend(map, f.channels, PA_CHANNEL_MAP_WAVEEX)) return false;
    return true;
}

PcmFormat FromPa(const pa_sample_spec& ss, const pa_channel_map& map) {
    PcmFormat f;
    f.rate = ss.rate;
    f.channels = ss.channels;
    switch (ss.format) {
    case PA_SAMPLE_U8: f.bits = 8; break;
    case PA_SAMPLE_S24LE: case PA_SAMPLE_S24BE: f.bits = 24; break;
    case PA_SAMPLE_S32LE: case PA_SAMPLE_S32BE: f.bits = 32; break;
    case PA_SAMPLE_S24_32LE: case PA_SAMPLE_S24_32BE: f.bits = 32; f.validBits = 24; break;
    case PA_SAMPLE_FLOAT32LE: case PA_SAMPLE_FLOAT32BE: f.bits = 32; f.isFloat = true; break;
    // Every other sample format, including 16-bit and companded ones, is reported as 16 bits.
    default: f.bits = 16; break;
    }
    // Only the padded 24-bit formats set validBits above; all others get validBits equal to bits.
    if (!f.validBits) f.validBits = f.bits;
    uint32_t mask = 0;
    // Builds a wave-format speaker mask from the map: FL, FR gives 0x3, and mono gives 0x4 (mono
    // and front centre share that bit).
    for (unsigned i = 0; i < map.channels; ++i) {
        uint32_t bit = 0;
        switch (map.map[i]) {
        case PA_CHANNEL_POSITION_FRONT_LEFT: bit = 0x1; break;
        case PA_CHANNEL_POSITION_FRONT_RIGHT: bit = 0x2; break;
        case PA_CHANNEL_POSITION_MONO: case PA_CHANNEL_POSITION_FRONT_CENTER: bit = 0x4; break;
        case PA_CHANNEL_POSITION_LFE: bit = 0x8; break;
        case PA_CHANNEL_POSITION_REAR_LEFT: bit = 0x10; break;
        case PA_CHANNEL_POSITION_REAR_RIGHT: bit = 0x20; break;
        case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER: bit = 0x40; break;
        case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER: bit = 0x80; break;
        case PA_CHANNEL_POSITION_REAR_CENTER: bit = 0x100; break;
        case PA_CHANNEL_POSITION_SIDE_LEFT: bit = 0x200; break;
        case PA_CHANNEL_POSITION_SIDE_RIGHT: bit = 0x400; break;
        default: break;
        }
        // One position with no bit here (an aux or top position, say) or a repeated bit makes the
        // whole mask 0, rather than a mask that names the wrong speakers.
        if (!bit || (mask & bit)) {
            mask = 0;
            break;
        }
        mask |= bit;
    }
    f.channelMask = mask;
    return f;
}

// A device counts as unplugged only when it has ports, one is active, and that one reports not
// available; an unknown availability is treated as active.
DWORD PortState(uint32_t nPorts, const void* activePort, int available) {
    if (nPorts > 0 && activePort && available == PA_PORT_AVAILABLE_NO) return DEVICE_STATE_UNPLUGGED;
    return DEVICE_STATE_ACTIVE;
}

// One entry per channel, scaled so PA_VOLUME_NORM is 1.0; boosted volumes come out above 1.0.
std::vector<float> FromCVolume(const pa_cvolume& cv) {
    std::vector<float> v(cv.channels);
    for (unsigned i = 0; i < cv.channels; ++i) v[i] = static_cast<float>(cv.values[i]) / PA_VOLUME_NORM;
    return v;
}

// ---------------------------------------------------------------------
// Streams
class PulseStream final : public Stream {
public:
    PulseStream(PulseBackend* be, bool playback, const PcmFormat& f) : m_be(be), m_playback(playback), m_format(f) {}
    // Takes the loop lock so no callback of this stream can run on the loop thread while it is
    // torn down.
    ~PulseStream() override {
        MlGuard g(m_be);
        DestroyLocked();
    }

    // Runs under the loop lock and blocks until the stream is READY, has failed, or kOpTimeoutMs
    // has passed. The sinks are stored before any callback can be set up.
    Err ConnectLocked(pa_context* ctx, const std::string& id, uint32_t bytes, bool startHeld, CaptureSink* cs,
                      PlaybackSink* ps) {
        m_csink = cs;
        m_psink = ps;
        pa_sample_spec ss;
        pa_channel_map map;
        if (!ToPa(m_format, &ss, &map)) return Err::BadFormat;
        m_s = pa_stream_new(ctx, m_playback ? "Playback" : "Recording", &ss, &map);
        if (!m_s) return Err::Failed;
        pa_stream_set_state_callback(m_s, StateCb, this);
        pa_buffer_attr attr;
        // -1 in each field lets the server choose; only tlength (playback) or fragsize (capture)
        // is set below.
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        // An empty id connects to the server's default device, and the stream may be moved with
        // it. A named device gets DONT_MOVE, so its loss ends the stream rather than moving it
        // elsewhere.
        const char* dev = id.empty() ? nullptr : id.c_str();
        int flags = id.empty() ? 0 : PA_STREAM_DONT_MOVE;
        int rc;
        m_held = startHeld;
        if (m_playback) {
            // The device keeps about the buffer's length queued, so that
            // "played" means heard and a sink without other streams does
            // not fall back to its longest latency.
            attr.tlength = bytes;
            flags |= PA_STREAM_ADJUST_LATENCY;
            if (startHeld) flags |= PA_STREAM_START_CORKED;
            rc = pa_stream_connect_playback(m_s, dev, &attr, static_cast<pa_stream_flags_t>(flags), nullptr, nullptr);
        } else {
            attr.fragsize = bytes;
            // A capture always starts held, whatever startHeld says; its sound flows only after
            // SetRunning(true).
            m_held = true;
            flags |= PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY;
            // The read callback is set before connecting, so the first fragment cannot arrive
            // without a handler.
            pa_stream_set_read_callback(m_s, ReadCb, this);
            rc = pa_stream_connect_record(m_s, dev, &attr, static_cast<pa_stream_flags_t>(flags));
        }
        // A connect that could not even be sent is mapped from the context's error.
        if (rc < 0) return ErrorFromContext(ctx);
        m_be->WaitLocked(
            [this] {
                pa_stream_state_t st = pa_stream_get_state(m_s);
                return st == PA_STREAM_READY || st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED;
            },
            kOpTimeoutMs);
        // A timeout leaves the stream still creating; that too is an error here, and the caller's
        // DestroyLocked then disconnects it.
        if (pa_stream_get_state(m_s) != PA_STREAM_READY) return ErrorFromContext(ctx);
        // From here on StateCb reports failures to the sinks; a failure during connect is only
        // returned to the caller.
        m_ready = true;
        return Err::Ok;
    }

    // Every step nulls its member, so a second call does nothing. After a failed open it runs once
    // from OpenCapture or OpenPlayback and again from the destructor.
    void DestroyLocked() {
        // The timer goes first so TimerCb cannot run and start a new timing update after the old
        // one is cancelled.
        if (m_timer) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_be->Loop());
            api->time_free(m_timer);
            m_timer = nullptr;
        }
        // A timing update still on its way must not call back into a
        // stream that is gone.
        if (m_timingOp) {
            if (pa_operation_get_state(m_timingOp) == PA_OPERATION_RUNNING) pa_operation_cancel(m_timingOp);
            pa_operation_unref(m_timingOp);
            m_timingOp = nullptr;
        }
        if (m_s) {
            // Callbacks are cleared before disconnecting, so the TERMINATED state this causes is
            // not reported to the sinks as a failure.
            pa_stream_set_state_callback(m_s, nullptr, nullptr);
            pa_stream_set_read_callback(m_s, nullptr, nullptr);
            // Only a live or still-connecting stream is disconnected; a failed or terminated one
            // already is.
            if (pa_stream_get_state(m_s) == PA_STREAM_READY || pa_stream_get_state(m_s) == PA_STREAM_CREATING)
                pa_stream_disconnect(m_s);
            pa_stream_unref(m_s);
            m_s = nullptr;
        }
        // The sinks are dropped last, so nothing can call into them after the stream is gone.
        m_csink = nullptr;
        m_psink = nullptr;
    }

    // Corks (run false) or uncorks (run true) and waits for the server's answer.
    Err SetRunning(bool run) override {
        MlGuard g(m_be);
        if (Err e = Alive(); e != Err::Ok) return e;
        bool done = false;
        pa_operation* o = pa_stream_cork(m_s, run ? 0 : 1, SuccessCb, &done);
        // If the stream itself died, its own error is returned; a plain timeout or refusal on a
        // live stream gives Failed.
        if (!m_be->RunOpLocked(o, &done, kOpTimeoutMs)) return Alive() == Err::Ok ? Err::Failed : Alive();
        m_held = !run;
        // On resuming playback with unplayed data queued, the trigger starts it without waiting
        // for the prebuffer, and the timer resumes OnPlayed reports.
        if (run && m_playback && m_written > m_played) {
            Trigger();
            ArmTimer();
        }
        return Err::Ok;
    }

    // Drops everything queued, then sets a new base so played counts restart from 0.
    Err Flush() override {
        MlGuard g(m_be);
        if (Err e = Alive(); e != Err::Ok) return e;
        bool done = false;
        if (!m_be->RunOpLocked(pa_stream_flush(m_s, SuccessCb, &done), &done, kOpTimeoutMs)) return Err::Failed;
        done = false;
        if (!m_be->RunOpLocked(pa_stream_update_timing_info(m_s, SuccessStreamCb, &done), &done, kOpTimeoutMs))
            return Err::Failed;
        const pa_timing_info* ti = pa_stream_get_timing_info(m_s);
        int64_t idx = 0;
        // The later of the read and write index becomes the base, and a corrupt index counts as 0.
        // Example: read 48000 and write 48000 after the flush give base 48000; a later read index
        // of 52000 reports 4000 bytes played.
        if (ti) idx = std::max<int64_t>(ti->read_index_corrupt ? 0 : ti->read_index,
                                        ti->write_index_corrupt ? 0 : ti->write_index);
        m_base = idx;
        m_written = 0;
        m_played = 0;
        return Err::Ok;
    }

    // Appends at the write position (PA_SEEK_RELATIVE); a null data pointer writes n bytes of
    // silence instead.
    Err Write(const BYTE* data, size_t n) override {
        MlGuard g(m_be);
        if (Err e = Alive(); e != Err::Ok) return e;
        if (n == 0) return Err::Ok;
        int rc;
        if (data) {
            rc = pa_stream_write(m_s, data, n, nullptr, 0, PA_SEEK_RELATIVE);
        } else {
            // Unsigned 8-bit silence is the midpoint 0x80; signed and float formats are silent at
            // 0.
            std::vector<BYTE> silence(n, m_format.bits == 8 && !m_format.isFloat ? 0x80 : 0);
            rc = pa_stream_write(m_s, silence.data(), n, nullptr, 0, PA_SEEK_RELATIVE);
        }
        if (rc < 0) return Err::Failed;
        m_written += n;
        // While running, a trigger makes the server start even when less than the prebuffer is
        // queued. While held, playback waits for SetRunning(true).
        if (!m_held) Trigger();
        // Arming is a no-op when a timer is already pending or the stream is a capture.
        ArmTimer();
        return Err::Ok;
    }

    // Fetches fresh timing first, so the value is current rather than up to 10 ms old. It does not
    // notify the sink, because the caller gets the value directly.
    Err QueryPlayed(uint64_t* played) override {
        MlGuard g(m_be);
        if (Err e = Alive(); e != Err::Ok) return e;
        bool done = false;
        if (!m_be->RunOpLocked(pa_stream_update_timing_info(m_s, SuccessStreamCb, &done), &done, kOpTimeoutMs))
            return Alive() == Err::Ok ? Err::Failed : Alive();
        UpdatePlayedLocked(false);
        *played = m_played;
        return Err::Ok;
    }

    // Captures only; a zero fragment is refused.
    Err SetFragment(uint32_t bytes) override {
        MlGuard g(m_be);
        if (Err e = Alive(); e != Err::Ok) return e;
        if (m_playback || bytes == 0) return Err::Failed;
        // The stream adjusts the source's latency to its fragment (it was
        // connected so): the server answers once the source has it.
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = bytes;
        bool done = false;
        if (!m_be->RunOpLocked(pa_stream_set_buffer_attr(m_s, &attr, SuccessCb, &done), &done, kOpTimeoutMs))
            return Alive() == Err::Ok ? Err::Failed : Alive();
        return Err::Ok;
    }

private:
    // The order matters: a never-connected stream gives Failed, then a failure already recorded by
    // StateCb wins, and only then is the current state checked.
    Err Alive() const {
        if (!m_s || !m_ready) return Err::Failed;
        if (m_failed) return m_failure;
        if (pa_stream_get_state(m_s) != PA_STREAM_READY) return m_be->Ready() ? Err::Invalidated : Err::NoServer;
        return Err::Ok;
    }

    Err ErrorFromContext(pa_context* ctx) const {
        int e = pa_context_errno(ctx);
        // A context that is no longer READY means the server is gone, whatever errno says.
        if (pa_context_get_state(ctx) != PA_CONTEXT_READY) return Err::NoServer;
        if (e == PA_ERR_NOENTITY) return Err::NoDevice;
        if (e == PA_ERR_NOTSUPPORTED || e == PA_ERR_INVALID) return Err::BadFormat;
        if (e == PA_ERR_BUSY || e == PA_ERR_EXIST) return Err::Busy;
        return Err::Failed;
    }

    // The trigger is sent without waiting for its answer; the operation's reference is dropped at
    // once.
    void Trigger() {
        if (pa_operation* o = pa_stream_trigger(m_s, nullptr, nullptr)) pa_operation_unref(o);
    }

    // Only one timer per stream; TimerCb frees it once everything written has been played.
    void ArmTimer() {
        if (!m_playback || m_timer || !m_s) return;
        m_timer = pa_context_rttime_new(pa_stream_get_context(m_s), pa_rtclock_now() + kTimingPeriodUs, TimerCb, this);
    }

    // played is the read index minus the base, clamped to 0 and to m_written. Example: base 1000,
    // read index 5000 and written 3000 give 3000. m_played only ever rises, so a lagging or
    // corrupt index never moves it back.
    void UpdatePlayedLocked(bool notify) {
        const pa_timing_info* ti = pa_stream_get_timing_info(m_s);
        if (!ti || ti->read_index_corrupt) return;
        int64_t p = ti->read_index - m_base;
        if (p < 0) p = 0;
        uint64_t played = std::min<uint64_t>(static_cast<uint64_t>(p), m_written);
        if (played > m_played) {
            m_played = played;
            if (notify && m_psink) m_psink->OnPlayed(m_played);
        }
    }

    // Runs on the loop thread under its lock. It frees itself and clears m_timer when the stream
    // is not READY or has played all it was given; the next Write or SetRunning re-arms it.
    static void TimerCb(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        if (!self->m_s || pa_stream_get_state(self->m_s) != PA_STREAM_READY || self->m_played >= self->m_written) {
            api->time_free(e);
            self->m_timer = nullptr;
            return;
        }
        // One update at a time; it is kept so that the stream's end can cancel it.
        if (!self->m_timingOp || pa_operation_get_state(self->m_timingOp) != PA_OPERATION_RUNNING) {
            if (self->m_timingOp) pa_operation_unref(self->m_timingOp);
            self->m_timingOp = pa_stream_update_timing_info(self->m_s, TimingCb, self);
        }
        // Re-arms the same event one period later instead of making a new one.
        pa_context_rttime_restart(pa_stream_get_context(self->m_s), e, pa_rtclock_now() + kTimingPeriodUs);
    }

    static void TimingCb(pa_stream* s, int success, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        // A failed update, or one for a stream other than the current one, leaves the played count
        // as it was.
        if (!success || self->m_s != s) return;
        self->UpdatePlayedLocked(true);
    }

    static void StateCb(pa_stream* s, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        // The wait is woken first, so ConnectLocked's WaitLocked sees READY or FAILED at once.
        pa_threaded_mainloop_signal(self->m_be->Loop(), 0);
        pa_stream_state_t st = pa_stream_get_state(s);
        // Reported at most once, and only after the connect succeeded; m_failure records whether
        // the server itself went away.
        if ((st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) && self->m_ready && !self->m_failed) {
            self->m_failed = true;
            pa_context* c = pa_stream_get_context(s);
            self->m_failure = (c && pa_context_get_state(c) == PA_CONTEXT_READY) ? Err::Invalidated : Err::NoServer;
            if (self->m_csink) self->m_csink->OnStreamFailed(self->m_failure);
            if (self->m_psink) self->m_psink->OnStreamFailed(self->m_failure);
        }
    }

    static void ReadCb(pa_stream* s, size_t, void* ud) {
        auto* self = static_cast<PulseStream*>(ud);
        // Drains every fragment available now, handing each to the sink before dropping it; a peek
        // error or an empty buffer ends the loop.
        for (;;) {
            const void* data = nullptr;
            size_t n = 0;
            if (pa_stream_peek(s, &data, &n) < 0) return;
            if (n == 0) return;  // empty (data is null too)
            if (self->m_csink) self->m_csink->OnCaptured(static_cast<const BYTE*>(data), n);
            pa_stream_drop(s);
        }
    }

    // Both callbacks only set the caller's flag and wake it; the success value is not looked at,
    // so RunOpLocked reports an answered request as done even if the server refused it.
    static void SuccessCb(pa_stream*, int, void* ud) {
        *static_cast<bool*>(ud) = true;
        Wake();
    }
    static void SuccessStreamCb(pa_stream*, int, void* ud) {
        *static_cast<bool*>(ud) = true;
        Wake();
    }

    PulseBackend* m_be;
    bool m_playback;
    PcmFormat m_format;
    pa_stream* m_s = nullptr;
    CaptureSink* m_csink = nullptr;
    PlaybackSink* m_psink = nullptr;
    pa_time_event* m_timer = nullptr;
    // Needs cancelling in DestroyLocked, because its callback would run on a freed stream.
    pa_operation* m_timingOp = nullptr;  // the timer's timing update in flight
    // Set only by a successful ConnectLocked; Alive refuses all calls until then.
    bool m_ready = false;
    // Set once by StateCb; Alive then returns m_failure for every later call.
    bool m_failed = false;
    // True while corked; Write triggers playback only when this is false.
    bool m_held = false;
    Err m_failure = Err::Ok;
    // Server read index at the last Flush; played counts are measured from it.
    int64_t m_base = 0;
    // Bytes handed to Write since the last Flush, silence included; the played count is capped at
    // this.
    uint64_t m_written = 0;
    // Bytes heard since the last Flush, as last measured; never decreases.
    uint64_t m_played = 0;
};

// ---------------------------------------------------------------------
// The backend

struct TimeoutFlag {
    // Lives on WaitLocked's stack; its timer is freed before WaitLocked returns, so TimeoutCb
    // never touches it after that.
    bool fired = false;
    pa_threaded_mainloop* ml = nullptr;
};

void TimeoutCb(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* ud) {
    auto* t = static_cast<TimeoutFlag*>(ud);
    t->fired = true;
    pa_threaded_mainloop_signal(t->ml, 0);
}

// A wait from the loop thread itself would never be woken, so it returns false there unless done()
// already holds.
bool PulseBackend::WaitLocked(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    if (pa_threaded_mainloop_in_thread(m_ml)) return false;  // would wait for itself
    TimeoutFlag tf;
    tf.ml = m_ml;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_ml);
    struct timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(ms) * 1000);
    pa_time_event* te = api->time_new(api, &tv, TimeoutCb, &tf);
    while (!done() && !tf.fired) pa_threaded_mainloop_wait(m_ml);
    api->time_free(te);
    return done();
}

bool PulseBackend::RunOpLocked(pa_operation* o, const bool* done, int ms) {
    // A null operation means the request could not be sent.
    if (!o) return false;
    WaitLocked(
        [&] {
            // The wait ends when the callback set the flag, when the operation ended without it
            // (cancelled, or the stream went away), or when the connection dropped.
            return *done || pa_operation_get_state(o) != PA_OPERATION_RUNNING ||
                   (m_ctx && pa_context_get_state(m_ctx) != PA_CONTEXT_READY);
        },
        ms);
    // Still-running operations are cancelled, so their callback cannot later write to the caller's
    // stack flag after this returns.
    if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
    pa_operation_unref(o);
    return *done;
}

void PulseBackend::ContextStateCb(pa_context* c, void* ud) {
    auto* self = static_cast<PulseBackend*>(ud);
    // Signalled first, so EnsureLocked's wait sees the new state whatever follows.
    pa_threaded_mainloop_signal(self->m_ml, 0);
    // Callbacks from a context already replaced are ignored.
    if (c != self->m_ctx) return;
    pa_context_state_t st = pa_context_get_state(c);
    // Every connect or disconnect invalidates the kept listing, and the new connection has not
    // subscribed yet.
    if (st == PA_CONTEXT_READY || st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) {
        ++self->m_devicesChanged;
        self->m_subscribed = false;
    }
    if (st == PA_CONTEXT_READY) {
        self->SubscribeLocked();
        if (self->m_listener) {
            ChangeEvent ev;
            ev.kind = ChangeEvent::DevicesAddedOrRemoved;
            self->m_listener(ev);
        }
    } else if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) {
        if (self->m_listener) {
            ChangeEvent ev;
            ev.kind = ChangeEvent::DevicesAddedOrRemoved;
            self->m_listener(ev);
            // Retries are armed only while a listener is set; without one the next call reconnects
            // on its own.
            self->ArmRetryLocked();
        }
    }
}

void PulseBackend::SubscribeCb(pa_context*, pa_subscription_event_type_t t, uint32_t, void* ud) {
    auto* self = static_cast<PulseBackend*>(ud);
    // Counted before the listener check, because the kept listing depends on it even without a
    // listener.
    ++self->m_devicesChanged;
    if (!self->m_listener) return;
    unsigned fac = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    unsigned type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    ChangeEvent ev;
    if (fac == PA_SUBSCRIPTION_EVENT_SERVER) {
        ev.kind = ChangeEvent::DefaultsChanged;
    } else if (fac == PA_SUBSCRIPTION_EVENT_SINK || fac == PA_SUBSCRIPTION_EVENT_SOURCE) {
        ev.sink = fac == PA_SUBSCRIPTION_EVENT_SINK;
        // A device's change event becomes DeviceChanged; new and remove events become
        // DevicesAddedOrRemoved.
        ev.kind = type == PA_SUBSCRIPTION_EVENT_CHANGE ? ChangeEvent::DeviceChanged : ChangeEvent::DevicesAddedOrRemoved;
    } else {
        // Card events only invalidate the kept listing; the listener is not told.
        return;
    }
    self->m_listener(ev);
}

// The events come whether or not a listener wants them: they also tell
// when the device listing kept is out of date (a card's event, too: a
// port plugged or unplugged).
void PulseBackend::SubscribeLocked() {
    // Cannot subscribe before READY; ContextStateCb calls this again once the context is READY.
    if (!Ready()) return;
    pa_context_set_subscribe_callback(m_ctx, SubscribeCb, this);
    const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                          PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CARD);
    if (pa_operation* o = pa_context_subscribe(m_ctx, mask, nullptr, nullptr)) {
        pa_operation_unref(o);
        // The server takes requests in order: what is asked from here on
        // is answered with every later change reported.
        m_subscribed = true;
    }
}

// One-shot: it frees its own event first, so ArmRetryLocked can make a new one.
void PulseBackend::RetryCb(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* ud) {
    auto* self = static_cast<PulseBackend*>(ud);
    api->time_free(e);
    self->m_retry = nullptr;
    // A listener removed meanwhile stops the retries.
    if (!self->m_listener) return;
    if (self->m_ctx) {
        pa_context_state_t st = pa_context_get_state(self->m_ctx);
        // A connection still being made or already made needs no new attempt; ContextStateCb
        // re-arms if it fails.
        if (st != PA_CONTEXT_FAILED && st != PA_CONTEXT_TERMINATED) return;  // connecting or ready
    }
    self->StartConnectLocked();
    // Keeps trying every kRetryPeriodUs until a context stops failing or the listener goes away.
    self->ArmRetryLocked();
}

void PulseBackend::ArmRetryLocked() {
    // At most one pending retry, and none without a listener.
    if (m_retry || !m_listener) return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_ml);
    struct timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, kRetryPeriodUs);
    m_retry = api->time_new(api, &tv, RetryCb, this);
}

void PulseBackend::DropContextLocked() {
    if (!m_ctx) return;
    // Callbacks are cleared before disconnecting, so the TERMINATED state of the dropped context
    // never reaches this object.
    pa_context_set_state_callback(m_ctx, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_ctx, nullptr, nullptr);
    pa_context_disconnect(m_ctx);
    pa_context_unref(m_ctx);
    m_ctx = nullptr;
}

void PulseBackend::StartConnectLocked() {
    // Any existing context is dropped, so there is only ever one.
    DropContextLocked();
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_APPLICATION_NAME, "Veltrisco Recorder");
    m_ctx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_ml), "Veltrisco Recorder", pl);
    pa_proplist_free(pl);
    if (!m_ctx) return;
    pa_context_set_state_callback(m_ctx, ContextStateCb, this);
    // NOAUTOSPAWN: only a running server is used, none is started. The result arrives later
    // through ContextStateCb, and a connect that fails to start leaves m_ctx null.
    if (pa_context_connect(m_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) DropContextLocked();
}

void PulseBackend::ConnectUnlessUnderwayLocked() {
    // An attempt already under way is not restarted, so repeated calls do not abandon it.
    if (Ready()) return;
    if (m_ctx) {
        const pa_context_state_t st = pa_context_get_state(m_ctx);
        if (st == PA_CONTEXT_CONNECTING || st == PA_CONTEXT_AUTHORIZING || st == PA_CONTEXT_SETTING_NAME) return;
    }
    StartConnectLocked();
}

// Starts connecting without waiting, so the first real call may find the connection READY.
void PulseBackend::BeginConnect() {
    if (!m_ml) return;
    MlGuard g(this);
    ConnectUnlessUnderwayLocked();
}

// Blocks up to kConnectTimeoutMs for a connection.
Err PulseBackend::EnsureLocked() {
    if (!m_ml) return Err::NoServer;
    if (Ready()) return Err::Ok;
    ConnectUnlessUnderwayLocked();
    if (!m_ctx) return Err::NoServer;
    WaitLocked(
        [this] {
            if (!m_ctx) return true;
            pa_context_state_t st = pa_context_get_state(m_ctx);
            return st == PA_CONTEXT_READY || st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED;
        },
        kConnectTimeoutMs);
    if (Ready()) return Err::Ok;
    if (m_ctx) {
        pa_context_state_t st = pa_context_get_state(m_ctx);
        // A failed context is dropped so the next call starts afresh; one that is still connecting
        // is kept and left to finish.
        if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) DropContextLocked();
    }
    // A no-op without a listener.
    ArmRetryLocked();
    return Err::NoServer;
}

void PulseBackend::SetChangeListener(std::function<void(const ChangeEvent&)> fn) {
    if (!m_ml) return;
    MlGuard g(this);
    m_listener = std::move(fn);
    // A listener set while connected subscribes at once if this connection has not; a null
    // listener only clears it and lets the retries stop.
    if (m_listener && EnsureLocked() == Err::Ok && !m_subscribed) SubscribeLocked();
}

namespace {
// One done flag per request; Devices waits for all three.
struct DevQuery {
    std::vector<DeviceInfo> devs;
    bool sinksDone = false, sourcesDone = false, serverDone = false;
    std::string defSink, defSource;
};

// What a sink's and a source's info have alike (pa_sink_info or pa_source_info).
template <class Info>
DeviceInfo FromPaDevice(const Info* i) {
    DeviceInfo d;
    // The server's name is the id; the description, if any, is the display name, falling back to
    // the id.
    d.id = i->name ? i->name : "";
    d.name = Utf8ToWide(i->description ? i->description : d.id);
    d.format = FromPa(i->sample_spec, i->channel_map);
    d.index = i->index;
    d.state = PortState(i->n_ports, i->active_port, i->active_port ? i->active_port->available : 0);
    return d;
}

void SinkListCb(pa_context*, const pa_sink_info* i, int eol, void* ud) {
    auto* q = static_cast<DevQuery*>(ud);
    // A nonzero eol ends the list, whether it is the normal end or a negative failure; either way
    // the waiting caller is woken.
    if (eol) {
        q->sinksDone = true;
        Wake();
        return;
    }
    DeviceInfo d = FromPaDevice(i);
    d.sink = true;
    d.monitorSource = i->monitor_source_name ? i->monitor_source_name : "";
    q->devs.push_back(std::move(d));
}

void SourceListCb(pa_context*, const pa_source_info* i, int eol, void* ud) {
    auto* q = static_cast<DevQuery*>(ud);
    if (eol) {
        q->sourcesDone = true;
        Wake();
        return;
    }
    DeviceInfo d = FromPaDevice(i);
    // Sources that do not monitor a sink report PA_INVALID_INDEX here.
    d.monitor = i->monitor_of_sink != PA_INVALID_INDEX;
    d.monitorOf = i->monitor_of_sink_name ? i->monitor_of_sink_name : "";
    q->devs.push_back(std::move(d));
}

void ServerInfoCb(pa_context*, const pa_server_info* i, void* ud) {
    auto* q = static_cast<DevQuery*>(ud);
    // A failed server-info request passes null: the defaults stay empty, but the request still
    // counts as done.
    if (i) {
        q->defSink = i->default_sink_name ? i->default_sink_name : "";
        q->defSource = i->default_source_name ? i->default_source_name : "";
    }
    q->serverDone = true;
    Wake();
}

struct VolQuery {
    bool done = false;
    bool found = false;
    VolumeInfo v;
};

// The volume of a sink or a source (Info: pa_sink_info or pa_source_info).
template <class Info>
void VolCb(pa_context*, const Info* i, int eol, void* ud) {
    auto* q = static_cast<VolQuery*>(ud);
    if (eol) {
        q->done = true;
        Wake();
        return;
    }
    // found stays false when the name matches no device, since then only the end marker comes;
    // GetVolume then reports NoDevice.
    q->found = true;
    q->v.channels = FromCVolume(i->volume);
    q->v.muted = i->mute != 0;
}

struct SetQuery {
    bool done = false;
    bool ok = false;
};

// done marks the answer; ok says whether the server accepted it, and false is mapped to NoDevice
// by SetVolume.
void SetCb(pa_context*, int success, void* ud) {
    auto* q = static_cast<SetQuery*>(ud);
    q->ok = success != 0;
    q->done = true;
    Wake();
}

struct PingQuery {
    bool done = false;
};

void PingCb(pa_context*, const pa_server_info*, void* ud) {
    // Only that an answer came matters; the info is ignored.
    static_cast<PingQuery*>(ud)->done = true;
    Wake();
}
}  // namespace

// The server answers in order and sends a change's event before answering
// anything asked after the change: once a small question asked now is
// answered, every change made before it has been counted.
bool PulseBackend::ListingStillTrueLocked() {
    // Rejects at once without a round trip when there is no listing, no subscription, or a change
    // has been counted since the fetch.
    if (!m_listing.valid || !m_subscribed || m_listing.generation != m_devicesChanged) return false;
    PingQuery q;
    // The ping's answer proves all earlier change events have been counted; the same checks
    // afterwards then decide.
    if (!RunOpLocked(pa_context_get_server_info(m_ctx, PingCb, &q), &q.done, kOpTimeoutMs)) return false;
    return m_subscribed && m_listing.generation == m_devicesChanged;
}

Err PulseBackend::Devices(std::vector<DeviceInfo>* devices, std::string* defaultSink, std::string* defaultSource) {
    MlGuard g(this);
    if (Err e = EnsureLocked(); e != Err::Ok) return e;
    if (ListingStillTrueLocked()) {
        if (devices) *devices = m_listing.devices;
        if (defaultSink) *defaultSink = m_listing.defaultSink;
        if (defaultSource) *defaultSource = m_listing.defaultSource;
        return Err::Ok;
    }
    m_listing.valid = false;
    // Snapshots taken before asking: if an event or a reconnect comes while the answers are on
    // their way, the result is still returned but not kept.
    const uint64_t generation = m_devicesChanged;
    const bool subscribed = m_subscribed;
    DevQuery q;
    // The three requests go out together and are awaited together, costing one round trip of
    // waiting rather than three.
    pa_operation* o1 = pa_context_get_sink_info_list(m_ctx, SinkListCb, &q);
    pa_operation* o2 = pa_context_get_source_info_list(m_ctx, SourceListCb, &q);
    pa_operation* o3 = pa_context_get_server_info(m_ctx, ServerInfoCb, &q);
    WaitLocked([&] { return (q.sinksDone && q.sourcesDone && q.serverDone) || !Ready(); }, kOpTimeoutMs);
    for (pa_operation* o : {o1, o2, o3}) {
        if (!o) continue;
        // Requests still pending at timeout or disconnect are cancelled, so their callbacks never
        // write to the local q after return.
        if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
        pa_operation_unref(o);
    }
    if (!(q.sinksDone && q.sourcesDone && q.serverDone)) return Ready() ? Err::Failed : Err::NoServer;
    // Sinks come before sources, each in server index order; stable_sort keeps list order for
    // equal indexes.
    std::stable_sort(q.devs.begin(), q.devs.end(), [](const DeviceInfo& a, const DeviceInfo& b) {
        if (a.sink != b.sink) return a.sink;
        return a.index < b.index;
    });
    // Kept when nothing changed while it was asked for.
    if (subscribed && m_subscribed && generation == m_devicesChanged) {
        m_listing.valid = true;
        m_listing.generation = generation;
        // Copied, since q.devs is moved out to the caller below.
        m_listing.devices = q.devs;
        m_listing.defaultSink = q.defSink;
        m_listing.defaultSource = q.defSource;
    }
    if (devices) *devices = std::move(q.devs);
    if (defaultSink) *defaultSink = q.defSink;
    if (defaultSource) *defaultSource = q.defSource;
    return Err::Ok;
}

Err PulseBackend::GetVolume(const std::string& id, bool sink, VolumeInfo* v) {
    MlGuard g(this);
    if (Err e = EnsureLocked(); e != Err::Ok) return e;
    VolQuery q;
    pa_operation* o = sink ? pa_context_get_sink_info_by_name(m_ctx, id.c_str(), VolCb<pa_sink_info>, &q)
                           : pa_context_get_source_info_by_name(m_ctx, id.c_str(), VolCb<pa_source_info>, &q);
    // A timeout or lost request is Failed if the server is still there, else NoServer.
    if (!RunOpLocked(o, &q.done, kOpTimeoutMs)) return Ready() ? Err::Failed : Err::NoServer;
    if (!q.found) return Err::NoDevice;
    *v = q.v;
    return Err::Ok;
}

Err PulseBackend::SetVolume(const std::string& id, bool sink, const std::vector<float>* vol, const bool* muted) {
    MlGuard g(this);
    if (Err e = EnsureLocked(); e != Err::Ok) return e;
    if (vol) {
        pa_cvolume cv;
        pa_cvolume_init(&cv);
        // Channels are capped at PA_CHANNELS_MAX. An empty vector gives 0 channels, which
        // pa_cvolume_valid rejects as Failed.
        cv.channels = static_cast<uint8_t>(std::min<size_t>(vol->size(), PA_CHANNELS_MAX));
        for (unsigned i = 0; i < cv.channels; ++i) {
            // Clamped to 0..10 and scaled by PA_VOLUME_NORM: 0.5 becomes 32768, and 1.0 becomes
            // the norm, 65536.
            double x = std::clamp<double>((*vol)[i], 0.0, 10.0);
            cv.values[i] = static_cast<pa_volume_t>(std::lround(x * PA_VOLUME_NORM));
        }
        if (!pa_cvolume_valid(&cv)) return Err::Failed;
        SetQuery q;
        pa_operation* o = sink ? pa_context_set_sink_volume_by_name(m_ctx, id.c_str(), &cv, SetCb, &q)
                               : pa_context_set_source_volume_by_name(m_ctx, id.c_str(), &cv, SetCb, &q);
        if (!RunOpLocked(o, &q.done, kOpTimeoutMs)) return Ready() ? Err::Failed : Err::NoServer;
        if (!q.ok) return Err::NoDevice;
    }
    // Mute is a separate request, sent only after the volume (if any) was accepted; a failed
    // volume returns before it.
    if (muted) {
        SetQuery q;
        pa_operation* o = sink ? pa_context_set_sink_mute_by_name(m_ctx, id.c_str(), *muted, SetCb, &q)
                               : pa_context_set_source_mute_by_name(m_ctx, id.c_str(), *muted, SetCb, &q);
        if (!RunOpLocked(o, &q.done, kOpTimeoutMs)) return Ready() ? Err::Failed : Err::NoServer;
        if (!q.ok) return Err::NoDevice;
    }
    return Err::Ok;
}

Err PulseBackend::OpenCapture(const std::string& id, const PcmFormat& f, uint32_t fragmentBytes, CaptureSink* sink,
                              std::unique_ptr<Stream>* out) {
    MlGuard g(this);
    if (Err e = EnsureLocked(); e != Err::Ok) return e;
    auto s = std::make_unique<PulseStream>(this, false, f);
    // Always opened held: the caller must call SetRunning(true) before sound flows.
    Err e = s->ConnectLocked(m_ctx, id, fragmentBytes, true, sink, nullptr);
    if (e != Err::Ok) {
        s->DestroyLocked();
        return e;
    }
    *out = std::move(s);
    return Err::Ok;
}

Err PulseBackend::OpenPlayback(const std::string& id, const PcmFormat& f, uint32_t bufferBytes, bool startHeld,
                               PlaybackSink* sink, std::unique_ptr<Stream>* out) {
    MlGuard g(this);
    if (Err e = EnsureLocked(); e != Err::Ok) return e;
    auto s = std::make_unique<PulseStream>(this, true, f);
    // Playback honours startHeld: held streams start corked until SetRunning(true).
    Err e = s->ConnectLocked(m_ctx, id, bufferBytes, startHeld, nullptr, sink);
    if (e != Err::Ok) {
        s->DestroyLocked();
        return e;
    }
    *out = std::move(s);
    return Err::Ok;
}

}  // namespace
}  // namespace vraudio

// Exported with C linkage so the loader can find it by name; every call returns the same backend,
// which is never deleted.
extern "C" __attribute__((visibility("default"))) vraudio::Backend* VrPulseBackend() {
    // A function-local static is initialised once even if several threads call at the same time.
    static vraudio::PulseBackend* be = new vraudio::PulseBackend;  // lives as long as the process
    return be;
}
