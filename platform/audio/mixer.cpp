// The mixer API: a virtual mixer over the sound server (or the mixers an
// installed backend carries).
//
// Line ids: destination d is (d << 16) | 0xFFFF, source s of destination d
// is (d << 16) | s.  Control ids: ((d << 10) | (s or 1023)) << 2 | kind, plus
// one, with kind 0 VOLUME, 1 MUTE, 2 MUX.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/audio/backend.h"
#include "platform/audio/mixerline.h"
#include "platform/audio/mixinput.h"
#include "platform/audio/mmsystem.h"
#include "platform/text.h"

using namespace vraudio;

namespace {

// Stands for the destination line itself where a source index is expected. It equals the 0xFFFF
// low half of a destination's line id.
constexpr DWORD kDestSrc = 0xFFFF;
enum Kind { kVolume = 0, kMute = 1, kMux = 2 };

// Maps backend errors onto MMRESULT codes; any other Err becomes MMSYSERR_ERROR.
MMRESULT FromErr(Err e) {
    switch (e) {
    case Err::Ok: return MMSYSERR_NOERROR;
    case Err::NoServer: return MMSYSERR_NODRIVER;
    case Err::NoDevice: return MIXERR_INVALLINE;
    default: return MMSYSERR_ERROR;
    }
}

// Example: destination 1, source 2 gives 0x00010002, and destination 1 itself gives 0x0001FFFF.
DWORD LineId(DWORD d, DWORD s) { return (d << 16) | (s == kDestSrc ? 0xFFFF : s); }
// Example: d 1, s 2, MUTE: (1 << 10) | 2 = 1026, shifted left by 2 is 4104, or-ed with kind 1 is
// 4105, plus one is 4106. The added one keeps every id above zero.
DWORD ControlId(DWORD d, DWORD s, Kind k) {
    return ((((d & 0x3F) << 10) | (s == kDestSrc ? 1023 : (s & 1023))) << 2 | static_cast<DWORD>(k)) + 1;
}
// Reverses ControlId: subtract one, take the low two bits as the kind, the next ten bits as the
// source (1023 meaning the destination) and the rest as the destination. Id 0 and kind value 3 are
// rejected.
bool DecodeControl(DWORD id, DWORD* d, DWORD* s, Kind* k) {
    if (id == 0) return false;
    id -= 1;
    *k = static_cast<Kind>(id & 3);
    DWORD key = id >> 2;
    *d = key >> 10;
    DWORD src = key & 1023;
    *s = src == 1023 ? kDestSrc : src;
    return *k <= kMux;
}

// One mixer as the calls see it, with where its values live.
struct Model {
    MixerModelDevice dev;
    bool server = false;                 // built from the server's devices
    bool mix = false;                    // server: the destination of several sources
    std::string sinkId;                  // server: the speakers' sink
    int speakersDest = -1, waveInDest = -1;
    std::vector<std::string> sourceIds;  // server: WAVEIN source line i
};

// Maps a 0..1 server volume onto the 0..65535 control range with rounding. For example, 0.5 gives
// 32768, since 32767.5 rounds up; out-of-range input is clamped first.
DWORD ToUnits(float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); }

// The server's mixers: 0 with the speakers and the recording destination
// that selects one source (MUX), 1 with the destination that records
// several at once (mixinput.h).
constexpr UINT kServerMixers = kMixMixerId + 1;

// An installed backend's own mixer count takes precedence. Otherwise the server mixers count only
// when the server answers a device listing; if it does not, *n is 0 and the error is returned.
MMRESULT MixerCount(UINT* n) {
    if (GetBackend().MixerCount(n)) return MMSYSERR_NOERROR;
    std::vector<DeviceInfo> devs;
    Err e = GetBackend().Devices(&devs, nullptr, nullptr);
    if (e != Err::Ok) {
        *n = 0;
        return FromErr(e);
    }
    *n = kServerMixers;
    return MMSYSERR_NOERROR;
}

// A recording destination with one line per server source (each with its
// VOLUME); *selected: the line of that source, else -1.
MixerModelDestination SourceLines(const wchar_t* name, const std::vector<DeviceInfo>& devs,
                                  const std::string& selectedId, Model* m, int* selected) {
    // The recording destination line itself carries no controls; only its sources do.
    MixerModelDestination rec;
    rec.line.name = name;
    rec.line.componentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    rec.line.channels = 2;
    rec.line.hasVolume = false;
    rec.line.hasMute = false;
    *selected = -1;
    for (const auto& d : devs) {
        // Sinks are skipped, and so are sources whose volume cannot be read. A line is added to
        // rec.sources and to m->sourceIds together, so the two stay parallel by index.
        if (d.sink) continue;
        VolumeInfo v;
        if (GetBackend().GetVolume(d.id, false, &v) != Err::Ok) continue;
        MixerModelLine l;
        l.name = d.name;
        // Monitor sources appear as wave-out source lines and all others as microphones.
        l.componentType = d.monitor ? MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT : MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
        // A device reporting no channels still gets one.
        l.channels = static_cast<DWORD>(std::max<size_t>(1, v.channels.size()));
        l.hasVolume = true;
        l.hasMute = false;
        for (float c : v.channels) l.volume.push_back(ToUnits(c));
        if (d.id == selectedId) *selected = static_cast<int>(rec.sources.size());
        rec.sources.push_back(std::move(l));
        m->sourceIds.push_back(d.id);
    }
    return rec;
}

// The model is rebuilt from the backend or the server on every call. Each API call therefore sees
// the current state, and changes are made to this copy and written back by Commit.
MMRESULT LoadModel(UINT id, Model* m) {
    UINT count = 0;
    if (GetBackend().MixerCount(&count)) {
        // A backend mixer is used as the backend stores it; Commit writes the whole device back
        // with PutMixer.
        if (id >= count || !GetBackend().GetMixer(id, &m->dev)) return MMSYSERR_BADDEVICEID;
        m->server = false;
        return MMSYSERR_NOERROR;
    }
    if (id >= kServerMixers) return MMSYSERR_BADDEVICEID;
    std::vector<DeviceInfo> devs;
    std::string defSink, defSource;
    if (Err e = GetBackend().Devices(&devs, &defSink, &defSource); e != Err::Ok) return FromErr(e);
    m->server = true;
    m->dev = MixerModelDevice{};
    // The selected line is the one whose source id equals this value.
    const std::string mapper = MapperRecordedSource(devs, defSource);
    int selLine = -1;
    if (id == kMixMixerId) {
        // Several sources at once: each line's MUTE says whether it is recorded.
        m->mix = true;
        m->dev.name = kMixMixerName;
        MixerModelDestination rec = SourceLines(kMixDestinationName, devs, mapper, m, &selLine);
        for (size_t i = 0; i < rec.sources.size(); ++i) {
            rec.sources[i].hasMute = true;
            // A source shows as unmuted exactly while it is marked as recorded.
            rec.sources[i].muted = !MixLineRecorded(m->sourceIds[i], mapper);
        }
        m->waveInDest = 0;
        m->dev.destinations.push_back(std::move(rec));
        return MMSYSERR_NOERROR;
    }
    m->dev.name = L"Sound Server Mixer";
    // Only the default sink becomes the speakers destination. If its volume cannot be read, mixer
    // 0 has only the recording destination and speakersDest stays -1.
    for (const auto& d : devs) {
        if (!d.sink || d.id != defSink) continue;
        VolumeInfo v;
        if (GetBackend().GetVolume(d.id, true, &v) != Err::Ok) continue;
        MixerModelDestination dst;
        dst.line.name = L"Speakers";
        dst.line.componentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        dst.line.channels = static_cast<DWORD>(std::max<size_t>(1, v.channels.size()));
        dst.line.hasVolume = true;
        dst.line.hasMute = true;
        dst.line.muted = v.muted;
        for (float c : v.channels) dst.line.volume.push_back(ToUnits(c));
        m->sinkId = d.id;
        m->speakersDest = static_cast<int>(m->dev.destinations.size());
        m->dev.destinations.push_back(std::move(dst));
    }
    // One source at a time, through the MUX.
    MixerModelDestination rec = SourceLines(L"Recording Control", devs, mapper, m, &selLine);
    rec.hasMux = true;
    const int n = static_cast<int>(rec.sources.size());
    rec.muxItems = n;
    rec.muxSelected = selLine >= 0 ? n - 1 - selLine : -1;
    m->waveInDest = static_cast<int>(m->dev.destinations.size());
    m->dev.destinations.push_back(std::move(rec));
    return MMSYSERR_NOERROR;
}

// The server's source that line s of destination d stands for ("" for
// none).
std::string SourceOf(const Model& m, DWORD d, DWORD s) {
    // Only source lines of a server model's recording destination correspond to a server source.
    if (!m.server || static_cast<int>(d) != m.waveInDest || s == kDestSrc || s >= m.sourceIds.size()) return {};
    return m.sourceIds[s];
}

// A negative muxItems means no count was set, so every source is an item.
int MuxItems(const MixerModelDestination& d) {
    return d.muxItems >= 0 ? d.muxItems : static_cast<int>(d.sources.size());
}

// Returns null for an out-of-range destination or source. The API calls check this before HasKind,
// Kinds, FillLine or Values index the model unchecked.
MixerModelLine* FindLine(Model& m, DWORD d, DWORD s) {
    if (d >= m.dev.destinations.size()) return nullptr;
    auto& dst = m.dev.destinations[d];
    if (s == kDestSrc) return &dst.line;
    if (s >= dst.sources.size()) return nullptr;
    return &dst.sources[s];
}

bool HasKind(const Model& m, DWORD d, DWORD s, Kind k) {
    const auto& dst = m.dev.destinations[d];
    const MixerModelLine& l = s == kDestSrc ? dst.line : dst.sources[s];
    switch (k) {
    case kVolume: return l.hasVolume;
    case kMute: return l.hasMute;
    // MUX belongs only to a destination line whose destination has one.
    case kMux: return s == kDestSrc && dst.hasMux;
    }
    return false;
}

// The order VOLUME, MUTE, MUX fixes the indices of an ALL query and the cControls count.
std::vector<Kind> Kinds(const Model& m, DWORD d, DWORD s) {
    std::vector<Kind> out;
    for (Kind k : {kVolume, kMute, kMux})
        if (HasKind(m, d, s, k)) out.push_back(k);
    return out;
}

// Copies at most n - 1 characters and always terminates the string, so n must be at least 1.
void CopyName(const std::wstring& src, WCHAR* dst, size_t n) {
    size_t k = std::min(src.size(), n - 1);
    std::wmemcpy(dst, src.data(), k);
    dst[k] = 0;
}

void FillLine(const Model& m, DWORD d, DWORD s, MIXERLINEW* out) {
    const auto& dst = m.dev.destinations[d];
    const MixerModelLine& l = s == kDestSrc ? dst.line : dst.sources[s];
    // cbStruct is the only caller field kept across the zeroing.
    DWORD cb = out->cbStruct;
    *out = MIXERLINEW{};
    out->cbStruct = cb;
    out->dwDestination = d;
    // A destination line reports source 0.
    out->dwSource = s == kDestSrc ? 0 : s;
    out->dwLineID = LineId(d, s);
    out->fdwLine = MIXERLINE_LINEF_ACTIVE | (s == kDestSrc ? 0 : MIXERLINE_LINEF_SOURCE);
    out->dwComponentType = l.componentType;
    out->cChannels = l.channels;
    out->cConnections = s == kDestSrc ? static_cast<DWORD>(dst.sources.size()) : 0;
    out->cControls = static_cast<DWORD>(Kinds(m, d, s).size());
    CopyName(l.name, out->szShortName, MIXER_SHORT_NAME_CHARS);
    CopyName(l.name, out->szName, MIXER_LONG_NAME_CHARS);
    // The target follows the destination's type, also for its sources; both kinds point at
    // WAVE_MAPPER.
    if (dst.line.componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
        out->Target.dwType = MIXERLINE_TARGETTYPE_WAVEIN;
        out->Target.dwDeviceID = WAVE_MAPPER;
    } else if (dst.line.componentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) {
        out->Target.dwType = MIXERLINE_TARGETTYPE_WAVEOUT;
        out->Target.dwDeviceID = WAVE_MAPPER;
    }
    CopyName(m.dev.name, out->Target.szPname, MAXPNAMELEN);
}

// Zeroes the whole struct, cbStruct included; the put helper in mixerGetLineControls restores it.
void FillControl(const Model& m, DWORD d, DWORD s, Kind k, MIXERCONTROLW* c) {
    *c = MIXERCONTROLW{};
    c->dwControlID = ControlId(d, s, k);
    switch (k) {
    case kVolume:
        c->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
        c->Bounds.dwMinimum = 0;
        c->Bounds.dwMaximum = 0xFFFF;
        c->Metrics.cSteps = 0xFFFF;
        CopyName(L"Volume", c->szShortName, MIXER_SHORT_NAME_CHARS);
        CopyName(L"Volume", c->szName, MIXER_LONG_NAME_CHARS);
        break;
    case kMute:
        c->dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
        c->fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
        c->Bounds.dwMinimum = 0;
        c->Bounds.dwMaximum = 1;
        CopyName(L"Mute", c->szShortName, MIXER_SHORT_NAME_CHARS);
        CopyName(L"Mute", c->szName, MIXER_LONG_NAME_CHARS);
        break;
    case kMux: {
        int n = MuxItems(m.dev.destinations[d]);
        c->dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
        c->fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
        c->cMultipleItems = static_cast<DWORD>(n);
        c->Bounds.dwMinimum = 0;
        // With no items the maximum stays 0 instead of underflowing.
        c->Bounds.dwMaximum = static_cast<DWORD>(std::max(0, n - 1));
        c->Metrics.cSteps = static_cast<DWORD>(n);
        CopyName(L"Recording Source", c->szShortName, MIXER_SHORT_NAME_CHARS);
        CopyName(L"Recording Source", c->szName, MIXER_LONG_NAME_CHARS);
        break;
    }
    }
}

// Values of a control as the details calls see them, one per channel or item.
std::vector<DWORD> Values(const Model& m, DWORD d, DWORD s, Kind k) {
    const auto& dst = m.dev.destinations[d];
    const MixerModelLine& l = s == kDestSrc ? dst.line : dst.sources[s];
    std::vector<DWORD> v;
    switch (k) {
    case kVolume:
        // The volume is padded to the channel count with its last value, or with 0xFFFF if there
        // is none. For example, {100} on 2 channels gives {100, 100}.
        v = l.volume;
        v.resize(std::max<DWORD>(1, l.channels), v.empty() ? 0xFFFF : v.back());
        break;
    case kMute: v.push_back(l.muted ? 1 : 0); break;
    case kMux: {
        int n = MuxItems(dst);
        // One entry per MUX item, set to 1 only at muxSelected.
        for (int i = 0; i < n; ++i) v.push_back(i == dst.muxSelected ? 1 : 0);
        break;
    }
    }
    return v;
}

// ---------------------------------------------------------------------
// Open mixers and their change messages.
struct OpenMixer {
    UINT id = 0;
    HWND hwnd = nullptr;
    HMIXER handle = nullptr;
    // The change-subscription id, or 0 when the mixer has no window to notify.
    int sub = 0;
    std::mutex m;
    std::map<DWORD, std::vector<DWORD>> snapshot;  // control id -> values
    // line id -> name, and the server's source (two may share a name)
    std::map<DWORD, std::pair<std::wstring, std::string>> lines;
    // The first Compare only records a baseline and posts nothing.
    bool haveSnapshot = false;

    // Posts what changed since the last look.
    void Compare(const Model* given) {
        // The model is built before the lock is taken; m guards only the comparison and the swap
        // of snapshot and lines. Volumes that cannot be read are left out, so they never produce
        // change messages.
        if (!hwnd) return;
        Model local;
        const Model* mdl = given;
        if (!mdl) {
            if (LoadModel(id, &local) != MMSYSERR_NOERROR) return;
            mdl = &local;
        }
        std::map<DWORD, std::vector<DWORD>> snap;
        std::map<DWORD, std::pair<std::wstring, std::string>> lns;
        for (DWORD d = 0; d < mdl->dev.destinations.size(); ++d) {
            const auto& dst = mdl->dev.destinations[d];
            // s runs one past the sources, and that extra step stands for the destination line.
            for (DWORD s = 0; s <= dst.sources.size(); ++s) {
                DWORD src = s == dst.sources.size() ? kDestSrc : s;
                const MixerModelLine& l = src == kDestSrc ? dst.line : dst.sources[src];
                lns[LineId(d, src)] = {l.name, SourceOf(*mdl, d, src)};
                for (Kind k : Kinds(*mdl, d, src)) {
                    if (k == kVolume && !l.volumeReadable) continue;
                    snap[ControlId(d, src, k)] = Values(*mdl, d, src, k);
                }
            }
        }
        std::lock_guard<std::mutex> lk(m);
        if (haveSnapshot) {
            // Any change of a line's name or source posts a LINE_CHANGE for every destination
            // line, not only the one affected.
            if (lns != lines) {
                for (DWORD d = 0; d < mdl->dev.destinations.size(); ++d)
                    ::PostMessage(hwnd, MM_MIXM_LINE_CHANGE, reinterpret_cast<WPARAM>(handle),
                                  static_cast<LPARAM>(LineId(d, kDestSrc)));
            }
            for (const auto& [cid, vals] : snap) {
                auto it = snapshot.find(cid);
                // New controls and changed values post CONTROL_CHANGE; controls that have
                // disappeared post nothing.
                if (it == snapshot.end() || it->second != vals)
                    ::PostMessage(hwnd, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(handle),
                                  static_cast<LPARAM>(cid));
            }
        }
        snapshot = std::move(snap);
        lines = std::move(lns);
        haveSnapshot = true;
    }
};

// g_mixers guards g_open and g_nextMixer; each OpenMixer's own mutex guards only its snapshot.
std::mutex g_mixers;
std::map<HMIXER, std::shared_ptr<OpenMixer>> g_open;
// Handles are counters starting at 0x2000, used only as map keys.
uintptr_t g_nextMixer = 0x2000;

// Returns a shared_ptr, so the mixer stays usable after the lock is released even if mixerClose
// removes it meanwhile.
std::shared_ptr<OpenMixer> FindMixer(HMIXER h) {
    std::lock_guard<std::mutex> lk(g_mixers);
    auto it = g_open.find(h);
    return it == g_open.end() ? nullptr : it->second;
}

// Copies the list under the lock so that Compare runs without holding g_mixers.
std::vector<std::shared_ptr<OpenMixer>> AllMixers() {
    std::lock_guard<std::mutex> lk(g_mixers);
    std::vector<std::shared_ptr<OpenMixer>> v;
    for (auto& kv : g_open) v.push_back(kv.second);
    return v;
}

// The mixer id an object names.
MMRESULT ResolveMixer(HMIXEROBJ obj, DWORD flags, UINT* id) {
    switch (flags & MIXER_OBJECTF_TYPEMASK) {
    case MIXER_OBJECTF_HMIXER: {
        auto m = FindMixer(static_cast<HMIXER>(obj));
        if (!m) return MMSYSERR_INVALHANDLE;
        *id = m->id;
        return MMSYSERR_NOERROR;
    }
    case MIXER_OBJECTF_MIXER: {
        UINT n = 0;
        if (MMRESULT r = MixerCount(&n)) return r;
        // For MIXER_OBJECTF_MIXER the object value is itself the mixer index.
        UINT i = static_cast<UINT>(reinterpret_cast<UINT_PTR>(obj));
        if (i >= n) return MMSYSERR_BADDEVICEID;
        *id = i;
        return MMSYSERR_NOERROR;
    }
    case MIXER_OBJECTF_WAVEIN:
    case MIXER_OBJECTF_WAVEOUT:
    case MIXER_OBJECTF_HWAVEIN:
    case MIXER_OBJECTF_HWAVEOUT: {
        UINT n = 0;
        if (MMRESULT r = MixerCount(&n)) return r;
        if (n == 0) return MMSYSERR_NODRIVER;
        // Every device is mixer 0's but the wave input of the destination
        // of several sources.
        const DWORD type = flags & MIXER_OBJECTF_TYPEMASK;
        const bool mix =
            (type == MIXER_OBJECTF_WAVEIN && IsMixWaveIn(static_cast<UINT>(reinterpret_cast<UINT_PTR>(obj)))) ||
            (type == MIXER_OBJECTF_HWAVEIN && IsMixWaveInHandle(reinterpret_cast<HWAVEIN>(obj)));
        *id = mix && n > kMixMixerId ? kMixMixerId : 0;
        return MMSYSERR_NOERROR;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}

// Writes a model's changed line back to where it lives.
MMRESULT Commit(UINT id, Model& m, DWORD d, DWORD s, Kind k) {
    // A backend mixer is written back whole. A server mixer writes only the one control named by
    // d, s and k.
    if (!m.server) return GetBackend().PutMixer(id, m.dev) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    const auto& dst = m.dev.destinations[d];
    if (k == kMux) {
        int n = MuxItems(dst);
        int line = n - 1 - dst.muxSelected;
        if (line < 0 || line >= static_cast<int>(m.sourceIds.size())) return MMSYSERR_INVALPARAM;
        SetMapperSource(m.sourceIds[line]);
        return MMSYSERR_NOERROR;
    }
    const MixerModelLine& l = s == kDestSrc ? dst.line : dst.sources[s];
    if (m.mix && k == kMute && s != kDestSrc && s < m.sourceIds.size()) {
        // The mark is this process's own; the server's mute stays as it is.
        SetMixLineRecorded(m.sourceIds[s], !l.muted);
        return MMSYSERR_NOERROR;
    }
    std::string devId;
    bool sink;
    // Only the speakers' destination line and the recording sources map to server devices. Any
    // other control fails here, although the in-memory model was already changed.
    if (static_cast<int>(d) == m.speakersDest && s == kDestSrc) {
        devId = m.sinkId;
        sink = true;
    } else if (static_cast<int>(d) == m.waveInDest && s != kDestSrc && s < m.sourceIds.size()) {
        devId = m.sourceIds[s];
        sink = false;
    } else {
        return MIXERR_INVALCONTROL;
    }
    Err e;
    if (k == kVolume) {
        std::vector<float> vol;
        // Scales 0..65535 back to 0..1 for the server.
        for (DWORD v : l.volume) vol.push_back(static_cast<float>(v) / 65535.0f);
        e = GetBackend().SetVolume(devId, sink, &vol, nullptr);
    } else {
        bool muted = l.muted;
        // A null volume pointer sets only the mute, and a null mute pointer only the volume.
        e = GetBackend().SetVolume(devId, sink, nullptr, &muted);
    }
    return FromErr(e);
}

}  // namespace

UINT mixerGetNumDevs() {
    UINT n = 0;
    // Errors are dropped here, so a failing server reports 0 mixers.
    MixerCount(&n);
    return n;
}

MMRESULT mixerGetDevCaps(UINT_PTR mixerId, MIXERCAPSW* caps, UINT size) {
    if (!caps || size < sizeof(MIXERCAPSW)) return MMSYSERR_INVALPARAM;
    UINT id = static_cast<UINT>(mixerId);
    // A value that matches an open handle is taken as that handle's mixer; any other value is
    // treated as an index.
    if (auto m = FindMixer(reinterpret_cast<HMIXER>(mixerId))) id = m->id;
    Model mdl;
    if (MMRESULT r = LoadModel(id, &mdl)) return r;
    *caps = MIXERCAPSW{};
    CopyName(mdl.dev.name, caps->szPname, MAXPNAMELEN);
    caps->vDriverVersion = 0x0100;
    caps->cDestinations = static_cast<DWORD>(mdl.dev.destinations.size());
    return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER phmx, UINT mixerId, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    if (!phmx) return MMSYSERR_INVALPARAM;
    *phmx = nullptr;
    DWORD cbType = flags & CALLBACK_TYPEMASK;
    // Only no callback or a window callback is accepted; other callback types are rejected.
    if (cbType != CALLBACK_NULL && cbType != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    HWND hwnd = cbType == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    if (hwnd && !::IsWindow(hwnd)) return MMSYSERR_INVALPARAM;
    UINT n = 0;
    if (MMRESULT r = MixerCount(&n)) return r;
    if (mixerId >= n) return MMSYSERR_BADDEVICEID;
    auto om = std::make_shared<OpenMixer>();
    om->id = mixerId;
    om->hwnd = hwnd;
    {
        std::lock_guard<std::mutex> lk(g_mixers);
        // The handle is assigned under the global lock, so two opens never receive the same one.
        om->handle = reinterpret_cast<HMIXER>(g_nextMixer++);
        g_open[om->handle] = om;
    }
    if (hwnd) {
        // The first Compare records the baseline. The weak pointer stops the subscription from
        // keeping a closed mixer alive; once the mixer is released, the event is ignored.
        om->Compare(nullptr);
        std::weak_ptr<OpenMixer> weak = om;
        om->sub = AddChangeSubscriber([weak](const ChangeEvent&) {
            if (auto p = weak.lock()) p->Compare(nullptr);
        });
    }
    *phmx = om->handle;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER hmx) {
    std::shared_ptr<OpenMixer> om;
    {
        std::lock_guard<std::mutex> lk(g_mixers);
        auto it = g_open.find(hmx);
        if (it == g_open.end()) return MMSYSERR_INVALHANDLE;
        om = it->second;
        g_open.erase(it);
    }
    // The subscription is removed after the mixer leaves g_open. A Compare already running holds
    // its own reference from weak.lock().
    if (om->sub) RemoveChangeSubscriber(om->sub);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ mixer, UINT* pMixerId, DWORD flags) {
    if (!pMixerId) return MMSYSERR_INVALPARAM;
    UINT id = 0;
    if (MMRESULT r = ResolveMixer(mixer, flags, &id)) return r;
    *pMixerId = id;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfo(HMIXEROBJ mixer, LPMIXERLINEW line, DWORD flags) {
    if (!line || line->cbStruct < sizeof(MIXERLINEW)) return MMSYSERR_INVALPARAM;
    UINT id = 0;
    // The query bits are stripped so that ResolveMixer sees only the object type.
    if (MMRESULT r = ResolveMixer(mixer, flags & ~MIXER_GETLINEINFOF_QUERYMASK, &id)) return r;
    Model m;
    if (MMRESULT r = LoadModel(id, &m)) return r;
    const DWORD nd = static_cast<DWORD>(m.dev.destinations.size());
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
        if (line->dwDestination >= nd) return MIXERR_INVALLINE;
        FillLine(m, line->dwDestination, kDestSrc, line);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE:
        if (line->dwDestination >= nd) return MIXERR_INVALLINE;
        if (line->dwSource >= m.dev.destinations[line->dwDestination].sources.size()) return MIXERR_INVALLINE;
        FillLine(m, line->dwDestination, line->dwSource, line);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_LINEID: {
        // The high half of the line id is the destination; the low half is the source, or 0xFFFF
        // for the destination itself.
        DWORD d = line->dwLineID >> 16, s = line->dwLineID & 0xFFFF;
        if (!FindLine(m, d, s)) return MIXERR_INVALLINE;
        FillLine(m, d, s, line);
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINEINFOF_COMPONENTTYPE: {
        // Destination lines are searched before source lines, and the first match wins.
        DWORD want = line->dwComponentType;
        for (DWORD d = 0; d < nd; ++d)
            if (m.dev.destinations[d].line.componentType == want) {
                FillLine(m, d, kDestSrc, line);
                return MMSYSERR_NOERROR;
            }
        for (DWORD d = 0; d < nd; ++d)
            for (DWORD s = 0; s < m.dev.destinations[d].sources.size(); ++s)
                if (m.dev.destinations[d].sources[s].componentType == want) {
                    FillLine(m, d, s, line);
                    return MMSYSERR_NOERROR;
                }
        return MIXERR_INVALLINE;
    }
    default:
        return MMSYSERR_NOTSUPPORTED;
    }
}

MMRESULT vraudio::GetMixerLineSourceName(HMIXEROBJ mixer, DWORD dwLineID, DWORD flags, std::wstring* name) {
    if (!name) return MMSYSERR_INVALPARAM;
    name->clear();
    UINT id = 0;
    if (MMRESULT r = ResolveMixer(mixer, flags, &id)) return r;
    Model m;
    if (MMRESULT r = LoadModel(id, &m)) return r;
    const DWORD d = dwLineID >> 16, s = dwLineID & 0xFFFF;
    if (!FindLine(m, d, s)) return MIXERR_INVALLINE;
    // Only server recording sources have a name here; every other line fails with
    // MIXERR_INVALLINE.
    const std::string source = SourceOf(m, d, s);
    if (source.empty()) return MIXERR_INVALLINE;
    *name = PathFromUtf8(source);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControls(HMIXEROBJ mixer, LPMIXERLINECONTROLSW mlc, DWORD flags) {
    if (!mlc || mlc->cbStruct < sizeof(MIXERLINECONTROLSW) || !mlc->pamxctrl || mlc->cbmxctrl < sizeof(MIXERCONTROLW))
        return MMSYSERR_INVALPARAM;
    UINT id = 0;
    if (MMRESULT r = ResolveMixer(mixer, flags & ~MIXER_GETLINECONTROLSF_QUERYMASK, &id)) return r;
    Model m;
    if (MMRESULT r = LoadModel(id, &m)) return r;
    auto put = [&](DWORD idx, DWORD d, DWORD s, Kind k) {
        // Entries are cbmxctrl bytes apart, so larger caller structs are stepped correctly. Each
        // entry's cbStruct is kept, or set to sizeof(MIXERCONTROLW) if it was 0.
        auto* c = reinterpret_cast<MIXERCONTROLW*>(reinterpret_cast<BYTE*>(mlc->pamxctrl) + idx * mlc->cbmxctrl);
        DWORD cb = c->cbStruct;
        FillControl(m, d, s, k, c);
        c->cbStruct = cb ? cb : sizeof(MIXERCONTROLW);
    };
    switch (flags & MIXER_GETLINECONTROLSF_QUERYMASK) {
    case MIXER_GETLINECONTROLSF_ALL: {
        DWORD d = mlc->dwLineID >> 16, s = mlc->dwLineID & 0xFFFF;
        if (!FindLine(m, d, s)) return MIXERR_INVALLINE;
        auto kinds = Kinds(m, d, s);
        // The caller must ask for exactly the line's number of controls.
        if (mlc->cControls != kinds.size()) return MMSYSERR_INVALPARAM;
        for (DWORD i = 0; i < kinds.size(); ++i) put(i, d, s, kinds[i]);
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYID: {
        DWORD d, s;
        Kind k;
        if (!DecodeControl(mlc->dwControlID, &d, &s, &k) || !FindLine(m, d, s) || !HasKind(m, d, s, k))
            return MIXERR_INVALCONTROL;
        // A lookup by id also reports which line the control belongs to.
        mlc->dwLineID = LineId(d, s);
        put(0, d, s, k);
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINECONTROLSF_ONEBYTYPE: {
        DWORD d = mlc->dwLineID >> 16, s = mlc->dwLineID & 0xFFFF;
        if (!FindLine(m, d, s)) return MIXERR_INVALLINE;
        for (Kind k : Kinds(m, d, s)) {
            MIXERCONTROLW tmp;
            // FillControl zeroes tmp first, so the uninitialised struct never leaks into the
            // comparison.
            FillControl(m, d, s, k, &tmp);
            if (tmp.dwControlType == mlc->dwControlType) {
                put(0, d, s, k);
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALCONTROL;
    }
    default:
        return MMSYSERR_INVALFLAG;
    }
}

namespace {
// The mixer's id and model, and the control a details call names in it
// (its destination, source and kind).
MMRESULT LoadControl(HMIXEROBJ mixer, DWORD openFlags, DWORD controlId, UINT* id, Model* m, DWORD* d, DWORD* s,
                     Kind* k) {
    // Each details call reloads the model, so values are read and changed against the current
    // server state.
    if (MMRESULT r = ResolveMixer(mixer, openFlags, id)) return r;
    if (MMRESULT r = LoadModel(*id, m)) return r;
    if (!DecodeControl(controlId, d, s, k) || !FindLine(*m, *d, *s) || !HasKind(*m, *d, *s, *k))
        return MIXERR_INVALCONTROL;
    return MMSYSERR_NOERROR;
}
}  // namespace

MMRESULT mixerGetControlDetails(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS mcd, DWORD flags) {
    if (!mcd || mcd->cbStruct < sizeof(MIXERCONTROLDETAILS) || !mcd->paDetails) return MMSYSERR_INVALPARAM;
    UINT id = 0;
    Model m;
    DWORD d, s;
    Kind k;
    if (MMRESULT r =
            LoadControl(mixer, flags & ~MIXER_GETCONTROLDETAILSF_QUERYMASK, mcd->dwControlID, &id, &m, &d, &s, &k))
        return r;
    // LoadControl has already checked that this line exists.
    const MixerModelLine& l = *FindLine(m, d, s);
    const DWORD query = flags & MIXER_GETCONTROLDETAILSF_QUERYMASK;
    if (query == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        if (k != kMux) return MMSYSERR_INVALPARAM;
        if (mcd->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTW)) return MMSYSERR_INVALPARAM;
        const auto& dst = m.dev.destinations[d];
        int n = MuxItems(dst);
        if (mcd->cMultipleItems != static_cast<DWORD>(n)) return MMSYSERR_INVALPARAM;
        for (int i = 0; i < n; ++i) {
            auto* t = reinterpret_cast<MIXERCONTROLDETAILS_LISTTEXTW*>(static_cast<BYTE*>(mcd->paDetails) +
                                                                       i * mcd->cbDetails);
            *t = MIXERCONTROLDETAILS_LISTTEXTW{};
            // Item i names source line sources.size() - 1 - i, the same reversal used for
            // muxSelected. Items beyond the sources stay blank.
            int line = static_cast<int>(dst.sources.size()) - 1 - i;
            if (line >= 0) {
                t->dwParam1 = LineId(d, static_cast<DWORD>(line));
                t->dwParam2 = dst.sources[line].componentType;
                CopyName(dst.sources[line].name, t->szName, MIXER_LONG_NAME_CHARS);
            }
        }
        return MMSYSERR_NOERROR;
    }
    if (query != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    if (mcd->cbDetails < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
    // A volume the model cannot read fails instead of reporting a made-up value.
    if (k == kVolume && !l.volumeReadable) return MMSYSERR_ERROR;
    std::vector<DWORD> vals = Values(m, d, s, k);
    std::vector<DWORD> out;
    if (k == kMux) {
        if (mcd->cChannels != 1 || mcd->cMultipleItems != vals.size()) return MMSYSERR_INVALPARAM;
        out = vals;
    } else if (mcd->cChannels == 1) {
        // A single-channel read reports the loudest channel; for example, {100, 200} gives 200.
        out.push_back(*std::max_element(vals.begin(), vals.end()));  // uniform read
    } else {
        if (mcd->cChannels != vals.size()) return MMSYSERR_INVALPARAM;
        out = vals;
    }
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(static_cast<BYTE*>(mcd->paDetails) + i * mcd->cbDetails, &out[i], sizeof(DWORD));
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS mcd, DWORD flags) {
    if (!mcd || mcd->cbStruct < sizeof(MIXERCONTROLDETAILS) || !mcd->paDetails || mcd->cbDetails < sizeof(DWORD))
        return MMSYSERR_INVALPARAM;
    if ((flags & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_NOTSUPPORTED;
    UINT id = 0;
    Model m;
    DWORD d, s;
    Kind k;
    if (MMRESULT r =
            LoadControl(mixer, flags & ~MIXER_SETCONTROLDETAILSF_QUERYMASK, mcd->dwControlID, &id, &m, &d, &s, &k))
        return r;
    MixerModelLine& l = *FindLine(m, d, s);
    auto val = [&](size_t i) {
        DWORD v;
        std::memcpy(&v, static_cast<const BYTE*>(mcd->paDetails) + i * mcd->cbDetails, sizeof v);
        return v;
    };
    // A line reporting 0 channels is treated as having 1.
    const DWORD channels = std::max<DWORD>(1, l.channels);
    switch (k) {
    case kVolume: {
        if (mcd->cChannels != 1 && mcd->cChannels != channels) return MMSYSERR_INVALPARAM;
        l.volume.resize(channels, 0xFFFF);
        // A single value applies to every channel, and values above 0xFFFF are capped.
        for (DWORD c = 0; c < channels; ++c) l.volume[c] = std::min<DWORD>(0xFFFF, val(mcd->cChannels == 1 ? 0 : c));
        break;
    }
    case kMute:
        if (mcd->cChannels != 1 && mcd->cChannels != channels) return MMSYSERR_INVALPARAM;
        // Only the first value counts, even when one value per channel is given.
        l.muted = val(0) != 0;
        break;
    case kMux: {
        auto& dst = m.dev.destinations[d];
        int n = MuxItems(dst);
        if (mcd->cChannels != 1 || mcd->cMultipleItems != static_cast<DWORD>(n)) return MMSYSERR_INVALPARAM;
        int sel = -1, count = 0;
        for (int i = 0; i < n; ++i)
            if (val(static_cast<size_t>(i))) {
                sel = i;
                ++count;
            }
        if (count != 1) return MIXERR_INVALVALUE;  // exactly one source at a time
        // The MUX item index is stored as given; Commit converts it back to a source line.
        dst.muxSelected = sel;
        break;
    }
    }
    // Until Commit succeeds the change exists only in this model copy. On failure no open mixer is
    // compared, so no change message is posted.
    MMRESULT r = Commit(id, m, d, s, k);
    if (r != MMSYSERR_NOERROR) return r;
    // Every open mixer of this device hears of it (the server's own change
    // events find nothing new afterwards).
    for (auto& om : AllMixers())
        if (om->id == id) om->Compare(nullptr);
    return MMSYSERR_NOERROR;
}
