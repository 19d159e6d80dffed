/*
 * Builds the file paths for adding a numbered series of files in one batch, plus the preview text
 * and spin-button values that go with it. A series' folder, template, number range, step and codec
 * type index feed SeriesPaths and PreviewText. Both go through MakePath, which expands the
 * template for each number.
 */
#include "app/core/BatchAddName.h"

#include <cwctype>

#include "codecs/registry/FormatRegistry.h"

namespace batchadd {

CString ExtensionOf(int typeIndex) {
    const CodecEntry* row = FindCodec(typeIndex);
    return row ? CString(row->pszExtension) : CString();
}

// Each run of '#' becomes n, zero-padded to the run's length but never cut short. For example,
// "take##" with 7 gives "take07", and with 123 gives "take123". Any character from kDropped is
// left out.
CString ExpandTemplate(const CString& tmpl, int n) {
    static const wchar_t kDropped[] = L"\"/<>|:\\";
    CString out;
    const int len = tmpl.GetLength();
    for (int i = 0; i < len;) {
        const wchar_t c = tmpl[i];
        if (c == L'#') {
            int k = 0;
            while (i < len && tmpl[i] == L'#') ++i, ++k;
            CString digits = CString::FormatNew(L"%d", n);
            while (digits.GetLength() < k) digits = L"0" + digits;
            out += digits;
            continue;
        }
        bool dropped = false;
        for (const wchar_t* d = kDropped; *d; ++d) dropped = dropped || c == *d;
        if (!dropped) out += c;
        ++i;
    }
    return out;
}

CString MakePath(const CString& folderIn, const CString& tmpl, int n, const CString& extension) {
    CString folder = folderIn;
    // An empty folder becomes "/".
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != L'/') folder += L"/";
    CString ext = extension;
    ext.MakeLower();
    return folder + ExpandTemplate(tmpl, n) + L"." + ext;
}

std::vector<CString> SeriesPaths(const Series& s) {
    std::vector<CString> out;
    // A folder of two characters or fewer yields no paths.
    if (s.folder.GetLength() <= 2) return out;
    const CString ext = ExtensionOf(s.typeIndex);
    const long long step = s.step < 1 ? 1 : s.step;
    // n is a long long so that stepping past a `to` near the top of the int range cannot wrap the
    // loop.
    for (long long n = s.from; n <= s.to; n += step) out.push_back(MakePath(s.folder, s.tmpl, static_cast<int>(n), ext));
    return out;
}

CString PreviewText(const Series& s) {
    if (s.folder.GetLength() <= 2) return CString();
    const CString ext = ExtensionOf(s.typeIndex);
    const long long step = s.step < 1 ? 1 : s.step;
    // For example, from 1 to 10 with step 3 gives count 4 and numbers 1, 4, 7, 10. Only the first
    // three are listed, followed by "......".
    const long long count = s.to < s.from ? 0 : (static_cast<long long>(s.to) - s.from) / step + 1;
    const long long last = count > 4 ? s.from + 3 * step : s.to;
    std::vector<CString> paths;
    for (long long n = s.from; n <= last && paths.size() < 4; n += step)
        paths.push_back(MakePath(s.folder, s.tmpl, static_cast<int>(n), ext));
    CString text;
    for (size_t i = 0; i + 1 < paths.size(); ++i) text += paths[i] + L"\r\n";
    return text + L"......";
}

// A step of 0 counts as 1. For example, 1 to 1000 gives 1000, which is above 999, so
// AsksBeforeAdding asks.
UINT CountForQuestion(UINT from, UINT to, UINT step) { return (to - from) / (step ? step : 1) + 1; }

bool AsksBeforeAdding(UINT from, UINT to, UINT step) { return CountForQuestion(from, to, step) > 999; }

UINT SpinFrom(UINT from, int delta) {
    // Keeps from within 0..9999, wrapping at both ends. Any out-of-range value restarts at 0
    // before the step.
    long long v = from > 9999 ? 0 : from;
    v += delta > 0 ? 1 : -1;
    if (v > 9999) v = 0;
    if (v < 0) v = 9999;
    return static_cast<UINT>(v);
}

UINT SpinTo(UINT to, int delta) {
    // Keeps to within 1..9999, wrapping. For example, 0 is first read as 9999, so a step up gives
    // 1.
    long long v = to;
    if (v < 1) v = 9999;
    else if (v > 9999) v = 1;
    v += delta > 0 ? 1 : -1;
    if (v > 9999) v = 1;
    if (v < 1) v = 9999;
    return static_cast<UINT>(v);
}

UINT SpinStep(UINT step, int delta) {
    // Cycles the step through 1..9.
    long long v = static_cast<long long>(step) + (delta > 0 ? 1 : -1);
    if (v > 9) v = 1;
    if (v < 1) v = 9;
    return static_cast<UINT>(v);
}

}  // namespace batchadd
