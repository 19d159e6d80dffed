// Reading and writing the tag of a closed file through a format's tag
// class: one that opens a path, keeps the fields in m_tag, writes them
// back with Write and lets the file go with Close.
#pragma once

#include "platform/tagrecord.h"
#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"

// The file's tag into *pTag (cleared first); false when it cannot be read.
template <class TagFile>
bool ReadTagOfFile(const CString& strPath, TagRecord* pTag) {
    *pTag = TagRecord{};
    TagFile file;
    if (!file.Open(strPath.c_str())) return false;
    CopyTagFields(*pTag, file.m_tag);
    file.Close();
    return true;
}

// tag written into the file; false when it could not be opened or written.
template <class TagFile>
bool WriteTagOfFile(const CString& strPath, const TagRecord& tag) {
    TagFile file;
    if (!file.Open(strPath.c_str())) return false;
    CopyTagFields(file.m_tag, tag);
    const bool ok = file.Write();
    file.Close();
    return ok;
}
