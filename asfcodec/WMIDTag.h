// The tag editor: reads and rewrites the tags of an existing file in
// place through the runtime's metadata editor.  One file at a time, on
// one thread.
#pragma once

#include <string>

#include "asfcodec/AsfCommon.h"

class CWMIDTag {
public:
    CWMIDTag() = default;
    virtual ~CWMIDTag() { Close(); }

    BOOL Open(const std::wstring& path);
    BOOL ReadTags();
    BOOL WriteTags();
    BOOL Close();
    void ClearTags();

    TagRecord m_tags;

private:
    HRESULT SetAttributeText(const wchar_t* name, const std::wstring& value);

    IWMMetadataEditor* m_pEditor = nullptr;
    IWMHeaderInfo3* m_pHeader = nullptr;
    BOOL m_bWritten = FALSE;
    std::wstring m_path;
};
