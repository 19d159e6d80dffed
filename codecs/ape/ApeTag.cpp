/*
 * Reads and rewrites the tag of a closed APE file through the library's CAPETag. Open creates that
 * object and keeps it until Close.
 */
#include "codecs/ape/ApeTag.h"

#include "codecs/ape/ApeTagKeys.h"
#include "codecs/ape/sdk/APETag.h"
#include "codecs/ape/sdk/MACLib.h"

CApeTag::CApeTag() { Reset(); }

CApeTag::~CApeTag() {
    if (m_bOpen) Close();
}

void CApeTag::Reset() {
    m_strPath.Empty();
    m_tag = TagRecordEx();
    m_strAllFields.Empty();
    m_bOpen = false;
    m_bHasID3 = m_bHasApeTag = false;
}

bool CApeTag::Open(LPCWSTR lpszPath) {
    if (m_bOpen) Close();
    m_strPath = lpszPath ? lpszPath : L"";
    if (m_strPath.IsEmpty()) return false;
    m_pTag = std::make_unique<CAPETag>(m_strPath.c_str(), true);
    if (!m_pTag->GetFileReadable()) {
        m_pTag.reset();
        return false;
    }
    Read();
    m_bOpen = true;
    return true;
}

void CApeTag::Read() {
    if (!m_pTag) return;
    if (!m_pTag->GetAnalyzed()) m_pTag->Analyze();
    m_bHasID3 = m_pTag->GetHasID3Tag();
    m_bHasApeTag = m_pTag->GetHasAPETag();
    ReadApeTagItems(*m_pTag, &m_tag, &m_strAllFields);
}

bool CApeTag::Write() {
    if (!m_pTag) return false;
    bool ok = true;
    for (int i = 0; i < TagRecordEx::kFieldCount; ++i) {
        const CString& value = *m_tag.Field(i);
        // Every field is set, empty ones too; a failure counts only for a non-empty value.
        if (m_pTag->SetFieldString(kApeWriteKeys[i], value.c_str()) != ERROR_SUCCESS && !value.IsEmpty()) ok = false;
    }
    // Saved even after a field failed, so the other fields still reach the file.
    if (m_pTag->Save(false) != ERROR_SUCCESS) ok = false;
    return ok;
}

void CApeTag::Close() {
    m_pTag.reset();
    // Reset clears the path, the fields and the flags, so IsOpen is false again.
    Reset();
}
