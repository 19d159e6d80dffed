/*
 * Presents the attribute list of a shared AsfHeader through stream-relative indices: index k of
 * stream s is the k-th entry in the list whose wStream is s, counting every language. Incoming
 * values are checked and copied into their in-memory form by MakeValue before they are stored. A
 * read-only view refuses every change. Name lookups also answer four stream-0 names from the file
 * properties rather than from the list.
 */
#include "platform/wmf/HeaderInfo.h"

#include <cstring>
#include <cwchar>

namespace wmf {

// Trailing bytes after a string's first terminator are dropped. Where wchar_t is 4 bytes, 14 bytes
// give 3 characters; if the second is 0, only 8 bytes are kept. A null pValue passes only with a
// zero length.
bool MakeValue(WMT_ATTR_DATATYPE type, const BYTE* pValue, DWORD dwLength, std::vector<BYTE>* pOut) {
    if (dwLength > 0 && !pValue) return false;
    switch (type) {
    case WMT_TYPE_STRING: {
        // Up to the first terminator; a value without one is refused.
        size_t chars = dwLength / sizeof(wchar_t);
        const auto* p = reinterpret_cast<const wchar_t*>(pValue);
        size_t n = 0;
        while (n < chars && p[n] != 0) ++n;
        // This also refuses a zero-length string, which has no room for a terminator.
        if (n == chars) return false;
        pOut->assign(pValue, pValue + (n + 1) * sizeof(wchar_t));
        return true;
    }
    // Fixed-size types must match their width exactly, binary takes any length, and any other type
    // is refused.
    case WMT_TYPE_WORD:
        if (dwLength != 2) return false;
        break;
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL:
        if (dwLength != 4) return false;
        break;
    case WMT_TYPE_QWORD:
        if (dwLength != 8) return false;
        break;
    case WMT_TYPE_GUID:
        if (dwLength != 16) return false;
        break;
    case WMT_TYPE_BINARY:
        break;
    default:
        return false;
    }
    pOut->assign(pValue, pValue + dwLength);
    return true;
}

CHeaderInfo::CHeaderInfo(std::shared_ptr<AsfHeader> header, bool bReadOnly)
    : m_header(std::move(header)), m_bReadOnly(bReadOnly) {}

// Only entries of wStreamNum are counted, and *pPos receives the position in the whole list. With
// streams [0,1,0], At(0,1) returns the third entry with position 2. The result is null when the
// stream has too few entries.
AsfAttribute* CHeaderInfo::At(WORD wStreamNum, WORD wIndex, size_t* pPos) {
    WORD n = 0;
    for (size_t i = 0; i < m_header->attributes.size(); ++i) {
        if (m_header->attributes[i].wStream != wStreamNum) continue;
        if (n++ == wIndex) {
            if (pPos) *pPos = i;
            return &m_header->attributes[i];
        }
    }
    return nullptr;
}

HRESULT CHeaderInfo::GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                        WORD* pcbLength) {
    if (!pwStreamNum || !pszName || !pType || !pcbLength) return E_INVALIDARG;
    std::vector<BYTE> v;
    WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
    // QWORD values are stored as 8 bytes, and everything else is narrowed to a 4-byte DWORD, so a
    // BOOL comes out as 0 or 1 in 4 bytes.
    auto number = [&](std::uint64_t x, WMT_ATTR_DATATYPE t, size_t bytes) {
        type = t;
        v.resize(bytes);
        if (bytes == 8) {
            std::memcpy(v.data(), &x, 8);
        } else {
            DWORD d = static_cast<DWORD>(x);
            std::memcpy(v.data(), &d, 4);
        }
    };
    std::wstring name = pszName;
    // These four stream-0 names are computed from the file properties and hide any stored
    // attribute with the same name.
    if (*pwStreamNum == 0 && name == L"Duration") {
        number(m_header->Duration(), WMT_TYPE_QWORD, 8);
    } else if (*pwStreamNum == 0 && name == L"Bitrate") {
        number(m_header->Bitrate(), WMT_TYPE_DWORD, 4);
    } else if (*pwStreamNum == 0 && name == L"Seekable") {
        number(m_header->Seekable(), WMT_TYPE_BOOL, 4);
    } else if (*pwStreamNum == 0 && name == L"Broadcast") {
        number(m_header->Broadcast(), WMT_TYPE_BOOL, 4);
    } else {
        const AsfAttribute* found = nullptr;
        // The first match wins, so further values under the same name, such as other languages,
        // can be reached only by index.
        for (const AsfAttribute& a : m_header->attributes)
            if (a.wStream == *pwStreamNum && a.name == name) {
                found = &a;
                break;
            }
        if (!found) return ASF_E_NOTFOUND;
        type = found->type;
        v = found->value;
    }
    if (v.size() > 0xFFFF) return ASF_E_BUFFERTOOSMALL;
    *pType = type;
    if (pValue) {
        // When a buffer is given but is too short, the needed size is written back. Without a
        // buffer, only the size is reported.
        if (*pcbLength < v.size()) {
            *pcbLength = static_cast<WORD>(v.size());
            return ASF_E_BUFFERTOOSMALL;
        }
        std::memcpy(pValue, v.data(), v.size());
    }
    *pcbLength = static_cast<WORD>(v.size());
    return S_OK;
}

HRESULT CHeaderInfo::SetAttribute(WORD wStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE type, const BYTE* pValue,
                                  WORD cbLength) {
    if (m_bReadOnly) return NS_E_INVALID_REQUEST;
    if (!pszName || !*pszName) return E_INVALIDARG;
    AsfAttribute a;
    if (!MakeValue(type, pValue, cbLength, &a.value)) return E_INVALIDARG;
    a.wStream = wStreamNum;
    a.name = pszName;
    a.type = type;
    auto& list = m_header->attributes;
    size_t at = list.size();
    // Every entry with this stream and name is removed, whatever its language, walking backwards
    // so that erasing does not shift the positions still to visit. The new entry takes the lowest
    // removed position with language 0. For matches at 2 and 5 out of 7 entries, both are erased
    // and the new entry goes in at 2.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].wStream == wStreamNum && list[i].name == a.name) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            at = i;
        }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), std::move(a));
    return S_OK;
}

HRESULT CHeaderInfo::GetAttributeCount(WORD wStreamNum, WORD* pcAttributes) {
    if (!pcAttributes) return E_INVALIDARG;
    size_t n = 0;
    for (const AsfAttribute& a : m_header->attributes)
        if (a.wStream == wStreamNum) ++n;
    *pcAttributes = static_cast<WORD>(std::min<size_t>(n, 0xFFFF));
    return S_OK;
}

HRESULT CHeaderInfo::GetAttributeIndices(WORD wStreamNum, LPCWSTR pszName, WORD* pwLangIndex, WORD* pwIndices,
                                         WORD* pwCount) {
    if (!pwCount) return E_INVALIDARG;
    std::vector<WORD> found;
    WORD index = 0;
    for (const AsfAttribute& a : m_header->attributes) {
        if (a.wStream != wStreamNum) continue;
        // A null name matches every name, and a null or 0xFFFF language matches every language.
        // The index advances over non-matching entries too, so the results are valid for
        // GetAttributeByIndexEx.
        bool match = (!pszName || a.name == pszName) && (!pwLangIndex || *pwLangIndex == 0xFFFF || *pwLangIndex == a.wLang);
        if (match) found.push_back(index);
        // Stopping at 0xFFFF keeps the WORD index from wrapping to 0.
        if (index == 0xFFFF) break;
        ++index;
    }
    if (pwIndices) {
        if (*pwCount < found.size()) {
            *pwCount = static_cast<WORD>(found.size());
            return ASF_E_BUFFERTOOSMALL;
        }
        std::copy(found.begin(), found.end(), pwIndices);
    }
    *pwCount = static_cast<WORD>(found.size());
    return S_OK;
}

HRESULT CHeaderInfo::GetAttributeByIndexEx(WORD wStreamNum, WORD wIndex, LPWSTR pwszName, WORD* pwNameLen,
                                           WMT_ATTR_DATATYPE* pType, WORD* pwLangIndex, BYTE* pValue,
                                           DWORD* pdwDataLength) {
    AsfAttribute* a = At(wStreamNum, wIndex, nullptr);
    if (!a) return E_INVALIDARG;
    if (pwNameLen) {
        // The name length includes the terminator. A short buffer returns an error without the
        // needed size, so callers pass a null pwszName first to learn it.
        WORD need = static_cast<WORD>(std::min<size_t>(a->name.size() + 1, 0xFFFF));
        if (pwszName) {
            if (*pwNameLen < need) return ASF_E_BUFFERTOOSMALL;
            std::wmemcpy(pwszName, a->name.c_str(), need - 1u);
            pwszName[need - 1] = 0;
        }
        *pwNameLen = need;
    }
    if (pType) *pType = a->type;
    if (pwLangIndex) *pwLangIndex = a->wLang;
    if (pdwDataLength) {
        if (pValue) {
            // Value sizes are learned the same way, by passing a null pValue first.
            if (*pdwDataLength < a->value.size()) return ASF_E_BUFFERTOOSMALL;
            std::memcpy(pValue, a->value.data(), a->value.size());
        }
        *pdwDataLength = static_cast<DWORD>(a->value.size());
    }
    return S_OK;
}

HRESULT CHeaderInfo::DeleteAttribute(WORD wStreamNum, WORD wIndex) {
    if (m_bReadOnly) return NS_E_INVALID_REQUEST;
    size_t pos = 0;
    if (!At(wStreamNum, wIndex, &pos)) return E_INVALIDARG;
    // Later entries of the same stream each move down by one index.
    m_header->attributes.erase(m_header->attributes.begin() + static_cast<std::ptrdiff_t>(pos));
    return S_OK;
}

HRESULT CHeaderInfo::AddAttribute(WORD wStreamNum, LPCWSTR pszName, WORD* pwIndex, WMT_ATTR_DATATYPE type,
                                  WORD wLangIndex, const BYTE* pValue, DWORD dwLength) {
    if (m_bReadOnly) return NS_E_INVALID_REQUEST;
    if (!pszName || !*pszName) return E_INVALIDARG;
    AsfAttribute a;
    if (!MakeValue(type, pValue, dwLength, &a.value)) return E_INVALIDARG;
    a.wStream = wStreamNum;
    a.wLang = wLangIndex;
    a.name = pszName;
    a.type = type;
    WORD count = 0;
    GetAttributeCount(wStreamNum, &count);
    // The new entry goes at the end, so its index is the old count. The clamped count refuses a
    // stream that already holds 0xFFFF entries. Existing entries with the same name are kept, so a
    // name can hold several values.
    if (count == 0xFFFF) return E_INVALIDARG;
    m_header->attributes.push_back(std::move(a));
    if (pwIndex) *pwIndex = count;
    return S_OK;
}

}  // namespace wmf
