// Endpoint volume, the virtual mixer and CAdMixer against the harness's
// daemon.
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <algorithm>

#include "audio_test_util.h"
#include "engine/AdMixer.h"
#include "platform/audio/backend.h"
#include "platform/text.h"

using namespace audiotest;

namespace {

// Records every notification it gets.
class RecordingCallback : public IAudioEndpointVolumeCallback {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA d) override {
        std::lock_guard<std::mutex> lk(m);
        seen.push_back({d->guidEventContext, d->fMasterVolume, d->bMuted});
        cv.notify_all();
        return S_OK;
    }
    struct Note {
        GUID ctx;
        float volume;
        BOOL muted;
    };
    // Waits for a notification with this volume; returns it.
    bool WaitFor(float volume, Note* out, int ms = 3000) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::milliseconds(ms), [&] {
            for (const auto& n : seen)
                if (std::fabs(n.volume - volume) < 0.002f) {
                    *out = n;
                    return true;
                }
            return false;
        });
    }
    std::atomic<ULONG> refs{1};
    std::mutex m;
    std::condition_variable cv;
    std::vector<Note> seen;
};

IAudioEndpointVolume* DefaultRenderVolume() {
    IMMDeviceEnumerator* en = nullptr;
    CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator, reinterpret_cast<void**>(&en));
    if (!en) return nullptr;
    IMMDevice* dev = nullptr;
    en->GetDefaultAudioEndpoint(eRender, eMultimedia, &dev);
    en->Release();
    if (!dev) return nullptr;
    IAudioEndpointVolume* vol = nullptr;
    dev->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&vol));
    dev->Release();
    return vol;
}

struct RestoreVolumes {
    ~RestoreVolumes() {
        Pactl("set-sink-volume vr_null 100%");
        Pactl("set-source-volume vr_mic 100%");
    }
};

// Half a second of mono 16-bit sound at 44100 Hz from a wave-in device;
// empty when it did not come within waitMs.
std::vector<int16_t> RecordHalfSecond(UINT device, DWORD waitMs) {
    const WAVEFORMATEX fmt = PcmWaveFormat(44100, 16, 1);
    CurrentThreadQueue();
    HWAVEIN hwi = nullptr;
    EXPECT_EQ(waveInOpen(&hwi, device, &fmt, GetCurrentThreadId(), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    if (!hwi) return {};
    std::vector<BYTE> buf(fmt.nAvgBytesPerSec / 2);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(buf.data());
    h.dwBufferLength = static_cast<DWORD>(buf.size());
    EXPECT_EQ(waveInPrepareHeader(hwi, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(hwi, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(hwi), MMSYSERR_NOERROR);
    MSG msg;
    const bool got = WaitMessage(&msg, MM_WIM_DATA, waitMs);
    waveInReset(hwi);
    if (!got) WaitMessage(&msg, MM_WIM_DATA, 1000);
    waveInUnprepareHeader(hwi, &h, sizeof h);
    EXPECT_EQ(waveInClose(hwi), MMSYSERR_NOERROR);
    if (!got) return {};
    std::vector<int16_t> s(h.dwBytesRecorded / 2);
    std::memcpy(s.data(), buf.data(), s.size() * 2);
    return s;
}

// The peak and, by its zero crossings, the frequency of a recorded tone.
struct ToneSeen {
    int peak = 0;
    double hz = 0;
};
ToneSeen ToneOf(const std::vector<int16_t>& s) {
    ToneSeen t;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        crossings += (s[i - 1] < 0) != (s[i] < 0);
        t.peak = std::max(t.peak, std::abs(static_cast<int>(s[i])));
    }
    t.hz = s.empty() ? 0 : crossings / 2.0 / (s.size() / 44100.0);
    return t;
}

}  // namespace

// A change made with pactl reaches the callback without a context; one made
// through the layer carries the caller's context.
TEST(EndpointVolume, ChangesReachTheCallbackWithTheirContext) {
    RestoreVolumes restore;
    IAudioEndpointVolume* vol = DefaultRenderVolume();
    ASSERT_NE(vol, nullptr);
    UINT channels = 0;
    EXPECT_EQ(vol->GetChannelCount(&channels), S_OK);
    EXPECT_EQ(channels, 2u);
    RecordingCallback cb;
    ASSERT_EQ(vol->RegisterControlChangeNotify(&cb), S_OK);
    EXPECT_EQ(cb.refs.load(), 2u);

    Pactl("set-sink-volume vr_null 40%");
    RecordingCallback::Note n;
    ASSERT_TRUE(cb.WaitFor(0.40f, &n)) << "the pactl change did not arrive";
    EXPECT_EQ(n.ctx, GUID_NULL);
    float level = 0;
    EXPECT_EQ(vol->GetMasterVolumeLevelScalar(&level), S_OK);
    EXPECT_NEAR(level, 0.40f, 0.002f);

    GUID ctx;
    ASSERT_EQ(CoCreateGuid(&ctx), S_OK);
    ASSERT_EQ(vol->SetMasterVolumeLevelScalar(0.7f, &ctx), S_OK);
    ASSERT_TRUE(cb.WaitFor(0.7f, &n)) << "our own change did not arrive";
    EXPECT_EQ(n.ctx, ctx);
    EXPECT_EQ(vol->SetMasterVolumeLevelScalar(1.5f, &ctx), E_INVALIDARG);

    EXPECT_EQ(vol->UnregisterControlChangeNotify(&cb), S_OK);
    EXPECT_EQ(cb.refs.load(), 1u);
    size_t before;
    {
        std::lock_guard<std::mutex> lk(cb.m);
        before = cb.seen.size();
    }
    // A callback still registered tells when the change has been handed out.
    RecordingCallback witness;
    ASSERT_EQ(vol->RegisterControlChangeNotify(&witness), S_OK);
    Pactl("set-sink-volume vr_null 55%");
    EXPECT_TRUE(witness.WaitFor(0.55f, &n)) << "the pactl change did not arrive";
    {
        std::lock_guard<std::mutex> lk(cb.m);
        EXPECT_EQ(cb.seen.size(), before) << "a callback was called after it was unregistered";
    }
    EXPECT_EQ(vol->UnregisterControlChangeNotify(&witness), S_OK);
    vol->Release();
}

// The slider's case: its own change (its context) posts nothing, a change
// from elsewhere posts WM_ENDPOINT_VOLUME_NOTIFY with the volume.
TEST(EndpointVolume, SliderSkipsItsOwnChanges) {
    RestoreVolumes restore;
    IAudioEndpointVolume* vol = DefaultRenderVolume();
    ASSERT_NE(vol, nullptr);
    CQueueTarget slider;
    CAudioEndpointVolumeCallback cb;
    GUID ctx;
    ASSERT_EQ(CoCreateGuid(&ctx), S_OK);
    ASSERT_EQ(vol->RegisterControlChangeNotify(&cb), S_OK);
    cb.SetNotifyWindow(ctx, slider.GetSafeHwnd());
    auto notes = [&] {
        int n = 0;
        for (const auto& m : slider.Received()) n += m.message == WM_ENDPOINT_VOLUME_NOTIFY;
        return n;
    };

    ASSERT_EQ(vol->SetMasterVolumeLevelScalar(0.5f, &ctx), S_OK);
    slider.PumpUntil([&] { return notes() > 0; }, 600);
    EXPECT_EQ(notes(), 0) << "the slider's own change came back";

    Pactl("set-sink-volume vr_null 30%");
    ASSERT_TRUE(slider.PumpUntil([&] { return notes() > 0; }, 3000));
    for (const auto& m : slider.Received())
        if (m.message == WM_ENDPOINT_VOLUME_NOTIFY) {
            EXPECT_EQ(m.wParam, 0u);
            EXPECT_NEAR(static_cast<double>(m.lParam), 0.30 * 65535, 3);
        }
    EXPECT_EQ(vol->UnregisterControlChangeNotify(&cb), S_OK);
    vol->Release();
}

// Capture endpoints as the record-source page sees them: monitors are not
// among them; state and volume of each.
TEST(AdMixerEndpoints, ListsCaptureEndpointsWithStateAndVolume) {
    RestoreVolumes restore;
    CAdMixer mixer;
    mixer.SetEndpointMode(TRUE);
    ASSERT_NE(mixer.m_pEndpoints, nullptr);
    std::string sources = Pactl("list short sources");
    size_t nonMonitors = 0;
    for (size_t p = 0; (p = sources.find('\n', p)) != std::string::npos; ++p) ++nonMonitors;
    nonMonitors -= 2;  // vr_null.monitor and vr_pipe_out.monitor
    EXPECT_EQ(mixer.m_arrEndpointNames.size(), nonMonitors);
    for (const auto& name : mixer.m_arrEndpointNames) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find(L"Monitor"), CString::npos) << WideToUtf8(name);
    }
    // vr_mic is the capture endpoint whose id it is.
    int mic = -1;
    for (int i = 0; i < static_cast<int>(mixer.m_arrEndpointNames.size()); ++i) {
        IMMDevice* d = nullptr;
        mixer.m_pEndpoints->Item(static_cast<UINT>(i), &d);
        LPWSTR id = nullptr;
        d->GetId(&id);
        if (std::wstring(id) == L"vr_mic") mic = i;
        CoTaskMemFree(id);
        d->Release();
    }
    ASSERT_GE(mic, 0);
    int state = -1;
    EXPECT_TRUE(mixer.GetEndpointState(mic, &state));
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(mixer.GetEndpointState(99, &state));
    EXPECT_EQ(state, 99);
    ASSERT_TRUE(mixer.SetEndpointVolume(mic, 32768));
    DWORD v = 0;
    ASSERT_TRUE(mixer.GetEndpointVolume(mic, &v));
    EXPECT_NEAR(static_cast<double>(v), 32768.0, 2.0);  // a real ratio, not 0 or 1
    EXPECT_NE(Pactl("get-source-volume vr_mic").find("50%"), std::string::npos);
}

// The virtual mixer lists every source under its recording destination;
// selecting one through the MUX makes WAVE_MAPPER record from it.  (The
// second mixer device holds the destination of several sources at once.)
TEST(VirtualMixer, MuxSelectsWhatWaveMapperRecords) {
    CAdMixer mixer;
    ASSERT_TRUE(mixer.EnumMixerDevices());
    ASSERT_EQ(mixer.m_arrMixerDevs.size(), 2u);
    EXPECT_TRUE(mixer.m_arrMixerDevs[0].bHasWaveIn);
    EXPECT_TRUE(mixer.m_arrMixerDevs[0].bHasSpeaker);
    CQueueTarget page;
    ASSERT_TRUE(mixer.OpenMixer(page.GetSafeHwnd(), 0));
    ASSERT_TRUE(mixer.EnumRecordLines());
    EXPECT_FALSE(mixer.IsMuteSelect());
    std::string sources = Pactl("list short sources");
    size_t count = 0;
    for (size_t p = 0; (p = sources.find('\n', p)) != std::string::npos; ++p) ++count;
    EXPECT_EQ(mixer.m_arrRecLines.size(), count);

    // vr_sine and vr_mic by their order in the server's list.
    int sine = -1, mic = -1;
    const auto names = vr::harness::ServerDevices("sources");
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "vr_sine") sine = static_cast<int>(i);
        if (names[i] == "vr_mic") mic = static_cast<int>(i);
    }
    ASSERT_GE(sine, 0);
    ASSERT_GE(mic, 0);
    ASSERT_TRUE(mixer.ReadSelection());
    EXPECT_TRUE(mixer.m_arrRecLines[static_cast<size_t>(mic)].bSelected) << "the default source starts selected";

    ASSERT_TRUE(mixer.SelectSourceByMux(sine));
    ASSERT_TRUE(mixer.ReadSelection());
    for (int i = 0; i < static_cast<int>(mixer.m_arrRecLines.size()); ++i)
        EXPECT_EQ(mixer.m_arrRecLines[static_cast<size_t>(i)].bSelected, i == sine ? TRUE : FALSE);

    // WAVE_MAPPER now records the sine source (the pipe source gets no data).
    const std::vector<int16_t> recorded = RecordHalfSecond(WAVE_MAPPER, 3000);
    ASSERT_FALSE(recorded.empty()) << "nothing recorded";
    const ToneSeen sine440 = ToneOf(recorded);
    EXPECT_GT(sine440.peak, 500);
    EXPECT_NEAR(sine440.hz, 440.0, 15.0);

    // A volume change elsewhere reaches the page as a control change.
    page.ClearReceived();
    Pactl("set-source-volume vr_mic 80%");
    EXPECT_TRUE(page.PumpUntil(
        [&] {
            for (const auto& m : page.Received())
                if (m.message == MM_MIXM_CONTROL_CHANGE) return true;
            return false;
        },
        3000));
    DWORD l = 0, r = 0;
    EXPECT_TRUE(mixer.GetLineVolume(FALSE, mic, &l, &r));
    EXPECT_NEAR(static_cast<double>(l), 0.8 * 65535, 3);
    EXPECT_NEAR(static_cast<double>(r), 0.8 * 65535, 3);
    ASSERT_TRUE(mixer.SetLineVolume(FALSE, mic, 65535, 65535));

    // Back to the default source for the other tests.
    ASSERT_TRUE(mixer.SelectSourceByMux(mic));
}

// The recording destination of several sources records the ticked ones
// summed; a ticked source that delivers nothing (the pipe source nobody
// writes to) holds the others up for a moment only: the monitor's tone
// comes through.
TEST(VirtualMixer, MixRecordsTheTickedLinesAndOneWithoutSoundHoldsNothingUp) {
    vr::harness::SinkTone tone;
    vr::harness::FlushPipeSource();
    CAdMixer mixer;
    ASSERT_TRUE(mixer.EnumMixerDevices());
    ASSERT_GE(mixer.m_arrMixerDevs.size(), 2u);
    EXPECT_EQ(mixer.m_arrMixerDevs[1].strWaveInName, L"All inputs (mix)");
    ASSERT_TRUE(mixer.OpenMixer(nullptr, 1));
    ASSERT_TRUE(mixer.EnumRecordLines());
    ASSERT_TRUE(mixer.IsMuteSelect());
    const auto names = vr::harness::ServerDevices("sources");
    ASSERT_EQ(mixer.m_arrRecLines.size(), names.size());
    // Each line names its source as the server does (descriptions may be alike).
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(PathToUtf8(mixer.m_arrRecLines[i].strSourceName), names[i]);
    std::vector<int> ticks(names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i)
        ticks[i] = names[i] == vr::harness::kPipeSource || names[i] == vr::harness::kLoopbackSource;
    ASSERT_TRUE(mixer.SelectSourcesByMute(ticks.data(), static_cast<int>(ticks.size()), true));

    // The monitor may start late after earlier streams on the sink (up to
    // about 1.5 s), then half a second of sound.
    const std::vector<int16_t> got = RecordHalfSecond(CAdMixer::WaveInDeviceOf(1), 4000);
    // Back to the marks of a fresh start for the other tests.
    std::vector<int> fresh(names.size(), 0);
    for (size_t i = 0; i < names.size(); ++i) fresh[i] = names[i] == vr::harness::kPipeSource;
    mixer.SelectSourcesByMute(fresh.data(), static_cast<int>(fresh.size()), true);
    ASSERT_EQ(got.size(), 44100u / 2) << "the silent line held the capture up";
    const ToneSeen heard = ToneOf(got);
    EXPECT_GT(heard.peak, 10000);
    EXPECT_NEAR(heard.hz, 440.0, 15.0);
}

// The device listing is kept between asks (a start asks for it a dozen
// times): every change another program makes, a device coming or going
// (under another name each time) or another default, is in the very next
// listing all the same.
TEST(ServerDevices, AChangeMadeElsewhereIsInTheNextListing) {
    struct Listing {
        std::vector<vraudio::DeviceInfo> devices;
        std::string defaultSource;
        const vraudio::DeviceInfo* Find(const std::string& id) const {
            auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == id; });
            return it == devices.end() ? nullptr : &*it;
        }
    };
    auto list = [] {
        Listing l;
        std::string defaultSink;
        EXPECT_EQ(vraudio::GetBackend().Devices(&l.devices, &defaultSink, &l.defaultSource), vraudio::Err::Ok);
        return l;
    };
    const std::string source = list().defaultSource;
    ASSERT_FALSE(source.empty());
    struct RestoreDefault {
        std::string source;
        ~RestoreDefault() { Pactl("set-default-source " + source); }
    } restore{source};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_EQ(list().Find("vr_hotplug"), nullptr);
        {
            ScopedModule sink("module-null-sink sink_name=vr_hotplug sink_properties=device.description=Hotplugged" +
                              std::to_string(round));
            const Listing l = list();
            ASSERT_NE(l.Find("vr_hotplug"), nullptr);
            EXPECT_EQ(l.Find("vr_hotplug")->name, L"Hotplugged" + std::to_wstring(round));
            EXPECT_NE(l.Find("vr_hotplug.monitor"), nullptr);
            Pactl("set-default-source vr_hotplug.monitor");
            EXPECT_EQ(list().defaultSource, "vr_hotplug.monitor");
            Pactl("set-default-source " + source);
            EXPECT_EQ(list().defaultSource, source);
        }
        EXPECT_EQ(list().Find("vr_hotplug"), nullptr);
    }
}
