// The boxes the windows show for what the capture, the playback, the MP3
// encoder and the engine report: each failure made by the real part (on the
// fake sound backend where a device must fail), shown by the window layer
// with its message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/ErrorBoxes.h"
#include "app/core/ErrorTexts.h"
#include "codecs/mp3/Mp3Encode.h"
#include "engine/MediaManager.h"
#include "engine/SoundIn.h"
#include "engine/SoundOut.h"
#include "platform/msgbox.h"
#include "platform/version.h"
#include "tests/fakes/audio/fakeaudio.h"

namespace {

FakeAudioDevice Device(const std::string& id, bool capture) {
    FakeAudioDevice d;
    d.id = id;
    d.name = std::wstring(id.begin(), id.end());
    d.capture = capture;
    return d;
}

// A speaker and a microphone; a case changes what it needs.
struct FakeSound {
    explicit FakeSound(const std::function<void(FakeAudioConfig&)>& setup) {
        FakeAudioConfig c;
        c.devices = {Device("spk", false), Device("mic", true)};
        c.speed = 8.0;
        setup(c);
        AudioUseFakeBackend(&c);
    }
    ~FakeSound() { AudioUseFakeBackend(nullptr); }
};

// A source that has nothing (the start fails before it is asked).
void NoSound(BYTE*, DWORD* pn, void*) { *pn = 0; }

ErrorReport CaptureStart(BOOL loopback, int endpoint) {
    CSoundIn in;
    in.SetCallback(NoSound, &in);
    in.EnableCoreAudio();
    in.SetFormat(44100, 16, 2);
    in.SetEndpoint(loopback, endpoint);
    EXPECT_FALSE(in.Start());
    in.Stop();
    return in.LastError();
}

ErrorReport PlaybackStart() {
    CSoundOut out;
    out.SetCallback(NoSound, &out);
    out.SetFormat(44100, 16, 2);
    EXPECT_FALSE(out.Start());
    out.Stop();
    return out.LastError();
}

}  // namespace

// Every failure the parts below the windows report comes up as the
// system's standard box with its message, and only through the window
// layer: the part itself shows nothing.
TEST(ErrorBoxes, EachReportedFailureShowsItsMessage) {
    struct Case {
        const char* what;
        std::function<void(FakeAudioConfig&)> setup;
        std::function<ErrorReport()> fail;
        const wchar_t* text;
    } cases[] = {
        {"capture: no playback device to record from", [](FakeAudioConfig& c) { c.devices = {Device("mic", true)}; },
         [] { return CaptureStart(TRUE, -1); },
         L"No active recording device found!\r\nPlease check your audio device or update your audio driver."},
        {"capture: no capture device", [](FakeAudioConfig& c) { c.devices = {Device("spk", false)}; },
         [] { return CaptureStart(FALSE, 5); }, L"No active or unplugged recording device item found!"},
        {"capture: device invalidated",
         [](FakeAudioConfig& c) { c.devices[1].activateError = AUDCLNT_E_DEVICE_INVALIDATED; },
         [] { return CaptureStart(FALSE, 0); },
         L"Conntected to audio device failed!\r\nPlease check the port(Microphone or Line In, etc.) you wanted recorded "
         L"from."},
        {"capture: exclusive use", [](FakeAudioConfig& c) { c.devices[1].initializeError = AUDCLNT_E_DEVICE_IN_USE; },
         [] { return CaptureStart(FALSE, 0); },
         L"The endpoint device is already in use with exclusive mode!\r\nPlease close some program and then "
         L"try.\r\nIf you have opened Recording Devices Control window of system, please also close it and then try."},
        {"playback: busy", [](FakeAudioConfig& c) { c.devices[0].waveOpenError = MMSYSERR_ALLOCATED; }, PlaybackStart,
         L"Audio device is busy, maybe another aplication is playing audio!"},
        {"playback: refused", [](FakeAudioConfig& c) { c.devices[0].waveOpenError = MMSYSERR_NOMEM; }, PlaybackStart,
         L"Open audio device failed!\r\nError ID: 0x00000007 AudioFormat:44100Hz-16Bit-2Ch"},
        {"playback: no 48 kHz either",
         [](FakeAudioConfig& c) { c.devices[0].waveFormats = {PcmWaveFormat(22050, 8, 1)}; }, PlaybackStart,
         L"Try to resample for playing , but failed!\r\nError ID: 0x00000020 AudioFormat:48000Hz-16Bit-2Ch"},
        {"MP3 encoder library missing", [](FakeAudioConfig&) {},
         [] {
             CMp3Encode enc(L"libvrlame-not-there.so");
             EXPECT_FALSE(enc.Open(L"/nonexistent-folder/x.mp3", 44100, 16, 2, FALSE, 128, 320, 4, 0, 44100, -1, FALSE,
                                   FALSE, FALSE));
             return enc.LastError();
         },
         L"MP3 Encoder - Init Failed!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSound sound(c.setup);
        CMessageBoxRecorder boxes;
        const ErrorReport report = c.fail();
        EXPECT_EQ(boxes.Count(), 0u) << "shown below the windows";
        ShowErrorBox(report);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().text, c.text);
        EXPECT_EQ(boxes.Last().type, static_cast<UINT>(MB_OK));
    }
}

// A playback device call that fails while playing: the device's code, the
// system's text for it and where it failed.
TEST(ErrorBoxes, DeviceCallFailuresSayWhereTheyFailed) {
    WCHAR system[101] = {};
    waveOutGetErrorText(MMSYSERR_INVALHANDLE, system, 100);
    ASSERT_NE(system[0], L'\0');
    const std::pair<DeviceCall, const wchar_t*> calls[] = {
        {DeviceCall::Pause, L"in pause()"},
        {DeviceCall::Continue, L"in continue()"},
        {DeviceCall::Stop, L"in stop()"},
        {DeviceCall::Queue, L"in AddOutputBufferToQueue()"},
        {DeviceCall::Return, L"in OnWOM_DONE()"},
    };
    for (const auto& [call, place] : calls) {
        ErrorReport e(ErrorKind::PlaybackDeviceCall);
        e.systemError = MMSYSERR_INVALHANDLE;
        e.call = call;
        EXPECT_EQ(std::wstring(errortexts::Text(e)), L"WAVEOUT:5:" + std::wstring(system) + L" " + place);
    }
    EXPECT_TRUE(errortexts::Text(ErrorReport()).IsEmpty());
}

// The engine queues what the main window shows on its own, oldest first and
// once; a quiet monitor start keeps its device error for the window's own
// message instead.
TEST(ErrorBoxes, EngineErrorsAreShownOnceByTheWindow) {
    if (!IsVistaOrLater()) GTEST_SKIP() << "the capture's device errors come from the audio-client path";
    FakeSound sound([](FakeAudioConfig& c) { c.devices = {Device("mic", true)}; });
    CMessageBoxRecorder boxes;
    CMediaManager mm;
    mm.InitAudioApi();
    const std::wstring noDevice =
        L"No active recording device found!\r\nPlease check your audio device or update your audio driver.";

    EXPECT_FALSE(mm.StartMonitor(TRUE));
    EXPECT_EQ(std::wstring(errortexts::Text(mm.GetStartDeviceError())), noDevice);
    ShowEngineErrors(mm);
    EXPECT_EQ(boxes.Count(), 0u);

    EXPECT_FALSE(mm.StartMonitor());
    EXPECT_FALSE(mm.GetStartDeviceError());
    EXPECT_FALSE(mm.StartMonitor());
    EXPECT_EQ(boxes.Count(), 0u) << "shown by the engine";
    ShowEngineErrors(mm);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, noDevice);
    EXPECT_EQ(boxes.Boxes()[1].text, noDevice);
    ShowEngineErrors(mm);
    EXPECT_EQ(boxes.Count(), 2u);
}
