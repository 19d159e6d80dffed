#include "app/core/OptionPages.h"

#include <algorithm>
#include <iterator>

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

int CRecOption_Encoder_MP3::MpegOfRate(int sps) {
    if (sps <= 12000) return 3;
    if (sps < 32000) return 2;
    return 1;
}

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

int CRecOption_Encoder_MP3::DefaultBitRateIndex(int sps, int channels) {
    for (const Mp3Default& d : kMp3Defaults)
        if (d.sps == sps) return channels == 1 ? d.mono : d.stereo;
    return -1;
}

const int* CRecOption_Encoder_OGG::BitRateTable(int* count) {
    if (count) *count = static_cast<int>(std::size(kOggRates));
    return kOggRates;
}

bool CRecOption_Encoder_OGG::RateInfo(int sps, int channels, RateDefaults* out) {
    for (const OggRow& r : kOggTable) {
        if (r.spsA == sps || r.spsB == sps) {
            if (out) *out = channels == 1 ? r.mono : r.stereo;
            return true;
        }
    }
    return false;
}

int CRecOption_Encoder_OGG::NominalOfQuality(int quality) {
    if (quality < -1 || quality > 10) return 0;
    return kOggNominal[quality + 1];
}

CString CRecOption_Hotkey::GetKeyName(UINT code, BOOL bModifier, BOOL bCompact) {
    if (bModifier) {
        if (code == 2) return L"Ctrl";
        if (code == 1) return L"Alt";
        return bCompact ? L"Ctrl+Alt" : L"Ctrl + Alt";
    }
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return CString(static_cast<wchar_t>(code));
    if (code >= kVkF1 && code <= kVkF12) return CString::FormatNew(L"F%d", static_cast<int>(code - kVkF1 + 1));
    return CString();
}

CString CRecOption_Hotkey::FormatHotKey(UINT modifiers, UINT vk, BOOL bCompact) {
    CString mod = GetKeyName(modifiers, TRUE, bCompact);
    CString key = GetKeyName(vk, FALSE, bCompact);
    return CString::FormatNew(bCompact ? L"%s+%s" : L"%s + %s", mod.c_str(), key.c_str());
}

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

CString CRecOption_RecSource::LineChecksText(const std::vector<CString>& names, const std::vector<int>& ticks) {
    CString out;
    for (size_t i = 0; i < names.size() && i < ticks.size(); ++i) {
        if (!ticks[i]) continue;
        out += L'|';
        for (const wchar_t c : names[i]) {
            if (c == L'|' || c == L'\\') out += L'\\';
            out += c;
        }
    }
    return out.IsEmpty() ? CString(L"|") : out;
}

bool CRecOption_RecSource::LineChecksOf(const CString& text, const std::vector<CString>& names,
                                        std::vector<int>& ticks) {
    ticks.assign(names.size(), 0);
    if (text.IsEmpty() || text[0] != L'|') return false;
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
    if (text.size() == 1) stored.clear();  // "|": none ticked
    for (size_t i = 0; i < names.size(); ++i)
        ticks[i] = std::find(stored.begin(), stored.end(), names[i]) != stored.end() ? 1 : 0;
    return true;
}

std::vector<int> CRecOption_RecSource::LineChecksAfterChange(const CString& text, const std::vector<CString>& before,
                                                             const std::vector<CString>& now,
                                                             const std::vector<int>& marks) {
    std::vector<int> ticks;
    LineChecksOf(text, now, ticks);
    for (size_t i = 0; i < now.size(); ++i)
        if (std::find(before.begin(), before.end(), now[i]) != before.end())
            ticks[i] = i < marks.size() && marks[i] ? 1 : 0;
    return ticks;
}
