/*
 * Holds the encoder pages' lookup tables, the hot-key names and the frequency stepping, plus the
 * code that stores and restores the Record Source line ticks. LineChecksText writes the ticked
 * lines' source names, percent-encoded and joined by '|', after "sources:". LineChecksOf reads
 * that form, or the earlier form that opens with '|' and holds descriptions, back into one tick
 * per line. LineChecksAfterChange keeps the user's marks on lines that were there before a change
 * in the line list.
 */
#include "app/core/OptionPages.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace {

const int kMp3Rates1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const int kMp3Rates2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160};
const int kMp3Rates25[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128};

struct Mp3Default {
    int sps, mono, stereo;
};
const Mp3Default kMp3Defaults[] = {
    {8000, 1, 3},  {11025, 2, 4}, {12000, 3, 5}, {16000, 3, 7},  {22050, 4, 8},
    {24000, 5, 9}, {32000, 4, 8}, {44100, 5, 9}, {48000, 6, 10},
};

const int kOggRates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

struct OggRow {
    int spsA, spsB;
    CRecOption_Encoder_OGG::RateDefaults mono, stereo;
};
const OggRow kOggTable[] = {
    {8000, 8000, {0, 4, 8, 16, 40}, {1, 8, 16, 24, 80}},
    {11025, 12000, {1, 5, 16, 24, 48}, {1, 9, 16, 32, 96}},
    {16000, 16000, {1, 9, 16, 32, 80}, {2, 12, 24, 48, 160}},
    {22050, 24000, {1, 8, 16, 48, 80}, {3, 12, 32, 64, 160}},
    {32000, 32000, {3, 12, 32, 48, 160}, {4, 16, 40, 64, 320}},
    {44100, 48000, {3, 14, 32, 80, 224}, {5, 16, 48, 128, 320}},
};

const int kOggNominal[] = {45, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};

constexpr UINT kVkF1 = 0x70;
constexpr UINT kVkF12 = 0x7B;

}  // namespace

// The result selects BitRateTable's table: 8000–12000 give 3, 16000–24000 give 2, and 32000 and
// above give 1 (e.g. 22050 gives 2).
int CRecOption_Encoder_MP3::MpegOfRate(int sps) {
    if (sps <= 12000) return 3;
    if (sps < 32000) return 2;
    return 1;
}

// Any mpeg other than 2 or 3 gets the first table.
const int* CRecOption_Encoder_MP3::BitRateTable(int mpeg, int* count) {
    const int* t = kMp3Rates1;
    int n = static_cast<int>(std::size(kMp3Rates1));
    if (mpeg == 2) {
        t = kMp3Rates2;
        n = static_cast<int>(std::size(kMp3Rates2));
    } else if (mpeg == 3) {
        t = kMp3Rates25;
        n = static_cast<int>(std::size(kMp3Rates25));
    }
    if (count) *count = n;
    return t;
}

// The index points into BitRateTable of the rate's mpeg. For 44100, stereo gives 9, which is
// kMp3Rates1[9] = 160, and mono gives 5, which is 80. For 8000, stereo gives kMp3Rates25[3] = 32.
// An unlisted rate gives -1.
int CRecOption_Encoder_MP3::DefaultBitRateIndex(int sps, int channels) {
    for (const Mp3Default& d : kMp3Defaults)
        if (d.sps == sps) return channels == 1 ? d.mono : d.stereo;
    return -1;
}

const int* CRecOption_Encoder_OGG::BitRateTable(int* count) {
    if (count) *count = static_cast<int>(std::size(kOggRates));
    return kOggRates;
}

// A row matches either of its two rates, so 12000 uses the 11025 row. For any other rate the
// result is false and *out is left untouched.
bool CRecOption_Encoder_OGG::RateInfo(int sps, int channels, RateDefaults* out) {
    for (const OggRow& r : kOggTable) {
        if (r.spsA == sps || r.spsB == sps) {
            if (out) *out = channels == 1 ? r.mono : r.stereo;
            return true;
        }
    }
    return false;
}

// Quality runs from -1 to 10 and is shifted by one into the table: quality 3 gives kOggNominal[4]
// = 112. Outside that range the result is 0.
int CRecOption_Encoder_OGG::NominalOfQuality(int quality) {
    if (quality < -1 || quality > 10) return 0;
    return kOggNominal[quality + 1];
}

CString CRecOption_Hotkey::GetKeyName(UINT code, BOOL bModifier, BOOL bCompact) {
    // Modifier code 2 is Ctrl, 1 is Alt, and any other value is named as both.
    if (bModifier) {
        if (code == 2) return L"Ctrl";
        if (code == 1) return L"Alt";
        return bCompact ? L"Ctrl+Alt" : L"Ctrl + Alt";
    }
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return CString(static_cast<wchar_t>(code));
    // Virtual-key codes 0x70..0x7B are F1..F12, e.g. 0x72 gives "F3". Other keys get an empty
    // name.
    if (code >= kVkF1 && code <= kVkF12) return CString::FormatNew(L"F%d", static_cast<int>(code - kVkF1 + 1));
    return CString();
}

// Modifiers 2 with 'R' give "Ctrl+R" when compact and "Ctrl + R" otherwise.
CString CRecOption_Hotkey::FormatHotKey(UINT modifiers, UINT vk, BOOL bCompact) {
    CString mod = GetKeyName(modifiers, TRUE, bCompact);
    CString key = GetKeyName(vk, FALSE, bCompact);
    return CString::FormatNew(bCompact ? L"%s+%s" : L"%s + %s", mod.c_str(), key.c_str());
}

// Steps by 100 per delta and wraps inside 100..48000. On an upward step, 48000 + 1 gives 48100,
// which becomes 100. On a downward step, 100 - 1 gives 0, which becomes 48000. Each branch checks
// the overshoot on its own side first.
UINT CRecOption_Advance::StepFrequency(UINT freq, int delta) {
    UINT f = freq + static_cast<UINT>(100 * delta);  // wraps as the unsigned field did
    if (delta >= 0) {
        if (f > 48000) f = 100;
        if (f < 100) f = 48000;
    } else {
        if (f < 100) f = 48000;
        if (f > 48000) f = 100;
    }
    return f;
}

// ---------------------------------------------------------------------
// [RecordSource] RecordLineChecks

namespace {

constexpr wchar_t kSourcesTag[] = L"sources:";

// Letters, digits, '.', '_' and '-' are stored as they are.
bool KeptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Every other UTF-8 byte becomes %XX in uppercase hex, e.g. a space becomes "%20". '|' and '%' are
// escaped too (as "%7C" and "%25"), so the separator never appears inside a stored name and
// decoding cannot be confused.
CString EncodeSourceName(const CString& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    CString out;
    for (const unsigned char c : PathToUtf8(name)) {
        if (KeptAsIs(c)) {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(kHex[c >> 4]);
            out += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return out;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

// The names of the stored form; a '%' without two hex digits after it is
// read as itself.
std::vector<CString> DecodeSourceNames(std::wstring_view text) {
    std::vector<CString> names;
    std::string bytes;
    // A '|' or the end of the text closes a name. Empty names are dropped, so "a||b" yields only
    // "a" and "b".
    for (size_t i = 0;; ++i) {
        if (i == text.size() || text[i] == L'|') {
            if (!bytes.empty()) names.push_back(PathFromUtf8(bytes));
            bytes.clear();
            if (i == text.size()) break;
            continue;
        }
        // A '%' needs two more characters after it, both hex digits. Otherwise, e.g. a trailing
        // "%4", it is kept as a literal '%'.
        const int hi = text[i] == L'%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(text[i + 2]) : -1;
        if (lo >= 0) {
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            // Plain characters are turned into UTF-8 so that they join the decoded bytes in one
            // byte string before PathFromUtf8.
            bytes += PathToUtf8(std::wstring_view(&text[i], 1));
        }
    }
    return names;
}

// The descriptions of the earlier form ("|" alone: none).
std::vector<CString> DecodeDescriptions(const CString& text) {
    // Skips the leading '|' that LineChecksOf requires. A '\' takes the next character literally,
    // and '|' starts the next description: "|a\|b|c" gives "a|b" and "c".
    std::vector<CString> stored(1);
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size()) {
            stored.back() += text[++i];
        } else if (text[i] == L'|') {
            stored.emplace_back();
        } else {
            stored.back() += text[i];
        }
    }
    // A lone "|" would leave one empty description, so it is cleared to mean none.
    if (text.size() == 1) stored.clear();
    return stored;
}

bool Holds(const std::vector<CString>& list, const CString& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Only ticked lines are written, and lines beyond the end of ticks are ignored. A ticked line
// without a source name cannot be stored, so its description goes to *unstored. Sources "Mic" and
// "Line In" give "sources:Mic|Line%20In".
CString CRecOption_RecSource::LineChecksText(const std::vector<MixLine>& lines, const std::vector<int>& ticks,
                                             std::vector<CString>* unstored) {
    CString out = kSourcesTag;
    bool first = true;
    for (size_t i = 0; i < lines.size() && i < ticks.size(); ++i) {
        if (!ticks[i]) continue;
        if (lines[i].source.IsEmpty()) {
            if (unstored) unstored->push_back(lines[i].description);
            continue;
        }
        if (!first) out += L'|';
        out += EncodeSourceName(lines[i].source);
        first = false;
    }
    return out;
}

bool CRecOption_RecSource::LineChecksOf(const CString& text, const std::vector<MixLine>& lines,
                                        std::vector<int>& ticks) {
    // Every line starts unticked, so a false return leaves all lines unticked.
    ticks.assign(lines.size(), 0);
    const std::wstring_view tag = kSourcesTag;
    if (text.compare(0, tag.size(), tag) == 0) {
        const std::vector<CString> sources = DecodeSourceNames(std::wstring_view(text).substr(tag.size()));
        for (size_t i = 0; i < lines.size(); ++i)
            ticks[i] = !lines[i].source.IsEmpty() && Holds(sources, lines[i].source) ? 1 : 0;
        return true;
    }
    // Only a text that starts with '|' is read as the earlier form. Any other text returns false.
    if (text.IsEmpty() || text[0] != L'|') return false;
    const std::vector<CString> descriptions = DecodeDescriptions(text);
    for (size_t i = 0; i < lines.size(); ++i) ticks[i] = Holds(descriptions, lines[i].description) ? 1 : 0;
    return true;
}

// Source names decide when both lines have one. Otherwise the descriptions are compared.
bool CRecOption_RecSource::SameLine(const MixLine& a, const MixLine& b) {
    if (a.source.IsEmpty() || b.source.IsEmpty()) return a.description == b.description;
    return a.source == b.source;
}

std::vector<int> CRecOption_RecSource::LineChecksAfterChange(const CString& text, const std::vector<MixLine>& before,
                                                             const std::vector<MixLine>& now,
                                                             const std::vector<int>& marks) {
    std::vector<int> ticks;
    LineChecksOf(text, now, ticks);
    for (size_t i = 0; i < now.size(); ++i) {
        const auto sameAsNow = [&](const MixLine& b) { return SameLine(b, now[i]); };
        // A line that was already present takes its mark at its index in now, and a missing mark
        // means unticked. Lines that are new since before keep the tick read from the stored text.
        if (std::any_of(before.begin(), before.end(), sameAsNow)) ticks[i] = i < marks.size() && marks[i] ? 1 : 0;
    }
    return ticks;
}

CString CRecOption_RecSource::UnstoredTicksText(const std::vector<CString>& descriptions) {
    CString list;
    for (const CString& d : descriptions) {
        if (!list.IsEmpty()) list += L", ";
        // Descriptions are quoted and joined by ", ", e.g. A and B give "A", "B" inside the
        // message.
        list += L"\"" + d + L"\"";
    }
    return CString::FormatNew(L"The sound server gives no name of its own to %s: the tick is kept while the "
                              L"program runs, but cannot be stored for the next start.",
                              list.c_str());
}
