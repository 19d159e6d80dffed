#include "app/core/OptionsFile.h"

#include <vector>

#include "app/core/IniFile.h"
#include "app/core/NamingRule.h"
#include "platform/text.h"

namespace {

enum Kind {
    K_INT,          // int, "%d"
    K_SWITCH,       // int holding 0 or 1, written as (value != 0)
    K_BYTE_SWITCH,  // BYTE, read and written as (value != 0)
    K_UINT,         // unsigned, "%d"
    K_TEXT,         // text, kept only when not empty
    K_FOLDER,       // a folder of new recordings: text, refused when it is not safe
    K_MAIN_NAME,    // the main name of new recordings: text, refused when it is not safe
};

struct Key {
    const wchar_t* section;
    const wchar_t* key;
    Kind kind;
    void* field;
};

const wchar_t* const kFileListSections[] = {L"DlgFileList", L"TagEditor", L"RenInfo"};

bool IsFileListSection(const wchar_t* section) {
    for (const wchar_t* s : kFileListSections)
        if (CString(section) == s) return true;
    return false;
}

// Every key in the order of writing.
std::vector<Key> BuildTable(RecordOptionPages& p, MainWindowOptions& m, FileListSettings* f) {
    std::vector<Key> t = {
        {L"MainInterface", L"ShowFileListOrRecOptionDlg", K_INT, &m.m_nShowPanel},
        {L"MainInterface", L"AlwaysTop", K_SWITCH, &m.m_bAlwaysOnTop},
        {L"Component", L"DispWMAC", K_SWITCH, &m.m_bDispWMAC},
        {L"RecordSource", L"MixerControlIdx", K_INT, &p.recSource.MixerControlIdx},
        {L"RecordSource", L"RecordDeviceIdx", K_INT, &p.recSource.RecordDeviceIdx},
        {L"RecordSource", L"AutosettingVolume", K_SWITCH, &p.recSource.AutosettingVolume},
        {L"EncodeWAV", L"SPS", K_INT, &p.encoderWav.SPS},
        {L"EncodeWAV", L"BPS", K_INT, &p.encoderWav.BPS},
        {L"EncodeWAV", L"Channels", K_INT, &p.encoderWav.Channels},
        {L"EncodeWAV", L"CompressionLevelIndex", K_INT, &p.encoderWav.CompressionLevelIndex},
        {L"EncodeWAV", L"CompressionLevelFlac", K_INT, &p.encoderWav.CompressionLevelFlac},
        {L"EncodeMP3", L"SPS", K_INT, &p.encoderMp3.SPS},
        {L"EncodeMP3", L"Channels", K_INT, &p.encoderMp3.Channels},
        {L"EncodeMP3", L"JointStereo", K_SWITCH, &p.encoderMp3.JointStereo},
        {L"EncodeMP3", L"VBR", K_SWITCH, &p.encoderMp3.VBR},
        {L"EncodeMP3", L"BitRateMin", K_INT, &p.encoderMp3.BitRateMin},
        {L"EncodeMP3", L"BitRateMax", K_INT, &p.encoderMp3.BitRateMax},
        {L"EncodeMP3", L"Quality", K_INT, &p.encoderMp3.Quality},
        {L"EncodeMP3", L"MPEG", K_INT, &p.encoderMp3.MPEG},
        {L"EncodeMP3", L"Copyright", K_SWITCH, &p.encoderMp3.Copyright},
        {L"EncodeMP3", L"Original", K_SWITCH, &p.encoderMp3.Original},
        {L"EncodeMP3", L"Private", K_SWITCH, &p.encoderMp3.Private},
        {L"EncodeMP3", L"UnicodeTag", K_BYTE_SWITCH, &p.encoderMp3.UnicodeTag},
        {L"EncodeWMA", L"CodecIdx", K_INT, &p.encoderWma.CodecIdx},
        {L"EncodeWMA", L"VBR", K_SWITCH, &p.encoderWma.VBR},
        {L"EncodeWMA", L"SPS", K_INT, &p.encoderWma.SPS},
        {L"EncodeWMA", L"Channel", K_INT, &p.encoderWma.Channel},
        {L"EncodeWMA", L"BitRate", K_INT, &p.encoderWma.BitRate},
        {L"EncodeWMA", L"Quality", K_INT, &p.encoderWma.Quality},
        {L"EncodeOGG", L"EncodeMethod", K_INT, &p.encoderOgg.EncodeMethod},
        {L"EncodeOGG", L"SPS", K_INT, &p.encoderOgg.SPS},
        {L"EncodeOGG", L"Channels", K_INT, &p.encoderOgg.Channels},
        {L"EncodeOGG", L"Quality", K_INT, &p.encoderOgg.Quality},
        {L"EncodeOGG", L"BitRateMin", K_INT, &p.encoderOgg.BitRateMin},
        {L"EncodeOGG", L"BitRateNom", K_INT, &p.encoderOgg.BitRateNom},
        {L"EncodeOGG", L"BitRateMax", K_INT, &p.encoderOgg.BitRateMax},
        {L"EncodeOGG", L"MPEG", K_INT, &p.encoderOgg.MPEG},
        {L"AutoSilentDetector", L"Sensitivity", K_INT, &p.silentDetector.Sensitivity},
        {L"AutoSilentDetector", L"AutoSkipsilent", K_SWITCH, &p.silentDetector.AutoSkipsilent},
        {L"AutoSilentDetector", L"AutoSkipOnlyHeader", K_SWITCH, &p.silentDetector.AutoSkipOnlyHeader},
        {L"AutoSilentDetector", L"AutoStopRec", K_SWITCH, &p.silentDetector.AutoStopRec},
        {L"AutoSilentDetector", L"AutoNewRec", K_SWITCH, &p.silentDetector.AutoNewRec},
        {L"AutoSilentDetector", L"AutoNewRecTime", K_UINT, &p.silentDetector.AutoNewRecTime},
        {L"AutoSilentDetector", L"AutoStopRecTime", K_UINT, &p.silentDetector.AutoStopRecTime},
        {L"AutoFileLitmation", L"EnableLimitation", K_SWITCH, &p.fileLimitation.EnableLimitation},
        {L"AutoFileLitmation", L"TypeSize", K_SWITCH, &p.fileLimitation.TypeSize},
        {L"AutoFileLitmation", L"TypeTime", K_SWITCH, &p.fileLimitation.TypeTime},
        {L"AutoFileLitmation", L"StopRec", K_SWITCH, &p.fileLimitation.StopRec},
        {L"AutoFileLitmation", L"NewRec", K_SWITCH, &p.fileLimitation.NewRec},
        {L"AutoFileLitmation", L"LimitaionSize", K_UINT, &p.fileLimitation.LimitaionSize},
        {L"AutoFileLitmation", L"LimitaionTime", K_UINT, &p.fileLimitation.LimitaionTime},
        {L"AutoFileAppend", L"EnableFileAppend", K_SWITCH, &p.fileAppend.EnableFileAppend},
        {L"AutoFileAppend", L"AppendMode", K_INT, &p.fileAppend.AppendMode},
        {L"AutoFileAppend", L"FileType", K_INT, &p.fileAppend.FileType},
        {L"AutoFileAppend", L"Location", K_FOLDER, &p.fileAppend.Location},
        {L"AutoFileAppend", L"MainName", K_MAIN_NAME, &p.fileAppend.MainName},
        {L"Advance", L"FilterAutoSettings", K_BYTE_SWITCH, &p.advance.FilterAutoSettings},
        {L"Advance", L"FilterHighPass", K_BYTE_SWITCH, &p.advance.FilterHighPass},
        {L"Advance", L"FilterLowPass", K_BYTE_SWITCH, &p.advance.FilterLowPass},
        {L"Advance", L"FilterHighPassNum", K_UINT, &p.advance.FilterHighPassNum},
        {L"Advance", L"FilterLowPassNum", K_UINT, &p.advance.FilterLowPassNum},
        {L"Advance", L"NoPrompt", K_BYTE_SWITCH, &p.advance.NoPrompt},
        {L"Advance", L"EnablePreRec", K_BYTE_SWITCH, &p.advance.EnablePreRec},
        {L"Advance", L"EnableAdTagEditor", K_BYTE_SWITCH, &p.advance.EnableAdTagEditor},
        {L"Advance", L"EncodeHighSpeedMode", K_BYTE_SWITCH, &p.advance.EncodeHighSpeedMode},
        {L"HotKey", L"ModKeyPlay", K_INT, &p.hotkey.ModKeyPlay},
        {L"HotKey", L"ModKeyRecord", K_INT, &p.hotkey.ModKeyRecord},
        {L"HotKey", L"ModKeyPauCon", K_INT, &p.hotkey.ModKeyPauCon},
        {L"HotKey", L"ModKeyStop", K_INT, &p.hotkey.ModKeyStop},
        {L"HotKey", L"VirKeyPlay", K_INT, &p.hotkey.VirKeyPlay},
        {L"HotKey", L"VirKeyRecord", K_INT, &p.hotkey.VirKeyRecord},
        {L"HotKey", L"VirKeyPauCon", K_INT, &p.hotkey.VirKeyPauCon},
        {L"HotKey", L"VirKeyStop", K_INT, &p.hotkey.VirKeyStop},
        {L"HotKey", L"EnableHotKey", K_SWITCH, &p.hotkey.EnableHotKey},
    };
    if (f) {
        const Key more[] = {
            {L"DlgFileList", L"Template", K_TEXT, &f->m_strTemplate},
            {L"DlgFileList", L"Location", K_FOLDER, &f->m_strLocation},
            {L"DlgFileList", L"InitLocation", K_TEXT, &f->m_strInitLocation},
            {L"DlgFileList", L"BtnLocation", K_TEXT, &f->m_strBtnLocation},
            {L"DlgFileList", L"FileType", K_INT, &f->m_nFileType},
            {L"DlgFileList", L"NumFrom", K_INT, &f->m_nNumFrom},
            {L"DlgFileList", L"NumTo", K_INT, &f->m_nNumTo},
            {L"DlgFileList", L"IncreaseNum", K_INT, &f->m_nIncreaseNum},
            {L"DlgFileList", L"DefaultFileTypeIndex", K_INT, &f->m_nDefaultFileTypeIndex},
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

void ReadKey(CIniFile& ini, const Key& k) {
    const CString text = ini.ReadString(k.key, k.section);
    const bool dispWmac = CString(k.key) == L"DispWMAC";
    if (text.IsEmpty() && !dispWmac) return;  // DispWMAC: an empty value reads as 0
    const int v = _wtoi(text);
    switch (k.kind) {
    case K_INT:
    case K_SWITCH:
        *static_cast<int*>(k.field) = v;
        break;
    case K_BYTE_SWITCH:
        *static_cast<BYTE*>(k.field) = v != 0;
        break;
    case K_UINT:
        *static_cast<UINT*>(k.field) = static_cast<UINT>(v);
        break;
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
    if (CString(k.key) == L"Sensitivity" && (v < 0 || v > 1000)) *static_cast<int*>(k.field) = 130;
}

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
    for (const wchar_t* section : order) {
        const CString name = section;
        if (IsFileListSection(section) && !fileList) break;
        if (name == L"Advance") pages.advance.EnablePreRec = main.m_bMonitorEnabled;

        const bool exists = ini.SectionExists(name);
        if (exists) {
            if (name == L"HotKey") {
                // EnableHotKey, written last, is read first.
                for (const Key& k : table)
                    if (name == k.section && CString(k.key) == L"EnableHotKey") ReadKey(ini, k);
                for (const Key& k : table)
                    if (name == k.section && CString(k.key) != L"EnableHotKey") ReadKey(ini, k);
            } else {
                for (const Key& k : table)
                    if (name == k.section) ReadKey(ini, k);
            }
        }

        if (name == L"EncodeWMA" && pages.encoderWma.CodecIdx < 0) pages.encoderWma.CodecIdx = main.m_nDefaultWmaCodec;
        if (name == L"Advance") main.m_bMonitorEnabled = pages.advance.EnablePreRec;
        if (name == L"RenInfo" && exists) main.m_bRenTemplateLoaded = 1;
    }
}

bool COptionsFile::Save(const CString& path, const RecordOptionPages& pages, const MainWindowOptions& main,
                        const FileListSettings* fileList) {
    CIniFile ini;
    ini.SetFileName(path);
    // The table binds fields for reading and writing alike; saving only reads them.
    const std::vector<Key> table = BuildTable(const_cast<RecordOptionPages&>(pages),
                                              const_cast<MainWindowOptions&>(main),
                                              const_cast<FileListSettings*>(fileList));
    ini.BeginBatch();
    for (const Key& k : table) ini.WriteString(WriteText(k), k.key, k.section);
    return ini.EndBatch() != FALSE;  // one write of the file
}
