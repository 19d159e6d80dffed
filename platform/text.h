// Text conversions.  Inside the program text is wide (wchar_t, UTF-32 on
// Linux); at the system it is UTF-8.  The "ANSI code page" of the original
// design is UTF-8 here; reading falls back to Windows-1252 for byte runs
// that are not valid UTF-8, so old files written in that code page still
// read sensibly.  UTF-16 appears only at file formats that need it.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

// Wide to UTF-8, zero characters included.  A high and a low surrogate
// that stand together (UTF-16 held in wide characters) become their one
// character; characters that cannot be encoded (lone surrogates, values
// past U+10FFFF) become U+FFFD.
std::string WideToUtf8(std::wstring_view s);

// What UTF-8 decoding makes of bytes that are no valid UTF-8.
enum class Utf8Malformed {
    // Each byte of the run becomes its Windows-1252 character, so text
    // written in that code page reads sensibly.
    Windows1252,
    // The sequence is as long as its lead byte says (a stray continuation
    // byte takes one more byte), its continuation bytes' low six bits taken
    // as they stand; one cut short by the end gives U+FFFD, and a surrogate
    // spelled in three bytes followed by its partner (as older writers
    // stored characters past U+FFFF) gives their one character.  Malformed
    // text gives wrong characters, never an error: the reading of stored
    // comment text (see codecs/tagtext).
    ByLeadByte,
};

// UTF-8 to wide, zero bytes included; valid sequences read the same
// whichever way malformed ones are taken.
std::wstring Utf8ToWide(std::string_view s, Utf8Malformed malformed = Utf8Malformed::Windows1252);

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
