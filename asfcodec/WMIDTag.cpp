/*
 * Edits the tags of one existing file through a metadata editor and its header interface, both
 * obtained by Open and released by Close. ReadTags fills the public tag record from the header.
 * WriteTags sets each slot's attributes from that record and marks the editor as written, so Close
 * flushes the changes instead of closing the file unchanged. Open first closes anything already
 * open, so the editor and the header always belong to the same file.
 */
#include "asfcodec/WMIDTag.h"

#include <vector>

BOOL CWMIDTag::Open(const std::wstring& path) {
    if (path.empty()) return FALSE;
    Close();
    if (FAILED(WMCreateEditor(&m_pEditor))) {
        m_pEditor = nullptr;
        return FALSE;
    }
    // If either step fails, the header is reset and the editor released, so the object is left
    // closed.
    if (FAILED(m_pEditor->Open(path.c_str())) || FAILED(m_pEditor->GetHeaderInfo(&m_pHeader))) {
        m_pHeader = nullptr;
        m_pEditor->Release();
        m_pEditor = nullptr;
        return FALSE;
    }
    m_path = path;
    return TRUE;
}

void CWMIDTag::ClearTags() {
    m_tags = TagRecord();
    m_bWritten = FALSE;
}

BOOL CWMIDTag::ReadTags() {
    ReadTagTexts(m_pHeader, m_tags);
    return TRUE;
}

HRESULT CWMIDTag::SetAttributeText(const wchar_t* name, const std::wstring& value) {
    // The size counts the terminating null as well.
    size_t bytes = (value.size() + 1) * sizeof(wchar_t);
    const BYTE* p = reinterpret_cast<const BYTE*>(value.c_str());
    if (kRuntime8Build) {
        // This path takes a WORD length, so a value whose bytes, with the null, exceed 0xFFFF is
        // refused.
        if (bytes > 0xFFFF) return E_INVALIDARG;
        return m_pHeader->SetAttribute(0, name, WMT_TYPE_STRING, p, static_cast<WORD>(bytes));
    }
    WORD lang = 0xFFFF, count = 0;
    // The first call passes a null array and only returns the count; the second call fills the
    // indices.
    HRESULT hr = m_pHeader->GetAttributeIndices(0, name, &lang, nullptr, &count);
    if (FAILED(hr)) return hr;
    std::vector<WORD> indices(count);
    if (count > 0) {
        hr = m_pHeader->GetAttributeIndices(0, name, &lang, indices.data(), &count);
        if (FAILED(hr)) return hr;
    }
    // From the highest index down, so the ones still to delete keep theirs.
    for (size_t i = indices.size(); i-- > 0;) {
        hr = m_pHeader->DeleteAttribute(0, indices[i]);
        if (FAILED(hr)) return hr;
    }
    // Every existing copy under this name was removed above, so a successful add leaves one value
    // under the name.
    return m_pHeader->AddAttribute(0, name, nullptr, WMT_TYPE_STRING, 0, p, static_cast<DWORD>(bytes));
}

BOOL CWMIDTag::WriteTags() {
    if (!m_pHeader) return FALSE;
    BOOL ok = TRUE;
    for (int slot : kTagOrder) {
        const wchar_t* name = TagAttributeName(slot);
        // A failing slot clears ok, but the loop goes on, so the other slots are still written.
        if (name && FAILED(SetAttributeText(name, *m_tags.Field(slot)))) ok = FALSE;
        const wchar_t* also = TagTextAttributeName(slot);
        if (name && also && FAILED(SetAttributeText(also, *m_tags.Field(slot)))) ok = FALSE;
    }
    m_bWritten = TRUE;
    return ok;
}

BOOL CWMIDTag::Close() {
    BOOL ok = TRUE;
    if (m_pHeader) {
        m_pHeader->Release();
        m_pHeader = nullptr;
    }
    if (m_pEditor) {
        // Flush writes what WriteTags set; without it the editor is just closed.
        ok = SUCCEEDED(m_bWritten ? m_pEditor->Flush() : m_pEditor->Close());
        m_pEditor->Release();
        m_pEditor = nullptr;
    }
    ClearTags();
    m_path.clear();
    return ok;
}
