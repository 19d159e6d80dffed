// APE tags at the end of a file: APEv2 and APEv1 read, with an ID3v1 tag
// after the APE tag or in its place (its fields then appear as items);
// APEv2 written.
//
// Item names are found without regard to case.  Text values are UTF-8 in
// the file; binary items (and external locators), as their flags mark them,
// are never read as text and are written back untouched.  Reading takes
// untrusted bytes: sizes and counts are checked against the file, and a
// damaged tag reads as no tag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cstring.h"

#define APE_TAG_FOOTER_BYTES 32
#define ID3_TAG_BYTES 128

#define TAG_FIELD_FLAG_READ_ONLY (1 << 0)
#define TAG_FIELD_FLAG_DATA_TYPE_MASK 6
#define TAG_FIELD_FLAG_DATA_TYPE_TEXT_UTF8 (0 << 1)
#define TAG_FIELD_FLAG_DATA_TYPE_BINARY (1 << 1)
#define TAG_FIELD_FLAG_DATA_TYPE_EXTERNAL_INFO (2 << 1)

class CAPETagField {
public:
    CAPETagField(std::string name, std::string value, int nFlags)
        : m_name(std::move(name)), m_value(std::move(value)), m_nFlags(nFlags) {}

    // The name as stored (ASCII), widened.
    const wchar_t* GetFieldName();
    const char* GetFieldValue() const { return m_value.data(); }
    int GetFieldValueSize() const { return static_cast<int>(m_value.size()); }
    int GetFieldFlags() const { return m_nFlags; }
    bool GetIsUTF8Text() const { return (m_nFlags & TAG_FIELD_FLAG_DATA_TYPE_MASK) == TAG_FIELD_FLAG_DATA_TYPE_TEXT_UTF8; }

    const std::string& Name() const { return m_name; }
    const std::string& Value() const { return m_value; }

private:
    std::string m_name;
    std::string m_value;
    int m_nFlags;
    std::wstring m_wideName;
};

// What Analyze finds at the end of a file.
struct ApeTagScan {
    bool bHasID3 = false;
    bool bHasAPE = false;
    int nAPEVersion = 0;        // 1000 or 2000
    int64_t nTagStart = 0;      // where the tags (APE, then ID3v1) begin
    std::vector<CAPETagField> fields;
    std::string id3;            // the ID3v1 tag's 128 bytes when there is one
};

// Reads nBytes at nOffset into pOut; false when they cannot be read.
using TagReadAt = std::function<bool(int64_t nOffset, size_t nBytes, uint8_t* pOut)>;

// The tags at the end of a file of nFileSize bytes.
ApeTagScan ScanApeTag(const TagReadAt& readAt, int64_t nFileSize);

class CAPETag {
public:
    CAPETag(const wchar_t* pFilename, bool bAnalyze = true);
    // The file behind an open descriptor (read and written through it; the
    // caller closes it).
    explicit CAPETag(int fd, bool bAnalyze = true);
    virtual ~CAPETag() = default;
    CAPETag(const CAPETag&) = delete;
    CAPETag& operator=(const CAPETag&) = delete;

    // Reads the tags; ERROR_SUCCESS also when there are none,
    // ERROR_IO_READ when the file cannot be read.
    int Analyze();
    bool GetAnalyzed() const { return m_bAnalyzed; }
    bool GetHasID3Tag() const { return m_scan.bHasID3; }
    bool GetHasAPETag() const { return m_scan.bHasAPE; }
    int GetAPETagVersion() const { return m_scan.nAPEVersion; }
    // The file could be opened for reading.
    bool GetFileReadable() const { return m_bReadable; }

    // Item nIndex in file order; null past the last.
    CAPETagField* GetTagField(int nIndex);
    CAPETagField* GetTagField(const wchar_t* pFieldName);

    // The text of an item into pBuffer (*pBufferCharacters characters with
    // the terminating zero); on return *pBufferCharacters holds the length.
    // ERROR_UNDEFINED for a missing or binary item or a buffer too small.
    int GetFieldString(const wchar_t* pFieldName, wchar_t* pBuffer, int* pBufferCharacters);
    // Sets an item's text (UTF-8 in the file), replacing an item of that
    // name in place; an empty value removes it.  ERROR_BAD_PARAMETER for a
    // name an APE tag cannot hold.
    int SetFieldString(const wchar_t* pFieldName, const wchar_t* pFieldValue);
    int RemoveField(const wchar_t* pFieldName);

    // Writes the items as an APEv2 tag where the old APE tag was (or at the
    // end of the audio), an ID3v1 tag kept after it; no items leave no APE
    // tag.  bUseOldID3 (an ID3v1 tag in place of the APE tag) is not
    // offered: ERROR_BAD_PARAMETER.  ERROR_IO_WRITE when the file could not
    // be written.
    int Save(bool bUseOldID3 = false);

private:
    int FindField(const std::string& name) const;
    // The descriptor to work through: the caller's, or the path opened
    // with these flags (closed again by Release).
    int Acquire(int flags) const;
    void Release(int fd) const;

    CString m_strPath;
    int m_fd = -1;
    bool m_bAnalyzed = false;
    bool m_bReadable = false;
    ApeTagScan m_scan;
};

// Bytes of an APEv2 tag (header, items, footer) holding these items.
std::string BuildApeTag(const std::vector<CAPETagField>& fields);
