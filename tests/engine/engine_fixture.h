// A fixture that sets the engine up for a WAV recording without a capture
// device and feeds the capture callback by hand, as the capture thread
// would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/MediaManager.h"
#include "tests/engine/testable_engine.h"
#include "codecs/wav/WaveFile.h"
#include "platform/sync.h"
#include "test_util.h"

namespace enginetest {

class EngineFixture : public testing::Test {
protected:
    EngineFixture() {
        // The filters are tested on their own; the silence and block tests
        // want the samples as they were given.
        enginetest::EditFilters(mm, [&](FilterSettings& e) { e.bAuto = 0; });
        // A capture source that no implementation can open: no test here
        // depends on a sound device.
        mm.SetWaveInDevice(9999, 10000);
    }

    // What StartRecord does, minus the capture device.
    void BeginRecording(int rate = 44100, int bits = 16, int channels = 2, const char* name = "rec.wav") {
        enginetest::EditEncoder(mm, [&](EncoderSettings& e) {
            e.nWavSampleRate = rate;
            e.nWavBits = bits;
            e.nWavChannels = channels;
        });
        mm.SetFilePath(dir.WPath(name));
        mm.ResetRecordState();
        ASSERT_TRUE(mm.OpenEncoder());
        mm.ForceState(MEDIA_RECORD);
    }

    // One buffer through the capture callback.
    void Feed(std::vector<uint8_t> buf) {
        DWORD n = static_cast<DWORD>(buf.size());
        CMediaManager::SoundInProc(buf.data(), &n, &mm);
        EXPECT_EQ(n, buf.size());  // the callback leaves the count alone
    }

    // StopRecord as the main window calls it; the device's close is
    // signalled first so the stop does not wait for a device that never ran.
    // The file is complete once its writer has finished.
    BOOL FinishRecording() {
        SetEvent(mm.SoundIn().GetStopEvent());
        const BOOL stopped = mm.StopRecord();
        EXPECT_TRUE(mm.WaitForWriters(10000));
        return stopped;
    }

    // Waits (bounded) until the running take's writer has written all it
    // was given.
    bool WaitWritten() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (mm.GetUnwrittenBytes() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return mm.GetUnwrittenBytes() == 0;
    }

    // Waits (bounded) until the running take's writer has met a failed write.
    bool WaitEncodeFailed() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!mm.IsEncodeFailed() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return mm.IsEncodeFailed() != FALSE;
    }

    // The PCM of the file recorded (after FinishRecording).
    std::vector<uint8_t> RecordedPcm(const char* name = "rec.wav") {
        CWaveFile w;
        std::vector<uint8_t> out;
        if (!w.Open(dir.WPath(name).c_str(), true, 44100, 16, 2)) {
            ADD_FAILURE() << "the recorded file does not open";
            return out;
        }
        std::vector<uint8_t> buf(65536);
        for (UINT n; (n = w.ReadPcm(buf.data(), static_cast<UINT>(buf.size()))) != 0;)
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        return out;
    }

    ULONGLONG RecordedBytes() { return mm.GetRecordedBytes(); }

    ScratchDir dir;
    enginetest::TestableMediaManager mm;
};

// One 20 ms block of 44.1 kHz 16-bit stereo (10 slices of 352 bytes), every
// sample the same value.
inline std::vector<uint8_t> ConstantBlock16(int value, int slices = 10) {
    std::vector<uint8_t> b(static_cast<size_t>(slices) * 352);
    for (size_t i = 0; i < b.size() / 2; ++i) Put16(&b, i, value);
    return b;
}

}  // namespace enginetest
