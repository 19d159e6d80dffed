// config.ini: defaults, every key's round trip, the reading rules.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/IniFile.h"
#include "app/core/OptionsFile.h"
#include "settings_files.h"

namespace {

// One key of config.ini with two spellings: the value a fresh run writes, and another value that
// must be written back unchanged after reading.
struct KeyRow {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* byDefault;  // as a fresh run writes it
    const wchar_t* changed;    // another value, written back as read
};

// Every key of the file in the order of writing, with the stored spellings.
const KeyRow kKeys[] = {
    {L"MainInterface", L"ShowFileListOrRecOptionDlg", L"0", L"2"},
    {L"MainInterface", L"AlwaysTop", L"0", L"1"},
    {L"Component", L"DispWMAC", L"1", L"0"},
    {L"RecordSource", L"MixerControlIdx", L"1", L"0"},
    {L"RecordSource", L"RecordDeviceIdx", L"-1", L"3"},
    {L"RecordSource", L"AutosettingVolume", L"0", L"1"},
    {L"RecordSource", L"RecordLineChecks", L"", L"sources:vr_mic|vr_null.monitor"},
    {L"EncodeWAV", L"SPS", L"44100", L"22050"},
    {L"EncodeWAV", L"BPS", L"16", L"8"},
    {L"EncodeWAV", L"Channels", L"2", L"1"},
    {L"EncodeWAV", L"CompressionLevelIndex", L"1", L"3"},
    {L"EncodeWAV", L"CompressionLevelFlac", L"4", L"8"},
    {L"EncodeMP3", L"SPS", L"44100", L"32000"},
    {L"EncodeMP3", L"Channels", L"2", L"1"},
    {L"EncodeMP3", L"JointStereo", L"0", L"1"},
    {L"EncodeMP3", L"VBR", L"0", L"1"},
    {L"EncodeMP3", L"BitRateMin", L"128", L"64"},
    {L"EncodeMP3", L"BitRateMax", L"320", L"256"},
    {L"EncodeMP3", L"Quality", L"0", L"5"},
    {L"EncodeMP3", L"MPEG", L"1", L"2"},
    {L"EncodeMP3", L"Copyright", L"1", L"0"},
    {L"EncodeMP3", L"Original", L"0", L"1"},
    {L"EncodeMP3", L"Private", L"0", L"1"},
    {L"EncodeMP3", L"UnicodeTag", L"0", L"1"},
    {L"EncodeWMA", L"CodecIdx", L"0", L"3"},
    {L"EncodeWMA", L"VBR", L"0", L"1"},
    {L"EncodeWMA", L"SPS", L"44100", L"48000"},
    {L"EncodeWMA", L"Channel", L"2", L"1"},
    {L"EncodeWMA", L"BitRate", L"128", L"96"},
    {L"EncodeWMA", L"Quality", L"90", L"75"},
    {L"EncodeOGG", L"EncodeMethod", L"1", L"3"},
    {L"EncodeOGG", L"SPS", L"44100", L"32000"},
    {L"EncodeOGG", L"Channels", L"2", L"1"},
    {L"EncodeOGG", L"Quality", L"4", L"-1"},
    {L"EncodeOGG", L"BitRateMin", L"0", L"32"},
    {L"EncodeOGG", L"BitRateNom", L"0", L"48"},
    {L"EncodeOGG", L"BitRateMax", L"0", L"160"},
    {L"EncodeOGG", L"MPEG", L"1", L"2"},
    {L"AutoSilentDetector", L"Sensitivity", L"400", L"1000"},
    {L"AutoSilentDetector", L"AutoSkipsilent", L"0", L"1"},
    {L"AutoSilentDetector", L"AutoSkipOnlyHeader", L"1", L"0"},
    {L"AutoSilentDetector", L"AutoStopRec", L"0", L"1"},
    {L"AutoSilentDetector", L"AutoNewRec", L"0", L"1"},
    {L"AutoSilentDetector", L"AutoNewRecTime", L"10", L"25"},
    {L"AutoSilentDetector", L"AutoStopRecTime", L"10", L"9000"},
    {L"AutoFileLitmation", L"EnableLimitation", L"0", L"1"},
    {L"AutoFileLitmation", L"TypeSize", L"1", L"0"},
    {L"AutoFileLitmation", L"TypeTime", L"0", L"1"},
    {L"AutoFileLitmation", L"StopRec", L"0", L"1"},
    {L"AutoFileLitmation", L"NewRec", L"1", L"0"},
    {L"AutoFileLitmation", L"LimitaionSize", L"10000", L"1000000"},
    {L"AutoFileLitmation", L"LimitaionTime", L"600", L"90000000"},
    {L"AutoFileAppend", L"EnableFileAppend", L"0", L"1"},
    {L"AutoFileAppend", L"AppendMode", L"0", L"1"},
    {L"AutoFileAppend", L"FileType", L"1", L"5"},
    {L"AutoFileAppend", L"Location", L"", L"/home/someone/Rec \u00d6/"},
    {L"AutoFileAppend", L"MainName", L"TOQ", L"T\u00e4glich"},
    {L"Advance", L"FilterAutoSettings", L"0", L"1"},
    {L"Advance", L"FilterHighPass", L"0", L"1"},
    {L"Advance", L"FilterLowPass", L"0", L"1"},
    {L"Advance", L"FilterHighPassNum", L"800", L"1200"},
    {L"Advance", L"FilterLowPassNum", L"19500", L"48000"},
    {L"Advance", L"NoPrompt", L"0", L"1"},
    {L"Advance", L"EnablePreRec", L"1", L"0"},
    {L"Advance", L"EnableAdTagEditor", L"0", L"1"},
    {L"Advance", L"EncodeHighSpeedMode", L"1", L"0"},
    {L"HotKey", L"ModKeyPlay", L"3", L"1"},
    {L"HotKey", L"ModKeyRecord", L"3", L"2"},
    {L"HotKey", L"ModKeyPauCon", L"3", L"1"},
    {L"HotKey", L"ModKeyStop", L"3", L"2"},
    {L"HotKey", L"VirKeyPlay", L"80", L"116"},
    {L"HotKey", L"VirKeyRecord", L"82", L"65"},
    {L"HotKey", L"VirKeyPauCon", L"85", L"48"},
    {L"HotKey", L"VirKeyStop", L"83", L"123"},
    {L"HotKey", L"EnableHotKey", L"1", L"0"},
    {L"DlgFileList", L"Template", L"My###", L"Take ##"},
    {L"DlgFileList", L"Location", L"", L"/srv/rec/"},
    {L"DlgFileList", L"InitLocation", L"", L"/srv/"},
    {L"DlgFileList", L"BtnLocation", L"", L"/media/x/"},
    {L"DlgFileList", L"FileType", L"1", L"4"},
    {L"DlgFileList", L"NumFrom", L"0", L"7"},
    {L"DlgFileList", L"NumTo", L"5", L"99"},
    {L"DlgFileList", L"IncreaseNum", L"1", L"3"},
    {L"DlgFileList", L"DefaultFileTypeIndex", L"0", L"5"},
    {L"TagEditor", L"InitPath", L"", L"/home/someone/Music/"},
    {L"RenInfo", L"StrT1", L"", L"Artist"},
    {L"RenInfo", L"StrT2", L"", L"Title"},
    {L"RenInfo", L"StrT3", L"", L"Album"},
    {L"RenInfo", L"StrT4", L"", L"Track"},
    {L"RenInfo", L"StrT5", L"", L"Year"},
    {L"RenInfo", L"StrT6", L"", L"Genre"},
    {L"RenInfo", L"FormatPreview", L"", L"Artist - Title"},
    {L"RenInfo", L"Separator1", L" - ", L"_"},
    {L"RenInfo", L"Separator2", L" - ", L" "},
    {L"RenInfo", L"Separator3", L" - ", L"--"},
    {L"RenInfo", L"Separator4", L" - ", L"."},
    {L"RenInfo", L"Separator5", L" - ", L"~"},
};

// Returns the stored text, or "<missing>" when the key is absent, so an absent key never matches
// an expected empty default.
std::wstring Value(const CString& file, const wchar_t* section, const wchar_t* key) {
    std::wstring v;
    return ini::ReadValue(file, section, key, &v) ? v : L"<missing>";
}

// If ASSERT_TRUE fails, it ends only this helper, and the calling test carries on.
void Write(const CString& file, const wchar_t* section, const wchar_t* key, const std::wstring& value) {
    ASSERT_TRUE(ini::WriteValue(file, section, key, &value));
}

// Holds the three settings objects that a load fills and a save writes. Without the file list,
// nullptr is passed, and the three sections after [HotKey] are neither read nor written.
struct Options {
    RecordOptionPages pages;
    MainWindowOptions main;
    FileListSettings fileList;
    void Load(const CString& file, bool withFileList = true) {
        COptionsFile::Load(file, pages, main, withFileList ? &fileList : nullptr);
    }
    void Save(const CString& file, bool withFileList = true) const {
        COptionsFile::Save(file, pages, main, withFileList ? &fileList : nullptr);
    }
};

// Each test works in its own temp folder. file is only a path until a test writes to it.
class OptionsFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }
    TempFolder dir;
    CString file = dir.File(L"config.ini");
};

TEST_F(OptionsFileTest, FreshRunWritesEveryKeyWithItsDefaultInOrder) {
    Options o;
    o.Load(file);  // no file: constructor defaults
    o.Save(file);

    std::vector<std::wstring> sections;
    // Each section's keys are contiguous in kKeys, so taking each run's section name lists all 15
    // sections once, in order.
    for (const KeyRow& k : kKeys)
        if (sections.empty() || sections.back() != k.section) sections.push_back(k.section);
    ASSERT_EQ(sections.size(), 15u);
    // The file must hold exactly these sections in this order, and each section exactly its keys
    // in kKeys order, each with its default spelling.
    EXPECT_EQ(ini::ReadSections(file), sections);  // [HotKey] after [Advance]
    for (const std::wstring& s : sections) {
        std::vector<std::wstring> keys;
        for (const KeyRow& k : kKeys)
            if (s == k.section) keys.push_back(k.key);
        EXPECT_EQ(ini::ReadKeys(file, s), keys) << s;  // [HotKey] ends with EnableHotKey
    }
    for (const KeyRow& k : kKeys) EXPECT_EQ(Value(file, k.section, k.key), k.byDefault) << k.section << "/" << k.key;
}

TEST_F(OptionsFileTest, EveryKeyRoundTrips) {
    // Only changed values are written. Load must read every one, and Save to a second file must
    // reproduce every spelling.
    for (const KeyRow& k : kKeys) Write(file, k.section, k.key, k.changed);
    Options o;
    o.Load(file);
    const CString again = dir.File(L"again.ini");
    o.Save(again);
    for (const KeyRow& k : kKeys) EXPECT_EQ(Value(again, k.section, k.key), k.changed) << k.section << "/" << k.key;

    // The values reached their holders.
    EXPECT_EQ(o.pages.advance.FilterHighPassNum, 1200u);
    EXPECT_EQ(o.pages.fileLimitation.LimitaionTime, 90000000u);
    EXPECT_EQ(o.pages.fileAppend.MainName, CString(L"T\u00e4glich"));
    EXPECT_EQ(o.fileList.m_strTemplate, CString(L"Take ##"));
    EXPECT_EQ(o.main.Separator2, CString(L" "));
    // EnablePreRec read as 0 also sets the main window's monitor switch to 0, and the presence of
    // the RenInfo section sets the template-loaded flag.
    EXPECT_EQ(o.main.m_bMonitorEnabled, 0);  // follows EnablePreRec
    EXPECT_EQ(o.main.m_bRenTemplateLoaded, 1);
}

// Each case reads one stored value through Load; what Save writes back shows what the field held
// after reading.
TEST_F(OptionsFileTest, ReadingRules) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* stored;
        const wchar_t* writtenBack;
    };
    const Case cases[] = {
        {L"AutoSilentDetector", L"Sensitivity", L"1500", L"130"},  // out of range: 130, not the default
        {L"AutoSilentDetector", L"Sensitivity", L"-1", L"130"},
        {L"AutoSilentDetector", L"Sensitivity", L"", L"400"},      // empty keeps the default
        {L"EncodeWMA", L"CodecIdx", L"-1", L"4"},                  // the default codec of the catalogue
        {L"EncodeMP3", L"UnicodeTag", L"7", L"1"},                 // byte switch read as (value != 0)
        {L"EncodeMP3", L"VBR", L"7", L"1"},                        // switch written as (value != 0)
        {L"EncodeWAV", L"SPS", L"abc", L"44100"},                  // not a number: 0, out of range
        {L"EncodeWAV", L"SPS", L" 22050Hz", L"22050"},             // read as _wtoi reads it
        {L"AutoFileAppend", L"MainName", L"", L"TOQ"},
        {L"AutoFileLitmation", L"LimitaionTime", L"-5", L"600"},  // unsigned: out of range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << WideToUtf8(c.stored));
        // Each case starts from a file holding only its own key, so no value from an earlier case
        // is read.
        std::filesystem::remove(WideToUtf8(file));
        Write(file, c.section, c.key, c.stored);
        Write(file, c.section, L"Unrelated", L"1");  // so the section exists even for an empty value
        Options o;
        // With the default codec preset to 4, a stored CodecIdx of -1 comes back as 4.
        o.main.m_nDefaultWmaCodec = 4;
        o.Load(file);
        const CString again = dir.File(L"again.ini");
        o.Save(again);
        EXPECT_EQ(Value(again, c.section, c.key), c.writtenBack);
    }
}

// A number outside what the field's page offers is not taken: the field
// keeps its default, as with an empty value.  Numbers far past the range of
// an int are read without overflow.
TEST_F(OptionsFileTest, NumbersOutOfTheirPagesRangeTakeTheDefault) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        std::vector<const wchar_t*> stored;
        const wchar_t* byDefault;
    };
    const Case cases[] = {
        {L"RecordSource", L"MixerControlIdx", {L"-1", L"20", L"2147483647"}, L"1"},
        {L"RecordSource", L"RecordDeviceIdx", {L"-2", L"-2147483648", L"-99999999999"}, L"-1"},
        {L"EncodeWAV", L"SPS", {L"0", L"-44100", L"44101", L"96000", L"2147483647", L"99999999999999999999"}, L"44100"},
        {L"EncodeWAV", L"BPS", {L"0", L"-16", L"7", L"24", L"32"}, L"16"},
        {L"EncodeWAV", L"Channels", {L"0", L"-2", L"3", L"100"}, L"2"},
        {L"EncodeWAV", L"CompressionLevelIndex", {L"-1", L"4"}, L"1"},
        {L"EncodeWAV", L"CompressionLevelFlac", {L"-1", L"9"}, L"4"},
        {L"EncodeMP3", L"SPS", {L"0", L"96000", L"-8000"}, L"44100"},
        {L"EncodeMP3", L"Channels", {L"0", L"3"}, L"2"},
        {L"EncodeMP3", L"BitRateMin", {L"0", L"-128", L"129", L"2147483647"}, L"128"},
        {L"EncodeMP3", L"BitRateMax", {L"321", L"-320", L"4294967616"}, L"320"},
        {L"EncodeMP3", L"Quality", {L"-1", L"10"}, L"0"},
        {L"EncodeMP3", L"MPEG", {L"0", L"4"}, L"1"},
        {L"EncodeWMA", L"CodecIdx", {L"200", L"2147483647"}, L"0"},
        {L"EncodeWMA", L"SPS", {L"12000", L"0", L"96000"}, L"44100"},
        {L"EncodeWMA", L"Channel", {L"0", L"3"}, L"2"},
        {L"EncodeWMA", L"BitRate", {L"0", L"-1", L"100000"}, L"128"},
        {L"EncodeWMA", L"Quality", {L"-1", L"101"}, L"90"},
        {L"EncodeOGG", L"EncodeMethod", {L"0", L"4", L"-1"}, L"1"},
        {L"EncodeOGG", L"SPS", {L"0", L"96000"}, L"44100"},
        {L"EncodeOGG", L"Channels", {L"0", L"3"}, L"2"},
        {L"EncodeOGG", L"Quality", {L"-2", L"11"}, L"4"},
        {L"EncodeOGG", L"BitRateMin", {L"-8", L"33"}, L"0"},
        {L"EncodeOGG", L"BitRateNom", {L"1000"}, L"0"},
        {L"EncodeOGG", L"BitRateMax", {L"2147483647"}, L"0"},
        {L"EncodeOGG", L"MPEG", {L"0", L"4"}, L"1"},
        {L"AutoSilentDetector", L"Sensitivity", {L"2147483648", L"-2147483649"}, L"130"},
        {L"AutoSilentDetector", L"AutoNewRecTime", {L"-1", L"9001", L"4294967296"}, L"10"},
        {L"AutoSilentDetector", L"AutoStopRecTime", {L"-1", L"9001"}, L"10"},
        {L"AutoFileLitmation", L"LimitaionSize", {L"0", L"-1", L"1000001", L"4294967295"}, L"10000"},
        {L"AutoFileLitmation", L"LimitaionTime", {L"0", L"-1", L"90000001"}, L"600"},
        {L"AutoFileAppend", L"AppendMode", {L"-1", L"2"}, L"0"},
        {L"AutoFileAppend", L"FileType", {L"-7", L"6", L"99"}, L"1"},
        {L"Advance", L"FilterHighPassNum", {L"0", L"99", L"48001", L"-800"}, L"800"},
        {L"Advance", L"FilterLowPassNum", {L"50", L"4294967295"}, L"19500"},
        {L"HotKey", L"ModKeyPlay", {L"0", L"4", L"-1"}, L"3"},
        {L"HotKey", L"ModKeyStop", {L"8"}, L"3"},
        {L"HotKey", L"VirKeyPlay", {L"0", L"186", L"124", L"97", L"-80", L"47", L"58", L"64", L"91"}, L"80"},
        {L"HotKey", L"VirKeyStop", {L"2147483647", L"111"}, L"83"},
        {L"DlgFileList", L"FileType", {L"-1", L"6"}, L"1"},
        {L"DlgFileList", L"NumFrom", {L"-1", L"100000"}, L"0"},
        {L"DlgFileList", L"NumTo", {L"0", L"100000"}, L"5"},
        {L"DlgFileList", L"IncreaseNum", {L"0", L"10"}, L"1"},
        {L"DlgFileList", L"DefaultFileTypeIndex", {L"-1", L"6"}, L"0"},
    };
    // Each stored value is tried alone in a fresh file and must come back as the default.
    // 4294967616 is 2^32 + 320, which cut to 32 bits would be 320, inside the range, so the
    // default shows the number was not wrapped. For VirKeyPlay, 47 and 58 sit just outside 48..57
    // ('0'..'9'), 64 and 91 just outside 65..90 ('A'..'Z'), and 124 is one past F12.
    for (const Case& c : cases) {
        for (const wchar_t* stored : c.stored) {
            SCOPED_TRACE(testing::Message() << WideToUtf8(c.section) << "/" << WideToUtf8(c.key) << "="
                                            << WideToUtf8(stored));
            std::filesystem::remove(WideToUtf8(file));
            Write(file, c.section, c.key, stored);
            Options o;
            // Even with the preset codec 4, a CodecIdx of 200 comes back as 0, the page default,
            // and not as 4.
            o.main.m_nDefaultWmaCodec = 4;
            o.Load(file);
            const CString again = dir.File(L"again.ini");
            o.Save(again);
            EXPECT_EQ(Value(again, c.section, c.key), c.byDefault);
        }
    }
    // The edges of the ranges are taken.
    const KeyRow edges[] = {
        {L"RecordSource", L"RecordDeviceIdx", L"", L"2147483647"},  // past the devices: settled at use
        {L"EncodeWAV", L"SPS", L"", L"8000"},
        {L"EncodeWAV", L"BPS", L"", L"8"},
        {L"EncodeOGG", L"Quality", L"", L"10"},
        {L"EncodeWMA", L"SPS", L"", L"11025"},
        {L"EncodeWMA", L"CodecIdx", L"", L"199"},
        {L"AutoSilentDetector", L"AutoStopRecTime", L"", L"0"},
        {L"AutoFileLitmation", L"LimitaionSize", L"", L"1"},
        {L"AutoFileLitmation", L"LimitaionTime", L"", L"1"},
        {L"Advance", L"FilterHighPassNum", L"", L"100"},
        {L"HotKey", L"VirKeyPlay", L"", L"112"},  // F1
        {L"HotKey", L"VirKeyRecord", L"", L"90"},  // Z
        {L"DlgFileList", L"NumTo", L"", L"99999"},
    };
    // Each value at an edge of its range is kept as written, including CodecIdx 199 without the
    // preset codec.
    for (const KeyRow& k : edges) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(k.key) << "=" << WideToUtf8(k.changed));
        std::filesystem::remove(WideToUtf8(file));
        Write(file, k.section, k.key, k.changed);
        Options o;
        o.Load(file);
        const CString again = dir.File(L"again.ini");
        o.Save(again);
        EXPECT_EQ(Value(again, k.section, k.key), k.changed);
    }
}

TEST_F(OptionsFileTest, SectionsMissingOrPresentWithoutTheirKeys) {
    // [Component] present without DispWMAC gives 0; missing keeps 1.
    Write(file, L"Component", L"Unrelated", L"1");
    Options o;
    o.Load(file);
    // A section present without the key reads as 0. With no file at all, the constructor's 1
    // stays, and the missing RenInfo section leaves the template flag 0.
    EXPECT_EQ(o.main.m_bDispWMAC, 0);
    Options fresh;
    fresh.Load(dir.File(L"missing.ini"));
    EXPECT_EQ(fresh.main.m_bDispWMAC, 1);
    EXPECT_EQ(fresh.main.m_bRenTemplateLoaded, 0);

    // The monitor switch keeps its value when [Advance] does not name it.
    Write(file, L"Advance", L"NoPrompt", L"1");
    Options monitorOff;
    monitorOff.main.m_bMonitorEnabled = 0;
    monitorOff.Load(file);
    EXPECT_EQ(monitorOff.pages.advance.EnablePreRec, 0);
    EXPECT_EQ(monitorOff.main.m_bMonitorEnabled, 0);
    EXPECT_EQ(monitorOff.pages.advance.NoPrompt, 1);
}

TEST_F(OptionsFileTest, FileListSectionsOnlyWithTheFileList) {
    for (const KeyRow& k : kKeys) Write(file, k.section, k.key, k.changed);
    Options o;
    // Loading without the file list leaves the template at My###, the tag editor folder empty and
    // the template flag 0, although the file holds changed values for them. EnableHotKey takes its
    // changed 0, so the sections before them are still read.
    o.Load(file, false);
    EXPECT_EQ(o.fileList.m_strTemplate, CString(L"My###"));
    EXPECT_TRUE(o.main.m_strTagEditorFolder.IsEmpty());
    EXPECT_EQ(o.main.m_bRenTemplateLoaded, 0);
    EXPECT_EQ(o.pages.hotkey.EnableHotKey, 0);  // the sections before them are read

    const CString again = dir.File(L"again.ini");
    o.Save(again, false);
    const std::vector<std::wstring> sections = ini::ReadSections(again);
    // 15 sections less DlgFileList, TagEditor and RenInfo leaves 12, the last of them [HotKey].
    EXPECT_EQ(sections.size(), 12u);
    EXPECT_EQ(sections.back(), L"HotKey");
}

TEST_F(OptionsFileTest, HandEditedNameOrFolderCannotLeadOutOfTheFolder) {
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* stored;
        const wchar_t* kept;
    };
    // A main name with '/', '\' or "../" falls back to TOQ, and a Location with a ".." part, even
    // at its end, becomes empty. ".." inside a name, as in Live..Set or My..Music, is kept.
    const Case cases[] = {
        {L"AutoFileAppend", L"MainName", L"../../.bashrc", L"TOQ"},
        {L"AutoFileAppend", L"MainName", L"sub/name", L"TOQ"},
        {L"AutoFileAppend", L"MainName", L"a\\b", L"TOQ"},
        {L"AutoFileAppend", L"MainName", L"Live..Set", L"Live..Set"},
        {L"AutoFileAppend", L"Location", L"/home/someone/Music/../../../etc/", L""},
        {L"AutoFileAppend", L"Location", L"/home/someone/Music/..", L""},
        {L"AutoFileAppend", L"Location", L"/home/someone/My..Music/", L"/home/someone/My..Music/"},
        {L"DlgFileList", L"Location", L"/srv/../etc/", L""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(WideToUtf8(file));
        Write(file, c.section, c.key, c.stored);
        Options o;
        o.Load(file);
        // Picks the field that the case's key is loaded into.
        const CString& got =
            CString(c.section) == L"DlgFileList"
                ? o.fileList.m_strLocation
                : (CString(c.key) == L"MainName" ? o.pages.fileAppend.MainName : o.pages.fileAppend.Location);
        EXPECT_EQ(got, CString(c.kept)) << WideToUtf8(c.stored);
    }
}

TEST_F(OptionsFileTest, PanelHiddenByItsOwnWindowIsNotShownAtTheNextStart) {
    Options o;
    o.main.m_nShowPanel = MainWindowOptions::PANEL_FILE_LIST;
    // OnPanelHidden clears the shown panel only when its argument is the panel being shown. The
    // saved file then makes the next start show no panel.
    o.main.OnPanelHidden(MainWindowOptions::PANEL_REC_OPTION);  // another panel: no change
    EXPECT_EQ(o.main.m_nShowPanel, MainWindowOptions::PANEL_FILE_LIST);
    o.main.OnPanelHidden(MainWindowOptions::PANEL_FILE_LIST);  // the file list's close box
    o.Save(file);
    Options next;
    next.Load(file);
    EXPECT_EQ(next.main.m_nShowPanel, MainWindowOptions::PANEL_NONE);
}

}  // namespace

// The ticked lines of a destination that records several at once are kept
// by the server's names of their sources: a source that comes or goes
// between runs moves no tick onto another line, two sources of one
// description keep their ticks apart, and any character of a name survives
// the settings file.  The earlier form, by description, is read still.
TEST(RecordLineChecks, KeptByTheSourcesNameWhateverItsDescriptionOrCharacters) {
    using R = CRecOption_RecSource;
    using Lines = std::vector<R::MixLine>;
    // Two sources share the description USB Mic. One name holds '|', '%', a newline, a space and a
    // non-ASCII letter, and the last line has no source name.
    const Lines lines = {{L"usb-mic", L"USB Mic"},
                         {L"usb-mic-2", L"USB Mic"},
                         {L"odd|name%\nx \u00e9", L"Line\nIn"},
                         {L"", L"A line of no source"}};
    std::vector<CString> unstored;
    // Ticked lines are stored by name after "sources:", joined by '|'. '|', '%', the newline, the
    // space and each UTF-8 byte of é are written as %XX, and the unticked usb-mic-2 is left out.
    const CString stored = R::LineChecksText(lines, {1, 0, 1, 1}, &unstored);
    EXPECT_EQ(stored, CString(L"sources:usb-mic|odd%7Cname%25%0Ax%20%C3%A9"));
    // A ticked line without a name cannot be stored, so its description is handed back instead.
    EXPECT_EQ(unstored, std::vector<CString>{L"A line of no source"});
    std::wstring inFile;
    // The ini layer must carry the text through unchanged.
    ASSERT_TRUE(ini::EncodeValue(stored, &inFile));
    EXPECT_EQ(ini::DecodeValue(inFile), stored);

    // stored is what LineChecksOf must return, and ticks holds one expected tick per line of
    // lines.
    struct Case {
        const char* what;
        CString text;
        Lines lines;
        bool stored;
        std::vector<int> ticks;
    } cases[] = {
        {"the same lines", stored, lines, true, {1, 0, 1, 0}},
        {"a source came first, one of the same description went",
         stored,
         {{L"new", L"USB Mic"}, {L"odd|name%\nx \u00e9", L"Line\nIn"}, {L"usb-mic", L"USB Mic"}},
         true,
         {0, 1, 1}},
        {"none ticked", R::LineChecksText(lines, {0, 0, 0, 0}), lines, true, {0, 0, 0, 0}},
        {"a '%' without two digits is itself", L"sources:a%2|b%zz", {{L"a%2", L"A"}, {L"b%zz", L"B"}}, true, {1, 1}},
        {"never ticked", L"", lines, false, {0, 0, 0, 0}},
        {"not a list of names", L"0110", lines, false, {0, 0, 0, 0}},
        {"the earlier form: by description", L"|USB Mic|C:\\\\Back\\\\", lines, true, {1, 1, 0, 0}},
        {"the earlier form, none ticked", L"|", lines, true, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> ticks;
        // Ticks follow names, not positions. After the change, odd|name and usb-mic are ticked
        // wherever they now stand, "new" stays unticked despite its description, and the nameless
        // line comes back unticked. Empty text and "0110" are not recognized. The earlier form,
        // starting with '|', ticks by description, so USB Mic ticks both such lines and an unknown
        // description ticks none.
        EXPECT_EQ(R::LineChecksOf(c.text, c.lines, ticks), c.stored);
        EXPECT_EQ(ticks, c.ticks);
    }
    // UnstoredTicksText lists the descriptions in double quotes, separated by ", ".
    EXPECT_NE(R::UnstoredTicksText({L"Mic", L"Line"}).Find(L"\"Mic\", \"Line\""), -1);
}

// The list's lines changed while the program ran: a line the list showed
// keeps the mark the mixer holds for its source; only a line new to the
// list takes its tick from what is stored.
TEST(RecordLineChecks, AfterAChangeOfLinesTheMixersMarksStandForTheLinesShownBefore) {
    using R = CRecOption_RecSource;
    const R::MixLine mic{L"mic", L"Mic"}, line{L"line", L"Line"}, usb{L"usb", L"USB"};
    const R::MixLine null{L"null.monitor", L"Monitor of Null Output"}, extra{L"extra.monitor", null.description};
    // marks holds the mixer's mark for each line of now, index for index, and ticks is the
    // expected result.
    struct Case {
        const char* what;
        CString stored;
        std::vector<R::MixLine> before, now;
        std::vector<int> marks, ticks;
    } cases[] = {
        {"a source came first", L"sources:line", {mic, line}, {usb, mic, line}, {0, 0, 1}, {0, 0, 1}},
        {"a ticked source went and came back", L"sources:mic|usb", {mic}, {mic, usb}, {1, 0}, {1, 1}},
        {"a new source of a ticked one's description", L"sources:null.monitor", {null}, {null, extra}, {1, 0},
         {1, 0}},
        {"the mixer's mark beats what is stored", L"sources:line", {mic, line}, {line}, {0}, {0}},
        {"nothing stored: a new line unticked", L"", {mic}, {mic, R::MixLine{L"new", L"New"}}, {1, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A line whose name was in before takes its mark, even against what is stored. A line new
        // to the list takes its tick from stored, by name. So an unstored usb gets 0, a stored usb
        // coming back gets 1, extra gets 0 despite sharing null's description, and with nothing
        // stored a new line gets 0.
        EXPECT_EQ(R::LineChecksAfterChange(c.stored, c.before, c.now, c.marks), c.ticks);
    }
}
