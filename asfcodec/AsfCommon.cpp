/*
 * Maps tag slots to attribute names for the build chosen by ASFCODEC_VERSION and reads header
 * attributes as text. ReadTagTexts walks kTagOrder and reads each named slot through
 * GetAttributeText, which turns values into text with ValueText and Trim. For the genre slot it
 * falls back to TagTextAttributeName and passes the result through MapGenreText. DupTagString and
 * FillTagStruct hand texts to callers as new[] arrays that the caller's record then owns.
 */
#include "asfcodec/AsfCommon.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/cstring.h"
#include "platform/genres.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace {

#if ASFCODEC_VERSION < 9
// Slots without an attribute in this build are null, so ReadTagTexts skips them and leaves them
// empty.
const wchar_t* const kTagNames[kTagSlots] = {
    L"Title", L"Author", L"WM/AlbumTitle", L"WM/Year", L"WM/GenreID", L"Description", L"WM/Track",
    nullptr,  nullptr,   L"Copyright",     L"CopyrightURL", nullptr, nullptr,
};
#else
const wchar_t* const kTagNames[kTagSlots] = {
    L"Title",     L"Author",       L"WM/AlbumTitle", L"WM/Year",     L"WM/GenreID", L"Description", L"WM/TrackNumber",
    L"WM/Composer", L"WM/OriginalArtist", L"Copyright", L"CopyrightURL", L"WM/EncodedBy", L"WM/Lyrics",
};
#endif

constexpr int kGenreSlot = 4;

std::wstring Trim(const std::wstring& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == L' ' || s[a] == L'\t')) ++a;
    while (b > a && (s[b - 1] == L' ' || s[b - 1] == L'\t')) --b;
    return s.substr(a, b - a);
}

std::wstring ValueText(WMT_ATTR_DATATYPE type, const std::vector<BYTE>& v) {
    auto number = [&](size_t n) {
        std::uint64_t x = 0;
        if (v.size() < n) return std::wstring();
        // Bytes are read little-endian, from the last down: a WORD stored as 0x10, 0x27 gives
        // 0x2710, text "10000"; a value shorter than n bytes gives empty text.
        for (size_t i = n; i-- > 0;) x = (x << 8) | v[i];
        return std::to_wstring(x);
    };
    switch (type) {
    case WMT_TYPE_STRING: {
        std::wstring s;
        const auto* p = reinterpret_cast<const wchar_t*>(v.data());
        for (size_t i = 0; i < v.size() / sizeof(wchar_t) && p[i]; ++i) s.push_back(p[i]);
        return s;
    }
    case WMT_TYPE_WORD: return number(2);
    case WMT_TYPE_DWORD: return number(4);
    case WMT_TYPE_QWORD: return number(8);
    case WMT_TYPE_BOOL: return number(4);
    default: return std::wstring();
    }
}

}  // namespace

#if ASFCODEC_VERSION < 9
// Each slot appears once; the runtime-8 order puts slots 9 and 10 before 7 and 8, whose names are
// null in that build.
const int kTagOrder[kTagSlots] = {2, 1, 5, 4, 0, 6, 3, 9, 10, 7, 8, 11, 12};
#else
const int kTagOrder[kTagSlots] = {2, 1, 5, 4, 0, 6, 3, 7, 8, 9, 10, 11, 12};
#endif

const wchar_t* TagAttributeName(int slot) { return (slot >= 0 && slot < kTagSlots) ? kTagNames[slot] : nullptr; }

const wchar_t* TagTextAttributeName(int slot) { return slot == kGenreSlot ? L"WM/Genre" : nullptr; }

std::wstring MapGenreText(const std::wstring& text) {
    if (text.empty()) return text;
    long a = static_cast<long>(text.find(L'('));
    long b = static_cast<long>(text.find(L')'));
    if (text.find(L'(') == std::wstring::npos) a = -1;
    if (text.find(L')') == std::wstring::npos) b = -1;
    // A missing bracket counts as position -1; a text without ')', or with ')' before '(', gives b
    // - a <= 0 and comes back unchanged, so "Rock" stays "Rock".
    if (b - a <= 0) return text;
    std::wstring inner = text.substr(static_cast<size_t>(a + 1), static_cast<size_t>(b - a - 1));
    int n = _wtoi(inner.c_str());
    if (n < 0 || n >= kId3GenreCount) return std::wstring();
    return kId3Genres[n];
}

std::wstring GetAttributeText(IWMHeaderInfo3* pHeader, const wchar_t* pszName) {
    if (!pHeader || !pszName) return std::wstring();
    WORD lang = 0xFFFF;
    WORD count = 0;
    // The first call only counts the values and the second fills the indices, so a name with no
    // values returns empty before any allocation.
    if (FAILED(pHeader->GetAttributeIndices(0, pszName, &lang, nullptr, &count)) || count == 0) return std::wstring();
    std::vector<WORD> indices(count);
    if (FAILED(pHeader->GetAttributeIndices(0, pszName, &lang, indices.data(), &count))) return std::wstring();
    std::wstring joined;
    std::vector<std::wstring> seen;
    for (WORD i = 0; i < count; ++i) {
        WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
        DWORD len = 0;
        if (FAILED(pHeader->GetAttributeByIndexEx(0, indices[i], nullptr, nullptr, &type, nullptr, nullptr, &len)) ||
            len == 0)
            break;
        std::vector<BYTE> v(len);
        if (FAILED(pHeader->GetAttributeByIndexEx(0, indices[i], nullptr, nullptr, &type, nullptr, v.data(), &len)))
            break;
        std::wstring t = ValueText(type, v);
        if (kRuntime8Build) return t;  // one value, as stored
        t = Trim(t);
        // A value stored twice (as some writers put the same text in both
        // description objects) is one value.
        if (t.empty() || std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
        seen.push_back(t);
        if (!joined.empty()) joined += L" / ";
        joined += t;
    }
    return joined;
}

void ReadTagTexts(IWMHeaderInfo3* pHeader, TagRecord& tags) {
    tags = TagRecord();
    for (int slot : kTagOrder) {
        const wchar_t* name = TagAttributeName(slot);
        if (!name) continue;
        std::wstring t = GetAttributeText(pHeader, name);
        // The fallback is read only when the first attribute gave nothing; for the genre slot,
        // either text then goes through MapGenreText.
        if (t.empty() && TagTextAttributeName(slot)) t = GetAttributeText(pHeader, TagTextAttributeName(slot));
        *tags.Field(slot) = slot == kGenreSlot ? MapGenreText(t) : t;
    }
}

std::wstring FileTypeName(const std::wstring& path) {
    // The extension is compared in upper case, so "song.Wma" gives "WMA"; paths under 3 characters
    // or without a dot give empty.
    if (path.size() < 3) return std::wstring();
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return std::wstring();
    CString ext = path.substr(dot + 1);
    ext.MakeUpper();
    if (ext == L"WMA" || ext == L"WMV" || ext == L"ASF") return ext;
    return std::wstring();
}

wchar_t* DupTagString(const std::wstring& text) {
    // Allocated with new[] so that ReleaseWmaTagStruct can free it with delete[]; the copy
    // includes the terminating NUL.
    auto* p = new wchar_t[text.size() + 1];
    std::wmemcpy(p, text.c_str(), text.size() + 1);
    return p;
}

void FillTagStruct(WmaTagStruct* pTags, const TagRecord& tags) {
    if (!pTags) return;
    // Every slot is overwritten without freeing what it held, so a record must be cleared or
    // released before it is filled again.
    for (int i = 0; i < kTagSlots; ++i) TagSlot(pTags, i) = DupTagString(*tags.Field(i));
}

void ShowHrMessage(const wchar_t* pszMessage, HRESULT hr, const wchar_t* pszCaption) {
    CString text;
    // With the # flag, %X adds a 0X prefix: hr 0x80004005 shows as "(hr=0X80004005)".
    text.Format(L"%s (hr=%#X)", pszMessage, static_cast<unsigned>(hr));
    if (pszCaption)
        MessageBox(nullptr, text.c_str(), pszCaption, MB_OK);
    else
        AfxMessageBox(text.c_str(), MB_OK);
}
