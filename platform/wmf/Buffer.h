// A sample's bytes.
#pragma once

#include <vector>

#include "platform/wmf/wmsdk.h"

namespace wmf {

class CBuffer final : public INSSBuffer {
public:
    // The length starts at the full capacity, so a new buffer reports every byte as used until
    // SetLength shortens it.
    explicit CBuffer(DWORD dwMax) : m_bytes(dwMax), m_dwLength(dwMax) {}
    HRESULT GetBufferAndLength(BYTE** ppBuffer, DWORD* pdwLength) override {
        if (ppBuffer) *ppBuffer = m_bytes.data();
        if (pdwLength) *pdwLength = m_dwLength;
        return S_OK;
    }
    HRESULT SetLength(DWORD dwLength) override {
        // The length moves only within the capacity fixed at construction. The storage is not
        // resized here.
        if (dwLength > m_bytes.size()) return E_INVALIDARG;
        m_dwLength = dwLength;
        return S_OK;
    }
    HRESULT GetMaxLength(DWORD* pdwLength) override {
        if (!pdwLength) return E_POINTER;
        *pdwLength = static_cast<DWORD>(m_bytes.size());
        return S_OK;
    }
    std::vector<BYTE>& Bytes() { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
    DWORD m_dwLength;
};

}  // namespace wmf
