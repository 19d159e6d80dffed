#include "platform/cstring.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

size_t Clamp(int v, size_t hi) {
    if (v < 0) return 0;
    return std::min(static_cast<size_t>(v), hi);
}

bool InSet(wchar_t c, const wchar_t* set) {
    return set && std::wcschr(set, c) != nullptr && c != L'\0';
}

}  // namespace

CString CString::Left(int n) const { return CString(substr(0, Clamp(n, size()))); }

CString CString::Right(int n) const {
    size_t k = Clamp(n, size());
    return CString(substr(size() - k));
}

CString CString::Mid(int first) const {
    size_t f = Clamp(first, size());
    return CString(substr(f));
}

CString CString::Mid(int first, int n) const {
    size_t f = Clamp(first, size());
    size_t k = Clamp(n, size() - f);
    return CString(substr(f, k));
}

int CString::Find(wchar_t c, int start) const {
    if (start < 0 || static_cast<size_t>(start) >= size()) return -1;
    size_t p = find(c, static_cast<size_t>(start));
    return p == npos ? -1 : static_cast<int>(p);
}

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

CString& CString::Trim() { return TrimRight().TrimLeft(); }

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

int CString::Remove(wchar_t c) {
    size_t before = size();
    erase(std::remove(begin(), end(), c), end());
    return static_cast<int>(before - size());
}

int CString::Insert(int index, const wchar_t* s) {
    insert(Clamp(index, size()), s ? s : L"");
    return GetLength();
}

int CString::Insert(int index, wchar_t c) {
    insert(Clamp(index, size()), 1, c);
    return GetLength();
}

int CString::Delete(int index, int count) {
    size_t i = Clamp(index, size());
    erase(i, Clamp(count, size() - i));
    return GetLength();
}

int CString::Compare(const wchar_t* s) const { return std::wcscmp(c_str(), s ? s : L""); }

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

std::wstring TranslateWideFormat(const wchar_t* fmt) {
    std::wstring out;
    if (!fmt) return out;
    for (const wchar_t* p = fmt; *p; ++p) {
        out.push_back(*p);
        if (*p != L'%') continue;
        ++p;
        if (*p == L'%') {
            out.push_back(L'%');
            continue;
        }
        // flags, width, precision
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out.push_back(*p++);
        // length modifiers the class library knew: I64, I32, h, l, ll
        bool explicitLength = false;
        if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
            out += L"ll";
            p += 3;
            explicitLength = true;
        } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
            p += 3;
        } else {
            while (*p && std::wcschr(L"hlLqjzt", *p)) {
                out.push_back(*p++);
                explicitLength = true;
            }
        }
        if (!*p) break;
        switch (*p) {
            case L's':
            case L'c':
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

void CString::FormatV(const wchar_t* fmt, va_list args) {
    std::wstring f = TranslateWideFormat(fmt);
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list copy;
        va_copy(copy, args);
        int n = std::vswprintf(buf.data(), buf.size(), f.c_str(), copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < buf.size()) {
            assign(buf.data(), static_cast<size_t>(n));
            return;
        }
        if (buf.size() > (1u << 24)) {  // a format that cannot be expanded
            clear();
            return;
        }
        buf.resize(buf.size() * 4);
    }
}

void CString::Format(const wchar_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const wchar_t* fmt, ...) {
    CString tail;
    va_list args;
    va_start(args, fmt);
    tail.FormatV(fmt, args);
    va_end(args);
    append(tail);
}

CString CString::FormatNew(const wchar_t* fmt, ...) {
    CString r;
    va_list args;
    va_start(args, fmt);
    r.FormatV(fmt, args);
    va_end(args);
    return r;
}

wchar_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) resize(static_cast<size_t>(minLength));
    return data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    resize(Clamp(length, static_cast<size_t>(length < 0 ? 0 : length)));
    return data();
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        size_t n = find(L'\0');
        if (n != npos) resize(n);
    } else {
        resize(std::min(static_cast<size_t>(newLength), size()));
    }
}
