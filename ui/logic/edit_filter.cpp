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
    if (upperCase && ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
    if (fileNameFilter) {
        if (IsFileNameBreaker(ch)) return false;
        if (ch == L'.' && (prev == L'.' || next == L'.')) return false;
    }
    bool ok;
    switch (inputMode) {
        case EDIT_ANY: ok = true; break;
        case EDIT_DIGITS: ok = IsAsciiDigit(ch) || ch == L'\b'; break;
        case EDIT_LETTERS: ok = IsAsciiLetter(ch) || ch == L'\b'; break;
        case EDIT_ALNUM: ok = IsAsciiDigit(ch) || IsAsciiLetter(ch) || ch == L'\b'; break;
        default: ok = false; break;
    }
    if (ok && out) *out = ch;
    return ok;
}

CString EditFilter::FilterText(const CString& text) const {
    if (!inputEnabled) return CString();
    CString out;
    for (wchar_t ch : text) {
        // A pasted backspace is no edit.
        if (ch == L'\b') continue;
        wchar_t prev = out.IsEmpty() ? 0 : out.back();
        wchar_t put = 0;
        if (AcceptTyped(ch, prev, 0, &put)) out += put;
    }
    return out;
}
