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

// The comments' UTF-8 of a wide text, up to its first zero character
// (WideToUtf8 of platform/text.h).
std::string Utf16ToUtf8(std::wstring_view text);

// Wide text of a comment's UTF-8 bytes, up to the first zero byte or the
// end of the view, malformed sequences taken by their lead byte
// (Utf8ToWide with Utf8Malformed::ByLeadByte, as stored files have always
// been read).
std::wstring Utf8ToUtf16(std::string_view bytes);

// One comment entry (nLength bytes, not zero-terminated) as NAME=value:
// the name up to and with the first '=' through the ANSI conversion, the
// rest through Utf8ToUtf16.  Without '=' the whole entry is the value.
// Nothing (or a length of 0 or less) gives an empty text.
std::wstring CommentEntryToWide(const BYTE* pEntry, int nLength);
