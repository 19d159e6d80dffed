/*
 * Maps APE tag items to the TagRecordEx fields. ReadApeTagItems walks the tag's UTF-8 text items
 * and hands each to ParseApeTagField. That function compares the upper-cased name with kReadKeys,
 * files the value into a field, into strOther or nowhere, and lists what it kept in pAllFields.
 * Entry i of both key tables belongs to field i.
 */
#include "codecs/ape/ApeTagKeys.h"

#include <cwctype>
#include <vector>

#include "codecs/ape/sdk/APETag.h"
#include "codecs/ape/sdk/MACLib.h"

// The item names used when writing, in the case new items get.
const wchar_t* const kApeWriteKeys[TagRecordEx::kFieldCount] = {
    L"Title",    L"Artist",          L"Album",     L"Year",          L"Genre",      L"Comment", L"Track",
    L"Composer", L"ORIGINAL ARTIST", L"Copyright", L"Copyright URL", L"Encoded By", L"Lyrics",
};

namespace {

const wchar_t* const kReadKeys[TagRecordEx::kFieldCount] = {
    L"TITLE",    L"ARTIST",          L"ALBUM",     L"YEAR",          L"GENRE",      L"COMMENT", L"TRACK",
    L"COMPOSER", L"ORIGINAL ARTIST", L"COPYRIGHT", L"COPYRIGHT URL", L"ENCODED BY", L"LYRICS",
};

void AddLine(CString* pText, const CString& line) {
    if (!pText->IsEmpty()) *pText += L"\r\n";
    *pText += line;
}

}  // namespace

void ParseApeTagField(const CString& strName, const CString& strValue, TagRecordEx* pTag, CString* pAllFields) {
    CString name = strName;
    // Upper-casing makes the match case-insensitive, e.g. "Artist" becomes ARTIST, which is field
    // 1.
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    const CString line = name + L": " + strValue;
    bool kept = false;
    for (int i = 0; i < TagRecordEx::kFieldCount; ++i) {
        if (name == kReadKeys[i]) {
            *pTag->Field(i) = strValue;
            kept = true;
            break;
        }
    }
    // An unknown item longer than 255 characters is dropped, from pAllFields too.
    if (!kept && strValue.GetLength() <= 255) {
        AddLine(&pTag->strOther, line);
        kept = true;
    }
    if (kept) AddLine(pAllFields, line);
}

void ReadApeTagItems(CAPETag& tag, TagRecordEx* pTag, CString* pAllFields) {
    if (!tag.GetAnalyzed()) tag.Analyze();
    // A file with neither tag leaves pTag and pAllFields untouched.
    if (!tag.GetHasID3Tag() && !tag.GetHasAPETag()) return;
    for (int i = 0; CAPETagField* field = tag.GetTagField(i); ++i) {
        if (!field->GetIsUTF8Text()) continue;
        const CString name = field->GetFieldName();
        // Twice the value's size in characters, zeroed: room for any UTF-8.
        int chars = field->GetFieldValueSize() * 2 + 2;
        std::vector<wchar_t> buffer(static_cast<size_t>(chars), L'\0');
        // An item whose text cannot be fetched is skipped.
        if (tag.GetFieldString(name.c_str(), buffer.data(), &chars) != ERROR_SUCCESS) continue;
        ParseApeTagField(name, CString(buffer.data()), pTag, pAllFields);
    }
}
