// The record wizard without its windows: the pages and their steps, the
// encoder page each file's format leads to, the buttons of each step, and
// what Finish and Cancel hand back to the main window's settings.
#include <gtest/gtest.h>

#include "app/core/WizardLogic.h"
#include "engine/MediaCenter.h"
#include "platform/text.h"

using namespace wizard;

namespace {

// A wizard on the file step (as the user reaches it from the source step).
CWizardSteps OnFileStep() {
    // The wizard starts with no step shown, so the source step has to be shown first. Next from
    // the source step needs no file, which is why an empty path is passed.
    CWizardSteps w;
    EXPECT_TRUE(w.ShowStep(STEP_SOURCE));
    EXPECT_EQ(w.Go(true, CString()), GoResult::Moved);
    EXPECT_EQ(w.GetCurrentStep(), STEP_FILE);
    return w;
}

// Main window settings other than every default.
RecordOptionPages ChangedMain() {
    // MP3 is set to 22050 Hz with MPEG 2, which lets the copy test show the version comes from the
    // rate. OGG's MPEG is set to 2, which shows that field is not copied in, since the wizard's
    // own value of 1 is what remains.
    RecordOptionPages m;
    m.recSource.MixerControlIdx = 0;
    m.recSource.RecordDeviceIdx = 2;
    m.recSource.AutosettingVolume = 1;
    m.recSource.RecordLineChecks = L"010";
    m.encoderWav.Channels = 1;
    m.encoderWav.BPS = 8;
    m.encoderWav.SPS = 22050;
    m.encoderWav.CompressionLevelIndex = 3;
    m.encoderWav.CompressionLevelFlac = 7;
    m.encoderMp3.Quality = 5;
    m.encoderMp3.BitRateMin = 64;
    m.encoderMp3.BitRateMax = 160;
    m.encoderMp3.Channels = 1;
    m.encoderMp3.SPS = 22050;
    m.encoderMp3.MPEG = 2;
    m.encoderMp3.JointStereo = 1;
    m.encoderMp3.VBR = 1;
    m.encoderMp3.Copyright = 0;
    m.encoderMp3.Original = 1;
    m.encoderMp3.Private = 1;
    m.encoderMp3.UnicodeTag = 1;
    m.encoderWma.VBR = 1;
    m.encoderWma.SPS = 32000;
    m.encoderWma.Channel = 1;
    m.encoderWma.BitRate = 48;
    m.encoderWma.Quality = 75;
    m.encoderWma.CodecIdx = 2;
    m.encoderOgg.EncodeMethod = 3;
    m.encoderOgg.Channels = 1;
    m.encoderOgg.SPS = 32000;
    m.encoderOgg.Quality = 7;
    m.encoderOgg.MPEG = 2;
    m.encoderOgg.BitRateMin = 32;
    m.encoderOgg.BitRateNom = 80;
    m.encoderOgg.BitRateMax = 128;
    return m;
}

}  // namespace

// A fresh wizard has no current step or entry, shown as -1. All four encoder entries sit on step
// 2. Only the WAV/APE/FLAC entry is enabled before a file has chosen one.
TEST(WizardSteps, EightPagesInFiveStepsWithTheirTexts) {
    const CWizardSteps w;
    ASSERT_EQ(w.GetEntryCount(), ENTRY_COUNT);
    EXPECT_EQ(w.GetStepCount(), 5);
    EXPECT_EQ(w.GetCurrentStep(), -1);
    EXPECT_EQ(w.GetCurrentEntry(), -1);
    // The table has one row per entry in entry order, so rows[i] is compared with At(i).
    struct Row {
        int step;
        bool enabled;
        const wchar_t* caption;
    } rows[ENTRY_COUNT] = {
        {0, true, L"Record Source"},         {1, true, L"Add a File"},     {2, true, L"Encoder - WAV/APE/FLAC"},
        {2, false, L"Encoder - MP3"},        {2, false, L"Encoder - WMA"}, {2, false, L"Encoder - OGG"},
        {3, true, L"Tag Option"},            {4, true, L"Congratulations!"},
    };
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.At(i).step, rows[i].step);
        EXPECT_EQ(w.At(i).enabled, rows[i].enabled);
        EXPECT_EQ(w.At(i).caption, CString(rows[i].caption));
    }
    // Descriptions are compared character for character, the CRLF included, so any edit to the
    // shown text must also change this test.
    EXPECT_EQ(w.At(ENTRY_SOURCE).description,
              CString(L"Welcome to the Recording Wizard.\r\nPlease select the record source which you want to record "
                      L"throught."));
    EXPECT_EQ(w.At(ENTRY_TAG).description, CString(L"Please set the Tag of audio file"));
}

// The file name's extension picks the page, and case does not matter. Only .ogg, .mp3 and .wma get
// their own pages. Everything else falls to the WAV/APE/FLAC page: .flac, .ape, .wav, no
// extension, an unknown extension, or a dot that appears only in a folder name.
TEST(WizardSteps, TheFilesFormatChoosesTheEncoderPage) {
    struct Case {
        const wchar_t* path;
        int entry;
    } cases[] = {
        {L"/music/x.ogg", ENTRY_OGG},      {L"/music/x.OGG", ENTRY_OGG},  {L"/music/a.mp3", ENTRY_MP3},
        {L"/music/b.wma", ENTRY_WMA},      {L"/music/y.flac", ENTRY_WAV}, {L"/music/c.ape", ENTRY_WAV},
        {L"/music/d.wav", ENTRY_WAV},      {L"/music/noextension", ENTRY_WAV},
        {L"/music/e.xyz", ENTRY_WAV},      {L"/my.ogg/song", ENTRY_WAV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PathToUtf8(c.path));
        // Each case starts from a new wizard, so the encoder page enabled by the previous case
        // cannot carry over.
        CWizardSteps w = OnFileStep();
        // The whole walk: source, file, the format's encoder page, tag, end.
        ASSERT_EQ(w.Go(true, c.path), GoResult::Moved);
        EXPECT_EQ(w.GetCurrentStep(), STEP_ENCODER);
        EXPECT_EQ(w.GetCurrentEntry(), c.entry);
        // After Next, exactly one encoder entry is enabled: the one now shown. Every other encoder
        // entry is off.
        for (int e = ENTRY_WAV; e <= ENTRY_OGG; ++e) EXPECT_EQ(w.At(e).enabled, e == c.entry) << e;
        ASSERT_EQ(w.Go(true, c.path), GoResult::Moved);
        EXPECT_EQ(w.GetCurrentEntry(), ENTRY_TAG);
        ASSERT_EQ(w.Go(true, c.path), GoResult::Moved);
        EXPECT_EQ(w.GetCurrentEntry(), ENTRY_END);
        // Next on the last step reports NoPage and leaves the wizard on the end page.
        EXPECT_EQ(w.Go(true, c.path), GoResult::NoPage);
        EXPECT_EQ(w.GetCurrentEntry(), ENTRY_END);
        // Back again: the same encoder page, then the file and the source.
        ASSERT_EQ(w.Go(false, c.path), GoResult::Moved);
        ASSERT_EQ(w.Go(false, c.path), GoResult::Moved);
        EXPECT_EQ(w.GetCurrentEntry(), c.entry);
        ASSERT_EQ(w.Go(false, c.path), GoResult::Moved);
        EXPECT_EQ(w.GetCurrentEntry(), ENTRY_FILE);
        ASSERT_EQ(w.Go(false, c.path), GoResult::Moved);
        EXPECT_EQ(w.GetCurrentEntry(), ENTRY_SOURCE);
        // Previous on the first step gives NoPage and stays put, the mirror of Next on the last
        // step.
        EXPECT_EQ(w.Go(false, c.path), GoResult::NoPage);
        EXPECT_EQ(w.GetCurrentStep(), STEP_SOURCE);
    }
}

TEST(WizardSteps, AnotherFileChosenAfterGoingBackChangesTheEncoderPage) {
    CWizardSteps w = OnFileStep();
    ASSERT_EQ(w.Go(true, L"/music/x.ogg"), GoResult::Moved);
    EXPECT_EQ(w.At(w.GetCurrentEntry()).caption, CString(L"Encoder - OGG"));
    ASSERT_EQ(w.Go(false, L"/music/x.ogg"), GoResult::Moved);
    // Next from the file step picks the encoder page again from the path it is given. The .flac
    // file therefore turns the OGG page off and the WAV/APE/FLAC page on.
    ASSERT_EQ(w.Go(true, L"/music/y.flac"), GoResult::Moved);
    EXPECT_EQ(w.At(w.GetCurrentEntry()).caption, CString(L"Encoder - WAV/APE/FLAC"));
    EXPECT_FALSE(w.At(ENTRY_OGG).enabled);
    // Previous from the encoder step does not pick a page again.
    ASSERT_EQ(w.Go(false, L"/music/z.mp3"), GoResult::Moved);
    // The WAV page stays enabled even though the path handed to Go names an .mp3 file.
    EXPECT_TRUE(w.At(ENTRY_WAV).enabled);
}

TEST(WizardSteps, NextWithoutAFileStaysOnTheFilePage) {
    CWizardSteps w = OnFileStep();
    // With an empty path, Next from the file step returns NeedFile. The wizard does not move, and
    // the enabled encoder entry is still the WAV page from construction.
    EXPECT_EQ(w.Go(true, CString()), GoResult::NeedFile);
    EXPECT_EQ(w.GetCurrentStep(), STEP_FILE);
    EXPECT_EQ(w.GetCurrentEntry(), ENTRY_FILE);
    EXPECT_TRUE(w.At(ENTRY_WAV).enabled);
    // Previous needs no file.
    EXPECT_EQ(w.Go(false, CString()), GoResult::Moved);
    EXPECT_EQ(w.GetCurrentStep(), STEP_SOURCE);
}

// Previous is off on the first step. Next is off on the last step, where Finish is on instead.
// Cancel is on in every state, even before any step is shown.
TEST(WizardSteps, ButtonsOfEachStep) {
    struct Case {
        int step;
        bool previous, next, finish;
    } cases[] = {
        {-1, false, false, false},  // before the first page shows
        {0, false, true, false},    {1, true, true, false}, {2, true, true, false},
        {3, true, true, false},     {4, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        CWizardSteps w;
        // ShowStep jumps straight to a step, so no walk through the earlier steps is needed to
        // reach it.
        if (c.step >= 0) {
            ASSERT_TRUE(w.ShowStep(c.step));
        }
        const ButtonStates b = w.GetButtons();
        EXPECT_EQ(b.previous, c.previous);
        EXPECT_EQ(b.next, c.next);
        EXPECT_EQ(b.finish, c.finish);
        EXPECT_TRUE(b.cancel);
    }
    CWizardSteps w;
    // The steps run 0 to 4, so ShowStep refuses 5. The wizard then keeps its no-step state of -1.
    EXPECT_FALSE(w.ShowStep(5));
    EXPECT_EQ(w.GetCurrentStep(), -1);
}

// Every field the wizard shows is copied from the main window except two. The MP3 version is
// worked out from the MP3 rate. The OGG MPEG value keeps what a fresh WizardSettings holds.
TEST(WizardSettingsHandOver, CopiedInWithoutTheMpegVersion) {
    const RecordOptionPages main = ChangedMain();
    WizardSettings w;
    CopySettingsIn(main, w);
    EXPECT_EQ(w.recSource.MixerControlIdx, 0);
    EXPECT_EQ(w.recSource.RecordDeviceIdx, 2);
    EXPECT_EQ(w.recSource.AutosettingVolume, 1);
    EXPECT_EQ(w.recSource.RecordLineChecks, CString(L"010"));
    EXPECT_EQ(w.wav.Channels, 1);
    EXPECT_EQ(w.wav.BPS, 8);
    EXPECT_EQ(w.wav.SPS, 22050);
    EXPECT_EQ(w.wav.CompressionLevelIndex, 3);
    EXPECT_EQ(w.wav.CompressionLevelFlac, 7);
    EXPECT_EQ(w.mp3.Quality, 5);
    EXPECT_EQ(w.mp3.BitRateMin, 64);
    EXPECT_EQ(w.mp3.BitRateMax, 160);
    EXPECT_EQ(w.mp3.Channels, 1);
    EXPECT_EQ(w.mp3.SPS, 22050);
    EXPECT_EQ(w.mp3.JointStereo, 1);
    EXPECT_EQ(w.mp3.VBR, 1);
    EXPECT_EQ(w.mp3.Copyright, 0);
    EXPECT_EQ(w.mp3.Original, 1);
    EXPECT_EQ(w.mp3.Private, 1);
    EXPECT_EQ(w.mp3.UnicodeTag, 1);
    // The version follows the rate (22050 Hz is MPEG-2).
    EXPECT_EQ(w.mp3.MPEG, 2);
    EXPECT_EQ(w.wma.VBR, 1);
    EXPECT_EQ(w.wma.SPS, 32000);
    EXPECT_EQ(w.wma.Channel, 1);
    EXPECT_EQ(w.wma.BitRate, 48);
    EXPECT_EQ(w.wma.Quality, 75);
    EXPECT_EQ(w.wma.CodecIdx, 2);
    EXPECT_EQ(w.ogg.EncodeMethod, 3);
    EXPECT_EQ(w.ogg.Channels, 1);
    EXPECT_EQ(w.ogg.SPS, 32000);
    EXPECT_EQ(w.ogg.Quality, 7);
    EXPECT_EQ(w.ogg.BitRateMin, 32);
    EXPECT_EQ(w.ogg.BitRateNom, 80);
    EXPECT_EQ(w.ogg.BitRateMax, 128);
    EXPECT_EQ(w.ogg.MPEG, 1);  // stored only; not the wizard's
}

// Finish or Cancel, with the source changed in one of its four values or
// not: what reaches the main window's settings.
TEST(WizardSettingsHandOver, FinishTakesEverythingCancelOnlyTheSource) {
    // sourceChanged is expected when any of the four source values differs from the main window's
    // (0, 2, 1, "010"). controlChanged is expected only when the mixer control index differs, as
    // in the two loopback rows.
    struct Case {
        const char* name;
        bool finished;
        int control, device, autoVolume;  // the wizard's source
        const wchar_t* lineChecks;
        bool sourceChanged, controlChanged;
    } cases[] = {
        {"finish, same source", true, 0, 2, 1, L"010", false, false},
        {"finish, loopback chosen", true, 1, 2, 1, L"010", true, true},
        {"finish, other device", true, 0, 0, 1, L"010", true, false},
        {"cancel, same source", false, 0, 2, 1, L"010", false, false},
        {"cancel, loopback chosen", false, 1, 2, 1, L"010", true, true},
        {"cancel, automatic volume off", false, 0, 2, 0, L"010", true, false},
        {"cancel, other lines ticked", false, 0, 2, 1, L"011", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // before is kept untouched so every field TakeBack must leave alone can be compared
        // against it after the call.
        const RecordOptionPages before = ChangedMain();
        RecordOptionPages main = before;
        WizardSettings w;
        CopySettingsIn(main, w);
        w.recSource.MixerControlIdx = c.control;
        w.recSource.RecordDeviceIdx = c.device;
        w.recSource.AutosettingVolume = c.autoVolume;
        w.recSource.RecordLineChecks = c.lineChecks;
        // The user changed a value on every encoder page.
        w.wav.SPS = 48000;
        w.mp3.SPS = 32000;
        w.mp3.BitRateMin = 48;
        w.wma.BitRate = 96;
        w.ogg.EncodeMethod = 2;
        w.ogg.BitRateNom = 96;

        // TakeBack writes into main in place. encodersTaken and record are both true exactly when
        // the wizard was finished.
        const HandBack h = TakeBack(w, c.finished, main);
        EXPECT_EQ(h.sourceChanged, c.sourceChanged);
        EXPECT_EQ(h.controlChanged, c.controlChanged);
        EXPECT_EQ(h.encodersTaken, c.finished);
        EXPECT_EQ(h.record, c.finished);
        // The source comes back whatever the result.
        EXPECT_EQ(main.recSource.MixerControlIdx, c.control);
        EXPECT_EQ(main.recSource.RecordDeviceIdx, c.device);
        EXPECT_EQ(main.recSource.AutosettingVolume, c.autoVolume);
        EXPECT_EQ(main.recSource.RecordLineChecks, CString(c.lineChecks));
        if (c.finished) {
            EXPECT_EQ(main.encoderWav.SPS, 48000);
            EXPECT_EQ(main.encoderMp3.SPS, 32000);
            EXPECT_EQ(main.encoderMp3.BitRateMin, 48);
            EXPECT_EQ(main.encoderMp3.MPEG, 1);  // follows the new rate
            EXPECT_EQ(main.encoderWma.BitRate, 96);
            EXPECT_EQ(main.encoderOgg.EncodeMethod, 2);
            EXPECT_EQ(main.encoderOgg.BitRateNom, 96);
            // The OGG MPEG value is not taken back even on Finish.
            EXPECT_EQ(main.encoderOgg.MPEG, before.encoderOgg.MPEG);
        } else {
            EXPECT_EQ(main.encoderWav.SPS, before.encoderWav.SPS);
            EXPECT_EQ(main.encoderMp3.SPS, before.encoderMp3.SPS);
            EXPECT_EQ(main.encoderMp3.BitRateMin, before.encoderMp3.BitRateMin);
            EXPECT_EQ(main.encoderMp3.MPEG, before.encoderMp3.MPEG);
            EXPECT_EQ(main.encoderWma.BitRate, before.encoderWma.BitRate);
            EXPECT_EQ(main.encoderOgg.EncodeMethod, before.encoderOgg.EncodeMethod);
            EXPECT_EQ(main.encoderOgg.BitRateNom, before.encoderOgg.BitRateNom);
        }
        // Pages the wizard does not show are never touched.
        EXPECT_EQ(main.fileAppend.Location, before.fileAppend.Location);
        EXPECT_EQ(main.advance.NoPrompt, before.advance.NoPrompt);
    }
}

// MakeTag copies the nine wizard texts into the tag record. encodedBy starts filled with a fixed
// name. The four record fields the wizard has no field for stay empty.
TEST(WizardSettingsHandOver, TheTagTakesTheNineTextsAndLeavesTheRestEmpty) {
    WizardTag t;
    EXPECT_EQ(t.encodedBy, CString(L"Veltrisco Recorder"));
    t.title = L"Title";
    t.artist = L"Artist";
    t.track = L"7";
    t.album = L"Album";
    t.year = L"2026";
    t.genre = L"Blues";
    // A comment of more than one line passes through with its CRLF as it is.
    t.comment = L"line one\r\nline two";
    t.copyright = L"(c) us";
    const TagRecord r = MakeTag(t);
    EXPECT_EQ(r.strTitle, L"Title");
    EXPECT_EQ(r.strArtist, L"Artist");
    EXPECT_EQ(r.strTrack, L"7");
    EXPECT_EQ(r.strAlbum, L"Album");
    EXPECT_EQ(r.strYear, L"2026");
    EXPECT_EQ(r.strGenre, L"Blues");
    EXPECT_EQ(r.strComment, L"line one\r\nline two");
    EXPECT_EQ(r.strCopyright, L"(c) us");
    EXPECT_EQ(r.strEncodedBy, L"Veltrisco Recorder");
    EXPECT_TRUE(r.strComposer.empty());
    EXPECT_TRUE(r.strOrigArtist.empty());
    EXPECT_TRUE(r.strCopyrightURL.empty());
    EXPECT_TRUE(r.strLyrics.empty());
}
