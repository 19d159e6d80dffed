// The string type of the whole program.
//
// CString is std::wstring with the operations the class library's string
// offered (Left, Mid, Find, Format, ...), so code can use either style.
// Positions and lengths are int, as in the class library; a position past
// the end is clamped rather than thrown about.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/wintypes.h"

class CString : public std::wstring {
public:
    CString() = default;
    CString(const wchar_t* s) : std::wstring(s ? s : L"") {}
    CString(const wchar_t* s, int n) : std::wstring(s ? s : L"", s && n > 0 ? static_cast<size_t>(n) : 0) {}
    CString(wchar_t c, int n = 1) : std::wstring(n > 0 ? static_cast<size_t>(n) : 0, c) {}
    CString(const std::wstring& s) : std::wstring(s) {}
    CString(std::wstring&& s) : std::wstring(std::move(s)) {}
    CString(std::wstring_view s) : std::wstring(s) {}

    CString& operator=(const wchar_t* s) {
        assign(s ? s : L"");
        return *this;
    }
    CString& operator=(const std::wstring& s) {
        assign(s);
        return *this;
    }
    CString& operator=(wchar_t c) {
        assign(1, c);
        return *this;
    }

    explicit operator const wchar_t*() const { return c_str(); }
    const wchar_t* GetString() const { return c_str(); }

    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    void Empty() { clear(); }
    wchar_t GetAt(int i) const { return (i >= 0 && i < GetLength()) ? (*this)[static_cast<size_t>(i)] : L'\0'; }
    void SetAt(int i, wchar_t c) {
        if (i >= 0 && i < GetLength()) (*this)[static_cast<size_t>(i)] = c;
    }

    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int n) const;

    // -1 when not found.
    int Find(wchar_t c, int start = 0) const;
    int Find(const wchar_t* s, int start = 0) const;
    int ReverseFind(wchar_t c) const;
    int FindOneOf(const wchar_t* set) const;

    CString& MakeLower();
    CString& MakeUpper();
    CString& MakeReverse();
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(wchar_t c);
    CString& TrimLeft(wchar_t c);
    CString& TrimRight(wchar_t c);
    CString& Trim(const wchar_t* set);
    CString& TrimLeft(const wchar_t* set);
    CString& TrimRight(const wchar_t* set);

    // Number of replacements made.
    int Replace(const wchar_t* from, const wchar_t* to);
    int Replace(wchar_t from, wchar_t to);
    int Remove(wchar_t c);
    int Insert(int index, const wchar_t* s);
    int Insert(int index, wchar_t c);
    int Delete(int index, int count = 1);

    int Compare(const wchar_t* s) const;
    int CompareNoCase(const wchar_t* s) const;

    // printf-style formatting with the class library's conventions: in a
    // wide format "%s" and "%c" take wide arguments, "%S" and "%C" narrow
    // ones (narrow text is UTF-8, read as Windows-1252 where it is not);
    // %I64d, %I64u, %I32d, %Iu, %ws, %hs, %ls are understood; %n writes
    // nothing.  String objects (CString, std::wstring, std::string) may be
    // passed as they are: they go over as their text pointers.
    template <class... A>
    void Format(const wchar_t* fmt, const A&... args) {
        FormatRaw(fmt, FormatArg(args)...);
    }
    template <class... A>
    void AppendFormat(const wchar_t* fmt, const A&... args) {
        CString tail;
        tail.FormatRaw(fmt, FormatArg(args)...);
        append(tail);
    }
    template <class... A>
    static CString FormatNew(const wchar_t* fmt, const A&... args) {
        CString r;
        r.FormatRaw(fmt, FormatArg(args)...);
        return r;
    }
    // The C-variadic forms: plain values and pointers only.
    void FormatRaw(const wchar_t* fmt, ...);
    void FormatV(const wchar_t* fmt, va_list args);

    // Writable buffer of at least minLength characters; ReleaseBuffer cuts
    // the string at its first NUL (or at newLength when given).
    wchar_t* GetBuffer(int minLength = 0);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    template <class T>
    static auto FormatArg(const T& v) {
        if constexpr (std::is_base_of_v<std::wstring, T> || std::is_same_v<T, std::string>) {
            return v.c_str();
        } else if constexpr (std::is_array_v<T>) {
            return static_cast<const std::remove_extent_t<T>*>(v);
        } else {
            static_assert(std::is_trivially_copyable_v<T>, "Format takes numbers, pointers and strings");
            return v;
        }
    }
};

// Turns a format of the class library's convention into the C library's.
std::wstring TranslateWideFormat(const wchar_t* fmt);

inline CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r.append(b);
    return r;
}
// Mixed with a plain std::wstring (which would otherwise be ambiguous).
inline CString operator+(const CString& a, const std::wstring& b) {
    CString r(a);
    r.append(b);
    return r;
}
inline CString operator+(const std::wstring& a, const CString& b) {
    CString r(a);
    r.append(b);
    return r;
}
inline CString operator+(const CString& a, const wchar_t* b) {
    CString r(a);
    r.append(b ? b : L"");
    return r;
}
inline CString operator+(const wchar_t* a, const CString& b) {
    CString r(a);
    r.append(b);
    return r;
}
inline CString operator+(const CString& a, wchar_t b) {
    CString r(a);
    r.push_back(b);
    return r;
}
inline CString operator+(wchar_t a, const CString& b) {
    CString r(a);
    r.append(b);
    return r;
}
