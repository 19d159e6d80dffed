// What the parts of the WMA codec library share: the genre names, the tag
// attributes of this build, reading an attribute as text, the container
// type of a path and the library's message boxes.
#pragma once

#include <string>

#include "asfcodec/WmaCodecApi.h"
#include "platform/tagrecord.h"
#include "platform/wmf/wmsdk.h"

#ifndef ASFCODEC_VERSION
#define ASFCODEC_VERSION 11
#endif

// The build for runtimes 7 and 8 keeps 9 tags, one value per attribute,
// and knows no VBR.
constexpr bool kRuntime8Build = ASFCODEC_VERSION < 9;

constexpr int kTagSlots = TagRecord::kFieldCount;
// The attribute of tag slot i, null for a slot this build does not keep.
const wchar_t* TagAttributeName(int slot);
// The second attribute that holds slot i's text, for players that read
// that one: "WM/Genre" beside "WM/GenreID"; null for the other slots.
const wchar_t* TagTextAttributeName(int slot);
// The slots in the order their attributes are read and written.
extern const int kTagOrder[kTagSlots];

// "(17)" -> "Rock", "Rock" -> "Rock", "(200)" -> "".
std::wstring MapGenreText(const std::wstring& text);

// Every value of a stream-0 attribute as text: strings as they are,
// WORD, DWORD, QWORD and BOOL as decimal numbers, other types empty; each
// trimmed of blanks, the non-empty ones joined with " / " (a text stored
// twice counts once).  The build for
// runtime 8 reads the first value only and does not trim.
std::wstring GetAttributeText(IWMHeaderInfo3* pHeader, const wchar_t* pszName);
// The 13 tag texts of a header (the genre mapped, from "WM/Genre" when
// there is no "WM/GenreID"), slots this build does not keep left empty.
void ReadTagTexts(IWMHeaderInfo3* pHeader, TagRecord& tags);

// "WMA", "WMV" or "ASF" by the path's extension, else empty.
std::wstring FileTypeName(const std::wstring& path);

// A new copy of the text, from the library's heap.
wchar_t* DupTagString(const std::wstring& text);
// Fills the 13 slots of a caller's record with copies of the texts.
void FillTagStruct(WmaTagStruct* pTags, const TagRecord& tags);

// The library's message boxes: "%s (hr=%#X)".
void ShowHrMessage(const wchar_t* pszMessage, HRESULT hr, const wchar_t* pszCaption);
