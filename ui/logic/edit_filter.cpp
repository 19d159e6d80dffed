/*
 * Applies EditFilter's rules to single typed characters and to text that arrives in a run.
 * FilterSegment passes each character of a run through AcceptTyped with its neighbours.
 * FilterChange finds the changed run by stripping the common prefix and suffix of the old and new
 * texts, so only that run is filtered.
 */
#include "ui/logic/edit_filter.h"

namespace {

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

bool EditFilter::IsFileNameBreaker(wchar_t ch) {
    return ch == L'"' || ch == L'/' || ch == L'<' || ch == L'>' || ch == L'|' || ch == L'\\';
}

bool EditFilter::AcceptTyped(wchar_t ch, wchar_t prev, wchar_t next, wchar_t* out) const {
    if (!inputEnabled) return false;
    // Upper-casing happens first, so the file-name check and the mode test the capital letter.
    if (upperCase && ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
    if (fileNameFilter) {
        if (IsFileNameBreaker(ch)) return false;
        // A dot is refused next to another dot on either side.
        if (ch == L'.' && (prev == L'.' || next == L'.')) return false;
    }
    bool ok;
    switch (inputMode) {
        case EDIT_ANY: ok = true; break;
        // Backspace passes in the restricted modes too, so deleting still works.
        case EDIT_DIGITS: ok = IsAsciiDigit(ch) || ch == L'\b'; break;
        case EDIT_LETTERS: ok = IsAsciiLetter(ch) || ch == L'\b'; break;
        case EDIT_ALNUM: ok = IsAsciiDigit(ch) || IsAsciiLetter(ch) || ch == L'\b'; break;
        default: ok = false; break;
    }
    if (ok && out) *out = ch;
    return ok;
}

namespace {

CString FilterSegment(const EditFilter& f, const CString& segment, wchar_t prev, wchar_t next) {
    CString out;
    for (size_t i = 0; i < segment.size(); ++i) {
        wchar_t ch = segment[i];
        // A pasted backspace is no edit.
        if (ch == L'\b') continue;
        wchar_t before = out.IsEmpty() ? prev : out.back();
        // Only the run's last character sees the text after it. Earlier characters are checked
        // against their successor when that successor arrives as `before`; e.g. a pasted ".."
        // keeps one dot.
        wchar_t after = i + 1 < segment.size() ? 0 : next;
        wchar_t put = 0;
        if (f.AcceptTyped(ch, before, after, &put)) out += put;
    }
    return out;
}

}  // namespace

CString EditFilter::FilterText(const CString& text) const {
    if (!inputEnabled) return CString();
    return FilterSegment(*this, text, 0, 0);
}

CString EditFilter::FilterChange(const CString& before, const CString& after, int* caret) const {
    if (!inputEnabled) {
        // While input is blocked the change is undone and the caret goes to the end.
        if (caret) *caret = before.GetLength();
        return before;
    }
    size_t p = 0;
    while (p < before.size() && p < after.size() && before[p] == after[p]) ++p;
    size_t s = 0;
    // The suffix never overlaps the prefix. For example, "ab" to "a12b" gives prefix "a", suffix
    // "b" and inserted "12".
    while (s < before.size() - p && s < after.size() - p &&
           before[before.size() - 1 - s] == after[after.size() - 1 - s])
        ++s;
    CString prefix = after.Left(static_cast<int>(p));
    CString inserted = after.Mid(static_cast<int>(p), static_cast<int>(after.size() - p - s));
    CString suffix = after.Right(static_cast<int>(s));
    CString kept = FilterSegment(*this, inserted, prefix.IsEmpty() ? 0 : prefix.back(),
                                 suffix.IsEmpty() ? 0 : suffix.front());
    // The caret lands after what survived; e.g. "1" from "12" in digits mode puts the caret at 2.
    if (caret) *caret = prefix.GetLength() + kept.GetLength();
    return prefix + kept + suffix;
}
