// The engine's playback side without a real device: the playback callback's
// levels for every sample width, its end-of-data handling, and the state
// of a paused player at the end of the data (on the fake backend).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_fixture.h"
#include "tests/fakes/audio/fakeaudio.h"
#include "platform/msgbox.h"

using enginetest::EngineFixture;

namespace {

using PlaybackTest = EngineFixture;

// A WAV file of a full-scale-ish sine: amp of full scale, at `bits`.
std::vector<uint8_t> SineAt(int bits, int channels, double amp, int frames) {
    const int bytes = bits / 8;
    std::vector<uint8_t> out(static_cast<size_t>(frames) * channels * bytes);
    const double full = std::ldexp(1.0, bits - 1) - 1;
    for (int n = 0; n < frames; ++n) {
        const double v = amp * full * std::sin(2 * M_PI * 1013.0 * n / 44100);
        for (int c = 0; c < channels; ++c) {
            uint8_t* p = &out[(static_cast<size_t>(n) * channels + c) * bytes];
            if (bits == 8) {
                p[0] = static_cast<uint8_t>(std::lround(v) + 128);
            } else {
                const auto s = static_cast<int64_t>(std::lround(v));
                for (int b = 0; b < bytes; ++b) p[b] = static_cast<uint8_t>((s >> (8 * b)) & 0xFF);
            }
        }
    }
    return out;
}

double Mean(const float* v) {
    double s = 0;
    for (int i = 0; i < CMediaManager::kLevelPoints; ++i) s += v[i];
    return s / CMediaManager::kLevelPoints;
}

}  // namespace

// Levels for 8, 16, 24 and 32-bit files come out in 0..1 at the tone's
// level; a buffer of less than one slice leaves them as they were; the
// end of the data stops feeding but leaves the decoder to the
// user-interface thread.
TEST_F(PlaybackTest, CallbackLevelsForEveryWidthAndTheEnd) {
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const std::string name = std::string("w").append(std::to_string(bits)).append(".wav");
        {
            CWaveFile w;
            ASSERT_TRUE(w.Open(dir.WPath(name).c_str(), false, 44100, bits, 2));
            const auto pcm = SineAt(bits, 2, 0.5, 44100 / 5 + 10);
            ASSERT_TRUE(w.WritePcm(pcm.data(), static_cast<UINT>(pcm.size())));
            ASSERT_TRUE(w.Close());
        }
        mm.SetFilePath(dir.WPath(name));
        ASSERT_TRUE(mm.OpenPlayFile());
        EXPECT_EQ(mm.GetBitsPerSample(), bits);
        mm.ClearEndOfData();
        const DWORD buffer = static_cast<DWORD>(44100 / 5 * 2 * bits / 8);
        std::vector<uint8_t> buf(buffer);
        DWORD n = buffer;
        CMediaManager::SoundOutProc(buf.data(), &n, &mm);
        EXPECT_EQ(n, buffer);
        const enginetest::Levels levels = enginetest::LevelsOf(mm);
        EXPECT_NEAR(Mean(levels.left), 0.5 * 2 / M_PI, 0.03);
        EXPECT_NEAR(Mean(levels.right), 0.5 * 2 / M_PI, 0.03);
        // The last 10 frames: less than a slice, the levels stay.
        const float before = levels.left[50];
        n = buffer;
        CMediaManager::SoundOutProc(buf.data(), &n, &mm);
        EXPECT_EQ(n, 10u * 2 * bits / 8);
        EXPECT_EQ(enginetest::LevelsOf(mm).left[50], before);
        // The end: nothing delivered, the decoder still open for the
        // user-interface thread to close.
        n = buffer;
        CMediaManager::SoundOutProc(buf.data(), &n, &mm);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(mm.IsEndOfData());
        EXPECT_TRUE(mm.IsDecoderOpen());
        n = buffer;
        CMediaManager::SoundOutProc(buf.data(), &n, &mm);  // nothing more is read
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(mm.CloseCodec(TRUE), TRUE);
        EXPECT_FALSE(mm.IsDecoderOpen());
    }
}

// On a device: a player paused when the data ran out does not end until
// it is resumed; then IsPlayEnded closes the decoder.  A failing output
// device leaves the engine idle with its error queued.
TEST_F(PlaybackTest, PausedPlayerEndsOnlyAfterTheResume) {
    BeginRecording(44100, 16, 2);
    Feed(std::vector<uint8_t>(35280, 0x40));
    ASSERT_TRUE(FinishRecording());

    {
        // No device at all (the fake backend without a server).
        // The error is queued for the main window, which shows it.
        CMessageBoxRecorder boxes;
        EXPECT_FALSE(mm.Play(mm.GetFilePath(), 0, 0));
        EXPECT_EQ(mm.GetState(), MEDIA_STOP);
        EXPECT_FALSE(mm.IsDecoderOpen());
        EXPECT_EQ(boxes.Count(), 0u);
        std::vector<ErrorReport> errors;
        mm.CollectErrors(&errors);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].kind, ErrorKind::PlaybackOpenFailed);
        EXPECT_EQ(errors[0].systemError, 6u);
        EXPECT_EQ(errors[0].rate, 44100);
        EXPECT_EQ(errors[0].bits, 16);
        EXPECT_EQ(errors[0].channels, 2);
        errors.clear();
        mm.CollectErrors(&errors);
        EXPECT_TRUE(errors.empty());
    }

    FakeAudioConfig cfg;
    FakeAudioDevice spk;
    spk.id = "spk";
    spk.name = L"Speakers";
    spk.capture = false;
    cfg.devices = {spk};
    cfg.speed = 4.0;
    AudioUseFakeBackend(&cfg);
    for (bool core : {false, true}) {
        SCOPED_TRACE(core ? "audio client" : "wave API");
        if (core) mm.SoundOut().EnableCoreAudio();
        ASSERT_TRUE(mm.Play(mm.GetFilePath(), 0, 0));
        EXPECT_EQ(mm.GetLength(), 0u);  // 0.2 s
        ASSERT_TRUE(mm.PausePlay());
        mm.SeekPlay(1, 2);
        EXPECT_EQ(mm.GetState(), MEDIA_PLAY_PAUSE);  // a seek keeps it paused
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well past the end at 4x
        EXPECT_FALSE(mm.IsPlayEnded());
        ASSERT_TRUE(mm.ResumePlay());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!mm.IsPlayEnded() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(mm.IsPlayEnded());
        EXPECT_TRUE(mm.IsEndOfData());
        EXPECT_FALSE(mm.IsDecoderOpen());  // closed on this thread
        EXPECT_TRUE(mm.EndPlay());
        EXPECT_EQ(mm.GetState(), MEDIA_STOP);
        EXPECT_FALSE(mm.EndPlay());  // once only
    }
    FakeAudioConfig none;
    none.noServer = true;
    AudioUseFakeBackend(&none);
}
