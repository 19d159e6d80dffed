// The APE tag of an existing APE file, for the tag windows: Open reads it
// into m_tag, Write stores the 13 fields back (items under other names stay
// as they were).
#pragma once

#include <memory>

#include "codecs/tagtext/TagRecords.h"
#include "platform/cstring.h"

class CAPETag;

class CApeTag {
public:
    CApeTag();
    virtual ~CApeTag();
    CApeTag(const CApeTag&) = delete;
    CApeTag& operator=(const CApeTag&) = delete;

    // False for an empty path or a file that cannot be read.
    bool Open(LPCWSTR lpszPath);
    void Read();
    // An empty field removes its item.  False when a field could not be set
    // or the file could not be written.
    bool Write();
    void Close();
    bool IsOpen() const { return m_bOpen; }

    TagRecordEx m_tag;
    CString m_strAllFields;
    bool m_bHasID3 = false;
    bool m_bHasApeTag = false;

private:
    void Reset();

    CString m_strPath;
    bool m_bOpen = false;
    std::unique_ptr<CAPETag> m_pTag;
};
