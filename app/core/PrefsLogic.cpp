/*
 * Logic behind the option pages that needs no window. It covers number parsing and its messages,
 * which controls each automation and advanced setting enables, the summary texts the pages show,
 * the encoder choice lists, hot key mapping and clash checks, the monitor restart wait and the
 * sensitivity scale. Mp3Lists, OggLists and WmaLists each edit the settings they hold in m_s and
 * keep their selection indexes in step with them. Update fills the lists from the stored settings;
 * each On handler applies one choice from the user and writes the resulting values back.
 */
#include "app/core/PrefsLogic.h"

#include <cmath>
#include <cwctype>

namespace prefs {

namespace {

constexpr UINT kVkF1 = 0x70;
constexpr int kHotkeyRecord = 0xA001;
constexpr int kHotkeyPlay = 0xA002;
constexpr int kHotkeyPause = 0xA003;
constexpr int kHotkeyStop = 0xA004;

const wchar_t* YesNo(int v) { return v ? L"Yes" : L"No"; }

}  // namespace

// ---------------------------------------------------------------------
// Page list

bool PageList::Add(const CString& caption, int parent) {
    // Nothing is added once the list is locked. The parent is -1 for a top-level page or an index
    // below Count(), so a page can only hang under one already added.
    if (m_locked) return false;
    if (parent < -1 || parent >= Count()) return false;
    m_entries.push_back({caption, parent});
    return true;
}

// ---------------------------------------------------------------------
// Numbers

NumberCheck ReadNumber(const CString& text, long long lo, long long hi, long long* value) {
    const std::wstring& s = text;
    size_t i = 0;
    while (i < s.size() && std::iswspace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) neg = s[i++] == L'-';
    const size_t digits = i;
    long long v = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        // Capping before each multiply keeps v within long long for any number of digits, and a
        // capped value stays out of every range. Example: "  -42 " with lo 0 gives OutOfRange,
        // while "+" alone gives NotNumber.
        if (v > 100000000000LL) v = 100000000000LL;  // far beyond every bound
        v = v * 10 + (s[i] - L'0');
    }
    if (i == digits) return NumberCheck::NotNumber;
    while (i < s.size() && std::iswspace(s[i])) ++i;
    if (i != s.size()) return NumberCheck::NotNumber;
    if (neg) v = -v;
    if (v < lo || v > hi) return NumberCheck::OutOfRange;
    *value = v;
    return NumberCheck::Ok;
}

CString NotNumberText() { return L"Please enter an integer."; }

CString RangeText(long long lo, long long hi) {
    return CString::FormatNew(L"Please enter an integer between %lld and %lld.", lo, hi);
}

// ---------------------------------------------------------------------
// Enabling rules

SilentDetectorEnabling EnablingOf(const CRecOption_Automation_SilentDetector& s) {
    return {s.AutoSkipsilent != 0, s.AutoStopRec != 0, s.AutoNewRec != 0};
}

void SetStopRec(CRecOption_Automation_SilentDetector& s, bool on) {
    // Stopping and starting a new file on silence exclude each other. Switching one on clears the
    // other; switching one off leaves the other alone.
    s.AutoStopRec = on ? 1 : 0;
    if (on) s.AutoNewRec = 0;
}

void SetNewRec(CRecOption_Automation_SilentDetector& s, bool on) {
    s.AutoNewRec = on ? 1 : 0;
    if (on) s.AutoStopRec = 0;
}

FileLimitationEnabling EnablingOf(const CRecOption_Automation_FileLitmation& s) {
    const bool on = s.EnableLimitation != 0;
    // The size and time controls are enabled only while limitation is on and their type is chosen.
    return {on, on && s.TypeSize != 0, on && s.TypeTime != 0};
}

AdvanceEnabling EnablingOf(const CRecOption_Advance& s) {
    const bool manual = s.FilterAutoSettings == 0;
    // The manual filter controls work only when automatic settings are off, and each cutoff
    // control also needs its own filter switched on.
    return {manual, manual, manual && s.FilterHighPass != 0, manual && s.FilterLowPass != 0};
}

// ---------------------------------------------------------------------
// Summaries

CString ChannelText(int channels) { return channels == 1 ? L"Mono" : L"Stereo"; }

CString ApeLevelName(int index) {
    static const wchar_t* const kNames[] = {L"Fast", L"Normal", L"High", L"Extra High"};
    // An index outside 0..3 gives an empty name.
    return index >= 0 && index < 4 ? kNames[index] : L"";
}

CString WavSummary(const CRecOption_Encoder_WAV& s) {
    return CString::FormatNew(L"%dHz %dBit %s\r\nAPE Compression Level: %s", s.SPS, s.BPS,
                              ChannelText(s.Channels).c_str(), ApeLevelName(s.CompressionLevelIndex).c_str());
}

CString Mp3Summary(const CRecOption_Encoder_MP3& s) {
    const CString ch = ChannelText(s.Channels);
    if (s.VBR)
        return CString::FormatNew(L"%dHz %s %d-%dKbps VBR  Copyright:%s Original:%s Private:%s", s.SPS, ch.c_str(),
                                  s.BitRateMin, s.BitRateMax, YesNo(s.Copyright), YesNo(s.Original),
                                  YesNo(s.Private));
    return CString::FormatNew(L"%dHz %s %dKbps CBR  Original:%s Private:%s", s.SPS, ch.c_str(), s.BitRateMin,
                              YesNo(s.Original), YesNo(s.Private));
}

CString WmaSummary(const CRecOption_Encoder_WMA& s) {
    // VBR always reads Stereo, matching WmaLists, which forces two channels for VBR.
    if (s.VBR) return CString::FormatNew(L"%dHz Stereo Quality:%d VBR", s.SPS, s.Quality);
    return CString::FormatNew(L"%dHz %s %dKbps CBR", s.SPS, ChannelText(s.Channel).c_str(), s.BitRate);
}

CString OggSummary(const CRecOption_Encoder_OGG& s) {
    const CString ch = ChannelText(s.Channels);
    switch (s.EncodeMethod) {
        // Quality is stored in tenths, so 45 shows as 4.5. An encode method outside 1..3 gives an
        // empty text.
        case 1: return CString::FormatNew(L"%dHz %s Quality:%1.1f VBR", s.SPS, ch.c_str(), s.Quality / 10.0);
        case 2: return CString::FormatNew(L"%dHz %s %dKbps CBR", s.SPS, ch.c_str(), s.BitRateNom);
        case 3:
            return CString::FormatNew(L"%dHz %s %d-%d-%dKbps BBR", s.SPS, ch.c_str(), s.BitRateMin, s.BitRateNom,
                                      s.BitRateMax);
        default: return CString();
    }
}

CString SilentDetectorSummary(const CRecOption_Automation_SilentDetector& s) {
    CString t;
    // Each enabled rule adds one line starting with '.'; with none on, the text is empty.
    if (s.AutoSkipsilent) t += CString(L".Skip silent passages") + (s.AutoSkipOnlyHeader ? L" only header\r\n" : L"\r\n");
    if (s.AutoStopRec)
        t += CString::FormatNew(L".Stop recording after %ds silence\r\n", static_cast<int>(s.AutoStopRecTime));
    if (s.AutoNewRec)
        t += CString::FormatNew(L".Record to a new file after %ds silence\r\n", static_cast<int>(s.AutoNewRecTime));
    return t;
}

void FileLimitationSummary(const CRecOption_Automation_FileLitmation& s, CString* state, CString* text) {
    if (!s.EnableLimitation) {
        *state = L"Disabled";
        *text = L" ";
        return;
    }
    *state = L"Enabled";
    CString t = L".";
    // A nonzero TypeSize picks the size line; otherwise the time line is used, and TypeTime is not
    // looked at.
    if (s.TypeSize)
        t += CString::FormatNew(L"Limitation Type: Size --- %d KB\r\n", static_cast<int>(s.LimitaionSize));
    else
        t += CString::FormatNew(L"Limitation Type: Time --- %d Seconds\r\n", static_cast<int>(s.LimitaionTime));
    t += s.StopRec ? L".Stop recording when reach the limit\r\n" : L".Record to a new file when reach the limit\r\n";
    *text = t;
}

void FileAppendSummary(const CRecOption_Automation_FileAppend& s, CString* state, CString* text) {
    if (!s.EnableFileAppend) {
        *state = L"Disabled";
        *text = L" ";
        return;
    }
    *state = L"Enabled";
    *text = s.AppendMode ? L"Sequence Number Mode" : L"Date_Time Mode";
}

// ---------------------------------------------------------------------
// Encoder lists

const std::vector<int>& PageRates() {
    static const std::vector<int> kRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return kRates;
}

int RateIndex(int sps) {
    const auto& r = PageRates();
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i] == sps) return static_cast<int>(i);
    // -1 when the rate is not one the pages offer.
    return -1;
}

// Padded to five digits, so 8000 shows as " 8000Hz" and lines up with 44100Hz.
CString RateText(int sps) { return CString::FormatNew(L"%5dHz", sps); }

void Mp3Lists::Refill() {
    int count = 0;
    const int* table = CRecOption_Encoder_MP3::BitRateTable(m_s.MPEG, &count);
    values.assign(table, table + count);
    // VBR selects the whole table. CBR selects the default for this rate and channel count, or
    // entry 0 when that default is out of range, and maxSel -1 means there is no maximum choice.
    if (m_s.VBR) {
        minSel = 0;
        maxSel = count - 1;
    } else {
        const int def = CRecOption_Encoder_MP3::DefaultBitRateIndex(m_s.SPS, m_s.Channels);
        minSel = def >= 0 && def < count ? def : 0;
        maxSel = -1;
    }
}

void Mp3Lists::Read() {
    const int count = static_cast<int>(values.size());
    // Only valid selections are written, so with maxSel -1 BitRateMax keeps its stored value.
    if (minSel >= 0 && minSel < count) m_s.BitRateMin = values[static_cast<size_t>(minSel)];
    if (maxSel >= 0 && maxSel < count) m_s.BitRateMax = values[static_cast<size_t>(maxSel)];
}

void Mp3Lists::Update() {
    m_s.MPEG = CRecOption_Encoder_MP3::MpegOfRate(m_s.SPS);
    Refill();
    const int count = static_cast<int>(values.size());
    minSel = 0;
    maxSel = -1;
    for (int i = 0; i < count; ++i) {
        // Stored rates not in the new table leave minSel at 0. A maximum that is not found takes
        // the minimum's entry.
        if (values[static_cast<size_t>(i)] == m_s.BitRateMin) minSel = i;
        if (values[static_cast<size_t>(i)] == m_s.BitRateMax) maxSel = i;
    }
    if (maxSel < 0) maxSel = minSel;
}

void Mp3Lists::OnRate(int entry) {
    const auto& rates = PageRates();
    if (entry < 0 || entry >= static_cast<int>(rates.size())) return;
    const int sps = rates[static_cast<size_t>(entry)];
    const bool changed = sps != m_s.SPS;
    m_s.SPS = sps;
    // MPEG is updated even for the same rate, but the lists and stored rates change only when the
    // rate really changes.
    m_s.MPEG = CRecOption_Encoder_MP3::MpegOfRate(sps);
    if (changed) {
        Refill();
        Read();
    }
}

void Mp3Lists::OnChannels(int entry) {
    if (entry < 0 || entry > 2) return;
    // Entry 0 is mono, 1 stereo and 2 joint stereo (two channels with JointStereo set).
    m_s.Channels = entry == 0 ? 1 : 2;
    m_s.JointStereo = entry == 2 ? 1 : 0;
    Refill();
    Read();
}

void Mp3Lists::OnVbr(bool on) {
    m_s.VBR = on ? 1 : 0;
    const int count = static_cast<int>(values.size());
    if (on) {
        minSel = 0;
        maxSel = count - 1;
    } else {
        // The lists are not refilled here. Going back to CBR selects entry 6 for MPEG 3 and entry
        // 8 otherwise, clamped to the last entry, and maxSel keeps its old value. With an empty
        // table minSel becomes -1 and Read writes nothing.
        minSel = m_s.MPEG == 3 ? 6 : 8;
        if (minSel >= count) minSel = count - 1;
    }
    Read();
}

void Mp3Lists::OnMinSel(int entry) {
    if (entry < 0 || entry >= static_cast<int>(values.size())) return;
    minSel = entry;
    Read();
}

void Mp3Lists::OnMaxSel(int entry) {
    if (entry < 0 || entry >= static_cast<int>(values.size())) return;
    maxSel = entry;
    Read();
}

void OggLists::Refill() {
    values.clear();
    m_first = 0;
    CRecOption_Encoder_OGG::RateDefaults d{};
    if (CRecOption_Encoder_OGG::RateInfo(m_s.SPS, m_s.Channels, &d)) {
        int count = 0;
        const int* table = CRecOption_Encoder_OGG::BitRateTable(&count);
        m_first = d.first;
        // The lists are the table slice from d.first to d.last, cut at the table's end, and
        // m_first keeps the offset so EntryOf can map back. A rate and channel count RateInfo does
        // not know leave the lists empty and every selection at -1.
        for (int i = d.first; i <= d.last && i < count; ++i) values.push_back(table[i]);
    }
    const int sel = values.empty() ? -1 : 0;
    minSel = nomSel = maxSel = sel;
}

int OggLists::EntryOf(int value) const {
    int count = 0;
    const int* table = CRecOption_Encoder_OGG::BitRateTable(&count);
    int pos = -1;
    for (int i = 0; i < count; ++i)
        if (table[i] == value) pos = i;
    // The last matching table position is used. A value missing from the table selects entry 0, or
    // -1 for an empty list. A value in the table but outside the slice gives -1. Example: m_first
    // 3 and a value at table position 5 give entry 2.
    if (pos < 0) return values.empty() ? -1 : 0;
    const int entry = pos - m_first;
    return entry >= 0 && entry < static_cast<int>(values.size()) ? entry : -1;
}

void OggLists::Apply(bool reset) {
    // With reset, all three rates take the defaults for the new rate and channels. Without it,
    // only zero fields do.
    if (reset) m_s.BitRateMin = m_s.BitRateNom = m_s.BitRateMax = 0;
    CRecOption_Encoder_OGG::RateDefaults d{};
    if (CRecOption_Encoder_OGG::RateInfo(m_s.SPS, m_s.Channels, &d)) {
        if (m_s.BitRateMin == 0) m_s.BitRateMin = d.min;
        if (m_s.BitRateNom == 0) m_s.BitRateNom = d.nom;
        if (m_s.BitRateMax == 0) m_s.BitRateMax = d.max;
    }
    minSel = EntryOf(m_s.BitRateMin);
    nomSel = EntryOf(m_s.BitRateNom);
    maxSel = EntryOf(m_s.BitRateMax);
}

void OggLists::Update() {
    Refill();
    Apply(false);
}

void OggLists::OnRate(int entry) {
    const auto& rates = PageRates();
    if (entry < 0 || entry >= static_cast<int>(rates.size())) return;
    const int sps = rates[static_cast<size_t>(entry)];
    if (sps == m_s.SPS) return;
    m_s.SPS = sps;
    Refill();
    Apply(true);
}

void OggLists::OnChannels(int entry) {
    if (entry < 0 || entry > 1) return;
    // Entry 0 is mono and 1 stereo; choosing the current count changes nothing.
    if (entry + 1 == m_s.Channels) return;
    m_s.Channels = entry + 1;
    Refill();
    Apply(true);
}

void OggLists::Pick(int entry, int* field) {
    if (entry < 0 || entry >= static_cast<int>(values.size())) return;
    *field = values[static_cast<size_t>(entry)];
    // The field's address decides which selection moves: BitRateMin's or BitRateNom's own, and
    // maxSel for anything else.
    int* sel = field == &m_s.BitRateMin ? &minSel : field == &m_s.BitRateNom ? &nomSel : &maxSel;
    *sel = entry;
}

const std::vector<int>& WmaLists::CbrRates() {
    static const std::vector<int> kRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    return kRates;
}

const std::vector<int>& WmaLists::VbrRates() {
    static const std::vector<int> kRates = {44100, 48000};
    return kRates;
}

void WmaLists::FillRates() {
    // rateSel stays -1 when the stored rate is not in the list for the current mode.
    rates = m_s.VBR ? VbrRates() : CbrRates();
    rateSel = -1;
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == m_s.SPS) rateSel = static_cast<int>(i);
}

void WmaLists::FillChannels(bool reset) {
    channels.clear();
    int def = 2;
    // VBR forces stereo. At 11025 Hz CBR offers only mono, at 48000 Hz only stereo, and other
    // rates both. With reset, or with no stored count, the stored choice is ignored. Example: CBR
    // at 11025 with Channel 2 finds no match and falls back to 1.
    if (m_s.VBR) {
        channels = {2};
        m_s.Channel = 2;
    } else if (m_s.SPS == 11025) {
        channels = {1};
        def = 1;
    } else if (m_s.SPS == 48000) {
        channels = {2};
    } else {
        channels = {1, 2};
    }
    channelSel = -1;
    if (!reset && m_s.Channel != 0)
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i] == m_s.Channel) channelSel = static_cast<int>(i);
    if (channelSel < 0) {
        m_s.Channel = def;
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i] == def) channelSel = static_cast<int>(i);
    }
}

void WmaLists::FillValues(bool reset) {
    values.clear();
    valueSel = -1;
    if (!m_s.SPS || !m_s.Channel) return;
    // The codec is the first standard one in the catalogue, and it stays set even if no format
    // matches below.
    m_s.CodecIdx = -1;
    for (const WMCodecIdxInfo& c : m_codecs)
        if (c.nCodecType == WMA_CODECTYPE_STANDARD) {
            m_s.CodecIdx = c.nCodecIdx;
            break;
        }
    if (m_s.CodecIdx < 0) return;
    // A format matches on codec, mode, rate, 16-bit samples and channel count. Its nBitrate goes
    // into the list, and for VBR that list fills Quality.
    for (const WMACODECINFO& f : m_formats)
        if (f.nCodecIdx == m_s.CodecIdx && (f.bVBR != 0) == (m_s.VBR != 0) && f.nSampleRate == m_s.SPS &&
            f.nBitsPerSample == 16 && f.nChannels == m_s.Channel)
            values.push_back(f.nBitrate);
    if (values.empty()) return;  // the stored value stays
    int& field = m_s.VBR ? m_s.Quality : m_s.BitRate;
    if (!reset)
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] == field) valueSel = static_cast<int>(i);
    if (valueSel < 0) {
        // The default is the entry just below the middle: 6 values give half 3 and entry 2, a
        // single value gives entry 0.
        const int half = static_cast<int>(values.size()) / 2;
        valueSel = half > 0 ? half - 1 : 0;
        field = values[static_cast<size_t>(valueSel)];
    }
}

void WmaLists::Update() {
    FillRates();
    FillChannels(false);
    FillValues(false);
}

void WmaLists::OnRate(int entry) {
    if (entry < 0 || entry >= static_cast<int>(rates.size())) return;
    // The selection moves even when the rate stays the same. A new rate then resets both the
    // channel and the value choice.
    rateSel = entry;
    const int sps = rates[static_cast<size_t>(entry)];
    if (sps == m_s.SPS) return;
    m_s.SPS = sps;
    FillChannels(true);
    FillValues(true);
}

void WmaLists::OnChannel(int entry) {
    if (entry < 0 || entry >= static_cast<int>(channels.size())) return;
    channelSel = entry;
    // VBR always stores two channels, whatever entry was picked.
    const int ch = m_s.VBR ? 2 : channels[static_cast<size_t>(entry)];
    if (ch == m_s.Channel) return;
    m_s.Channel = ch;
    FillValues(true);
}

void WmaLists::OnValue(int entry) {
    if (entry < 0 || entry >= static_cast<int>(values.size())) return;
    valueSel = entry;
    (m_s.VBR ? m_s.Quality : m_s.BitRate) = values[static_cast<size_t>(entry)];
}

void WmaLists::OnVbr(bool on) {
    // Switching the mode rebuilds rates, channels and values, with defaults for the channels and
    // values.
    if ((m_s.VBR != 0) == on) return;
    m_s.VBR = on ? 1 : 0;
    FillRates();
    FillChannels(true);
    FillValues(true);
}

OggEnabling OggEnablingOf(int method) {
    switch (method) {
        case 1: return {true, false, false, false};
        case 2: return {false, false, true, false};
        case 3: return {false, true, true, true};
        // A method outside 1..3 gets the same flags as method 1.
        default: return {true, false, false, false};
    }
}

// ---------------------------------------------------------------------
// Hot keys

UINT EffectiveModifiers(int stored) { return stored == 1 || stored == 2 ? static_cast<UINT>(stored) : 3u; }

// Stored modifiers 1 and 2 map to entries 0 and 1, and anything else to entry 2. ModifiersOfEntry
// maps them back, with entry 2 and above giving 3.
int ModifierEntry(UINT modifiers) { return modifiers == 2 ? 1 : modifiers == 1 ? 0 : 2; }

UINT ModifiersOfEntry(int entry) { return entry == 0 ? 1u : entry == 1 ? 2u : 3u; }

int KeyEntry(UINT vk) {
    // F1-F12 are entries 0-11, '0'-'9' (48-57) are 12-21, and 'A'-'Z' (65-90) are 22-47. Other
    // keys give -1, because the chooser does not offer them.
    if (vk >= kVkF1 && vk <= kVkF1 + 11) return static_cast<int>(vk - kVkF1);
    if (vk >= '0' && vk <= '9') return static_cast<int>(vk) - 36;
    if (vk >= 'A' && vk <= 'Z') return static_cast<int>(vk) - 43;
    return -1;
}

UINT KeyOfEntry(int entry, UINT vk) {
    if (entry >= 0 && entry <= 11) return kVkF1 + static_cast<UINT>(entry);
    if (entry >= 12 && entry <= 21) return static_cast<UINT>(entry + 36);
    if (entry >= 22 && entry <= 47) return static_cast<UINT>(entry + 43);
    // An entry outside 0..47 hands back vk unchanged, so the stored key survives.
    return vk;
}

const std::vector<CString>& KeyNames() {
    static const std::vector<CString> kNames = [] {
        std::vector<CString> n;
        // Built once, in entry order, so an entry number indexes its name directly.
        for (int i = 0; i < 48; ++i) n.push_back(CRecOption_Hotkey::GetKeyName(KeyOfEntry(i, 0), FALSE, FALSE));
        return n;
    }();
    return kNames;
}

bool IsKeyFree(const CRecOption_Hotkey& hk, int id, UINT modifiers, UINT vk) {
    struct Key {
        int id, mod, vk;
    } keys[4] = {{kHotkeyPlay, hk.ModKeyPlay, hk.VirKeyPlay},
                 {kHotkeyRecord, hk.ModKeyRecord, hk.VirKeyRecord},
                 {kHotkeyPause, hk.ModKeyPauCon, hk.VirKeyPauCon},
                 {kHotkeyStop, hk.ModKeyStop, hk.VirKeyStop}};
    for (const Key& k : keys) {
        // The key's own slot is skipped, so keeping the current key never counts as a clash.
        if (k.id == id) continue;
        // Compared as registered: a stored modifier the page shows as
        // Ctrl+Alt counts as Ctrl+Alt.
        if (EffectiveModifiers(k.mod) == EffectiveModifiers(static_cast<int>(modifiers)) &&
            static_cast<UINT>(k.vk) == vk)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------
// Monitor restart

bool MonitorRestart::Begin(bool monitoring) {
    // m_ticks -1 means no wait is running. A wait starts while monitoring; while not monitoring,
    // Begin only restarts a wait that is already counting.
    if (!monitoring && m_ticks < 0) return false;
    m_ticks = 0;
    return true;
}

bool MonitorRestart::Tick(bool monitoring) {
    if (m_ticks < 0) return false;
    ++m_ticks;
    // The wait ends, going back to -1, when monitoring is back or after kMaxTicks ticks. Tick
    // returns true only while it still waits.
    if (monitoring || m_ticks >= kMaxTicks) {
        m_ticks = -1;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------
// Sensitivity

int SensitivityOfPeak(float peak) {
    // The comparison is false for NaN, so NaN is capped too.
    if (!(peak < 2.0f)) peak = 2.0f;  // also a NaN
    int x = static_cast<int>(peak * 32768.0 + 0.5) + 33;
    if (x < 1) x = 1;
    if (x > 32767) x = 32767;
    const float a = std::log(static_cast<float>(x));
    const float b = std::log(32768.0f);
    // The result is 1000 * ln(x) / ln(32768). A peak of 0 gives x 33 and 336. A peak of 1.0 or
    // more clamps x to 32767, just under 1000, so 999. A negative peak clamps x to 1 and gives 0.
    return static_cast<int>((a * 1000.0) / b);
}

}  // namespace prefs
