// Text conversions.  Inside the program text is wide (wchar_t, UTF-32 on
// Linux); at the system it is UTF-8.  The "ANSI code page" of the original
// design is UTF-8 here; reading falls back to Windows-1252 for byte runs
// that are not valid UTF-8, so old files written in that code page still
// read sensibly.  UTF-16 appears only at file formats that need it.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// Wide to UTF-8.  Characters that cannot be encoded (lone surrogates,
// values past U+10FFFF) become U+FFFD.
std::string WideToUtf8(std::wstring_view s);

// UTF-8 to wide; invalid sequences are decoded byte by byte as
// Windows-1252 instead of being dropped.
std::wstring Utf8ToWide(std::string_view s);

// Strictly UTF-8?  (No overlongs, no surrogates, nothing past U+10FFFF.)
bool IsValidUtf8(std::string_view s);

// The code page of the original design: "ANSI" is UTF-8 here.
inline std::string WideToAnsi(std::wstring_view s) { return WideToUtf8(s); }
inline std::wstring AnsiToWide(std::string_view s) { return Utf8ToWide(s); }

// Windows-1252 both ways; characters outside it become '?'.
std::wstring Cp1252ToWide(std::string_view s);
std::string WideToCp1252(std::wstring_view s);

// UTF-16 (surrogate pairs for characters past U+FFFF).
std::u16string WideToUtf16(std::wstring_view s);
std::wstring Utf16ToWide(std::u16string_view s);
// Little-endian bytes, as file formats store them.
std::string WideToUtf16LEBytes(std::wstring_view s);
std::wstring Utf16LEBytesToWide(std::string_view bytes);

// Convenience for the program's many file paths.
inline std::string PathToUtf8(std::wstring_view s) { return WideToUtf8(s); }

// The C runtime's wide atoi: leading blanks, an optional sign, then decimal
// digits up to the first other character.  Text that is no number gives 0;
// values beyond the int range saturate at INT_MAX / INT_MIN.
int _wtoi(const wchar_t* s);
inline int _wtoi(const std::wstring& s) { return _wtoi(s.c_str()); }
