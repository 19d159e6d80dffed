/*
 * Loads and saves the Record Option pages, the main-window options and, when given, the file-list
 * settings as one ini file, through a single table of keys. BuildTable binds each section and key
 * to a field by its address, with a kind that tells ReadKey how to parse the value and WriteText
 * how to format it, plus an optional check of the numbers allowed. Load walks the sections in its
 * own fixed order and reads the keys of each one, while Save writes every key in table order. The
 * table holds pointers into the objects passed in, so it is built again for each call and lives
 * only as long as that call.
 */
#include "app/core/OptionsFile.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "app/core/IniFile.h"
#include "app/core/NamingRule.h"
#include "platform/text.h"

namespace {

// The kind decides both the parsing in ReadKey and the formatting in WriteText, so the field a Key
// points at must have the type its kind names: int, BYTE, UINT, or CString for the last three
// kinds.
enum Kind {
    K_INT,          // int, "%d"
    K_SWITCH,       // int holding 0 or 1, written as (value != 0)
    K_BYTE_SWITCH,  // BYTE, read and written as (value != 0)
    K_UINT,         // unsigned, "%d"
    K_TEXT,         // text, kept only when not empty
    K_FOLDER,       // a folder of new recordings: text, refused when it is not safe
    K_MAIN_NAME,    // the main name of new recordings: text, refused when it is not safe
};

// The values a number may take; a stored number outside them leaves the
// field as it is, like an empty value: the page's own default.
using Allowed = bool (*)(long long);

// Inclusive bounds that become an Allowed when the address of the instantiation is taken; e.g.
// Within<1, 2> takes 1 and 2 and refuses 0 and 3.
template <long long Lo, long long Hi>
bool Within(long long v) {
    return v >= Lo && v <= Hi;
}

// The array is a template argument, so each table gets its own plain function that fits Allowed;
// the search is linear over at most 18 entries.
template <const auto& Values>
bool OneOf(long long v) {
    return std::find(std::begin(Values), std::end(Values), v) != std::end(Values);
}

// The rates of the WAV, MP3 and OGG pages.
constexpr long long kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// The WMA page's rates (its VBR rates are among them).
constexpr long long kWmaRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
// The bits per sample the WAV page offers.
constexpr long long kBits[] = {8, 16};
// Every bit rate of the MP3 page's three tables, kbit/s.
constexpr long long kMp3BitRates[] = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                      96, 112, 128, 160, 192, 224, 256, 320};
// The OGG page's bit rates, and 0 for "not chosen yet".
constexpr long long kOggBitRates[] = {0,  8,   16,  24,  32,  40,  48,  56,  64,
                                      80, 96, 112, 128, 160, 192, 224, 256, 320};

// A hot key's key: one the hot-key chooser offers (F1..F12, 0..9, A..Z).
bool HotKeyCode(long long v) { return (v >= 0x70 && v <= 0x7B) || (v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z'); }

// The number at the start of a value as _wtoi reads it (blanks, a sign,
// digits; "abc" is 0), held in a long long: a longer run of digits
// saturates instead of overflowing.
long long ReadNumber(const CString& text) {
    // Only a leading space or tab is skipped; e.g. " -42x" skips the blank, sees the '-', reads 42
    // and stops at 'x', giving -42.
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        // The test runs before the multiply, so v * 10 + digit never passes LLONG_MAX; once it
        // saturates, the remaining digits are ignored and no range or type check lets the value
        // through as a number.
        if (v > (LLONG_MAX - digit) / 10) {
            v = LLONG_MAX;
            break;
        }
        v = v * 10 + digit;
    }
    return negative ? -v : v;
}

// field is untyped and only kind says what it points at; a null allowed still leaves ReadKey's own
// check that the number fits the field's type.
struct Key {
    const wchar_t* section;
    const wchar_t* key;
    Kind kind;
    void* field;
    Allowed allowed = nullptr;  // numbers: the page's range; null: any int
};


// These sections are filled only when FileListSettings are given; in Load's order they come last.
const wchar_t* const kFileListSections[] = {L"DlgFileList", L"TagEditor", L"RenInfo"};

bool IsFileListSection(const wchar_t* section) {
    for (const wchar_t* s : kFileListSections)
        if (CString(section) == s) return true;
    return false;
}

// Every key in the order of writing.
std::vector<Key> BuildTable(RecordOptionPages& p, MainWindowOptions& m, FileListSettings* f) {
    // The table order is the order of writing; Load finds each section's keys by searching the
    // whole table, so keys of one section need not be adjacent. Sensitivity has no Allowed because
    // ReadKey handles its range itself. CodecIdx takes any negative number, which Load then
    // replaces.
    std::vector<Key> t = {
        {L"MainInterface", L"ShowFileListOrRecOptionDlg", K_INT, &m.m_nShowPanel},
        {L"MainInterface", L"AlwaysTop", K_SWITCH, &m.m_bAlwaysOnTop},
        {L"Component", L"DispWMAC", K_SWITCH, &m.m_bDispWMAC},
        {L"RecordSource", L"MixerControlIdx", K_INT, &p.recSource.MixerControlIdx, Within<0, 19>},
        {L"RecordSource", L"RecordDeviceIdx", K_INT, &p.recSource.RecordDeviceIdx, Within<-1, INT_MAX>},
        {L"RecordSource", L"AutosettingVolume", K_SWITCH, &p.recSource.AutosettingVolume},
        {L"RecordSource", L"RecordLineChecks", K_TEXT, &p.recSource.RecordLineChecks},
        {L"EncodeWAV", L"SPS", K_INT, &p.encoderWav.SPS, OneOf<kRates>},
        {L"EncodeWAV", L"BPS", K_INT, &p.encoderWav.BPS, OneOf<kBits>},
        {L"EncodeWAV", L"Channels", K_INT, &p.encoderWav.Channels, Within<1, 2>},
        {L"EncodeWAV", L"CompressionLevelIndex", K_INT, &p.encoderWav.CompressionLevelIndex, Within<0, 3>},
        {L"EncodeWAV", L"CompressionLevelFlac", K_INT, &p.encoderWav.CompressionLevelFlac, Within<0, 8>},
        {L"EncodeMP3", L"SPS", K_INT, &p.encoderMp3.SPS, OneOf<kRates>},
        {L"EncodeMP3", L"Channels", K_INT, &p.encoderMp3.Channels, Within<1, 2>},
        {L"EncodeMP3", L"JointStereo", K_SWITCH, &p.encoderMp3.JointStereo},
        {L"EncodeMP3", L"VBR", K_SWITCH, &p.encoderMp3.VBR},
        {L"EncodeMP3", L"BitRateMin", K_INT, &p.encoderMp3.BitRateMin, OneOf<kMp3BitRates>},
        {L"EncodeMP3", L"BitRateMax", K_INT, &p.encoderMp3.BitRateMax, OneOf<kMp3BitRates>},
        {L"EncodeMP3", L"Quality", K_INT, &p.encoderMp3.Quality, Within<0, 9>},
        {L"EncodeMP3", L"MPEG", K_INT, &p.encoderMp3.MPEG, Within<1, 3>},
        {L"EncodeMP3", L"Copyright", K_SWITCH, &p.encoderMp3.Copyright},
        {L"EncodeMP3", L"Original", K_SWITCH, &p.encoderMp3.Original},
        {L"EncodeMP3", L"Private", K_SWITCH, &p.encoderMp3.Private},
        {L"EncodeMP3", L"UnicodeTag", K_BYTE_SWITCH, &p.encoderMp3.UnicodeTag},
        {L"EncodeWMA", L"CodecIdx", K_INT, &p.encoderWma.CodecIdx, Within<INT_MIN, 199>},
        {L"EncodeWMA", L"VBR", K_SWITCH, &p.encoderWma.VBR},
        {L"EncodeWMA", L"SPS", K_INT, &p.encoderWma.SPS, OneOf<kWmaRates>},
        {L"EncodeWMA", L"Channel", K_INT, &p.encoderWma.Channel, Within<1, 2>},
        {L"EncodeWMA", L"BitRate", K_INT, &p.encoderWma.BitRate, Within<1, 1000>},
        {L"EncodeWMA", L"Quality", K_INT, &p.encoderWma.Quality, Within<0, 100>},
        {L"EncodeOGG", L"EncodeMethod", K_INT, &p.encoderOgg.EncodeMethod, Within<1, 3>},
        {L"EncodeOGG", L"SPS", K_INT, &p.encoderOgg.SPS, OneOf<kRates>},
        {L"EncodeOGG", L"Channels", K_INT, &p.encoderOgg.Channels, Within<1, 2>},
        {L"EncodeOGG", L"Quality", K_INT, &p.encoderOgg.Quality, Within<-1, 10>},
        {L"EncodeOGG", L"BitRateMin", K_INT, &p.encoderOgg.BitRateMin, OneOf<kOggBitRates>},
        {L"EncodeOGG", L"BitRateNom", K_INT, &p.encoderOgg.BitRateNom, OneOf<kOggBitRates>},
        {L"EncodeOGG", L"BitRateMax", K_INT, &p.encoderOgg.BitRateMax, OneOf<kOggBitRates>},
        {L"EncodeOGG", L"MPEG", K_INT, &p.encoderOgg.MPEG, Within<1, 3>},
        {L"AutoSilentDetector", L"Sensitivity", K_INT, &p.silentDetector.Sensitivity},
        {L"AutoSilentDetector", L"AutoSkipsilent", K_SWITCH, &p.silentDetector.AutoSkipsilent},
        {L"AutoSilentDetector", L"AutoSkipOnlyHeader", K_SWITCH, &p.silentDetector.AutoSkipOnlyHeader},
        {L"AutoSilentDetector", L"AutoStopRec", K_SWITCH, &p.silentDetector.AutoStopRec},
        {L"AutoSilentDetector", L"AutoNewRec", K_SWITCH, &p.silentDetector.AutoNewRec},
        {L"AutoSilentDetector", L"AutoNewRecTime", K_UINT, &p.silentDetector.AutoNewRecTime, Within<0, 9000>},
        {L"AutoSilentDetector", L"AutoStopRecTime", K_UINT, &p.silentDetector.AutoStopRecTime, Within<0, 9000>},
        {L"AutoFileLitmation", L"EnableLimitation", K_SWITCH, &p.fileLimitation.EnableLimitation},
        {L"AutoFileLitmation", L"TypeSize", K_SWITCH, &p.fileLimitation.TypeSize},
        {L"AutoFileLitmation", L"TypeTime", K_SWITCH, &p.fileLimitation.TypeTime},
        {L"AutoFileLitmation", L"StopRec", K_SWITCH, &p.fileLimitation.StopRec},
        {L"AutoFileLitmation", L"NewRec", K_SWITCH, &p.fileLimitation.NewRec},
        {L"AutoFileLitmation", L"LimitaionSize", K_UINT, &p.fileLimitation.LimitaionSize, Within<1, 1000000>},
        {L"AutoFileLitmation", L"LimitaionTime", K_UINT, &p.fileLimitation.LimitaionTime, Within<1, 90000000>},
        {L"AutoFileAppend", L"EnableFileAppend", K_SWITCH, &p.fileAppend.EnableFileAppend},
        {L"AutoFileAppend", L"AppendMode", K_INT, &p.fileAppend.AppendMode, Within<0, 1>},
        {L"AutoFileAppend", L"FileType", K_INT, &p.fileAppend.FileType, Within<0, 5>},
        {L"AutoFileAppend", L"Location", K_FOLDER, &p.fileAppend.Location},
        {L"AutoFileAppend", L"MainName", K_MAIN_NAME, &p.fileAppend.MainName},
        {L"Advance", L"FilterAutoSettings", K_BYTE_SWITCH, &p.advance.FilterAutoSettings},
        {L"Advance", L"FilterHighPass", K_BYTE_SWITCH, &p.advance.FilterHighPass},
        {L"Advance", L"FilterLowPass", K_BYTE_SWITCH, &p.advance.FilterLowPass},
        {L"Advance", L"FilterHighPassNum", K_UINT, &p.advance.FilterHighPassNum, Within<100, 48000>},
        {L"Advance", L"FilterLowPassNum", K_UINT, &p.advance.FilterLowPassNum, Within<100, 48000>},
        {L"Advance", L"NoPrompt", K_BYTE_SWITCH, &p.advance.NoPrompt},
        {L"Advance", L"EnablePreRec", K_BYTE_SWITCH, &p.advance.EnablePreRec},
        {L"Advance", L"EnableAdTagEditor", K_BYTE_SWITCH, &p.advance.EnableAdTagEditor},
        {L"Advance", L"EncodeHighSpeedMode", K_BYTE_SWITCH, &p.advance.EncodeHighSpeedMode},
        {L"HotKey", L"ModKeyPlay", K_INT, &p.hotkey.ModKeyPlay, Within<1, 3>},
        {L"HotKey", L"ModKeyRecord", K_INT, &p.hotkey.ModKeyRecord, Within<1, 3>},
        {L"HotKey", L"ModKeyPauCon", K_INT, &p.hotkey.ModKeyPauCon, Within<1, 3>},
        {L"HotKey", L"ModKeyStop", K_INT, &p.hotkey.ModKeyStop, Within<1, 3>},
        {L"HotKey", L"VirKeyPlay", K_INT, &p.hotkey.VirKeyPlay, HotKeyCode},
        {L"HotKey", L"VirKeyRecord", K_INT, &p.hotkey.VirKeyRecord, HotKeyCode},
        {L"HotKey", L"VirKeyPauCon", K_INT, &p.hotkey.VirKeyPauCon, HotKeyCode},
        {L"HotKey", L"VirKeyStop", K_INT, &p.hotkey.VirKeyStop, HotKeyCode},
        {L"HotKey", L"EnableHotKey", K_SWITCH, &p.hotkey.EnableHotKey},
    };
    // Without f, the [TagEditor] and [RenInfo] keys are left out too, even though they bind
    // main-window fields, so those fields are neither read nor written.
    if (f) {
        const Key more[] = {
            {L"DlgFileList", L"Template", K_TEXT, &f->m_strTemplate},
            {L"DlgFileList", L"Location", K_FOLDER, &f->m_strLocation},
            {L"DlgFileList", L"InitLocation", K_TEXT, &f->m_strInitLocation},
            {L"DlgFileList", L"BtnLocation", K_TEXT, &f->m_strBtnLocation},
            {L"DlgFileList", L"FileType", K_INT, &f->m_nFileType, Within<0, 5>},
            {L"DlgFileList", L"NumFrom", K_INT, &f->m_nNumFrom, Within<0, 99999>},
            {L"DlgFileList", L"NumTo", K_INT, &f->m_nNumTo, Within<1, 99999>},
            {L"DlgFileList", L"IncreaseNum", K_INT, &f->m_nIncreaseNum, Within<1, 9>},
            {L"DlgFileList", L"DefaultFileTypeIndex", K_INT, &f->m_nDefaultFileTypeIndex, Within<0, 5>},
            {L"TagEditor", L"InitPath", K_TEXT, &m.m_strTagEditorFolder},
            {L"RenInfo", L"StrT1", K_TEXT, &m.StrT1},
            {L"RenInfo", L"StrT2", K_TEXT, &m.StrT2},
            {L"RenInfo", L"StrT3", K_TEXT, &m.StrT3},
            {L"RenInfo", L"StrT4", K_TEXT, &m.StrT4},
            {L"RenInfo", L"StrT5", K_TEXT, &m.StrT5},
            {L"RenInfo", L"StrT6", K_TEXT, &m.StrT6},
            {L"RenInfo", L"FormatPreview", K_TEXT, &m.FormatPreview},
            {L"RenInfo", L"Separator1", K_TEXT, &m.Separator1},
            {L"RenInfo", L"Separator2", K_TEXT, &m.Separator2},
            {L"RenInfo", L"Separator3", K_TEXT, &m.Separator3},
            {L"RenInfo", L"Separator4", K_TEXT, &m.Separator4},
            {L"RenInfo", L"Separator5", K_TEXT, &m.Separator5},
        };
        t.insert(t.end(), std::begin(more), std::end(more));
    }
    return t;
}

// A key whose value is empty leaves its field as it was on entry, which is the page's default when
// the caller passes new objects.
void ReadKey(CIniFile& ini, const Key& k) {
    const CString text = ini.ReadString(k.key, k.section);
    const bool dispWmac = CString(k.key) == L"DispWMAC";
    if (text.IsEmpty() && !dispWmac) return;  // DispWMAC: an empty value reads as 0
    // This is parsed for text kinds as well, but the result is used only by the numeric kinds.
    const long long n = ReadNumber(text);
    // The sensitivity has a rule of its own for values out of its range.
    if (CString(k.key) == L"Sensitivity") {
        *static_cast<int*>(k.field) = n < 0 || n > 1000 ? 130 : static_cast<int>(n);
        // Out of 0..1000 the field becomes 130, not the class default of 400; e.g. "1500" and "-1"
        // both give 130, while "abc" parses as 0 and is kept.
        return;
    }
    // A number out of the page's range (or out of the field's type) is
    // not taken: the field keeps its default.
    const bool isNumber = k.kind == K_INT || k.kind == K_SWITCH || k.kind == K_BYTE_SWITCH || k.kind == K_UINT;
    // The page's range is checked before the type fit, and text kinds skip it.
    if (isNumber && k.allowed && !k.allowed(n)) return;
    // A saturated or too-negative value fails this; K_INT then leaves its field alone.
    const bool fitsInt = n >= INT_MIN && n <= INT_MAX;
    switch (k.kind) {
    case K_INT:
        if (fitsInt) *static_cast<int*>(k.field) = static_cast<int>(n);
        break;
    // The number is stored as read, so "5" stays 5 in memory until WriteText writes it as 1; a
    // number beyond int becomes 1.
    case K_SWITCH:
        *static_cast<int*>(k.field) = fitsInt ? static_cast<int>(n) : 1;
        break;
    // Any non-zero number, saturated ones included, becomes 1.
    case K_BYTE_SWITCH:
        *static_cast<BYTE*>(k.field) = n != 0;
        break;
    // Negative numbers and those past UINT_MAX leave the field alone even when no range is given.
    case K_UINT:
        if (n >= 0 && n <= UINT_MAX) *static_cast<UINT*>(k.field) = static_cast<UINT>(n);
        break;
    // The raw text is kept, with blanks and all, not the parsed number.
    case K_TEXT:
        *static_cast<CString*>(k.field) = text;
        break;
    case K_FOLDER:
        // A folder that climbs out with ".." is not taken from the file.
        if (IsSafeFolder(text)) *static_cast<CString*>(k.field) = text;
        break;
    case K_MAIN_NAME:
        // Nor a main name the name edit would refuse: it could lead the
        // recording out of its folder.
        if (IsSafeMainName(text)) *static_cast<CString*>(k.field) = text;
        break;
    }
}

// The numeric kinds write decimal text that ReadKey reads back to the same value. Switches are
// written as 0 or 1 whatever they hold. K_UINT passes through int for "%d"; every UINT key's
// allowed range ends well below INT_MAX, the largest being 90000000. Text kinds are returned as
// held, including empty text.
CString WriteText(const Key& k) {
    switch (k.kind) {
    case K_INT:
        return CString::FormatNew(L"%d", *static_cast<const int*>(k.field));
    case K_SWITCH:
        return CString::FormatNew(L"%d", *static_cast<const int*>(k.field) != 0 ? 1 : 0);
    case K_BYTE_SWITCH:
        return CString::FormatNew(L"%d", *static_cast<const BYTE*>(k.field) != 0 ? 1 : 0);
    case K_UINT:
        return CString::FormatNew(L"%d", static_cast<int>(*static_cast<const UINT*>(k.field)));
    default:
        return *static_cast<const CString*>(k.field);
    }
}

}  // namespace

// Only keys found with a non-empty value, and a usable one, change a field; everything else keeps
// what the objects held on entry, so the caller passes objects already holding their defaults.
void COptionsFile::Load(const CString& path, RecordOptionPages& pages, MainWindowOptions& main,
                        FileListSettings* fileList) {
    CIniFile ini;
    ini.SetFileName(path);
    ini.BeginBatch();  // one read of the file
    const std::vector<Key> table = BuildTable(pages, main, fileList);

    // The order of reading: [HotKey] comes before [Advance].
    const wchar_t* const order[] = {L"MainInterface",     L"Component",         L"RecordSource",
                                    L"EncodeWAV",         L"EncodeMP3",         L"EncodeWMA",
                                    L"EncodeOGG",         L"AutoSilentDetector", L"AutoFileLitmation",
                                    L"AutoFileAppend",    L"HotKey",            L"Advance",
                                    L"DlgFileList",       L"TagEditor",         L"RenInfo"};
    // The per-section fix-ups below run whether or not the section exists, except the [RenInfo]
    // flag.
    for (const wchar_t* section : order) {
        const CString name = section;
        // The three file-list sections are the last in order, so break skips all of them when
        // fileList is null.
        if (IsFileListSection(section) && !fileList) break;
        if (name == L"Advance") pages.advance.EnablePreRec = main.m_bMonitorEnabled;

        const bool exists = ini.SectionExists(name);
        if (exists) {
            if (name == L"HotKey") {
                // EnableHotKey, written last, is read first.
                for (const Key& k : table)
                    if (name == k.section && CString(k.key) == L"EnableHotKey") ReadKey(ini, k);
                // The second pass skips EnableHotKey so that it is not read twice.
                for (const Key& k : table)
                    if (name == k.section && CString(k.key) != L"EnableHotKey") ReadKey(ini, k);
            } else {
                for (const Key& k : table)
                    if (name == k.section) ReadKey(ini, k);
            }
        }

        // A stored negative CodecIdx, e.g. -1, passes its range and is replaced here by the main
        // window's default codec; a missing section leaves whatever value the caller set to be
        // checked the same way.
        if (name == L"EncodeWMA" && pages.encoderWma.CodecIdx < 0) pages.encoderWma.CodecIdx = main.m_nDefaultWmaCodec;
        if (name == L"Advance") main.m_bMonitorEnabled = pages.advance.EnablePreRec;
        // Set once [RenInfo] exists, even if all its values are empty; Load never clears it.
        if (name == L"RenInfo" && exists) main.m_bRenTemplateLoaded = 1;
    }
}

// Returns what EndBatch reports; every key is written, so a save leaves each key of the table in
// the file.
bool COptionsFile::Save(const CString& path, const RecordOptionPages& pages, const MainWindowOptions& main,
                        const FileListSettings* fileList) {
    CIniFile ini;
    ini.SetFileName(path);
    // The table binds fields for reading and writing alike; saving only reads them.
    const std::vector<Key> table = BuildTable(const_cast<RecordOptionPages&>(pages),
                                              const_cast<MainWindowOptions&>(main),
                                              const_cast<FileListSettings*>(fileList));
    // Unlike Load, the batch is closed here, and that close is what yields the result.
    ini.BeginBatch();
    // Writing follows the table, so [Advance] comes before [HotKey] and EnableHotKey is last in
    // its section, while Load reads [HotKey] first and EnableHotKey before the other hot keys.
    for (const Key& k : table) ini.WriteString(WriteText(k), k.key, k.section);
    return ini.EndBatch() != FALSE;  // one write of the file
}
