// Private-profile (ini) files: the program's settings files.
//
// File format, as read:
//  - UTF-8 with or without a byte-order mark, or UTF-16LE with its mark;
//    bytes that are not UTF-8 read as Windows-1252.  CRLF or LF lines.
//  - "[name]" starts a section; "key=value" is a key; a line whose first
//    non-blank character is ';' is a comment; anything else is kept but
//    means nothing.  Blanks (spaces, tabs) around names and values are
//    dropped.
//  - Section and key names compare without regard to (ASCII) case; the
//    first section of a name and the first key of a name in it win.
//  - A value written between double quotes ("...") reads without them, so
//    a hand-written Separator1=" - " reads as " - ".  Nothing else is
//    special: ';', '=' and quotes inside a value are part of it.
//
// As written: UTF-8 without a mark, LF lines.  A value is quoted exactly
// when reading it unquoted would change it (it begins or ends with a blank,
// or it both begins and ends with '"'); every value therefore reads back as
// written, of any length.  A value, key or section holding a line break
// (or a key/section that could not be read back as written) is refused.
// A write changes the key's line in place, keeps every other line, adds a
// missing key at the end of its section and a missing section at the end
// of the file, and replaces the file atomically (a temporary file in the
// same folder, synced, then renamed over it).  A write that changes
// nothing leaves the file alone; a read-only file is not replaced; a
// symbolic link stays a link (its target is replaced).
//
// Only a regular file of at most kMaxFileBytes is read.  Anything else
// at the path (a device, a pipe, a folder, a larger file) is unreadable:
// reads find nothing, and writes refuse to replace what they could not see.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/wintypes.h"

// The profile engine.  All functions are safe to call from any thread.
namespace ini {

// The largest file read as a settings file (real ones are a few KB).
constexpr size_t kMaxFileBytes = 1024 * 1024;

// The value of key in section; false when the file, section or key is
// missing.
bool ReadValue(const std::wstring& file, const std::wstring& section, const std::wstring& key, std::wstring* value);
// The key names of the first section of that name, in file order.
std::vector<std::wstring> ReadKeys(const std::wstring& file, const std::wstring& section);
// The section names, in file order (duplicates once).
std::vector<std::wstring> ReadSections(const std::wstring& file);
// Sets key to value (value null: removes the key).  False when a name or
// the value is refused or the file cannot be written.
bool WriteValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                const std::wstring* value);
// Removes every section of that name with its keys.
bool DeleteSection(const std::wstring& file, const std::wstring& section);

// How a value is stored after "key=" (quoted when needed); false when the
// value cannot be stored (line breaks).
bool EncodeValue(const std::wstring& value, std::wstring* stored);
// The value that stored text (after "key=") reads as.
std::wstring DecodeValue(std::wstring_view stored);

struct Batch;

}  // namespace ini

// The Windows shapes over the engine.
// Value of key (key null: the section's key names; section null: the
// section names; lists as NUL-separated names ending in a double NUL).
// Copies at most size - 1 characters (size - 2 for lists); returns the
// number copied.  def (null: "") when the key is missing.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer, DWORD size, LPCWSTR file);
// value null: removes the key; key null: removes the section.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// _wtoi of the value; def when the key is missing or empty.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file);

// The settings-file helper of the application and the main dialog.
//
// Each call on its own reads the file (and a write replaces it).  For a
// whole settings file at once, BeginBatch reads it once; the reads and
// writes after it work on that copy in memory, and EndBatch writes it back
// in one replacement when anything changed.  Not for use by two threads.
class CIniFile {
public:
    CIniFile();
    ~CIniFile();  // a batch still open is dropped, not written
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    void SetFileName(const CString& path) { m_strFile = path; }

    // The value (any length), "" when missing.  m_nLastResult: its length.
    CString ReadString(const CString& key, const CString& section);
    // m_nLastResult and the result: TRUE when written (in a batch: taken
    // into the copy; a batch over an unreadable file takes nothing).
    BOOL WriteString(const CString& value, const CString& key, const CString& section);
    // TRUE when the section holds at least one key.
    BOOL SectionExists(const CString& section);

    // Reads the file for a batch; FALSE when it exists but cannot be read
    // (said on stderr; the batch then reads nothing and EndBatch writes
    // nothing).
    BOOL BeginBatch();
    // Ends the batch: TRUE when the file now holds the batch's values
    // (written, or nothing changed); FALSE with LastError() otherwise, and
    // said on stderr.
    BOOL EndBatch();
    // Why the last batch could not read or write the file ("" when it could).
    CString LastError() const;

    int m_nLastResult = 0;
    CString m_strFile;

private:
    std::unique_ptr<ini::Batch> m_batch;
    std::string m_lastError;
};
