// The audio cutter's decisions without a window: texts for a source,
// In/Out, playback through a stand-in engine, and cuts run by the real
// converter on WAV files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/core/CutterLogic.h"
#include "engine/MediaManager.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// The engine as the cutter sees it, with a record of the calls.
class FakePlayer : public cutter::IPlayer {
public:
    // The fake starts in the monitor state. Each method changes state the way the cutter expects
    // of the engine, and calls keeps the method names in the order they were called.
    int state = MEDIA_MONITOR;
    bool endOfData = false;
    bool playResult = true;
    UINT position = 0;
    std::vector<std::string> calls;
    CString path;
    __int64 playStart = -1, playEnd = -1;
    UINT seekPos = 0, seekRange = 0;

    int State() override { return state; }
    bool EndOfData() override { return endOfData; }
    void ClearEndOfData() override { endOfData = false; }
    void SetFilePath(const CString& p) override { path = p; }
    // state moves to MEDIA_PLAY only when playResult is true, so a refused Play leaves the earlier
    // state as it was.
    BOOL Play(__int64 s, __int64 e) override {
        calls.push_back("Play");
        playStart = s;
        playEnd = e;
        if (playResult) state = MEDIA_PLAY;
        return playResult ? TRUE : FALSE;
    }
    BOOL StopPlay() override {
        calls.push_back("StopPlay");
        state = MEDIA_STOP;
        // The position is reset to 0 on stop.
        position = 0;
        return TRUE;
    }
    BOOL PausePlay() override {
        calls.push_back("PausePlay");
        state = MEDIA_PLAY_PAUSE;
        return TRUE;
    }
    BOOL ResumePlay() override {
        calls.push_back("ResumePlay");
        state = MEDIA_PLAY;
        return TRUE;
    }
    void SeekPlay(UINT p, UINT r) override {
        calls.push_back("SeekPlay");
        seekPos = p;
        seekRange = r;
    }
    UINT GetPosition() override { return position; }
};

// The folder is named by the process id and made once, on the first call, by the static
// initializer. Later calls return the same path.
fs::path Dir() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / ("vr_cutter_" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return d;
}

std::wstring W(const fs::path& p) { return p.wstring(); }

// A 44.1 kHz 16-bit stereo WAV file of the given length.
void WriteWav(const fs::path& p, int seconds) {
    // 176400 bytes per second is 44100 frames × 2 channels × 2 bytes, so 6 s gives 1,058,400 bytes
    // of data.
    const uint32_t data = 176400u * static_cast<uint32_t>(seconds);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
    u32(36 + data);
    f.write("WAVEfmt ", 8);
    u32(16);
    // The format chunk fields in order: PCM tag 1, 2 channels, 44100 Hz, 176400 bytes per second,
    // block align 4 and 16 bits.
    u16(1);
    u16(2);
    u32(44100);
    u32(176400);
    u16(4);
    u16(16);
    f.write("data", 4);
    u32(data);
    std::vector<char> block(176400);
    // Each second repeats the same non-silent byte pattern, (i × 37) & 0xFF.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 37) & 0xFF);
    for (int s = 0; s < seconds; ++s) f.write(block.data(), static_cast<std::streamsize>(block.size()));
}

class CutterLogicTest : public ::testing::Test {
protected:
    FakePlayer player;
    // The measuring callback returns this value for any path. A test sets it before SetSource to
    // choose the source length; 205000 ms is 205 s.
    __int64 duration = 205000;
    // The lambda captures this, so a later change to duration is seen by every following
    // SetSource.
    cutter::CCutterLogic logic{player, [this](const CString&) { return duration; }, 0};

    // Runs the 100 ms timer until a cut reports (at most 60 s).
    CString WaitForReport() {
        CString report;
        // 6000 tries of 10 ms each wait up to 60 s. OnTimer returns true once a cut has ended and
        // fills the report. The placeholder text makes a timeout fail the comparison instead of
        // hanging.
        for (int i = 0; i < 6000; ++i) {
            if (logic.OnTimer(&report)) return report;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return L"(no report)";
    }
};

TEST_F(CutterLogicTest, ASourceOf205SecondsShowsItsTextsAndTrackbar) {
    EXPECT_EQ(logic.PositionLabel(), CString(L"00:00/00:00:00"));
    logic.SetSource(L"/music/song.mp3");
    // 205000 ms is shown as 00:03:25.0. The trackbar counts whole seconds, so its maximum is 205
    // and its page is 10. A length of 0 gives a maximum of 0 and a page of 1.
    EXPECT_EQ(logic.PositionLabel(), CString(L"00:00/00:03:25.0"));
    EXPECT_EQ(logic.InText(), CString(L"0.0"));
    EXPECT_EQ(logic.OutText(), CString(L"205.0"));
    EXPECT_EQ(logic.TrackMax(), 205);
    EXPECT_EQ(logic.TrackPage(), 10);
    EXPECT_TRUE(logic.HasSelection());
    EXPECT_EQ(logic.SelStart(), 0);
    EXPECT_EQ(logic.SelEnd(), 205);
    // A source that cannot be measured: nothing to select.
    duration = 0;
    logic.SetSource(L"/music/broken.mp3");
    EXPECT_EQ(logic.TrackMax(), 0);
    EXPECT_EQ(logic.TrackPage(), 1);
    EXPECT_FALSE(logic.HasSelection());
}

TEST_F(CutterLogicTest, ApplyingInAndOutKeepsThemInsideTheSource) {
    logic.SetSource(L"/music/song.mp3");
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
        __int64 inMs, outMs;
    };
    // The cases run in order on the same source, and each one sets both ends. The expected values
    // show that an In outside the source, a negative number or a non-number falls back to 0, and a
    // bad Out falls back to the full 205000. "0.05" is read as 50 ms, and 205 is allowed for both
    // ends.
    const Case cases[] = {
        {L"300", L"0", 0, 205000},          {L"12.34", L"100.5", 12340, 100500}, {L"-1", L"-5", 0, 205000},
        {L"205", L"205", 205000, 205000},  {L"abc", L"205.1", 0, 205000},       {L"0.05", L"1", 50, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(std::wstring(c.in) + L" / " + c.out));
        logic.ApplyIn(c.in);
        logic.ApplyOut(c.out);
        EXPECT_EQ(logic.In(), c.inMs);
        EXPECT_EQ(logic.Out(), c.outMs);
    }
}

TEST_F(CutterLogicTest, PlaysPausesSeeksAndMarksThroughTheEngine) {
    logic.SetSource(L"/music/song.mp3");
    // Play hands the engine the source path with a start and end of 0.
    logic.Play();
    EXPECT_EQ(player.path, CString(L"/music/song.mp3"));
    EXPECT_EQ(player.playStart, 0);
    EXPECT_EQ(player.playEnd, 0);
    EXPECT_TRUE(logic.IsPlaying());

    // The fake's position is in seconds: 65 is shown as 00:01:05. The thumb takes it up on the
    // second tick.
    player.position = 65;
    logic.OnTimer(nullptr);
    EXPECT_EQ(logic.PositionLabel(), CString(L"00:01:05/00:03:25.0"));
    logic.OnTimer(nullptr);
    EXPECT_EQ(logic.ThumbPos(), 65);  // the thumb follows one tick behind
    // MarkIn and MarkOut take the last position seen by OnTimer, so position 80 needs a tick
    // before MarkOut to become an Out of 80000 ms.
    logic.MarkIn();
    EXPECT_EQ(logic.InText(), CString(L"65.0"));
    player.position = 80;
    logic.OnTimer(nullptr);
    logic.MarkOut();
    EXPECT_EQ(logic.Out(), 80000);
    EXPECT_EQ(logic.SelStart(), 65);
    EXPECT_EQ(logic.SelEnd(), 80);

    logic.PauseContinue();
    EXPECT_EQ(player.state, MEDIA_PLAY_PAUSE);
    EXPECT_EQ(logic.PauseText(), CString(L"Continue"));
    logic.PauseContinue();
    EXPECT_EQ(player.state, MEDIA_PLAY);
    EXPECT_EQ(logic.PauseText(), CString(L"Pause"));
    player.endOfData = true;  // the data ran out: nothing to pause
    // When the engine reports the end of the data, PauseContinue leaves the state at MEDIA_PLAY.
    logic.PauseContinue();
    EXPECT_EQ(player.state, MEDIA_PLAY);

    // Dragging the thumb: the refresh leaves it, the release seeks.
    logic.BeginDrag();
    EXPECT_FALSE(logic.IsPlaying());
    logic.EndDrag(100);
    EXPECT_EQ(player.seekPos, 100u);
    EXPECT_EQ(player.seekRange, 205u);
    EXPECT_TRUE(logic.IsPlaying());

    // PlaySelection passes In and Out in milliseconds: 65000 and 80000.
    logic.PlaySelection();
    EXPECT_EQ(player.playStart, 65000);
    EXPECT_EQ(player.playEnd, 80000);

    logic.StopPlaying();
    EXPECT_EQ(player.state, MEDIA_STOP);
    EXPECT_FALSE(logic.IsPlaying());
    EXPECT_EQ(logic.Position(), 0);
    // Released while nothing plays: the thumb goes back to 0.
    logic.EndDrag(50);
    EXPECT_EQ(logic.ThumbPos(), 0);

    // A failing Play stops the engine again; a recording engine is left alone.
    player.playResult = false;
    // Clearing calls makes back() the last call made by this Play. A refused Play ends with
    // StopPlay.
    player.calls.clear();
    logic.Play();
    EXPECT_FALSE(logic.IsPlaying());
    EXPECT_EQ(player.calls.back(), "StopPlay");
    player.state = MEDIA_RECORD;
    player.playResult = true;
    player.calls.clear();
    logic.Play();
    // With the engine in MEDIA_RECORD, Play never reaches the engine's Play.
    EXPECT_TRUE(std::find(player.calls.begin(), player.calls.end(), "Play") == player.calls.end());
}

TEST_F(CutterLogicTest, ACutRunsOnTheWorkerAndReportsFinished) {
    const fs::path src = Dir() / "cut_src.wav";
    WriteWav(src, 6);
    duration = 6000;
    logic.SetSource(W(src));
    // Cut returns Nothing until an output has been set.
    EXPECT_EQ(logic.Cut(nullptr), cutter::CCutterLogic::CutStart::Nothing);  // no output yet
    const fs::path out = Dir() / "cut_out";  // no extension: a WAV file
    // The output folder is taken from the output path, so it is Dir().
    logic.SetOutput(W(out), 6);
    EXPECT_EQ(logic.OutputFolder(), CString(W(Dir())));
    logic.ApplyIn(L"1");
    logic.ApplyOut(L"4");
    logic.Play();
    ASSERT_EQ(logic.Cut(nullptr), cutter::CCutterLogic::CutStart::Started);
    // Cut stops the playing before it starts the worker.
    EXPECT_EQ(player.state, MEDIA_STOP);  // playing stopped first
    EXPECT_TRUE(logic.IsCutting());
    EXPECT_FALSE(logic.IdleControlsEnabled());
    EXPECT_TRUE(logic.StopCutEnabled());
    EXPECT_EQ(WaitForReport(), CString(L"Cutted Finished!\r\n Do you want open the output folder?"));
    EXPECT_FALSE(logic.IsCutting());
    EXPECT_TRUE(logic.IdleControlsEnabled());
    EXPECT_EQ(logic.Progress(), 100);
    // A cut from 1 s to 4 s of the 6 s source keeps 3 s: 44 + 3 × 176400 = 529244 bytes.
    EXPECT_EQ(fs::file_size(out), 44u + 3u * 176400u);
    std::ifstream f(out, std::ios::binary);
    char riff[4] = {};
    f.read(riff, 4);
    EXPECT_EQ(std::string(riff, 4), "RIFF");
}

// A source and an output whose names are no valid UTF-8, each beside a
// UTF-8 twin: the cut reads the 2 s source (not its 6 s twin) and writes the
// output named (the twin keeps its bytes).
TEST_F(CutterLogicTest, NamesThatAreNoUtf8AreCutFromAndIntoThemselves) {
    const std::string dir = Dir().string();
    // 0xE9 alone is Latin-1 é, which is not valid UTF-8. The UTF-8 spelling C3 A9 names the twin,
    // and the two differ in length, 2 s against 6 s.
    WriteWav(dir + "/twin_src\xE9.wav", 2);
    WriteWav(dir + "/twin_src\xC3\xA9.wav", 6);
    // The twin output holds 4 bytes, "twin", so any write to it would show in its size.
    std::ofstream(dir + "/twin_out\xC3\xA9.wav") << "twin";
    duration = 6000;
    logic.SetSource(PathFromUtf8(dir + "/twin_src\xE9.wav"));
    logic.SetOutput(PathFromUtf8(dir + "/twin_out\xE9.wav"), 6);
    logic.ApplyIn(L"0");
    logic.ApplyOut(L"6");
    ASSERT_EQ(logic.Cut(nullptr), cutter::CCutterLogic::CutStart::Started);
    EXPECT_EQ(WaitForReport(), CString(L"Cutted Finished!\r\n Do you want open the output folder?"));
    // The whole 2 s source is cut even though Out is 6, giving 44 + 2 × 176400 bytes.
    EXPECT_EQ(fs::file_size(dir + "/twin_out\xE9.wav"), 44u + 2u * 176400u);
    EXPECT_EQ(fs::file_size(dir + "/twin_out\xC3\xA9.wav"), 4u);
}

TEST_F(CutterLogicTest, StopAndCloseCancelARunningCut) {
    const fs::path src = Dir() / "long_src.wav";
    // A 120 s source gives the cut enough time to be cancelled while it runs.
    WriteWav(src, 120);
    duration = 120000;
    for (bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose ? "close" : "stop");
        // Each pass makes its own CCutterLogic with the fixture's player, so the close case does
        // not reuse a cutter that was already closed.
        cutter::CCutterLogic cut(player, [this](const CString&) { return duration; }, 0);
        cut.SetSource(W(src));
        const fs::path out = Dir() / (viaClose ? "closed.mp3" : "stopped.mp3");
        cut.SetOutput(W(out), 1);
        ASSERT_EQ(cut.Cut(nullptr), cutter::CCutterLogic::CutStart::Started);
        // Cancelled once it has begun its file.
        for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CString report;
        // Both StopCut and Close return true when they cancel a running cut, and both fill in the
        // report.
        ASSERT_TRUE(viaClose ? cut.Close(&report) : cut.StopCut(&report));
        EXPECT_EQ(report, CString(L"Cutted Canceled!\r\n Do you want open the output folder?"));
        EXPECT_FALSE(cut.IsCutting());
        EXPECT_FALSE(cut.Job().IsRunning());
        // After a cancel the progress goes back to 0.
        EXPECT_EQ(cut.Progress(), 0);
        EXPECT_TRUE(fs::exists(out));  // closed, holding what was done
        EXPECT_FALSE(cut.StopCut(&report));  // nothing runs any more
    }
}

TEST_F(CutterLogicTest, BadCutsAreRefusedOrReportedAsFailed) {
    const fs::path src = Dir() / "refuse_src.wav";
    WriteWav(src, 3);
    duration = 3000;
    logic.SetSource(W(src));
    // The size taken before the refusals is compared afterwards to show the source was never
    // written.
    const auto before = fs::file_size(src);

    // The end at or before the start.
    logic.SetOutput(W(Dir() / "refused.wav"), 6);
    // An Out before In, or equal to it, is refused with kBadRange, and no output file is made.
    for (auto [in, out] : {std::pair{L"2", L"1"}, std::pair{L"2", L"2"}}) {
        logic.ApplyIn(in);
        logic.ApplyOut(out);
        CString message;
        EXPECT_EQ(logic.Cut(&message), cutter::CCutterLogic::CutStart::Refused);
        EXPECT_EQ(message, CString(cutter::kBadRange));
        EXPECT_FALSE(logic.IsCutting());
    }
    EXPECT_FALSE(fs::exists(Dir() / "refused.wav"));

    // The output names the source, also by another spelling.
    logic.ApplyIn(L"0");
    logic.ApplyOut(L"3");
    // Dir() / "." / "refuse_src.wav" names the same file as src by another spelling, and it must
    // be refused as kSameFile too.
    for (const fs::path& same : {src, Dir() / "." / "refuse_src.wav"}) {
        logic.SetOutput(W(same), 6);
        CString message;
        EXPECT_EQ(logic.Cut(&message), cutter::CCutterLogic::CutStart::Refused);
        EXPECT_EQ(message, CString(cutter::kSameFile));
        EXPECT_EQ(fs::file_size(src), before);
    }

    // An output that is no file: refused before anything opens it (a pipe
    // would hold the worker in open(), a failed cut would remove a device).
    const fs::path pipe = Dir() / "refuse_pipe.wav", folder = Dir() / "refuse_folder.wav";
    fs::remove(pipe);
    // ASSERT keeps the loop from running against a pipe that was never made.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directories(folder);
    for (const fs::path& target : {pipe, folder, fs::path("/dev/null")}) {
        logic.SetOutput(W(target), 6);
        CString message;
        EXPECT_EQ(logic.Cut(&message), cutter::CCutterLogic::CutStart::Refused) << target;
        EXPECT_NE(message.Find(L"cannot be written"), -1) << WideToUtf8(message);
        EXPECT_FALSE(logic.IsCutting());
    }
    // After the refusals the pipe is still a FIFO and /dev/null is still a character device, so
    // neither was replaced or removed.
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    fs::remove(pipe);

    // A source that went away: the cut runs and reports its failure.
    const fs::path gone = Dir() / "gone.wav";
    // gone.wav is never created. The cut still starts, and only the worker finds the failure.
    logic.SetSource(W(gone));
    logic.SetOutput(W(Dir() / "from_gone.wav"), 6);
    ASSERT_EQ(logic.Cut(nullptr), cutter::CCutterLogic::CutStart::Started);
    const CString report = WaitForReport();
    EXPECT_EQ(report.Find(L"The cut failed"), 0) << WideToUtf8(report);
    EXPECT_NE(report.Find(L"Do you want open the output folder?"), -1);
    // A failed cut leaves no output file behind.
    EXPECT_FALSE(fs::exists(Dir() / "from_gone.wav"));
}

TEST(CutterReport, TextsOfEveryEnd) {
    // Finished and Canceled share the second sentence, which asks about opening the folder. A
    // WriteFailed text begins with its reason.
    EXPECT_EQ(cutter::ReportText(ConvertResult::Finished, false),
              CString(L"Cutted Finished!\r\n Do you want open the output folder?"));
    EXPECT_EQ(cutter::ReportText(ConvertResult::Canceled, true),
              CString(L"Cutted Canceled!\r\n Do you want open the output folder?"));
    EXPECT_EQ(cutter::ReportText(ConvertResult::WriteFailed, false).Find(L"The cut failed: the output file could not be written"), 0);
}

}  // namespace
