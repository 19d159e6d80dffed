// The engine's state machine and entry points.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "codecs/registry/FormatRegistry.h"
#include "engine_fixture.h"
#include "platform/message.h"
#include "platform/msgbox.h"

using enginetest::ConstantBlock16;
using enginetest::EngineFixture;

namespace {

using MediaManagerTest = EngineFixture;

}  // namespace

TEST_F(MediaManagerTest, DefaultsAfterConstruction) {
    EXPECT_EQ(mm.GetState(), MEDIA_STOP);
    EXPECT_EQ(mm.GetFormat(), FMT_WAV);
    EXPECT_EQ(mm.GetSampleRate(), 44100);
    EXPECT_EQ(mm.GetKbps(), 128);
    EXPECT_EQ(mm.GetBitrateMode(), BITRATE_CBR);
    EXPECT_EQ(mm.GetEncoderSettings().nOggQuality, 4);
    EXPECT_EQ(mm.GetSilenceSettings().nSensitivity, 400);
    EXPECT_EQ(mm.GetSilenceSettings().bSkipOnlyHeader, 1);
    enginetest::TestableMediaManager fresh;
    EXPECT_EQ(fresh.GetFilterSettings().bAuto, 1);
    EXPECT_EQ(fresh.GetFilterSettings().nLowPassHz, 19500);
    EXPECT_EQ(fresh.GetWaveInDevices(), 1);
    EXPECT_EQ(fresh.IsLoopback(), TRUE);
    EXPECT_EQ(fresh.GetEndpointIndex(), -1);
}

TEST(ApeLevel, IndexToCompressionLevel) {
    const int expect[] = {1000, 2000, 3000, 4000};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ApeCompressionLevel(i), expect[i]);
    EXPECT_EQ(ApeCompressionLevel(7), 2000);
    EXPECT_EQ(ApeCompressionLevel(-1), 2000);
}

// The format comes from the extension; formats whose encoder is not part of
// the program fail to open, and the engine stays idle.
TEST_F(MediaManagerTest, FormatFromThePath) {
    struct Case {
        const char* name;
        int format;
        const wchar_t* formatName;
        bool opens;
    } cases[] = {
        {"song.Mp3", FMT_MP3, L"MP3", true},    {"song.xyz", FMT_WAV, L"WAV", true},
        {"my.folder/song", FMT_WAV, L"WAV", true}, {"a.WAV", FMT_WAV, L"WAV", true},
        {"b.ogg", FMT_OGG, L"OGG", true},       {"c.ape", FMT_APE, L"APE", true},
        {"d.Flac", FMT_FLAC, L"FLAC", true},     {"e.wma", FMT_WMA, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mm.SetFilePath(dir.WPath(c.name));
        mm.ResetRecordState();
        EXPECT_EQ(mm.OpenEncoder(), c.opens ? TRUE : FALSE);
        EXPECT_EQ(mm.GetFormat(), c.format);
        // A format shows its stream values once its encoder is built in.
        const CodecEntry* row = FindCodec(c.format);
        if (c.formatName && row && row->createEncoder) {
            EXPECT_EQ(mm.GetFormatName(), CString(c.formatName));
        }
        EXPECT_EQ(mm.CloseCodec(FALSE), TRUE);
        EXPECT_EQ(std::filesystem::exists(dir.Path(c.name)), c.opens);

        // Through StartRecord: FALSE, idle, nothing left open.
        EXPECT_FALSE(mm.StartRecord(mm.GetFilePath()));
        EXPECT_EQ(mm.GetState(), MEDIA_STOP);
        EXPECT_FALSE(mm.IsEncoderOpen());
    }
    // The folders of the path are made when the encoder opens, not when
    // the path is set (a path that is only played makes none).
    mm.SetFilePath(dir.WPath("my.folder/deeper/x.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("my.folder/deeper")));
    EXPECT_EQ(mm.GetFolder(), CString(dir.WPath("my.folder/deeper/")));
    EXPECT_FALSE(mm.Play(mm.GetFilePath(), 0, 0));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("my.folder/deeper")));
    mm.ResetRecordState();
    EXPECT_TRUE(mm.OpenEncoder());
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("my.folder/deeper")));
    EXPECT_EQ(mm.CloseCodec(FALSE), TRUE);
}

// The WAV encoder opens with the WAV page's format; when no capture device
// starts, the encoder is closed again (the file holds its header).
TEST_F(MediaManagerTest, StartRecordWithoutADevice) {
    enginetest::EditEncoder(mm, [&](EncoderSettings& e) {
        e.nWavSampleRate = 22050;
        e.nWavBits = 8;
        e.nWavChannels = 1;
    });
    EXPECT_FALSE(mm.StartRecord(dir.WPath("a/b/take.wav")));
    EXPECT_EQ(mm.GetState(), MEDIA_STOP);
    EXPECT_FALSE(mm.IsEncoderOpen());
    EXPECT_EQ(mm.GetSampleRate(), 22050);
    EXPECT_EQ(mm.GetKbps(), 176);
    // The capture starts before the file is made: no file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("a/b/take.wav")));

    // An empty path is refused and leaves the last one alone.
    EXPECT_FALSE(mm.StartRecord(CString()));
    EXPECT_EQ(mm.GetState(), MEDIA_STOP);
    EXPECT_EQ(mm.GetFolder(), CString(dir.WPath("a/b/")));
}

// A StartRecord during a recording is refused before it touches the count,
// the silence state or the remainder that the running callback owns.
TEST_F(MediaManagerTest, StartRecordDuringARecordingChangesNothing) {
    BeginRecording();
    Feed(ConstantBlock16(0));
    Feed(ConstantBlock16(0));
    Feed(std::vector<uint8_t>(100, 0));
    const ULONGLONG bytes = RecordedBytes();
    ASSERT_GT(bytes, 0u);
    for (int state : {MEDIA_RECORD, MEDIA_RECORD_PAUSE}) {
        mm.ForceState(state);
        EXPECT_FALSE(mm.StartRecord(dir.WPath("other.wav")));
        EXPECT_EQ(mm.GetFilePath(), dir.WPath("rec.wav"));  // the file being written
        EXPECT_EQ(mm.GetState(), state);
        EXPECT_EQ(RecordedBytes(), bytes);
        EXPECT_EQ(mm.GetSilentBlocks(), 2);
        EXPECT_EQ(mm.IsLastBlockSilent(), TRUE);
        EXPECT_EQ(mm.GetPendingBytes(), 100u);
        EXPECT_TRUE(mm.IsEncoderOpen());
    }
}

// Entry points in states where they do not apply answer FALSE and change
// nothing.
TEST_F(MediaManagerTest, StateTable) {
    struct Case {
        int from;
        const char* op;
        std::function<BOOL(enginetest::TestableMediaManager&)> call;
        BOOL result;
        int to;
    };
    auto pause = [](enginetest::TestableMediaManager& m) { return m.PauseRecord(); };
    auto resume = [](enginetest::TestableMediaManager& m) { return m.ResumeRecord(); };
    auto stopRec = [](enginetest::TestableMediaManager& m) { return m.StopRecord(); };
    auto stopMon = [](enginetest::TestableMediaManager& m) { return m.StopMonitor(); };
    auto stopPlay = [](enginetest::TestableMediaManager& m) { return m.StopPlay(); };
    auto play = [](enginetest::TestableMediaManager& m) { return m.Play(m.GetFilePath(), 0, 0); };
    auto monitor = [](enginetest::TestableMediaManager& m) { return m.StartMonitor(); };
    const Case cases[] = {
        {MEDIA_PLAY, "PauseRecord", pause, FALSE, MEDIA_PLAY},
        {MEDIA_STOP, "PauseRecord", pause, FALSE, MEDIA_STOP},
        {MEDIA_RECORD_PAUSE, "PauseRecord", pause, FALSE, MEDIA_RECORD_PAUSE},
        {MEDIA_RECORD, "PauseRecord", pause, TRUE, MEDIA_RECORD_PAUSE},
        {MEDIA_RECORD_PAUSE, "ResumeRecord", resume, TRUE, MEDIA_RECORD},
        {MEDIA_RECORD, "ResumeRecord", resume, FALSE, MEDIA_RECORD},
        {MEDIA_PLAY_PAUSE, "ResumeRecord", resume, FALSE, MEDIA_PLAY_PAUSE},
        {MEDIA_STOP, "StopRecord", stopRec, FALSE, MEDIA_STOP},
        {MEDIA_PLAY, "StopRecord", stopRec, FALSE, MEDIA_PLAY},
        {MEDIA_RECORD, "StopMonitor", stopMon, TRUE, MEDIA_RECORD},
        {MEDIA_RECORD, "StopPlay", stopPlay, FALSE, MEDIA_RECORD},
        {MEDIA_RECORD, "StartMonitor", monitor, FALSE, MEDIA_RECORD},
        {MEDIA_PLAY, "StartMonitor", monitor, FALSE, MEDIA_PLAY},
        {MEDIA_PLAY, "Play", play, FALSE, MEDIA_PLAY},
        {MEDIA_RECORD, "Play", play, FALSE, MEDIA_RECORD},
        // A paused recording still owns its encoder and capture.
        {MEDIA_RECORD_PAUSE, "Play", play, FALSE, MEDIA_RECORD_PAUSE},
    };
    for (const Case& c : cases) {
        BeginRecording();
        mm.ForceState(c.from);
        EXPECT_EQ(c.call(mm), c.result) << c.op << " from " << c.from;
        EXPECT_EQ(mm.GetState(), c.to) << c.op << " from " << c.from;
        mm.ForceState(MEDIA_RECORD);
        ASSERT_TRUE(FinishRecording());
    }
}

// Close, at the program's end: nothing starts any more.
TEST_F(MediaManagerTest, CloseRefusesNewStarts) {
    mm.Close();
    EXPECT_EQ(mm.GetState(), MEDIA_CLOSING);
    EXPECT_FALSE(mm.StartMonitor());
    EXPECT_FALSE(mm.StartRecord(dir.WPath("late.wav")));
    EXPECT_EQ(mm.GetState(), MEDIA_CLOSING);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("late.wav")));
    EXPECT_FALSE(mm.EndPlay());
}

// Play in a paused recording leaves path, format and encoder alone, so the
// recording can still be finished.
TEST_F(MediaManagerTest, PlayDuringAPausedRecordingIsRefused) {
    BeginRecording();
    std::vector<uint8_t> tail(100, 9);
    // Enough for the writer to have put the header on disk: the file itself
    // would open for playback.
    std::vector<uint8_t> buf;
    for (int i = 0; i < 3; ++i) {
        const auto block = ConstantBlock16(2000);
        buf.insert(buf.end(), block.begin(), block.end());
    }
    buf.insert(buf.end(), tail.begin(), tail.end());
    Feed(buf);
    ASSERT_TRUE(mm.PauseRecord());
    const CString path = mm.GetFilePath();
    EXPECT_FALSE(mm.Play(dir.WPath("other.wav"), 0, 0));
    EXPECT_EQ(mm.GetState(), MEDIA_RECORD_PAUSE);
    EXPECT_EQ(RecordedBytes(), 3u * 3520u);
    EXPECT_EQ(mm.GetPendingBytes(), 100u);
    EXPECT_EQ(mm.GetFilePath(), path);
    EXPECT_EQ(mm.GetFormatName(), CString(L"WAV"));
    EXPECT_TRUE(mm.IsEncoderOpen());
    EXPECT_FALSE(mm.IsDecoderOpen());
    EXPECT_TRUE(FinishRecording());
    EXPECT_EQ(RecordedPcm(), buf);
}

// Play opens the file's decoder; with no output device it closes it again
// and stays idle.
TEST_F(MediaManagerTest, PlayWithoutADevice) {
    BeginRecording(48000, 16, 1);
    Feed(std::vector<uint8_t>(19200, 7));
    ASSERT_TRUE(FinishRecording());
    EXPECT_FALSE(mm.Play(mm.GetFilePath(), 0, 0));
    EXPECT_EQ(mm.GetState(), MEDIA_STOP);
    EXPECT_FALSE(mm.IsDecoderOpen());
    EXPECT_EQ(mm.GetSampleRate(), 48000);
    EXPECT_EQ(mm.GetChannels(), 1);
    EXPECT_EQ(mm.GetBitrateMode(), 0);
    EXPECT_FALSE(mm.Play(dir.WPath("missing.wav"), 0, 0));
    EXPECT_FALSE(mm.Play(dir.WPath("missing.mp3"), 0, 0));
}

TEST_F(MediaManagerTest, LengthInEachState) {
    struct Case {
        int state;
        ULONGLONG bytes;
        UINT seconds;
    } cases[] = {
        {MEDIA_RECORD_PAUSE, 176400ull * 3 + 10, 3},
        {MEDIA_RECORD, 176399, 0},
        {MEDIA_RECORD, 176400ull * 30000, 30000},  // more than 4 GiB recorded
        {MEDIA_MONITOR, 176400ull * 5, 0},
        {MEDIA_STOP, 176400ull * 5, 0},
        {MEDIA_PLAY, 176400ull * 5, 0},  // no decoder open
    };
    BeginRecording();
    for (const Case& c : cases) {
        mm.ForceState(c.state);
        mm.SetRecordedBytes(c.bytes);
        EXPECT_EQ(mm.GetLength(), c.seconds) << "state " << c.state << ", " << c.bytes << " bytes";
    }
    mm.ForceState(MEDIA_RECORD);
}

TEST_F(MediaManagerTest, FileSize) {
    EXPECT_EQ(mm.GetFileSize(), 0u);  // no path
    mm.SetFilePath(dir.WPath("missing.wav"));
    EXPECT_EQ(mm.GetFileSize(), 0u);
    enginetest::WriteFile(dir.Path("some.bin"), std::vector<uint8_t>(1234, 1));
    mm.SetFilePath(dir.WPath("some.bin"));
    EXPECT_EQ(mm.GetFileSize(), 1234u);
    EXPECT_EQ(mm.GetLastFileSize(), 1234u);
    mm.SetFilePath(dir.WPath(""));  // a folder
    EXPECT_EQ(mm.GetFileSize(), 0u);
}

// ---------------------------------------------------------------------
// Waiting for a running callback

namespace {

// A window on the calling thread's own queue, as the main window is: what
// is posted to it is handled by whoever pumps that thread.
class ThreadWindow : public CMsgTarget {
public:
    ThreadWindow() : m_queue(&CurrentThreadQueue()) {}
    ~ThreadWindow() override { DetachHandle(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        return handler ? handler(message, wParam, lParam) : 0;
    }
    void PostToQueue(const MSG& msg) override { m_queue->Post(msg); }
    std::function<LRESULT(UINT, WPARAM, LPARAM)> handler;

private:
    CMsgQueue* m_queue;
};

void DrainQueue() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace

TEST_F(MediaManagerTest, WaitCallbackDoneReturnsAtOnceWithoutACallback) {
    const auto t0 = std::chrono::steady_clock::now();
    mm.WaitCallbackDone();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
}

TEST_F(MediaManagerTest, WaitCallbackDoneWaitsForTheCallback) {
    DrainQueue();
    mm.SetInCallback(true);
    std::thread capture([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        mm.SetInCallback(false);
    });
    const auto t0 = std::chrono::steady_clock::now();
    mm.WaitCallbackDone();
    const auto waited = std::chrono::steady_clock::now() - t0;
    capture.join();
    EXPECT_FALSE(mm.IsInCallback());
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

// Messages dispatched while the engine waits must not re-enter it, and a
// quit request seen meanwhile reaches the main loop afterwards.
TEST_F(MediaManagerTest, NoReentryWhileWaitingAndQuitIsKept) {
    DrainQueue();
    BeginRecording();
    Feed(ConstantBlock16(3000));
    ThreadWindow wnd;
    std::vector<BOOL> answers;
    wnd.handler = [&](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_COMMAND) {
            // A tick, a hot key, a click: each reaches an entry point.
            answers.push_back(mm.StopRecord());
            answers.push_back(mm.PauseRecord());
            answers.push_back(mm.StartMonitor());
            answers.push_back(mm.StopMonitor());
            answers.push_back(mm.Play(mm.GetFilePath(), 0, 0));
            answers.push_back(mm.CloseCodec(FALSE));
        }
        return 0;
    };
    mm.SetInCallback(true);
    std::atomic<bool> posted{false};
    std::thread capture([&] {
        PostMessage(wnd.GetSafeHwnd(), WM_COMMAND, 106, 0);
        posted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        mm.SetInCallback(false);
    });
    while (!posted) std::this_thread::yield();
    PostQuitMessage(7);  // the user closes the program meanwhile
    SetEvent(mm.SoundIn().GetStopEvent());
    const BOOL stopped = mm.StopRecord();  // waits for the callback, pumping
    capture.join();

    ASSERT_EQ(answers.size(), 6u);
    for (BOOL a : answers) EXPECT_FALSE(a);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(mm.GetState(), MEDIA_STOP);
    EXPECT_EQ(RecordedPcm(), ConstantBlock16(3000));  // the recording finished normally

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    DrainQueue();

    // Once the wait is over the entry points answer again.
    EXPECT_TRUE(mm.StopMonitor());
}

// A finished MP3 recording whose file was deleted and whose place was
// taken (a folder made at its path) says so in its report: its file could
// not be made again there, so the recording is lost; the engine itself
// shows nothing, nothing is written into what is at the path, and the stop
// still succeeds.  A WAV recording writes no tag afterwards.
TEST_F(MediaManagerTest, Mp3FileWhosePlaceWasTakenIsReportedLost) {
    CMessageBoxRecorder boxes;
    enginetest::EditTag(mm, [&](TagRecord& e) { e.strTitle = L"Title"; });
    BeginRecording(44100, 16, 2, "take.mp3");
    Feed(ConstantBlock16(3000));
    ASSERT_TRUE(WaitWritten());
    // The path turns into a folder while the encoder still holds the file.
    std::filesystem::remove(dir.Path("take.mp3"));
    std::filesystem::create_directories(dir.Path("take.mp3"));
    EXPECT_TRUE(FinishRecording());
    BeginRecording();
    EXPECT_TRUE(FinishRecording());
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("take.mp3")));

    std::vector<CRecordWriter::Report> reports;
    mm.CollectFinishedTakes(&reports);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].strPath, dir.WPath("take.mp3"));
    EXPECT_TRUE(reports[0].bFileLost);
    EXPECT_EQ(reports[0].nRecreateError, EEXIST);
    EXPECT_FALSE(reports[1].bFileLost);
    EXPECT_EQ(reports[1].tag, IAudioEncoder::TagResult::NotNeeded);
    mm.CollectFinishedTakes(&reports);
    EXPECT_EQ(reports.size(), 2u);  // each only once
}
