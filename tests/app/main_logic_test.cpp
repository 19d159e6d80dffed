/*
 * Checks the main window's pure logic one piece at a time. It covers the display texts and
 * formatters, the pause and stop state tables, and copying option pages into engine settings. It
 * also covers the automation rules, next-row selection in the file list, the start gate, stored
 * window positions, hotkey, overwrite and failure texts, and refreshing the active row. Automation
 * runs against FakeHost, which logs each call and changes its engine state the way the window
 * would, so later rules in the same tick see the result of earlier ones. File-based cases write
 * small WAV files into a per-process temp directory and remove it at the end.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/FileListModel.h"
#include "app/core/MainLogic.h"
#include "app/core/StartGate.h"
#include "platform/text.h"

// Lets gtest print CString values in failure messages by converting them to UTF-8. Without it,
// failed EXPECT_EQ comparisons on CString would have no readable output.
static std::ostream& operator<<(std::ostream& os, const CString& s) { return os << WideToUtf8(s); }

using namespace mainlogic;

// The heartbeat's texts kept from tick to tick read as the formatters
// give them afresh, whatever changed since the last tick (or nothing).
TEST(DisplayTexts, EveryTickReadsAsFreshlyFormatted) {
    // Each Step is one heartbeat's engine values. The rows change one field at a time, or none, so
    // any text cached between ticks that misses a change fails on that row.
    struct Step {
        bool idle;
        DWORD size;
        UINT length, position;
        const wchar_t* name;
        int mode, rate, channels, bits, kbps;
    } steps[] = {
        {true, 0, 0, 0, L"", 0, 0, 0, 0, 0},
        {true, 0, 0, 0, L"", 0, 0, 0, 0, 0},                       // nothing changed
        {false, 0, 0, 0, L"WAV", 0, 44100, 2, 16, 0},               // Record
        {false, 1000, 0, 0, L"WAV", 0, 44100, 2, 16, 0},            // the size alone
        {false, 5u << 20, 61, 0, L"WAV", 0, 44100, 2, 16, 0},
        {false, 5u << 20, 61, 0, L"WAVE", 0, 44100, 2, 16, 0},      // the name alone
        {false, 5u << 20, 61, 0, L"WAVE", BITRATE_VBR, 44100, 2, 16, 0},
        {false, 5u << 20, 61, 0, L"WAVE", BITRATE_VBR, 44100, 2, 16, 192},
        {false, 5u << 20, 61, 0, L"WAVE", BITRATE_VBR, 48000, 2, 16, 192},
        {false, 5u << 20, 61, 0, L"WAVE", BITRATE_VBR, 48000, 1, 16, 192},
        {true, 5u << 20, 0, 0, L"WAVE", BITRATE_VBR, 48000, 1, 16, 192},  // Stop: the engine keeps its values
        {false, 5u << 20, 61, 0, L"WAVE", BITRATE_VBR, 48000, 1, 16, 192},  // as before the stop
        {true, 7u << 20, 0, 0, L"MP3", BITRATE_CBR, 44100, 2, 24, 128},
        {false, 5u << 20, 3725, 3599, L"MP3", BITRATE_ABR, 22050, 2, 16, 64},  // playing
        {false, 5u << 20, 3725, 3600, L"MP3", BITRATE_ABR, 22050, 2, 16, 64},
        {true, 0, 0, 0, L"", 0, 0, 0, 0, 0},
    };
    // A single DisplayTexts is kept across every row, so state carried from one Update to the next
    // is what gets checked.
    DisplayTexts texts;
    int i = 0;
    for (const Step& st : steps) {
        DisplayValues v;
        v.idle = st.idle;
        v.size = st.size;
        v.length = st.length;
        v.position = st.position;
        // The name is held in a named CString so the same value feeds both the update and the
        // expected FormatFormatText result.
        const CString name(st.name);
        v.formatName = name;
        v.bitrateMode = st.mode;
        v.sampleRate = st.rate;
        v.channels = st.channels;
        v.bits = st.bits;
        v.kbps = st.kbps;
        texts.Update(v);
        // Tags every failure below with the row index, counted from 0.
        SCOPED_TRACE(i++);
        // While idle the size reads "0 KB" even when the engine still reports a size, as in the
        // stop row with 5 MiB. Length and position are formatted in every state.
        EXPECT_EQ(texts.Size(), st.idle ? CString(L"0 KB") : FormatSizeText(st.size));
        EXPECT_EQ(texts.Length(), FormatSeconds(st.length));
        EXPECT_EQ(texts.Position(), FormatSeconds(st.position));
        // Format, rate and bits collapse to the "_ _ _" placeholder while idle, whatever values
        // the engine keeps.
        EXPECT_EQ(texts.Format(), st.idle ? CString(L"_ _ _") : FormatFormatText(name, st.mode));
        EXPECT_EQ(texts.Rate(), st.idle ? CString(L"_ _ _") : FormatRateText(st.rate, st.channels));
        EXPECT_EQ(texts.Bits(), st.idle ? CString(L"_ _ _") : FormatBitsText(st.bits, st.kbps));
    }
}

// FormatTime takes milliseconds, or whole seconds when secs is set, plus a count of fraction
// digits. For example, 3723456 ms is 3723 s and 456 ms, which reads 01:02:03.
TEST(FormatTime, MillisecondsSecondsAndFractions) {
    struct Case {
        // The cases show that fraction digits are cut, not rounded: .456 at two digits reads .45,
        // and 59999 ms reads 00:00:59. The digit count is capped at three, so 7 still gives .456,
        // and a negative count gives no fraction.
        __int64 t;
        bool secs;
        int frac;
        const wchar_t* want;
    } cases[] = {
        {0, false, 0, L"00:00:00"},
        {3723456, false, 0, L"01:02:03"},
        {3723456, false, 1, L"01:02:03.4"},
        {3723456, false, 2, L"01:02:03.45"},
        {3723456, false, 3, L"01:02:03.456"},
        {3723456, false, 7, L"01:02:03.456"},
        {3723, true, 2, L"01:02:03.00"},
        {100LL * 3600, true, 0, L"100:00:00"},  // hours are not wrapped at 24
        {59999, false, -1, L"00:00:59"},
    };
    // Streaming c.t labels a failed case with its input time.
    for (const Case& c : cases) EXPECT_EQ(FormatTime(c.t, c.secs, c.frac), CString(c.want)) << c.t;
}

// Traces of the formatters: 1023 bytes stays in bytes with a thousands separator, and 5 MiB is
// 5,120 KB. A bitrate mode of 0 leaves a trailing space after the name. 44100 Hz shows as 44 KHz
// with the remainder dropped, and a rate of 0 Kbps drops the Kbps part entirely.
TEST(DisplayTexts, SecondsSizeFormatRateBitsAndTags) {
    EXPECT_EQ(FormatSeconds(0), CString(L"00:00:00"));
    EXPECT_EQ(FormatSeconds(3600 * 123 + 61), CString(L"123:01:01"));
    EXPECT_EQ(FormatSizeText(0), CString(L"0 KB"));
    EXPECT_EQ(FormatSizeText(1023), CString(L"1,023 bytes"));
    EXPECT_EQ(FormatSizeText(5u * 1024 * 1024), CString(L"5,120 KB"));
    EXPECT_EQ(FormatFormatText(L"MP3", BITRATE_VBR), CString(L"MP3 VBR"));
    EXPECT_EQ(FormatFormatText(L"WAV", 0), CString(L"WAV "));
    EXPECT_EQ(FormatRateText(44100, 1), CString(L"44 KHz Mono"));
    EXPECT_EQ(FormatRateText(48000, 2), CString(L"48 KHz Stereo"));
    EXPECT_EQ(FormatBitsText(16, 128), CString(L"16Bit 128Kbps"));
    EXPECT_EQ(FormatBitsText(24, 0), CString(L"24Bit"));
    TagRecord tag;
    tag.strTitle = L"Song";
    tag.strArtist = L"A";  // a single character is left out
    tag.strLyrics = L"la la";
    // Each kept tag field is added after a "  -- " separator. The one-character artist is skipped,
    // so only the title and lyrics appear.
    EXPECT_EQ(TagSummary(tag), CString(L"  -- Song  -- la la"));
    // Checks DisplayStateOf's mode and status text for a few engine states.
    EXPECT_EQ(DisplayStateOf(MEDIA_RECORD).mode, 2);
    EXPECT_EQ(CString(DisplayStateOf(MEDIA_RECORD_PAUSE).text), CString(L"Pause"));
    EXPECT_EQ(CString(DisplayStateOf(MEDIA_MONITOR).text), CString(L"Monitor..."));
}

// The end-of-data flag blocks pausing or resuming playback, but not pausing a recording:
// MEDIA_RECORD with eod still pauses. Stop and monitor states give no action and null texts.
TEST(PauseContinue, StateTable) {
    struct Case {
        int state;
        bool eod;
        PauseAction::Op op;
        const wchar_t* status;
        const wchar_t* glyph;
        const wchar_t* menu;
    } cases[] = {
        {MEDIA_PLAY, false, PauseAction::PAUSE_PLAY, L"Pause", L"E", L"Continue"},
        {MEDIA_PLAY, true, PauseAction::NONE, nullptr, nullptr, nullptr},
        {MEDIA_RECORD, true, PauseAction::PAUSE_RECORD, L"Pause", L"E", L"Continue"},
        {MEDIA_PLAY_PAUSE, false, PauseAction::RESUME_PLAY, L"Playing", L"D", L"Pause"},
        {MEDIA_PLAY_PAUSE, true, PauseAction::NONE, nullptr, nullptr, nullptr},
        {MEDIA_RECORD_PAUSE, false, PauseAction::RESUME_RECORD, L"Recording", L"D", L"Pause"},
        {MEDIA_STOP, false, PauseAction::NONE, nullptr, nullptr, nullptr},
        {MEDIA_MONITOR, false, PauseAction::NONE, nullptr, nullptr, nullptr},
    };
    auto s = [](const wchar_t* p) { return p ? CString(p) : CString(L"<none>"); };
    for (const Case& c : cases) {
        PauseAction a = PauseContinueAction(c.state, c.eod);
        EXPECT_EQ(a.op, c.op) << c.state;
        EXPECT_EQ(s(a.status), s(c.status)) << c.state;
        EXPECT_EQ(s(a.glyph), s(c.glyph)) << c.state;
        EXPECT_EQ(s(a.menuText), s(c.menu)) << c.state;
    }
}

// The monitor is stopped only when closing or already in MEDIA_CLOSING. Recording and playing
// states stop with rowStop set. Only MEDIA_STOP yields a result of 1.
TEST(StopSession, StateTable) {
    struct Case {
        int state;
        bool closing;
        StopAction::Op op;
        int result;
        bool rowStop;
    } cases[] = {
        {MEDIA_MONITOR, false, StopAction::NONE, 0, false},  // the monitor keeps running
        {MEDIA_MONITOR, true, StopAction::STOP_MONITOR, 0, false},
        {MEDIA_CLOSING, false, StopAction::STOP_MONITOR, 0, false},
        {MEDIA_RECORD, false, StopAction::STOP_RECORD, 0, true},
        {MEDIA_RECORD_PAUSE, true, StopAction::STOP_RECORD, 0, true},
        {MEDIA_PLAY, false, StopAction::STOP_PLAY, 0, true},
        {MEDIA_PLAY_PAUSE, false, StopAction::STOP_PLAY, 0, true},
        {MEDIA_STOP, false, StopAction::NONE, 1, false},
    };
    for (const Case& c : cases) {
        StopAction a = StopSessionAction(c.state, c.closing);
        EXPECT_EQ(a.op, c.op) << c.state;
        EXPECT_EQ(a.result, c.result) << c.state;
        EXPECT_EQ(a.rowStop, c.rowStop) << c.state;
    }
}

// Fills every page field that CopyPagesToEngine reads, then checks each engine, silence and filter
// field one by one, so a missed or crossed assignment fails by name.
TEST(CopyPagesToEngine, EveryPageValueReachesItsEngineField) {
    RecordOptionPages p;
    p.encoderWav.SPS = 22050;
    p.encoderWav.BPS = 24;
    p.encoderWav.Channels = 1;
    p.encoderWav.CompressionLevelIndex = 3;
    p.encoderWav.CompressionLevelFlac = 8;
    // Zero-initialises the MP3 page before setting its fields, so no field carries a leftover
    // value.
    p.encoderMp3 = {};
    p.encoderMp3.SPS = 32000;
    p.encoderMp3.Channels = 1;
    p.encoderMp3.JointStereo = 1;
    p.encoderMp3.VBR = 1;
    p.encoderMp3.BitRateMin = 64;
    p.encoderMp3.BitRateMax = 192;
    p.encoderMp3.Quality = 7;
    p.encoderMp3.Copyright = 0;
    p.encoderMp3.Original = 1;
    p.encoderMp3.Private = 1;
    p.encoderMp3.UnicodeTag = 1;
    p.encoderWma.VBR = 1;
    p.encoderWma.SPS = 16000;
    p.encoderWma.Channel = 1;
    p.encoderWma.BitRate = 48;
    p.encoderWma.Quality = 75;
    p.encoderWma.CodecIdx = 2;
    p.encoderOgg.EncodeMethod = 3;
    p.encoderOgg.SPS = 11025;
    p.encoderOgg.Channels = 1;
    p.encoderOgg.Quality = 9;
    p.encoderOgg.BitRateMin = 32;
    p.encoderOgg.BitRateNom = 96;
    p.encoderOgg.BitRateMax = 160;
    p.advance.EncodeHighSpeedMode = 0;
    p.advance.FilterHighPassNum = 120;
    p.advance.FilterLowPassNum = 8000;
    p.advance.FilterHighPass = 1;
    p.advance.FilterLowPass = 1;
    p.advance.FilterAutoSettings = 0;
    p.silentDetector.Sensitivity = 777;
    p.silentDetector.AutoSkipsilent = 1;
    p.silentDetector.AutoSkipOnlyHeader = 0;
    p.silentDetector.AutoStopRec = 1;
    p.silentDetector.AutoNewRec = 1;
    p.silentDetector.AutoNewRecTime = 12;
    p.silentDetector.AutoStopRecTime = 34;

    EncoderSettings e;
    SilenceSettings s;
    FilterSettings f;
    CopyPagesToEngine(p, e, s, f);
    // One WAV page drives all three lossless encoders: its rate, bits and channels must land in
    // the WAV, APE and FLAC fields alike.
    for (int rate : {e.nWavSampleRate, e.nApeSampleRate, e.nFlacSampleRate}) EXPECT_EQ(rate, 22050);
    for (int bits : {e.nWavBits, e.nApeBits, e.nFlacBits}) EXPECT_EQ(bits, 24);
    for (int ch : {e.nWavChannels, e.nApeChannels, e.nFlacChannels}) EXPECT_EQ(ch, 1);
    EXPECT_EQ(e.nApeLevelIndex, 3);
    EXPECT_EQ(e.nFlacLevel, 8);
    EXPECT_EQ(e.nMp3SampleRate, 32000);
    EXPECT_EQ(e.nMp3Channels, 1);
    EXPECT_EQ(e.bMp3JointStereo, 1);
    EXPECT_EQ(e.bMp3Vbr, 1);
    EXPECT_EQ(e.nMp3MinKbps, 64);
    EXPECT_EQ(e.nMp3MaxKbps, 192);
    EXPECT_EQ(e.nMp3Quality, 7);
    EXPECT_EQ(e.bMp3Copyright, 0);
    EXPECT_EQ(e.bMp3Original, 1);
    EXPECT_EQ(e.bMp3Private, 1);
    EXPECT_EQ(e.bMp3UnicodeTag, 1);
    EXPECT_EQ(e.bWmaVbr, 1);
    EXPECT_EQ(e.nWmaSampleRate, 16000);
    EXPECT_EQ(e.nWmaChannels, 1);
    EXPECT_EQ(e.nWmaKbps, 48);
    EXPECT_EQ(e.nWmaQuality, 75);
    EXPECT_EQ(e.nWmaCodecIndex, 2);
    EXPECT_EQ(e.nOggMethod, 3);
    EXPECT_EQ(e.nOggSampleRate, 11025);
    EXPECT_EQ(e.nOggChannels, 1);
    EXPECT_EQ(e.nOggQuality, 9);
    EXPECT_EQ(e.nOggMinKbps, 32);
    EXPECT_EQ(e.nOggNominalKbps, 96);
    EXPECT_EQ(e.nOggMaxKbps, 160);
    // The advanced page's speed flag goes to the encoder settings, and its filter values go to
    // FilterSettings below.
    EXPECT_EQ(e.bHighSpeed, 0);
    EXPECT_EQ(s.nSensitivity, 777);
    EXPECT_EQ(s.bSkipSilence, 1);
    EXPECT_EQ(s.bSkipOnlyHeader, 0);
    EXPECT_EQ(s.bStopAfterSilence, 1);
    EXPECT_EQ(s.bNewFileAfterSilence, 1);
    EXPECT_EQ(s.nNewFileSeconds, 12);
    EXPECT_EQ(s.nStopSeconds, 34);
    EXPECT_EQ(f.nHighPassHz, 120);
    EXPECT_EQ(f.nLowPassHz, 8000);
    EXPECT_EQ(f.bHighPass, 1);
    EXPECT_EQ(f.bLowPass, 1);
    EXPECT_EQ(f.bAuto, 0);
}

// The main window as the automation rules see it: stopping makes the engine
// idle, recording into a row makes it record again.
struct FakeHost : IAutomationHost {
    // The host starts out recording into row 3, which is why a next-file action in these cases
    // logs "next 4".
    int state = MEDIA_RECORD;
    UINT silent = 0;
    int activeRow = 3;
    bool schedRunning = false;
    // Ordered log of the host actions that ApplyAutomation triggered, compared whole against the
    // expected sequence.
    std::vector<std::string> calls;
    DWORD size = 0;
    UINT duration = 0;
    int EngineState() override { return state; }
    UINT SilentTime() override { return silent; }
    int ActiveRow() override { return activeRow; }
    // These only store what they are given, so cases can read back the size and duration that
    // ApplyAutomation reported.
    void SetActiveSize(DWORD b) override { size = b; }
    void SetActiveDuration(UINT s) override { duration = s; }
    void StopSession() override {
        calls.push_back("stop");
        // Making the engine idle here lets a later rule in the same ApplyAutomation call see that
        // the session has already stopped.
        state = MEDIA_STOP;
    }
    void RecordNextFile(int row) override {
        calls.push_back("next " + std::to_string(row));
        state = MEDIA_RECORD;
        // Clearing the silence count means the new file starts with no silence behind it.
        silent = 0;
    }
    bool ScheduleRunning() override { return schedRunning; }
    // Logged separately from a plain stop so cases can tell which road was taken while a schedule
    // runs.
    void StopScheduledRecording() override {
        calls.push_back("sched-stop");
        state = MEDIA_STOP;
    }
};

using Calls = std::vector<std::string>;

// LimitaionSize 1024 works out to 1024 * 1024 = 1048576 bytes here. One byte under does nothing;
// reaching it exactly stops and, with StopRec 0, records into the next row.
TEST(Automation, FileLimitBySizeOrTime) {
    RecordOptionPages p;
    p.fileLimitation.EnableLimitation = 1;
    p.fileLimitation.TypeSize = 1;
    p.fileLimitation.TypeTime = 1;  // only the size counts
    p.fileLimitation.LimitaionSize = 1024;
    p.fileLimitation.LimitaionTime = 1;
    p.fileLimitation.StopRec = 0;
    UINT endTicks = 0;

    FakeHost h;
    // Even with no rule acting, the size and the third argument reach the host's active row as
    // size and duration.
    ApplyAutomation(h, p, 100, 0, 1048575, endTicks);
    EXPECT_EQ(h.calls, Calls{});
    EXPECT_EQ(h.size, 1048575u);
    EXPECT_EQ(h.duration, 100u);
    ApplyAutomation(h, p, 100, 0, 1048576, endTicks);
    EXPECT_EQ(h.calls, (Calls{"stop", "next 4"}));

    // With StopRec set the limit only stops. While a schedule runs, the schedule is stopped
    // instead of the session.
    p.fileLimitation.StopRec = 1;
    FakeHost stop;
    ApplyAutomation(stop, p, 0, 0, 1048576, endTicks);
    EXPECT_EQ(stop.calls, Calls{"stop"});

    FakeHost sched;
    sched.schedRunning = true;
    ApplyAutomation(sched, p, 0, 0, 1048576, endTicks);
    EXPECT_EQ(sched.calls, Calls{"sched-stop"});

    // With the size type off, only the time limit counts: 59 does nothing even with 1 GiB written,
    // and 60 stops.
    p.fileLimitation.TypeSize = 0;
    p.fileLimitation.LimitaionTime = 60;
    FakeHost byTime;
    ApplyAutomation(byTime, p, 59, 0, 1u << 30, endTicks);
    EXPECT_EQ(byTime.calls, Calls{});
    ApplyAutomation(byTime, p, 60, 0, 0, endTicks);
    EXPECT_EQ(byTime.calls, Calls{"stop"});
}

// Silence is counted in 200 ms ticks, so a 10 s limit is 50 ticks: 49 ticks does nothing and 50
// stops.
TEST(Automation, SilenceCountsSecondsInTicksOfTwoHundredMs) {
    RecordOptionPages p;
    p.silentDetector.AutoStopRec = 1;
    p.silentDetector.AutoStopRecTime = 10;
    UINT endTicks = 0;
    FakeHost h;
    h.silent = 49;  // 9.8 s
    ApplyAutomation(h, p, 0, 0, 0, endTicks);
    EXPECT_EQ(h.calls, Calls{});
    h.silent = 50;
    ApplyAutomation(h, p, 0, 0, 0, endTicks);
    EXPECT_EQ(h.calls, Calls{"stop"});

    // 0 s acts on the first silent tick, never while sound is heard.
    p.silentDetector.AutoStopRecTime = 0;
    // With a 0 s limit, a silence count of 0 does nothing, and the first silent tick stops.
    FakeHost zero;
    ApplyAutomation(zero, p, 0, 0, 0, endTicks);
    EXPECT_EQ(zero.calls, Calls{});
    zero.silent = 1;
    ApplyAutomation(zero, p, 0, 0, 0, endTicks);
    EXPECT_EQ(zero.calls, Calls{"stop"});

    // With both rules on only the new-file rule acts.
    p.silentDetector.AutoNewRec = 1;
    // Two seconds is 10 ticks, so a silence count of 10 meets the new-file limit: the host stops
    // and then records into row 4.
    p.silentDetector.AutoNewRecTime = 2;
    FakeHost both;
    both.silent = 10;
    ApplyAutomation(both, p, 0, 0, 0, endTicks);
    EXPECT_EQ(both.calls, (Calls{"stop", "next 4"}));
}

// The size limit fires first, since 4096 bytes is over 1 KB, and stops the recording. The silence
// rule then finds the engine idle and adds neither a second stop nor a new file.
TEST(Automation, SilenceRuleSeesTheStopOfTheFileLimitInTheSameTick) {
    RecordOptionPages p;
    p.fileLimitation.EnableLimitation = 1;
    p.fileLimitation.TypeSize = 1;
    p.fileLimitation.LimitaionSize = 1;
    p.fileLimitation.StopRec = 1;
    p.silentDetector.AutoNewRec = 1;
    p.silentDetector.AutoNewRecTime = 1;
    UINT endTicks = 0;
    FakeHost h;
    h.silent = 100;
    ApplyAutomation(h, p, 0, 0, 4096, endTicks);
    EXPECT_EQ(h.calls, Calls{"stop"});  // no second stop, no new file
}

// Stopped, monitoring and paused states trigger no rule, even with 1000 silent ticks and matching
// position and length.
TEST(Automation, IdlePausedAndEndOfPlay) {
    RecordOptionPages p;
    p.silentDetector.AutoStopRec = 1;
    UINT endTicks = 0;
    for (int st : {MEDIA_STOP, MEDIA_MONITOR, MEDIA_RECORD_PAUSE, MEDIA_PLAY_PAUSE}) {
        FakeHost h;
        h.state = st;
        h.silent = 1000;
        ApplyAutomation(h, p, 10, 10, 0, endTicks);
        EXPECT_EQ(h.calls, Calls{}) << st;
    }
    FakeHost play;
    play.state = MEDIA_PLAY;
    // endTicks is shared across calls, so it is reset before the playback run, where it counts
    // ticks spent at the end.
    endTicks = 0;
    // With position equal to a length of 30, fifteen ticks pass without action, the sixteenth
    // stops playback, and the counter returns to 0.
    for (int i = 0; i < 15; ++i) ApplyAutomation(play, p, 30, 30, 0, endTicks);
    EXPECT_EQ(play.calls, Calls{});
    ApplyAutomation(play, p, 30, 30, 0, endTicks);
    EXPECT_EQ(play.calls, Calls{"stop"});
    EXPECT_EQ(endTicks, 0u);
    // A length of 0 never counts as the end of play, even over 40 ticks.
    FakeHost noLength;
    noLength.state = MEDIA_PLAY;
    for (int i = 0; i < 40; ++i) ApplyAutomation(noLength, p, 0, 0, 0, endTicks);
    EXPECT_EQ(noLength.calls, Calls{});
}

TEST(Automation, FreeSpaceAndMonitorKeepAlive) {
    // The threshold lies between 2047 and 2048.
    EXPECT_TRUE(FreeSpaceTooLow(2047));
    EXPECT_FALSE(FreeSpaceTooLow(2048));
    EXPECT_FALSE(FreeSpaceTooLow(~0ULL));  // a failed query counts as plenty

    int ticks = 0;
    int starts = 0;
    // A restart comes due on every 11th call and the counter wraps, so 22 calls give two starts.
    for (int i = 0; i < 22; ++i) starts += MonitorRestartDue(true, false, MEDIA_STOP, false, ticks);
    EXPECT_EQ(starts, 2);  // every 11th tick
    ticks = 10;
    // After a failed start the counter is reset to 0 and no restart is given.
    EXPECT_FALSE(MonitorRestartDue(true, false, MEDIA_STOP, true, ticks));  // a failed start is not retried
    EXPECT_EQ(ticks, 0);
    ticks = 10;
    EXPECT_TRUE(MonitorRestartDue(false, true, MEDIA_STOP, true, ticks));  // unless measuring
    ticks = 10;
    // No restart while the monitor is already running, nor when the first two flags are both off.
    EXPECT_FALSE(MonitorRestartDue(true, false, MEDIA_MONITOR, false, ticks));
    EXPECT_FALSE(MonitorRestartDue(false, false, MEDIA_STOP, false, ticks));
}

namespace {
// A WAV file of 8 kHz mono 16-bit silence with frames frames.
// A mono 8 kHz WAV file of silence: 16-bit PCM, or 32-bit float (format 3).
void WriteSilentWav(const std::filesystem::path& path, unsigned frames, bool isFloat = false) {
    // ASSERT_TRUE in a void helper returns from the helper on failure, and the calling case still
    // fails.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    const unsigned short sampleBytes = isFloat ? 4 : 2;
    const unsigned rate = 8000, bytes = frames * sampleBytes;
    auto u32 = [&](unsigned v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](unsigned short v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size is the file length minus its first 8 bytes: 36 bytes of header plus the data
    // bytes.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    // The fmt chunk is 16 bytes, and format tag 3 marks 32-bit float while 1 marks PCM.
    u32(16);
    u16(isFloat ? 3 : 1);
    u16(1);
    u32(rate);
    // Byte rate is the sample rate times the bytes per frame, for example 8000 * 2 = 16000 for
    // 16-bit mono.
    u32(rate * sampleBytes);
    u16(sampleBytes);
    u16(sampleBytes * 8);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    // All-zero bytes are silence for both 16-bit PCM and 32-bit float samples.
    std::vector<char> zeros(bytes);
    // With zero frames only the 44-byte header is written, giving a header-only file.
    if (bytes) std::fwrite(zeros.data(), 1, bytes, f);
    std::fclose(f);
}
}  // namespace

TEST(RecordNextFile, SkipsRecordedRowsAndAddsOnePastTheEnd) {
    namespace fs = std::filesystem;
    // The process id in the directory name keeps runs going at the same time from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("vr_app_next_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A row with a recording: a short WAV file.
    const fs::path wav = dir / "taken.wav";
    WriteSilentWav(wav, 8000 * 2);  // two seconds
    CRecOption_Automation_FileAppend append;
    append.EnableFileAppend = 1;
    // With file append on, new rows are given WAV paths under this location, which is why the
    // added row's path is checked to be non-empty.
    append.Location = CString((dir.wstring() + L"/").c_str());
    append.FileType = FMT_WAV;
    CFileListModel list;
    list.SetFileAppendPage(&append);
    list.AddFileRow(CString(wav.wstring().c_str()), nullptr);
    list.AddFileRow(CString(wav.wstring().c_str()), nullptr);
    ASSERT_EQ(list.GetRowCount(), 2);
    // A non-zero duration confirms the player reads the two-second file, so both rows count as
    // recorded.
    ASSERT_NE(list.GetItemDuration(0, nullptr), 0u);

    // Both rows hold recordings: a new row is added at the end, without recursion.
    EXPECT_EQ(FindNextRecordRow(list, -5, nullptr), 2);
    EXPECT_EQ(list.GetRowCount(), 3);
    EXPECT_GE(list.GetItemPath(2).GetLength(), 3);
    // The new row has no recording yet and is taken as it is.
    EXPECT_EQ(FindNextRecordRow(list, 2, nullptr), 2);
    // A take shorter than a second is a recording too (its row reads 00:00).
    const fs::path shortTake = dir / "short.wav";
    WriteSilentWav(shortTake, 800);  // a tenth of a second
    list.AddFileRow(CString(shortTake.wstring().c_str()), nullptr);
    // The tenth-second take reports a duration of 0, yet its row is skipped and a new row 4 is
    // appended.
    ASSERT_EQ(list.GetItemDuration(3, nullptr), 0u);
    EXPECT_EQ(FindNextRecordRow(list, 3, nullptr), 4);
    EXPECT_EQ(list.GetRowCount(), 5);
    // So is a file the program cannot read.
    const fs::path other = dir / "song.m4a";
    // These bytes are not a file the player reads, but the file holds data, so row 5 is skipped as
    // well and row 6 is added.
    std::ofstream(other) << "....ftypM4A ";
    list.AddFileRow(CString(other.wstring().c_str()), nullptr);
    EXPECT_EQ(FindNextRecordRow(list, 5, nullptr), 6);
    fs::remove_all(dir);
}

// One start of a recording at a time: a start asked for while another
// waits on the user is not begun, whichever way the first one ends.
TEST(StartGate, AStartWhileAnotherIsUnderWayIsNotBegun) {
    // Enter returns a Pass that tests true only when it took the gate. The gate stays busy while
    // that pass lives.
    CStartGate gate;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const CStartGate::Pass first = gate.Enter();
        ASSERT_TRUE(first);
        EXPECT_TRUE(gate.Busy());
        {
            const CStartGate::Pass nested = gate.Enter();  // the hot key under the question
            EXPECT_FALSE(nested);
        }
        EXPECT_TRUE(gate.Busy()) << "a start not begun ended the one under way";
        EXPECT_FALSE(gate.Enter());
    }
    // The first pass is destroyed at the end of each round, so the second round can enter again
    // and the gate is free afterwards.
    EXPECT_FALSE(gate.Busy());
    EXPECT_TRUE(gate.Enter());
}

TEST(WindowPosition, UsedOnlyOnAScreen) {
    // A screen rect is corner, width and height, with the far edges excluded: 1279,1023 is on the
    // screen and x 1280 is not. The second screen covers x -1920 up to -1.
    std::vector<ScreenRect> one = {{0, 0, 1280, 1024}};
    EXPECT_TRUE(IsStoredPositionUsable(0, 0, one));
    EXPECT_TRUE(IsStoredPositionUsable(1279, 1023, one));
    EXPECT_FALSE(IsStoredPositionUsable(-1, -1, one));
    EXPECT_FALSE(IsStoredPositionUsable(1280, 10, one));
    std::vector<ScreenRect> two = {{0, 0, 1280, 1024}, {-1920, 0, 1920, 1080}};
    EXPECT_TRUE(IsStoredPositionUsable(-100, 50, two));
    // A y of -1 is above both screens, and an empty screen list accepts no position.
    EXPECT_FALSE(IsStoredPositionUsable(-1, -1, two));  // above both screens
    EXPECT_FALSE(IsStoredPositionUsable(0, 0, {}));
}

// A place stored at one desktop scale and read at another can put the
// corner on the screen and most of the window beyond it.
TEST(WindowPosition, UsedOnlyWithAtLeastHalfOfTheWindowOnTheScreens) {
    // A place is used only if its corner is on a screen and at least half the window area lies on
    // the screens. At x 440, a 400-wide window keeps 200 columns on a 640-wide screen, exactly
    // half; at x 441 it keeps 199.
    const std::vector<ScreenRect> one = {{0, 0, 640, 512}};  // 1280 x 1024 at scale 2
    const std::vector<ScreenRect> two = {{0, 0, 640, 512}, {640, 0, 640, 512}};
    struct Case {
        const char* what;
        int x, y, cx, cy;
        // Cases hold references to the local screen lists, which outlive the array.
        const std::vector<ScreenRect>& screens;
        bool used;
    } const cases[] = {
        {"wholly on the screen", 100, 50, 400, 200, one, true},
        {"a place stored at scale 1", 600, 450, 400, 200, one, false},
        {"exactly half across the right edge", 440, 0, 400, 200, one, true},
        {"a pixel column less than half", 441, 0, 400, 200, one, false},
        {"half across the bottom edge", 0, 412, 400, 200, one, true},
        {"a quarter in the corner", 440, 412, 400, 200, one, false},
        {"across two screens side by side", 440, 100, 400, 200, two, true},
        {"mostly beyond the second screen", 1100, 100, 400, 200, two, false},
        {"the corner off every screen", -10, 10, 400, 200, one, false},
        {"no size known: the corner decides", 600, 450, 0, 0, one, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsStoredPlaceUsable(c.x, c.y, c.cx, c.cy, c.screens), c.used);
    }
}

TEST(Hotkeys, ConflictTextListsTheFailedKeys) {
    // Empty entries are skipped. No failed keys gives an empty text, and two keys are joined with
    // " and ".
    CString none[4];
    EXPECT_TRUE(HotkeyConflictText(none).IsEmpty());
    CString two[4] = {L"Ctrl+Alt+R", L"", L"", L"Ctrl+Alt+S"};
    CString t = HotkeyConflictText(two);
    EXPECT_EQ(t.Find(L"The system hotkey Ctrl+Alt+R and Ctrl+Alt+S register failed. \r\n"), 0) << t;
    EXPECT_NE(t.Find(L"You may change the hotkeys in RecordOption Pannel.\r\n"), -1);
    CString three[4] = {L"", L"A", L"B", L"C"};
    // Three keys read "A, B and C", found at index 11, right after "The system ".
    EXPECT_EQ(HotkeyConflictText(three).Find(L"hotkey A, B and C register"), 11);
}

// The question is asked only when neither the automatic nor the NoPrompt flag is set and the file
// holds data past a WAV header, readable or not. Header-only, empty and missing files are never
// asked about.
TEST(Overwrite, AskedForEveryFileThatHoldsDataOnAManualStartOnly) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vr_app_overwrite_" + std::to_string(getpid()));
    fs::create_directories(dir);
    WriteSilentWav(dir / "two-seconds.wav", 16000);
    WriteSilentWav(dir / "a-tenth.wav", 800);
    WriteSilentWav(dir / "header-only.wav", 0);
    WriteSilentWav(dir / "float.wav", 8000, true);
    std::ofstream(dir / "song.m4a") << "....ftypM4A ";
    std::ofstream(dir / "not-sound.mp3") << "a text saved under another name\n";
    // Opening for writing and closing at once leaves a zero-byte file.
    std::fclose(std::fopen((dir / "empty.wav").c_str(), "wb"));
    struct Case {
        const char* file;
        bool bAuto, noPrompt, asked;
    } cases[] = {
        {"two-seconds.wav", false, false, true},
        {"a-tenth.wav", false, false, true},  // a take shorter than a second
        {"a-tenth.wav", true, false, false},  // the schedule and the automatic roads
        {"a-tenth.wav", false, true, false},  // NoPrompt
        {"float.wav", false, false, true},  // data the program cannot read
        {"song.m4a", false, false, true},
        {"not-sound.mp3", false, false, true},
        {"song.m4a", true, false, false},
        {"header-only.wav", false, false, false},
        {"empty.wav", false, false, false},
        {"missing.wav", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.bAuto ? " auto" : "") + (c.noPrompt ? " NoPrompt" : ""));
        EXPECT_EQ(OverwriteNeedsQuestion(CString((dir / c.file).wstring().c_str()), c.bAuto, c.noPrompt), c.asked);
    }
    fs::remove_all(dir);
}

TEST(FailureTexts, NameTheFileAndTheReason) {
    const CString path = L"/music/take.wav";
    // ErrorText must give some text for the errno value, and the message appends it after the
    // quoted path.
    const CString reason = ErrorText(ENOTDIR);
    EXPECT_FALSE(reason.IsEmpty());
    EXPECT_EQ(RecordingFailedText(path, ENOTDIR, true),
              L"Recording failed!\r\nThe file \"/music/take.wav\" cannot be written: " + reason);
    // Off the audio-client path the driver hint stays for a device that failed.
    EXPECT_EQ(RecordingFailedText(path, 0, true), CString(L"Recording failed!"));
    EXPECT_EQ(RecordingFailedText(path, 0, false),
              CString(L"Recording failed!\r\nPlease check your audio device or update your audio driver\r\n"));
    // What the file keeps, never more than it holds.
    EXPECT_EQ(WriteFailedText(path, EFBIG, 44100 * 35 / 10 - 1, 44100),
              L"Recording stopped: the file \"/music/take.wav\" cannot be written: " + ErrorText(EFBIG) +
                  L"\r\nIt keeps what was recorded until then: 3.4 s.");
    // Even with no error number the message still names the file.
    EXPECT_NE(WriteFailedText(path, 0, 0, 44100).Find(L"\"/music/take.wav\""), -1);
}

TEST(FileListRows, TheActiveRowTakesItsFilesValuesWhenRefreshed) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vr_app_refresh_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path wav = dir / "take.wav";
    CFileListModel list;
    list.AddFileRow(CString(wav.wstring().c_str()), nullptr);
    // The active row is set directly so the refresh has a row to update.
    list.m_nActiveRow = 0;
    // What the recording's ticks showed, then the finished file.
    list.SetActiveSize(4096);
    list.SetActiveDuration(1);
    // 8000 * 5 + 1360 = 41360 frames, which is 5.17 s. The duration is kept in whole seconds as 5,
    // and the time column reads 00:05.
    WriteSilentWav(wav, 8000 * 5 + 1360);  // 5.17 s
    list.RefreshActiveFromFile();
    EXPECT_EQ(list.GetItemDuration(0, nullptr), 5u);
    // The size comes from the file on disk, header included, not from the 4096 reported during
    // recording.
    EXPECT_EQ(list.GetEntry(0)->nSize, fs::file_size(wav));
    EXPECT_EQ(list.GetRowText(0, CFileListModel::COL_TIME), CString(L"00:05"));
    EXPECT_EQ(list.GetRowText(0, CFileListModel::COL_SIZE), CFileListModel::FormatSize(fs::file_size(wav)));
    // A file that is gone shows nothing.
    fs::remove_all(dir);
    // Refreshing once the file is gone zeroes the duration and shows the size as "0 KB".
    list.RefreshActiveFromFile();
    EXPECT_EQ(list.GetItemDuration(0, nullptr), 0u);
    EXPECT_EQ(list.GetRowText(0, CFileListModel::COL_SIZE), CString(L"0 KB"));
}
