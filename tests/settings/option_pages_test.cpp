// The option pages' tables and helpers (their defaults are checked through
// the options file's tests).
#include <gtest/gtest.h>

#include "app/core/OptionPages.h"
#include "settings_files.h"

namespace {

// Modifier bit 1 gives Alt and bit 2 gives Ctrl; both bits, or neither, give Ctrl+Alt. The compact
// form has no spaces around '+'. Letters, digits and F-keys from 0x70 (F1) on are named; other
// codes, such as 186 or lowercase 'a', add nothing after the last '+'.
TEST(OptionPagesTest, HotKeyNames) {
    struct Case {
        UINT mod, vk;
        const wchar_t* compact;
        const wchar_t* full;
    };
    const Case cases[] = {
        {3, 'R', L"Ctrl+Alt+R", L"Ctrl + Alt + R"},  // the default Record key
        {1, 0x74, L"Alt+F5", L"Alt + F5"},
        {2, '7', L"Ctrl+7", L"Ctrl + 7"},
        {2, 0x7B, L"Ctrl+F12", L"Ctrl + F12"},
        {1, 186, L"Alt+", L"Alt + "},  // neither letter, digit nor function key
        {0, 'a', L"Ctrl+Alt+", L"Ctrl + Alt + "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRecOption_Hotkey::FormatHotKey(c.mod, c.vk, TRUE), CString(c.compact));
        EXPECT_EQ(CRecOption_Hotkey::FormatHotKey(c.mod, c.vk, FALSE), CString(c.full));
    }
}

// Each step is 100 Hz. A step from inside the range that would pass an edge stops on it (300 − 500
// → 100). Only a step from the edge itself wraps to the other end (48000 + 100 → 100, 100 − 100 →
// 48000).
TEST(OptionPagesTest, FrequencyStepsWrapBetween100And48000) {
    struct Case {
        UINT from;
        int delta;
        UINT to;
    };
    const Case cases[] = {
        {47900, 1, 48000}, {48000, 1, 100}, {100, -1, 48000}, {300, -5, 100}, {800, 3, 1100}, {800, -1, 700},
    };
    for (const Case& c : cases) EXPECT_EQ(CRecOption_Advance::StepFrequency(c.from, c.delta), c.to) << c.from;
}

// MpegOfRate sorts rates into MPEG 1, 2 or 3, and BitRateTable returns that MPEG's kbit/s list and
// its length, for example 13 entries from 8 to 160 for MPEG 2. DefaultBitRateIndex gives -1 for
// 96000 Hz.
TEST(OptionPagesTest, Mp3Tables) {
    EXPECT_EQ(CRecOption_Encoder_MP3::MpegOfRate(8000), 3);
    EXPECT_EQ(CRecOption_Encoder_MP3::MpegOfRate(12000), 3);
    EXPECT_EQ(CRecOption_Encoder_MP3::MpegOfRate(22050), 2);
    EXPECT_EQ(CRecOption_Encoder_MP3::MpegOfRate(32000), 1);
    int n = 0;
    const int* t = CRecOption_Encoder_MP3::BitRateTable(2, &n);
    EXPECT_EQ(n, 13);
    EXPECT_EQ(t[0], 8);
    EXPECT_EQ(t[n - 1], 160);
    // 22050 Hz stereo: 80 kbit/s by default.
    EXPECT_EQ(t[CRecOption_Encoder_MP3::DefaultBitRateIndex(22050, 2)], 80);
    t = CRecOption_Encoder_MP3::BitRateTable(1, &n);
    EXPECT_EQ(n, 14);
    EXPECT_EQ(t[CRecOption_Encoder_MP3::DefaultBitRateIndex(48000, 2)], 192);
    CRecOption_Encoder_MP3::BitRateTable(3, &n);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(CRecOption_Encoder_MP3::DefaultBitRateIndex(96000, 2), -1);
}

TEST(OptionPagesTest, OggTables) {
    CRecOption_Encoder_OGG::RateDefaults d{};
    // RateInfo fills in the default min, nominal and max kbit/s and the first and last usable
    // indices into the 17-entry table. It returns false for a rate it does not cover, such as
    // 96000.
    ASSERT_TRUE(CRecOption_Encoder_OGG::RateInfo(44100, 1, &d));
    int n = 0;
    const int* t = CRecOption_Encoder_OGG::BitRateTable(&n);
    EXPECT_EQ(n, 17);
    EXPECT_EQ(t[d.first], 32);
    EXPECT_EQ(t[d.last], 224);
    EXPECT_EQ(d.min, 32);
    EXPECT_EQ(d.nom, 80);
    EXPECT_EQ(d.max, 224);
    ASSERT_TRUE(CRecOption_Encoder_OGG::RateInfo(48000, 2, &d));
    EXPECT_EQ(d.nom, 128);
    EXPECT_EQ(t[d.last], 320);
    EXPECT_FALSE(CRecOption_Encoder_OGG::RateInfo(96000, 2, &d));
    // NominalOfQuality maps a quality to a nominal bit rate: -1 gives 45, 10 gives 500, and 11 is
    // outside the range and gives 0.
    EXPECT_EQ(CRecOption_Encoder_OGG::NominalOfQuality(-1), 45);
    EXPECT_EQ(CRecOption_Encoder_OGG::NominalOfQuality(10), 500);
    EXPECT_EQ(CRecOption_Encoder_OGG::NominalOfQuality(11), 0);
}

}  // namespace
