// Tag text between the program's wide strings and the bytes the codec
// libraries store.
//
// Wide strings hold one code point per wchar_t.  FLAC comments are UTF-8;
// OGG Vorbis comments, vendor strings and the names of comment entries go
// through the ANSI conversions of platform/text.h (WideToAnsi, AnsiToWide:
// UTF-8 out, UTF-8 in with a Windows-1252 fallback for old files).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

// UTF-8 of a wide text: one sequence of one to four bytes per code point.
// A high and low surrogate that stand together (UTF-16 held in wide
// characters) become their one code point; a lone surrogate or a value
// past U+10FFFF becomes U+FFFD.  Stops at the first zero character.
std::string Utf16ToUtf8(std::wstring_view text);

// Wide text of UTF-8 bytes, up to the first zero byte or the end of the
// view.  The lead byte decides the sequence's length and continuation
// bytes are not checked, so malformed input gives wrong characters, never
// an error; a sequence cut short by the end gives U+FFFD.  Two three-byte
// surrogates in a row (as older writers stored characters past U+FFFF)
// give their one code point.
std::wstring Utf8ToUtf16(std::string_view bytes);

// One comment entry (nLength bytes, not zero-terminated) as NAME=value:
// the name up to and with the first '=' through the ANSI conversion, the
// rest through Utf8ToUtf16.  Without '=' the whole entry is the value.
// Nothing (or a length of 0 or less) gives an empty text.
std::wstring CommentEntryToWide(const BYTE* pEntry, int nLength);
