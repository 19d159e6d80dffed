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

// File names are bytes: the system takes any bytes but '/' and NUL in a
// name, valid UTF-8 or not.  The program's paths are wide text that maps to
// those bytes and back exactly: valid UTF-8 reads as its characters, and
// each byte of an invalid run is carried as the private-use character
// U+EF00 + byte (U+EF80..U+EFFF).  A valid sequence that names one of those
// carrying characters itself is carried byte by byte too, so no two byte
// strings read alike.  PathFromUtf8 is for every path that comes from the
// system (a folder listing, a file chooser, the environment);
// PathToUtf8 for every path handed to it.
std::string PathToUtf8(std::wstring_view s);
std::wstring PathFromUtf8(std::string_view bytes);
// The longest beginning of name that takes at most maxBytes at the system
// (PathToUtf8), cut between characters: for names the program builds,
// which the system bounds to 255 bytes.
std::wstring FitPathBytes(std::wstring_view name, size_t maxBytes);

// The C runtime's wide atoi: leading blanks, an optional sign, then decimal
// digits up to the first other character.  Text that is no number gives 0;
// values beyond the int range saturate at INT_MAX / INT_MIN.
int _wtoi(const wchar_t* s);
inline int _wtoi(const std::wstring& s) { return _wtoi(s.c_str()); }
