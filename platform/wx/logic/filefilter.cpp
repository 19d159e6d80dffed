/*
 * Turns the class library's '|'-separated filter strings into the toolkit's wildcard strings,
 * making each pattern match either letter case. It also converts filter indices between 1-based
 * and 0-based counting and picks the chooser mode from the dialog flags.
 */
#include "platform/wx/logic/filefilter.h"

#include "platform/wx/winconst.h"

namespace vrwx {

namespace {

std::wstring Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == L' ' || s[b] == L'\t')) ++b;
    while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t')) --e;
    return std::wstring(s.substr(b, e - b));
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(std::wstring_view filter) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    // Pieces are collected in description/pattern order. An empty piece in the description slot
    // ends the list, while one in the pattern slot is kept. For example, "A||B|*.b" gives "A", "",
    // "B", "*.b", and entry A is later dropped for having no patterns.
    while (start <= filter.size()) {
        size_t bar = filter.find(L'|', start);
        if (bar == std::wstring_view::npos) {
            if (start < filter.size()) parts.emplace_back(filter.substr(start));
            break;
        }
        std::wstring_view piece = filter.substr(start, bar - start);
        // "||" ends the list.
        if (piece.empty() && parts.size() % 2 == 0) break;
        parts.emplace_back(piece);
        start = bar + 1;
    }
    std::vector<FileFilterEntry> out;
    // The i + 1 bound drops a final description that has no pattern piece.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry e;
        e.description = parts[i];
        std::wstring_view pats = parts[i + 1];
        size_t p = 0;
        // " *.mp3 ; ;*.wav" yields "*.mp3" and "*.wav": blank patterns are skipped.
        while (p <= pats.size()) {
            size_t semi = pats.find(L';', p);
            std::wstring one = Trim(pats.substr(p, semi == std::wstring_view::npos ? std::wstring_view::npos : semi - p));
            if (!one.empty()) e.patterns.push_back(one);
            if (semi == std::wstring_view::npos) break;
            p = semi + 1;
        }
        if (!e.patterns.empty()) out.push_back(std::move(e));
    }
    return out;
}

// Text between '[' and the next ']' is copied unchanged, so existing classes are not expanded
// twice. Only ASCII letters are doubled; other characters pass through.
std::wstring CaseInsensitivePattern(std::wstring_view pattern) {
    std::wstring out;
    bool inClass = false;
    for (wchar_t c : pattern) {
        if (inClass) {
            out += c;
            if (c == L']') inClass = false;
            continue;
        }
        if (c == L'[') {
            inClass = true;
            out += c;
        } else if (c >= L'a' && c <= L'z') {
            out += L'[';
            out += c;
            out += static_cast<wchar_t>(c - L'a' + L'A');
            out += L']';
        } else if (c >= L'A' && c <= L'Z') {
            out += L'[';
            out += static_cast<wchar_t>(c - L'A' + L'a');
            out += c;
            out += L']';
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring ToWxWildcard(const std::vector<FileFilterEntry>& entries) {
    if (entries.empty()) return L"All files|*";
    std::wstring out;
    for (const FileFilterEntry& e : entries) {
        if (!out.empty()) out += L'|';
        out += e.description;
        out += L'|';
        for (size_t i = 0; i < e.patterns.size(); ++i) {
            if (i) out += L';';
            out += CaseInsensitivePattern(e.patterns[i]);
        }
    }
    return out;
}

// An index of 2 gives 1, while 0, or 3 with only two filters, gives 0.
int WxFilterIndexFromOfn(DWORD ofnIndex, size_t filterCount) {
    if (ofnIndex == 0 || filterCount == 0) return 0;
    if (ofnIndex > filterCount) return 0;
    return static_cast<int>(ofnIndex) - 1;
}

// A negative toolkit index (no selection) maps to the first filter.
DWORD OfnFilterIndexFromWx(int wxIndex) { return wxIndex < 0 ? 1u : static_cast<DWORD>(wxIndex) + 1u; }

// An open dialog without OFN_FILEMUSTEXIST gets Save mode, unless OFN_ALLOWMULTISELECT is set,
// which gives OpenMultiple.
FileChooserMode ChooseFileMode(bool openDialog, DWORD flags) {
    if (!openDialog) return FileChooserMode::Save;
    bool multi = (flags & OFN_ALLOWMULTISELECT) != 0;
    if (flags & OFN_FILEMUSTEXIST) return multi ? FileChooserMode::OpenMultiple : FileChooserMode::Open;
    return multi ? FileChooserMode::OpenMultiple : FileChooserMode::Save;
}

}  // namespace vrwx
