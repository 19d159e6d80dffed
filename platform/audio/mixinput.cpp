// The recording destination of several sources: its marks and its captures.
//
// Locks: a capture's m_ctl (its lines, taken by the caller's thread) comes
// before its m_sumMutex (the sum, taken on the backend's thread by the
// lines' sinks, which hand the sum on to the caller's sink under it).  No
// stream is called or destroyed under m_sumMutex.
#include "platform/audio/mixinput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "platform/audio/linemix.h"

namespace vraudio {

namespace {

std::mutex g_marksMutex;
std::map<std::string, bool> g_marks;  // source id -> recorded

uint64_t NowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

struct LineChoice {
    DeviceInfo dev;
    bool silent = false;  // only its pace counts: nothing is recorded
};

// The lines a capture records now.
Err ChooseLines(std::vector<LineChoice>* out) {
    std::vector<DeviceInfo> devs;
    std::string defSink, defSource;
    if (Err e = GetBackend().Devices(&devs, &defSink, &defSource); e != Err::Ok) return e;
    const std::string mapper = MapperRecordedSource(devs, defSource);
    out->clear();
    for (const DeviceInfo& d : devs)
        if (!d.sink && MixLineRecorded(d.id, mapper)) out->push_back({d, false});
    if (!out->empty()) return Err::Ok;
    for (const DeviceInfo& d : devs)
        if (!d.sink && d.id == mapper) {
            out->push_back({d, true});
            return Err::Ok;
        }
    return Err::NoDevice;
}

class MixCapture {
public:
    MixCapture(const PcmFormat& f, uint32_t monitorFragment, uint32_t otherFragment, CaptureSink* sink)
        : m_format(f),
          m_sink(sink),
          m_monitorFragment(monitorFragment),
          m_otherFragment(otherFragment),
          m_sum(f, kMixStallMs, static_cast<size_t>(f.rate) * 4) {}

    Err SetRunning(bool run) {
        std::lock_guard<std::mutex> c(m_ctl);
        m_running = run;
        if (run) {
            // None of the lines counts as stopped for the time it was held.
            std::lock_guard<std::mutex> lk(m_sumMutex);
            m_sum.Restart(NowMs());
        }
        Err result = Err::Ok;
        bool any = false;
        for (auto& l : m_lines) {
            if (l->failed) continue;
            if (Err e = l->stream->SetRunning(run); e != Err::Ok)
                result = e;
            else
                any = true;
        }
        return any ? Err::Ok : result;
    }

    Err SetFragment(uint32_t bytes) {
        std::lock_guard<std::mutex> c(m_ctl);
        m_monitorFragment = bytes;
        Err result = Err::Ok;
        for (auto& l : m_lines)
            if (l->monitor && !l->failed)
                if (Err e = l->stream->SetFragment(bytes); e != Err::Ok) result = e;
        return result;
    }

    // Opens the lines chosen now and ends those no longer chosen (new
    // lines start before the others stop, so the sum goes on); fails when
    // no line is left.
    Err Follow() {
        std::lock_guard<std::mutex> c(m_ctl);
        if (m_closed) return Err::Failed;
        std::vector<LineChoice> choice;
        if (Err e = ChooseLines(&choice); e != Err::Ok) return e;
        auto chosen = [&](const Line& l) {
            return !l.failed && std::any_of(choice.begin(), choice.end(), [&](const LineChoice& ch) {
                       return ch.dev.id == l.id && ch.silent == l.silent;
                   });
        };
        Err last = Err::NoDevice;
        for (const LineChoice& ch : choice) {
            const bool have = std::any_of(m_lines.begin(), m_lines.end(), [&](const auto& l) {
                return !l->failed && l->id == ch.dev.id && l->silent == ch.silent;
            });
            if (!have)
                if (Err e = AddLineLocked(ch); e != Err::Ok) last = e;
        }
        for (size_t i = m_lines.size(); i-- > 0;)
            if (!chosen(*m_lines[i])) DropLineLocked(i);
        return m_lines.empty() ? last : Err::Ok;
    }

    // Drops the sound waiting to be summed.
    void Clear() {
        std::lock_guard<std::mutex> lk(m_sumMutex);
        m_sum.Clear();
    }

    // Ends every line; no call of the caller's sink follows.
    void Close() {
        std::lock_guard<std::mutex> c(m_ctl);
        m_closed = true;
        while (!m_lines.empty()) DropLineLocked(m_lines.size() - 1);
    }

private:
    struct Line final : CaptureSink {
        MixCapture* owner = nullptr;
        int key = 0;
        std::string id;
        bool monitor = false;
        bool silent = false;
        bool mixed = false;  // under m_sumMutex: in the sum
        std::atomic<bool> failed{false};
        std::unique_ptr<Stream> stream;

        void OnCaptured(const BYTE* data, size_t n) override { owner->OnLineSound(*this, data, n); }
        void OnStreamFailed(Err why) override { owner->OnLineFailed(*this, why); }
    };

    // Under m_ctl.
    Err AddLineLocked(const LineChoice& ch) {
        auto l = std::make_unique<Line>();
        l->owner = this;
        l->id = ch.dev.id;
        l->monitor = ch.dev.monitor;
        l->silent = ch.silent;
        {
            std::lock_guard<std::mutex> lk(m_sumMutex);
            l->key = m_sum.AddLine(NowMs());
            l->mixed = true;
            ++m_mixed;
        }
        const uint32_t fragment = l->monitor ? m_monitorFragment : m_otherFragment;
        Err e = GetBackend().OpenCapture(l->id, m_format, fragment, l.get(), &l->stream);
        if (e == Err::Ok && m_running) e = l->stream->SetRunning(true);
        if (e != Err::Ok) {
            Unmix(*l);
            l->stream.reset();
            return e;
        }
        m_lines.push_back(std::move(l));
        return Err::Ok;
    }

    // Under m_ctl: the line leaves the sum, then its stream ends (which
    // waits for a call of its sink in progress).
    void DropLineLocked(size_t i) {
        std::unique_ptr<Line> l = std::move(m_lines[i]);
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
        Unmix(*l);
        l->stream.reset();
    }

    void Unmix(Line& l) {
        std::lock_guard<std::mutex> lk(m_sumMutex);
        if (!l.mixed) return;
        l.mixed = false;
        m_sum.RemoveLine(l.key);
        --m_mixed;
    }

    void OnLineSound(Line& l, const BYTE* data, size_t n) {
        std::lock_guard<std::mutex> lk(m_sumMutex);
        if (!l.mixed) return;
        const uint64_t now = NowMs();
        m_sum.Push(l.key, l.silent ? nullptr : data, n, now);
        m_out.clear();
        m_sum.Take(now, &m_out);
        if (!m_out.empty()) m_sink->OnCaptured(m_out.data(), m_out.size());
    }

    // A line that fails leaves the sum; when none is left the capture fails.
    void OnLineFailed(Line& l, Err why) {
        std::lock_guard<std::mutex> lk(m_sumMutex);
        l.failed = true;
        if (!l.mixed) return;
        l.mixed = false;
        m_sum.RemoveLine(l.key);
        if (--m_mixed == 0) m_sink->OnStreamFailed(why);
    }

    const PcmFormat m_format;
    CaptureSink* const m_sink;

    std::mutex m_ctl;  // the members up to m_sumMutex
    std::vector<std::unique_ptr<Line>> m_lines;
    bool m_running = false;
    bool m_closed = false;
    uint32_t m_monitorFragment;
    const uint32_t m_otherFragment;

    std::mutex m_sumMutex;  // the members below
    LineMix m_sum;
    std::vector<BYTE> m_out;
    int m_mixed = 0;
};

// Open captures, for the marks to reach them.
std::mutex g_capturesMutex;
std::vector<std::weak_ptr<MixCapture>> g_captures;

class MixStream final : public Stream {
public:
    explicit MixStream(std::shared_ptr<MixCapture> c) : m_capture(std::move(c)) {}
    ~MixStream() override {
        {
            std::lock_guard<std::mutex> lk(g_capturesMutex);
            std::erase_if(g_captures, [&](const std::weak_ptr<MixCapture>& w) {
                auto p = w.lock();
                return !p || p == m_capture;
            });
        }
        m_capture->Close();
    }
    Err SetRunning(bool run) override { return m_capture->SetRunning(run); }
    Err Flush() override {
        m_capture->Clear();
        return Err::Ok;
    }
    Err Write(const BYTE*, size_t) override { return Err::Failed; }
    Err QueryPlayed(uint64_t*) override { return Err::Failed; }
    Err SetFragment(uint32_t fragmentBytes) override { return m_capture->SetFragment(fragmentBytes); }

private:
    std::shared_ptr<MixCapture> m_capture;
};

}  // namespace

bool MixOffered() {
    UINT n = 0;
    return !GetBackend().MixerCount(&n);
}

std::string MapperRecordedSource(const std::vector<DeviceInfo>& devices, const std::string& defaultSource) {
    const std::string chosen = MapperSource();
    for (const std::string& want : {chosen, defaultSource})
        for (const DeviceInfo& d : devices)
            if (!d.sink && !want.empty() && d.id == want) return want;
    return {};
}

bool MixLineRecorded(const std::string& sourceId, const std::string& mapperSource) {
    std::lock_guard<std::mutex> lk(g_marksMutex);
    auto it = g_marks.find(sourceId);
    return it != g_marks.end() ? it->second : sourceId == mapperSource;
}

void SetMixLineRecorded(const std::string& sourceId, bool recorded) {
    {
        std::lock_guard<std::mutex> lk(g_marksMutex);
        g_marks[sourceId] = recorded;
    }
    std::vector<std::shared_ptr<MixCapture>> open;
    {
        std::lock_guard<std::mutex> lk(g_capturesMutex);
        for (auto& w : g_captures)
            if (auto p = w.lock()) open.push_back(std::move(p));
    }
    for (auto& c : open) c->Follow();
}

Err OpenMixCapture(const PcmFormat& f, uint32_t monitorFragment, uint32_t otherFragment, CaptureSink* sink,
                   std::unique_ptr<Stream>* out) {
    // Listed first, so that no change of the marks after the choice of its
    // lines passes it by.
    auto capture = std::make_shared<MixCapture>(f, monitorFragment, otherFragment, sink);
    {
        std::lock_guard<std::mutex> lk(g_capturesMutex);
        g_captures.push_back(capture);
    }
    auto stream = std::make_unique<MixStream>(capture);
    if (Err e = capture->Follow(); e != Err::Ok) return e;  // the stream's end closes it
    *out = std::move(stream);
    return Err::Ok;
}

}  // namespace vraudio
