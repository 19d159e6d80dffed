// The Record Option panel's decisions without a window: page order, the
// enabling rules, the number checks, the encoder lists, the summaries and
// the hot-key chooser.
#include <gtest/gtest.h>

#include "app/core/PrefsLogic.h"

namespace {

// Builds a tree in which page 2 hangs under page 1. Add refuses a parent index that does not exist
// yet. After Lock no page is added, so Count stays 3 and IsValid accepts only indexes 0 to 2.
TEST(PrefsLogicTest, PageListTakesParentsFirstAndRefusesOnceLocked) {
    prefs::PageList list;
    EXPECT_TRUE(list.Add(L"Record Source", -1));
    EXPECT_TRUE(list.Add(L"Encoder", -1));
    EXPECT_TRUE(list.Add(L"WAV/APE/FLAC", 1));
    EXPECT_FALSE(list.Add(L"Orphan", 7));  // a parent must come first
    EXPECT_EQ(list.Count(), 3);
    list.Lock();
    EXPECT_FALSE(list.Add(L"Late", -1));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(2).parent, 1);
    EXPECT_FALSE(list.IsValid(3));
    EXPECT_FALSE(list.IsValid(-1));
}

// Each case gives the text, an inclusive range and the expected verdict. The field starts at 77,
// so the test can see that a refused read leaves it alone while an accepted one overwrites it.
TEST(PrefsLogicTest, NumbersAreReadOrRefused) {
    struct Case {
        const wchar_t* text;
        long long lo, hi;
        prefs::NumberCheck result;
        long long value;  // what the field holds afterwards (it starts at 77)
    };
    // Spaces around the digits are accepted, so " 42 " reads as 42. A value below lo or above hi
    // is OutOfRange, and so is a value too large for long long. Empty text or text with a
    // non-digit is NotNumber.
    const Case cases[] = {
        {L"600", 1, prefs::kLimitTimeMax, prefs::NumberCheck::Ok, 600},
        {L" 42 ", 0, 9000, prefs::NumberCheck::Ok, 42},
        {L"0", 1, prefs::kLimitTimeMax, prefs::NumberCheck::OutOfRange, 77},  // a limit of 0 is never stored
        {L"0", 1, prefs::kLimitSizeMax, prefs::NumberCheck::OutOfRange, 77},
        {L"1000001", 1, prefs::kLimitSizeMax, prefs::NumberCheck::OutOfRange, 77},
        {L"9001", 0, prefs::kSilentTimeMax, prefs::NumberCheck::OutOfRange, 77},
        {L"-5", 0, 9000, prefs::NumberCheck::OutOfRange, 77},
        {L"", 0, 9000, prefs::NumberCheck::NotNumber, 77},
        {L"12a", 0, 9000, prefs::NumberCheck::NotNumber, 77},
        {L"99999999999999999999999", 1, prefs::kLimitTimeMax, prefs::NumberCheck::OutOfRange, 77},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE takes a narrow string, so the wide text is copied character by character to
        // label a failing case.
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
        long long v = 77;
        EXPECT_EQ(prefs::ReadNumber(c.text, c.lo, c.hi, &v), c.result);
        EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(prefs::RangeText(1, 90000000), CString(L"Please enter an integer between 1 and 90000000."));
}

// With skipping off, all three controls are disabled. With skipping on and stop-on-silence chosen,
// the header-only box and the stop time are enabled but the new-file time is not. SetStopRec and
// SetNewRec act as one choice: turning one on clears the other, and turning it off restores
// neither.
TEST(PrefsLogicTest, SilentDetectorRules) {
    CRecOption_Automation_SilentDetector s;
    auto e = prefs::EnablingOf(s);
    EXPECT_FALSE(e.onlyHeader);
    EXPECT_FALSE(e.stopTime);
    EXPECT_FALSE(e.newTime);
    s.AutoSkipsilent = 1;
    prefs::SetStopRec(s, true);
    e = prefs::EnablingOf(s);
    EXPECT_TRUE(e.onlyHeader);
    EXPECT_TRUE(e.stopTime);
    EXPECT_FALSE(e.newTime);
    prefs::SetNewRec(s, true);  // clears the other
    EXPECT_EQ(s.AutoStopRec, 0);
    EXPECT_EQ(s.AutoNewRec, 1);
    prefs::SetNewRec(s, false);
    EXPECT_EQ(s.AutoStopRec, 0);
    EXPECT_EQ(s.AutoNewRec, 0);
}

// The radios are enabled only when EnableLimitation is set. Then only the edit for the chosen
// type, size or time, is enabled.
TEST(PrefsLogicTest, FileLimitationAndAdvanceEnabling) {
    struct Case {
        int enable, size, time;
        bool radios, sizeEdit, timeEdit;
    };
    const Case cases[] = {
        {0, 1, 0, false, false, false}, {0, 0, 1, false, false, false},
        {1, 1, 0, true, true, false},   {1, 0, 1, true, false, true},
    };
    for (const Case& c : cases) {
        CRecOption_Automation_FileLitmation s;
        s.EnableLimitation = c.enable;
        s.TypeSize = c.size;
        s.TypeTime = c.time;
        const auto e = prefs::EnablingOf(s);
        EXPECT_EQ(e.radios, c.radios);
        EXPECT_EQ(e.sizeEdit, c.sizeEdit);
        EXPECT_EQ(e.timeEdit, c.timeEdit);
    }
    // With Autosetting on, both filter boxes and both pairs are disabled. With it off, both boxes
    // are enabled, and each pair is enabled only when its own box is ticked.
    struct ACase {
        BYTE autoSet, high, low;
        bool boxes, highPair, lowPair;
    };
    const ACase acases[] = {
        {1, 1, 1, false, false, false},
        {0, 1, 0, true, true, false},  // clearing Autosetting re-enables only the ticked pairs
        {0, 0, 1, true, false, true},
    };
    for (const ACase& c : acases) {
        CRecOption_Advance a;
        a.FilterAutoSettings = c.autoSet;
        a.FilterHighPass = c.high;
        a.FilterLowPass = c.low;
        const auto e = prefs::EnablingOf(a);
        EXPECT_EQ(e.highBox, c.boxes);
        EXPECT_EQ(e.lowBox, c.boxes);
        EXPECT_EQ(e.highPair, c.highPair);
        EXPECT_EQ(e.lowPair, c.lowPair);
    }
}

// Mp3Lists writes through to the settings it was built on, so each On call is checked both in s
// and in the lists and their selections.
TEST(PrefsLogicTest, Mp3Lists) {
    CRecOption_Encoder_MP3 s;
    prefs::Mp3Lists l(s);
    l.Update();
    EXPECT_EQ(l.values.size(), 14u);
    EXPECT_EQ(l.values[static_cast<size_t>(l.minSel)], 128);
    EXPECT_EQ(l.values[static_cast<size_t>(l.maxSel)], 320);

    // 22050 Hz: MPEG 2, 13 rates from 8 to 160, stereo CBR selects 80.
    l.OnRate(prefs::RateIndex(22050));
    EXPECT_EQ(s.MPEG, 2);
    ASSERT_EQ(l.values.size(), 13u);
    EXPECT_EQ(l.values.front(), 8);
    EXPECT_EQ(l.values.back(), 160);
    EXPECT_EQ(s.BitRateMin, 80);
    // The maximum list has no selection after a refill without VBR: the
    // stored maximum is kept rather than read from nothing.
    EXPECT_EQ(l.maxSel, -1);
    EXPECT_EQ(s.BitRateMax, 320);
    // A selection of -1 has no entry to read, so BitRateMax keeps 320.
    l.OnMaxSel(-1);
    EXPECT_EQ(s.BitRateMax, 320);

    // Channel entry 2 stores Channels 2 with JointStereo 1, and ChannelEntry maps those two fields
    // back to entry 2.
    l.OnChannels(2);  // Joint Stereo
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.JointStereo, 1);
    EXPECT_EQ(l.ChannelEntry(), 2);

    // Turning VBR on at 22050 Hz sets the minimum and maximum to the ends of the current list, 8
    // and 160.
    l.OnVbr(true);
    EXPECT_EQ(s.BitRateMin, 8);
    EXPECT_EQ(s.BitRateMax, 160);
    l.OnRate(prefs::RateIndex(8000));
    l.OnVbr(false);
    EXPECT_EQ(s.BitRateMin, 56);  // MPEG-2.5 without VBR

    // Stored values outside the table.
    CRecOption_Encoder_MP3 t;
    // Neither 100 nor 999 is in the 14-rate table, so Update selects entry 0 in both lists instead
    // of leaving them unselected.
    t.BitRateMin = 100;
    t.BitRateMax = 999;
    prefs::Mp3Lists lt(t);
    lt.Update();
    EXPECT_EQ(lt.minSel, 0);
    EXPECT_EQ(lt.maxSel, 0);
}

// Method 3 is the one the enabling table below shows with all three lists on and the slider off.
TEST(PrefsLogicTest, OggLists) {
    CRecOption_Encoder_OGG s;
    s.EncodeMethod = 3;
    prefs::OggLists l(s);
    l.Update();  // a fresh page: defaults 48/128/320 at 44100 stereo
    EXPECT_EQ(s.BitRateMin, 48);
    EXPECT_EQ(s.BitRateNom, 128);
    EXPECT_EQ(s.BitRateMax, 320);
    EXPECT_EQ(l.values[static_cast<size_t>(l.nomSel)], 128);
    l.OnChannels(0);  // mono: 32..224, defaults 32/80/224
    EXPECT_EQ(l.values.front(), 32);
    EXPECT_EQ(l.values.back(), 224);
    EXPECT_EQ(s.BitRateMin, 32);
    EXPECT_EQ(s.BitRateNom, 80);
    EXPECT_EQ(s.BitRateMax, 224);
    // Entry 1 of the mono list is 40, so 40 becomes the nominal rate.
    l.OnNomSel(1);
    EXPECT_EQ(s.BitRateNom, 40);
    l.OnNomSel(99);  // no such entry: nothing read
    EXPECT_EQ(s.BitRateNom, 40);

    const auto vbr = prefs::OggEnablingOf(1), cbr = prefs::OggEnablingOf(2), abr = prefs::OggEnablingOf(3);
    EXPECT_TRUE(vbr.slider && !vbr.minList && !vbr.nomList && !vbr.maxList);
    EXPECT_TRUE(!cbr.slider && !cbr.minList && cbr.nomList && !cbr.maxList);
    EXPECT_TRUE(!abr.slider && abr.minList && abr.nomList && abr.maxList);
}

TEST(PrefsLogicTest, Summaries) {
    CRecOption_Encoder_WAV wav;
    wav.CompressionLevelIndex = 2;
    EXPECT_EQ(prefs::WavSummary(wav), CString(L"44100Hz 16Bit Stereo\r\nAPE Compression Level: High"));
    CRecOption_Encoder_MP3 mp3;
    EXPECT_EQ(prefs::Mp3Summary(mp3), CString(L"44100Hz Stereo 128Kbps CBR  Original:No Private:No"));
    mp3.VBR = 1;
    EXPECT_EQ(prefs::Mp3Summary(mp3),
              CString(L"44100Hz Stereo 128-320Kbps VBR  Copyright:Yes Original:No Private:No"));
    CRecOption_Encoder_OGG ogg;
    EXPECT_EQ(prefs::OggSummary(ogg), CString(L"44100Hz Stereo Quality:0.4 VBR"));
    ogg.EncodeMethod = 9;
    EXPECT_EQ(prefs::OggSummary(ogg), CString());
    CRecOption_Encoder_WMA wma;
    EXPECT_EQ(prefs::WmaSummary(wma), CString(L"44100Hz Stereo 128Kbps CBR"));

    // With only EnableLimitation set, the defaults give a size limit of 10000 KB and a new file at
    // the limit. The state and the text come back through the two out-parameters.
    CRecOption_Automation_FileLitmation fl;
    fl.EnableLimitation = 1;
    CString state, text;
    prefs::FileLimitationSummary(fl, &state, &text);
    EXPECT_EQ(state, CString(L"Enabled"));
    EXPECT_EQ(text, CString(L".Limitation Type: Size --- 10000 KB\r\n.Record to a new file when reach the limit\r\n"));
    CRecOption_Automation_SilentDetector sd;
    EXPECT_EQ(prefs::SilentDetectorSummary(sd), CString());
    sd.AutoSkipsilent = 1;
    sd.AutoNewRec = 1;
    EXPECT_EQ(prefs::SilentDetectorSummary(sd),
              CString(L".Skip silent passages only header\r\n.Record to a new file after 10s silence\r\n"));
}

// F1 to F12 take entries 0 to 11, the digits take 12 to 21 and the letters start at 22, so 'U' is
// 22 + 20 = 42 and 'Z' is 47. KeyOfEntry inverts KeyEntry for each case.
TEST(PrefsLogicTest, HotKeyChooserTables) {
    struct Case {
        UINT vk;
        int entry;
        const wchar_t* name;
    };
    const Case cases[] = {{0x70, 0, L"F1"}, {0x7B, 11, L"F12"}, {'0', 12, L"0"},
                          {'9', 21, L"9"},  {'A', 22, L"A"},    {'U', 42, L"U"}, {'Z', 47, L"Z"}};
    for (const Case& c : cases) {
        EXPECT_EQ(prefs::KeyEntry(c.vk), c.entry);
        EXPECT_EQ(prefs::KeyOfEntry(c.entry, 0), c.vk);
        EXPECT_EQ(prefs::KeyNames()[static_cast<size_t>(c.entry)], CString(c.name));
    }
    // Entry 48 comes after Z, so KeyOfEntry returns its second argument, here 'R'.
    EXPECT_EQ(prefs::KeyOfEntry(48, 'R'), UINT('R'));
    // Modifier values 1, 2 and 3 take entries 0, 1 and 2, and ModifiersOfEntry maps entry 2 back
    // to 3.
    EXPECT_EQ(prefs::ModifierEntry(3), 2);  // "Ctrl + Alt"
    EXPECT_EQ(prefs::ModifierEntry(2), 1);
    EXPECT_EQ(prefs::ModifierEntry(1), 0);
    EXPECT_EQ(prefs::ModifiersOfEntry(2), 3u);
    // A stored modifier of 0 is shown as Ctrl+Alt and registered so.
    EXPECT_EQ(prefs::EffectiveModifiers(0), 3u);
    // A value such as 7 is also taken as 3, while 1 is kept as it is.
    EXPECT_EQ(prefs::EffectiveModifiers(7), 3u);
    EXPECT_EQ(prefs::EffectiveModifiers(1), 1u);

    CRecOption_Hotkey hk;
    // The default keys give Stop the key 'S' with modifier 3. A clash is found only when both the
    // modifier and the key match another command's stored hot key.
    EXPECT_FALSE(prefs::IsKeyFree(hk, 0xA002, 3, 'S'));  // Play on Stop's key
    EXPECT_TRUE(prefs::IsKeyFree(hk, 0xA002, 3, 'P'));   // Play keeps its own
    EXPECT_TRUE(prefs::IsKeyFree(hk, 0xA002, 1, 'S'));
    // Stop's stored 0 goes through EffectiveModifiers to 3, so another command asking for modifier
    // 3 with 'S' still clashes with it.
    hk.ModKeyStop = 0;  // shown and registered as Ctrl+Alt
    EXPECT_FALSE(prefs::IsKeyFree(hk, 0xA001, 3, 'S'));
}

TEST(PrefsLogicTest, SensitivityOfPeak) {
    struct Case {
        float peak;
        int sensitivity;
    };
    const Case cases[] = {{0.0f, 336}, {0.01f, 566}, {0.1f, 779}, {0.5f, 933}, {1.0f, 999}, {50.0f, 999}};
    // Peaks of 1.0 and 50.0 both give 999.
    for (const Case& c : cases) EXPECT_EQ(prefs::SensitivityOfPeak(c.peak), c.sensitivity) << c.peak;
}

}  // namespace

namespace {

// Begin reports whether there is anything to wait for. While waiting, a Tick that does not see the
// monitor returns true, and a Tick that sees it running ends the wait.
TEST(PrefsLogicTest, MonitorRestartWaitsForTheHeartbeatAtMostTwentyTicks) {
    prefs::MonitorRestart r;
    EXPECT_FALSE(r.Begin(false));  // no monitor ran: nothing to wait for
    EXPECT_FALSE(r.Waiting());
    ASSERT_TRUE(r.Begin(true));
    EXPECT_TRUE(r.Tick(false));
    EXPECT_TRUE(r.Tick(false));
    EXPECT_FALSE(r.Tick(true));  // monitoring again: done
    EXPECT_FALSE(r.Waiting());

    ASSERT_TRUE(r.Begin(true));
    int ticks = 0;
    while (r.Tick(false)) ++ticks;
    // Only ticks that return true are counted. Ticks 1 to 19 keep waiting and the 20th returns
    // false, so the count is 19.
    EXPECT_EQ(ticks, prefs::MonitorRestart::kMaxTicks - 1);  // gives up on the 20th
    EXPECT_FALSE(r.Waiting());
    // Once waiting has ended, even a running monitor makes Tick return false.
    EXPECT_FALSE(r.Tick(true));
}

}  // namespace

namespace {

// A catalogue of the standard codec (index 1) with six CBR rates at
// 44100 Hz stereo, two at 11025 Hz mono and VBR qualities at 44100 Hz.
struct WmaCatalogue {
    std::vector<WMACODECINFO> formats;
    std::vector<WMCodecIdxInfo> codecs = {{0, 0, WMA_CODECTYPE_VOICE, 900, 1}, {1, 0, WMA_CODECTYPE_STANDARD, 900, 11}};
    WmaCatalogue() {
        int f = 0;
        // The formats are numbered 0 to 14 in push order: six, two and six for codec 1, then one
        // for codec 0.
        for (int kbps : {48, 64, 96, 128, 160, 192}) formats.push_back({1, f++, 44100, 16, 2, kbps, 0, 1, 900});
        for (int kbps : {10, 16}) formats.push_back({1, f++, 11025, 16, 1, kbps, 0, 1, 900});
        for (int q : {10, 25, 50, 75, 90, 98}) formats.push_back({1, f++, 44100, 16, 2, q, 1, 1, 900});
        formats.push_back({0, f++, 44100, 16, 2, 999, 0, 4, 900});  // another codec: never offered
    }
};

// CodecIdx 1 shows that the standard codec is chosen over the voice one at index 0.
TEST(PrefsLogicTest, WmaListsFromTheCatalogue) {
    WmaCatalogue cat;
    CRecOption_Encoder_WMA s;
    s.BitRate = 100;  // not offered: the third of six becomes the bit rate
    prefs::WmaLists l(s, cat.formats, cat.codecs);
    l.Update();
    EXPECT_EQ(s.CodecIdx, 1);
    EXPECT_EQ(l.values, (std::vector<int>{48, 64, 96, 128, 160, 192}));
    EXPECT_EQ(l.valueSel, 2);
    EXPECT_EQ(s.BitRate, 96);
    // Listing again does not grow the lists.
    l.Update();
    EXPECT_EQ(l.values.size(), 6u);
    EXPECT_EQ(l.rates.size(), 7u);

    l.OnRate(1);  // 11025 Hz: only mono
    EXPECT_EQ(l.channels, std::vector<int>{1});
    EXPECT_EQ(s.Channel, 1);
    EXPECT_EQ(l.values, (std::vector<int>{10, 16}));
    EXPECT_EQ(s.BitRate, 10);
    l.OnRate(6);  // 48000 Hz: only stereo; nothing offered there keeps the bit rate
    EXPECT_EQ(l.channels, std::vector<int>{2});
    EXPECT_TRUE(l.values.empty());
    EXPECT_EQ(s.BitRate, 10);

    l.OnVbr(true);  // VBR: 44100 and 48000 Hz, stereo only, qualities
    EXPECT_EQ(l.rates, (std::vector<int>{44100, 48000}));
    // The selection follows the previous rate, 48000 Hz, which is now at entry 1.
    EXPECT_EQ(l.rateSel, 1);
    l.OnRate(0);
    EXPECT_EQ(l.values, (std::vector<int>{10, 25, 50, 75, 90, 98}));
    l.OnValue(4);
    EXPECT_EQ(s.Quality, 90);
    l.OnValue(17);  // no such entry
    EXPECT_EQ(s.Quality, 90);
}

// With only a voice codec, CodecIdx stays -1, nothing is listed and the default bit rate of 128 is
// left unchanged.
TEST(PrefsLogicTest, WmaListsWithoutAStandardCodecStayEmpty) {
    std::vector<WMACODECINFO> formats = {{0, 0, 44100, 16, 2, 20, 0, 4, 900}};
    std::vector<WMCodecIdxInfo> codecs = {{0, 0, WMA_CODECTYPE_VOICE, 900, 1}};
    CRecOption_Encoder_WMA s;
    prefs::WmaLists l(s, formats, codecs);
    l.Update();
    EXPECT_EQ(s.CodecIdx, -1);
    EXPECT_TRUE(l.values.empty());
    EXPECT_EQ(s.BitRate, 128);
}

}  // namespace
