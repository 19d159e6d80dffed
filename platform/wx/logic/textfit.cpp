#include "platform/wx/logic/textfit.h"

#include <algorithm>

namespace vrwx {

namespace {

const wchar_t kEllipsis[] = L"\u2026";

// The text's lines, split at "\r\n", "\n" and "\r".
std::vector<CString> Paragraphs(const CString& text) {
    std::vector<CString> out;
    CString line;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            out.push_back(line);
            line.clear();
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            line += c;
        }
    }
    out.push_back(line);
    return out;
}

// Whether a text may fit a width at all: no character is narrower than a
// pixel, so a text of more characters than pixels never does (and is not
// measured, however long).
bool MayFit(const CString& text, int width) { return text.GetLength() <= width; }

// A word shown over at most this many lines before it is shortened.
constexpr size_t kWordLines = 4;

// The longest start of word (at least one character) no wider than width.
int LongestStartThatFits(const CString& word, int width, const TextMeasure& measure) {
    int lo = 1, hi = std::min(word.GetLength(), std::max(width, 1));
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (measure(word.Left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// A word wider than a line in pieces no wider than width, each ending
// after a folder separator where one stands in its second half.
std::vector<CString> BreakWord(CString word, int width, const TextMeasure& measure) {
    std::vector<CString> pieces;
    while (!word.empty()) {
        int n = (MayFit(word, width) && measure(word) <= width) ? word.GetLength()
                                                                 : LongestStartThatFits(word, width, measure);
        if (n < word.GetLength()) {
            const size_t sep = word.Left(n).find_last_of(L"/\\");
            if (sep != std::wstring::npos && static_cast<int>(sep) + 1 > n / 2) n = static_cast<int>(sep) + 1;
        }
        pieces.push_back(word.Left(n));
        word = word.Mid(n);
    }
    return pieces;
}

// A word wider than a line over up to kWordLines lines; one longer than
// that is shortened in its middle until it takes no more.
std::vector<CString> WordLines(const CString& word, int width, const TextMeasure& measure) {
    const int most = static_cast<int>(kWordLines) * width;
    if (MayFit(word, most)) {
        std::vector<CString> pieces = BreakWord(word, width, measure);
        if (pieces.size() <= kWordLines) return pieces;
    }
    for (int budget = most;; budget -= std::max(width / 2, 1)) {
        std::vector<CString> pieces = BreakWord(ShortenInMiddle(word, budget, measure), width, measure);
        if (pieces.size() <= kWordLines || budget <= width) return pieces;
    }
}

}  // namespace

CString ShortenInMiddle(const CString& word, int width, const TextMeasure& measure) {
    if (MayFit(word, width) && measure(word) <= width) return word;
    // The most characters kept, half from the start and half from the end
    // (no character is narrower than a pixel).
    auto form = [&](int kept) { return word.Left((kept + 1) / 2) + kEllipsis + word.Right(kept / 2); };
    int lo = 0, hi = std::min(word.GetLength() - 1, std::max(width, 0));
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (measure(form(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return form(lo);
}

std::vector<CString> WrapToWidth(const CString& text, int width, const TextMeasure& measure) {
    width = std::max(width, 1);
    std::vector<CString> out;
    for (const CString& paragraph : Paragraphs(text)) {
        CString line;
        bool started = false;
        size_t pos = 0;
        while (true) {
            const size_t space = paragraph.find(L' ', pos);
            const CString word = paragraph.substr(pos, space == std::wstring::npos ? std::wstring::npos : space - pos);
            if (started && MayFit(word, width) && measure(line + L" " + word) <= width) {
                line += L" " + word;
            } else {
                if (started) out.push_back(line);
                if (MayFit(word, width) && measure(word) <= width) {
                    line = word;
                } else {
                    std::vector<CString> pieces = WordLines(word, width, measure);
                    line = pieces.back();
                    pieces.pop_back();
                    out.insert(out.end(), pieces.begin(), pieces.end());
                }
                started = true;
            }
            if (space == std::wstring::npos) break;
            pos = space + 1;
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace vrwx
