/*
 * Implements CString's operations over std::wstring, plus a printf-style formatter that reads
 * class-library wide formats itself. Int positions and counts pass through Clamp, so out-of-range
 * values shrink to the string's bounds instead of throwing. Formatting goes from FormatRaw to
 * FormatV to FormatInto. FormatInto walks the format, parses each conversion into a Conv with
 * ParseFieldSize and then ParseLength, and hands it to AppendConversion. That routes numbers
 * through snprintf and strings and characters through Pad. TranslateWideFormat stands apart: it
 * rewrites a format's text for the C library rather than formatting anything.
 */
#include "platform/cstring.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/text.h"

namespace {

// Maps an int position or count into 0..hi; negative values become 0, so Left(-3) is empty rather
// than an error.
size_t Clamp(int v, size_t hi) {
    if (v < 0) return 0;
    return std::min(static_cast<size_t>(v), hi);
}

// The NUL test matters because wcschr also finds the set's terminator, which would make an
// embedded L'\0' count as a member of every set.
bool InSet(wchar_t c, const wchar_t* set) {
    return set && std::wcschr(set, c) != nullptr && c != L'\0';
}

}  // namespace

// For example, "hello".Left(9) clamps to 5 and returns the whole string.
CString CString::Left(int n) const { return CString(substr(0, Clamp(n, size()))); }

// For example, "hello".Right(2) gives k = 2 and substr(3), which is "lo"; k never exceeds size(),
// so the subtraction cannot wrap.
CString CString::Right(int n) const {
    size_t k = Clamp(n, size());
    return CString(substr(size() - k));
}

CString CString::Mid(int first) const {
    size_t f = Clamp(first, size());
    return CString(substr(f));
}

// f is clamped first, so size() - f cannot underflow; "hello".Mid(3, 10) gives f = 3 and k =
// min(10, 2) = 2, which is "lo".
CString CString::Mid(int first, int n) const {
    size_t f = Clamp(first, size());
    size_t k = Clamp(n, size() - f);
    return CString(substr(f, k));
}

// A start at or past the end returns -1 without searching, since no character can be found there.
int CString::Find(wchar_t c, int start) const {
    if (start < 0 || static_cast<size_t>(start) >= size()) return -1;
    size_t p = find(c, static_cast<size_t>(start));
    return p == npos ? -1 : static_cast<int>(p);
}

// Unlike the character form, start == size() is accepted, so an empty s is found at the end.
int CString::Find(const wchar_t* s, int start) const {
    if (!s || start < 0 || static_cast<size_t>(start) > size()) return -1;
    size_t p = find(s, static_cast<size_t>(start));
    return p == npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(wchar_t c) const {
    size_t p = rfind(c);
    return p == npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const wchar_t* set) const {
    if (!set) return -1;
    size_t p = find_first_of(set);
    return p == npos ? -1 : static_cast<int>(p);
}

CString& CString::MakeLower() {
    for (auto& c : *this) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return *this;
}

CString& CString::MakeUpper() {
    for (auto& c : *this) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(begin(), end());
    return *this;
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < size() && std::iswspace(static_cast<wint_t>((*this)[i]))) ++i;
    erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = size();
    while (n > 0 && std::iswspace(static_cast<wint_t>((*this)[n - 1]))) --n;
    erase(n);
    return *this;
}

// Trimming the right first leaves fewer characters for the left erase to shift; the result is the
// same either way.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

// A null set trims nothing, because InSet is false for every character.
CString& CString::TrimLeft(const wchar_t* set) {
    size_t i = 0;
    while (i < size() && InSet((*this)[i], set)) ++i;
    erase(0, i);
    return *this;
}

CString& CString::TrimRight(const wchar_t* set) {
    size_t n = size();
    while (n > 0 && InSet((*this)[n - 1], set)) --n;
    erase(n);
    return *this;
}

CString& CString::Trim(const wchar_t* set) { return TrimRight(set).TrimLeft(set); }

CString& CString::TrimLeft(wchar_t c) {
    wchar_t set[2] = {c, L'\0'};
    return TrimLeft(set);
}

CString& CString::TrimRight(wchar_t c) {
    wchar_t set[2] = {c, L'\0'};
    return TrimRight(set);
}

CString& CString::Trim(wchar_t c) { return TrimRight(c).TrimLeft(c); }

// An empty pattern returns 0 because it would match at every position. Scanning resumes after the
// inserted text, so replacing "a" with "aa" in "aa" makes 2 replacements instead of looping
// forever.
int CString::Replace(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from) return 0;
    std::wstring_view f(from);
    std::wstring_view t(to ? to : L"");
    int count = 0;
    size_t pos = 0;
    while ((pos = find(f.data(), pos, f.size())) != npos) {
        replace(pos, f.size(), t.data(), t.size());
        pos += t.size();
        ++count;
    }
    return count;
}

int CString::Replace(wchar_t from, wchar_t to) {
    int count = 0;
    for (auto& c : *this)
        if (c == from) {
            c = to;
            ++count;
        }
    return count;
}

// Returns how many characters were removed, found from the difference in length.
int CString::Remove(wchar_t c) {
    size_t before = size();
    erase(std::remove(begin(), end(), c), end());
    return static_cast<int>(before - size());
}

// Returns the new length; an index past the end appends and a negative index prepends.
int CString::Insert(int index, const wchar_t* s) {
    insert(Clamp(index, size()), s ? s : L"");
    return GetLength();
}

int CString::Insert(int index, wchar_t c) {
    insert(Clamp(index, size()), 1, c);
    return GetLength();
}

// Returns the new length; for example, "hello".Delete(1, 2) leaves "hlo" and returns 3.
int CString::Delete(int index, int count) {
    size_t i = Clamp(index, size());
    erase(i, Clamp(count, size() - i));
    return GetLength();
}

int CString::Compare(const wchar_t* s) const { return std::wcscmp(c_str(), s ? s : L""); }

// Compares the lowered characters one position at a time. When one string ends first, its lowered
// NUL differs from the other's character and decides the order; 0 is returned only when both reach
// NUL together.
int CString::CompareNoCase(const wchar_t* s) const {
    const wchar_t* a = c_str();
    const wchar_t* b = s ? s : L"";
    for (;; ++a, ++b) {
        wint_t ca = std::towlower(static_cast<wint_t>(*a));
        wint_t cb = std::towlower(static_cast<wint_t>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// Only rewrites text and reads no arguments. For example, "%I64d" becomes "%lld", "%s" becomes
// "%ls", "%S" becomes "%s", "%ws" becomes "%ls", "%I32d" becomes "%d" and "%Iu" becomes "%zu".
std::wstring TranslateWideFormat(const wchar_t* fmt) {
    std::wstring out;
    if (!fmt) return out;
    for (const wchar_t* p = fmt; *p; ++p) {
        out.push_back(*p);
        if (*p != L'%') continue;
        ++p;
        // A lone '%' at the end has already been copied; the break stops the loop from stepping
        // past the terminator.
        if (!*p) break;
        if (*p == L'%') {
            out.push_back(L'%');
            continue;
        }
        // flags, width, precision
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out.push_back(*p++);
        // length modifiers the class library knew: I64, I32, I, w, h, l, ll
        bool explicitLength = false;
        if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
            out += L"ll";
            p += 3;
            explicitLength = true;
        } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
            p += 3;
        } else if (p[0] == L'I') {
            out.push_back(L'z');
            ++p;
            explicitLength = true;
        } else if (p[0] == L'w') {
            out.push_back(L'l');
            ++p;
            explicitLength = true;
        } else {
            while (*p && std::wcschr(L"hlLqjzt", *p)) {
                out.push_back(*p++);
                explicitLength = true;
            }
        }
        // A format that ends inside a conversion keeps the text copied so far.
        if (!*p) break;
        switch (*p) {
            case L's':
            case L'c':
                // With no length modifier, %s and %c gain 'l' so that the C library reads wide
                // arguments, which matches this convention.
                if (!explicitLength) out.push_back(L'l');
                out.push_back(*p);
                break;
            case L'S':
                out.push_back(L's');  // narrow string
                break;
            case L'C':
                out.push_back(L'c');
                break;
            default:
                out.push_back(*p);
        }
    }
    return out;
}

namespace {

// One conversion of a format, as parsed.
struct Conv {
    // Each flag appears at most once; a width or precision of -1 means none was given.
    std::string flags;  // of "-+ #0"
    int width = -1;
    int precision = -1;
    enum Len { None, HH, H, L, LL, BigL, J, Z, T } len = None;
    bool wideForced = false;    // l or w before s/c/S/C
    bool narrowForced = false;  // h before s/c/S/C
};

// For example, width 5 and text "ab" give "   ab", or "ab   " with the '-' flag; text longer than
// the width is never cut.
void Pad(CString& out, std::wstring_view text, const Conv& cv) {
    size_t w = cv.width > 0 ? static_cast<size_t>(cv.width) : 0;
    bool left = cv.flags.find('-') != std::string::npos;
    if (!left && text.size() < w) out.append(w - text.size(), L' ');
    out.append(text);
    if (left && text.size() < w) out.append(w - text.size(), L' ');
}

// Formats one number with the C library into plain ASCII.
template <class T>
void AppendNumber(CString& out, const Conv& cv, const char* lenText, wchar_t conv, T value) {
    // Rebuilds a narrow C format from the parsed parts; flags "0", width 5, lenText "ll" and conv
    // 'd' give "%05lld".
    std::string f = "%" + cv.flags;
    if (cv.width >= 0) f += std::to_string(cv.width);
    if (cv.precision >= 0) {
        f += '.';
        f += std::to_string(cv.precision);
    }
    f += lenText;
    f.push_back(static_cast<char>(conv));
    // The first call only measures the output. A result of 0 or less (empty output or an error)
    // appends nothing.
    int n = std::snprintf(nullptr, 0, f.c_str(), value);
    if (n <= 0) return;
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), f.c_str(), value);
    // The number's text is ASCII, so each byte is widened on its own.
    for (int i = 0; i < n; ++i) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buf[static_cast<size_t>(i)])));
}

// The flags, width and precision of a conversion (p just past its '%');
// returns the first character after them.  A '*' takes its value from the
// arguments.
const wchar_t* ParseFieldSize(const wchar_t* p, Conv& cv, va_list* ap) {
    while (*p && std::wcschr(L"-+ #0", *p)) {
        if (cv.flags.find(static_cast<char>(*p)) == std::string::npos) cv.flags.push_back(static_cast<char>(*p));
        ++p;
    }
    // A negative '*' width means left-justify with its absolute value, as in printf; INT_MIN maps
    // to INT_MAX because negating it would overflow.
    if (*p == L'*') {
        int w = va_arg(*ap, int);
        if (w < 0) {
            if (cv.flags.find('-') == std::string::npos) cv.flags.push_back('-');
            w = w == INT_MIN ? INT_MAX : -w;
        }
        cv.width = w;
        ++p;
    } else {
        while (*p >= L'0' && *p <= L'9') {
            // The cap before multiplying keeps a long run of digits within int range; at most
            // 1000000009.
            cv.width = std::min(cv.width < 0 ? 0 : cv.width, 100000000) * 10 + (*p - L'0');
            ++p;
        }
    }
    if (*p != L'.') return p;
    ++p;
    // A '.' with no digits means precision 0.
    cv.precision = 0;
    if (*p == L'*') {
        int pr = va_arg(*ap, int);
        // A negative '*' precision counts as none given.
        cv.precision = pr < 0 ? -1 : pr;
        return p + 1;
    }
    while (*p >= L'0' && *p <= L'9') {
        cv.precision = std::min(cv.precision, 100000000) * 10 + (*p - L'0');
        ++p;
    }
    return p;
}

// The length modifier at p, the class library's spellings included;
// returns the first character after it.
const wchar_t* ParseLength(const wchar_t* p, Conv& cv) {
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        cv.len = Conv::LL;
        return p + 3;
    }
    // I32 only names the default 32-bit size, so len stays None.
    if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') return p + 3;
    switch (*p) {
        case L'I': cv.len = Conv::Z; return p + 1;
        case L'h':
            cv.narrowForced = true;
            cv.len = p[1] == L'h' ? Conv::HH : Conv::H;
            return p[1] == L'h' ? p + 2 : p + 1;
        case L'l':
            cv.wideForced = true;
            cv.len = p[1] == L'l' ? Conv::LL : Conv::L;
            return p[1] == L'l' ? p + 2 : p + 1;
        // 'w' marks the argument wide but leaves len None, so %wd reads a plain int.
        case L'w': cv.wideForced = true; return p + 1;
        case L'q': cv.len = Conv::LL; return p + 1;
        case L'L': cv.len = Conv::BigL; return p + 1;
        case L'j': cv.len = Conv::J; return p + 1;
        case L'z': cv.len = Conv::Z; return p + 1;
        case L't': cv.len = Conv::T; return p + 1;
        default: return p;
    }
}

void AppendSigned(CString& out, const Conv& cv, va_list* ap) {
    switch (cv.len) {
        case Conv::L: AppendNumber(out, cv, "l", L'd', va_arg(*ap, long)); break;
        case Conv::LL: AppendNumber(out, cv, "ll", L'd', va_arg(*ap, long long)); break;
        case Conv::J: AppendNumber(out, cv, "j", L'd', va_arg(*ap, intmax_t)); break;
        case Conv::Z:
        // Both z and t read a ptrdiff_t here, printed with "t".
        case Conv::T: AppendNumber(out, cv, "t", L'd', va_arg(*ap, ptrdiff_t)); break;
        // short and signed char arguments arrive promoted to int, so they are read as int and then
        // narrowed to the requested width.
        case Conv::H: AppendNumber(out, cv, "", L'd', static_cast<int>(static_cast<short>(va_arg(*ap, int)))); break;
        case Conv::HH: AppendNumber(out, cv, "", L'd', static_cast<int>(static_cast<signed char>(va_arg(*ap, int)))); break;
        default: AppendNumber(out, cv, "", L'd', va_arg(*ap, int));
    }
}

void AppendUnsigned(CString& out, const Conv& cv, wchar_t conv, va_list* ap) {
    switch (cv.len) {
        case Conv::L: AppendNumber(out, cv, "l", conv, va_arg(*ap, unsigned long)); break;
        case Conv::LL: AppendNumber(out, cv, "ll", conv, va_arg(*ap, unsigned long long)); break;
        case Conv::J: AppendNumber(out, cv, "j", conv, va_arg(*ap, uintmax_t)); break;
        case Conv::Z:
        // Both z and t read a size_t here, printed with "z".
        case Conv::T: AppendNumber(out, cv, "z", conv, va_arg(*ap, size_t)); break;
        case Conv::H: AppendNumber(out, cv, "", conv, static_cast<unsigned>(static_cast<unsigned short>(va_arg(*ap, unsigned)))); break;
        case Conv::HH: AppendNumber(out, cv, "", conv, static_cast<unsigned>(static_cast<unsigned char>(va_arg(*ap, unsigned)))); break;
        default: AppendNumber(out, cv, "", conv, va_arg(*ap, unsigned));
    }
}

// In a wide format "%s" is wide and "%S" narrow; h and l/w force either.
void AppendString(CString& out, const Conv& cv, wchar_t conv, va_list* ap) {
    // For 's', h makes the argument narrow; for 'S', l or w makes it wide.
    const bool wide = conv == L's' ? !cv.narrowForced : cv.wideForced;
    std::wstring text;
    if (wide) {
        const wchar_t* ws = va_arg(*ap, const wchar_t*);
        if (!ws) ws = L"(null)";
        // wcsnlen stops at the precision, so a bounded wide argument need not be NUL-terminated
        // within that many characters. Narrow text is converted whole and then cut in wide
        // characters.
        size_t n = cv.precision >= 0 ? ::wcsnlen(ws, static_cast<size_t>(cv.precision)) : std::wcslen(ws);
        text.assign(ws, n);
    } else {
        const char* ns = va_arg(*ap, const char*);
        if (!ns) ns = "(null)";
        text = AnsiToWide(ns);
        if (cv.precision >= 0 && text.size() > static_cast<size_t>(cv.precision)) text.resize(static_cast<size_t>(cv.precision));
    }
    Pad(out, text, cv);
}

void AppendChar(CString& out, const Conv& cv, wchar_t conv, va_list* ap) {
    const bool wide = conv == L'c' ? !cv.narrowForced : cv.wideForced;
    std::wstring text;
    if (wide) {
        // A wide character arrives promoted to wint_t, a narrow one to int.
        text.push_back(static_cast<wchar_t>(va_arg(*ap, wint_t)));
    } else {
        char ch = static_cast<char>(va_arg(*ap, int));
        text = AnsiToWide(std::string_view(&ch, 1));
    }
    Pad(out, text, cv);
}

// One parsed conversion with its argument; spec is the conversion's text
// from its '%' to its conversion character, shown as written when the
// character is unknown.
void AppendConversion(CString& out, const Conv& cv, std::wstring_view spec, va_list* ap) {
    const wchar_t conv = spec.back();
    switch (conv) {
        case L'd':
        case L'i': AppendSigned(out, cv, ap); break;
        case L'u':
        case L'o':
        case L'x':
        case L'X': AppendUnsigned(out, cv, conv, ap); break;
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A':
            if (cv.len == Conv::BigL)
                AppendNumber(out, cv, "L", conv, va_arg(*ap, long double));
            else
                AppendNumber(out, cv, "", conv, va_arg(*ap, double));
            break;
        case L'p': {
            // Precision is dropped for %p, since the C library defines none for it.
            Conv plain = cv;
            plain.precision = -1;
            AppendNumber(out, plain, "", L'p', va_arg(*ap, void*));
            break;
        }
        case L's':
        case L'S': AppendString(out, cv, conv, ap); break;
        case L'c':
        case L'C': AppendChar(out, cv, conv, ap); break;
        // The argument is still read so that later conversions get their own arguments.
        case L'n':
            // Never written through: the argument is consumed and ignored.
            (void)va_arg(*ap, void*);
            break;
        // An unknown conversion reads no argument.
        default: out.append(spec);  // unknown conversion
    }
}

// For example, "%-5d|" with 42 gives "42   |". A trailing "%5" with no conversion character is
// kept as written.
void FormatInto(CString& out, const wchar_t* fmt, va_list args) {
    if (!fmt) return;
    va_list ap;
    va_copy(ap, args);
    for (const wchar_t* p = fmt; *p; ++p) {
        if (*p != L'%') {
            out.push_back(*p);
            continue;
        }
        const wchar_t* start = p;
        ++p;
        if (*p == L'%') {
            out.push_back(L'%');
            continue;
        }
        Conv cv;
        p = ParseLength(ParseFieldSize(p, cv, &ap), cv);
        // The break is needed: the loop's ++p would otherwise step past the terminator.
        if (!*p) {  // a format cut short: keep its text
            out.append(start);
            break;
        }
        AppendConversion(out, cv, std::wstring_view(start, static_cast<size_t>(p - start + 1)), &ap);
    }
    va_end(ap);
}

}  // namespace

// Builds into a separate string and swaps at the end. Arguments that point into this string's own
// text therefore stay valid while formatting runs; s.Format(L"%s!", s) works. On return the string
// is replaced whole.
void CString::FormatV(const wchar_t* fmt, va_list args) {
    CString r;
    va_list copy;
    va_copy(copy, args);
    FormatInto(r, fmt, copy);
    va_end(copy);
    swap(r);
}

void CString::FormatRaw(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

// Only grows the string, never shrinking it; the pointer stays valid until the string is next
// changed.
wchar_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) resize(static_cast<size_t>(minLength));
    return data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    // A negative length gives an empty string; otherwise the string is resized to exactly length
    // characters.
    resize(Clamp(length, static_cast<size_t>(length < 0 ? 0 : length)));
    return data();
}

// An explicit newLength can only shorten the string, because it is capped at the current size.
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        size_t n = find(L'\0');
        if (n != npos) resize(n);
    } else {
        resize(std::min(static_cast<size_t>(newLength), size()));
    }
}
