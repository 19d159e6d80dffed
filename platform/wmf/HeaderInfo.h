// The attribute list behind IWMHeaderInfo3: the attributes of an AsfHeader
// and the read-only file attributes (duration, bit rate, seekable,
// broadcast) of the open file.
#pragma once

#include <memory>

#include "platform/wmf/AsfHeader.h"

namespace wmf {

class CHeaderInfo final : public IWMHeaderInfo3 {
public:
    // header is shared with the owner (reader, writer or editor), which
    // keeps it alive and may replace its contents.
    explicit CHeaderInfo(std::shared_ptr<AsfHeader> header, bool bReadOnly);

    HRESULT GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                               WORD* pcbLength) override;
    HRESULT SetAttribute(WORD wStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE type, const BYTE* pValue,
                         WORD cbLength) override;
    HRESULT GetAttributeCount(WORD wStreamNum, WORD* pcAttributes) override;
    HRESULT GetAttributeIndices(WORD wStreamNum, LPCWSTR pszName, WORD* pwLangIndex, WORD* pwIndices,
                                WORD* pwCount) override;
    HRESULT GetAttributeByIndexEx(WORD wStreamNum, WORD wIndex, LPWSTR pwszName, WORD* pwNameLen,
                                  WMT_ATTR_DATATYPE* pType, WORD* pwLangIndex, BYTE* pValue,
                                  DWORD* pdwDataLength) override;
    HRESULT DeleteAttribute(WORD wStreamNum, WORD wIndex) override;
    HRESULT AddAttribute(WORD wStreamNum, LPCWSTR pszName, WORD* pwIndex, WMT_ATTR_DATATYPE type, WORD wLangIndex,
                         const BYTE* pValue, DWORD dwLength) override;

private:
    // The position in the header's list of the stream's index-th attribute.
    AsfAttribute* At(WORD wStreamNum, WORD wIndex, size_t* pPos);

    std::shared_ptr<AsfHeader> m_header;
    bool m_bReadOnly;
};

// A new value checked against its type: strings must end in a 0 character,
// numbers must have their size.  False for a malformed value.
bool MakeValue(WMT_ATTR_DATATYPE type, const BYTE* pValue, DWORD dwLength, std::vector<BYTE>* pOut);

}  // namespace wmf
