/*
 * Implements the settings-file engine in three layers: Load and Save move bytes between disk and a
 * Doc of parsed Lines, the Doc functions read and change a Doc in memory, and the ini entry points
 * join them under one process-wide mutex. Each Line keeps its original text, so a rewrite
 * reproduces comments, blank lines and unknown lines exactly, and only built lines get new text.
 * The Windows-shaped profile functions sit on the ini entry points. CIniFile either calls those
 * per operation or, between BeginBatch and EndBatch, works on one Batch's Doc and saves it once.
 */
#include "app/core/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <random>

#include "platform/text.h"

namespace ini {
namespace {

// CIniFile's batch calls also take this lock directly around their Load and Save, so batch file
// I/O and single calls never overlap within the process.
std::mutex g_mutex;  // one writer (and no reader mid-write) per process

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Strips only spaces and tabs and returns a view into s, so the caller's string must outlive the
// result; for example "  a b\t" gives "a b".
std::wstring_view Trim(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Folds ASCII only: 'A' to 'Z' become lower case, and every other character, non-ASCII letters
// included, compares exactly.
wchar_t Fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Checks lengths first, then compares character by character after folding: "Key" equals "KEY",
// but "Ä" does not equal "ä".
bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool HasLineBreak(std::wstring_view s) {
    // The explicit length of 3 puts the NUL into the set; built from the bare literal, the view
    // would stop at that NUL and never search for it.
    return s.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring_view::npos;
}

// A line of kind Other (a comment, a blank line, text without a usable '=') is kept only for its
// text and written back unchanged.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::wstring text;  // the line as it stands in the file
    std::wstring name;  // section or key name
    std::wstring raw;   // for a key: the text after '='
};

// Lines stay in file order, and a section is the run from its header to the next header. Lines
// before the first header belong to no section and are never found by name.
struct Doc {
    std::vector<Line> lines;

    // Index of the first section header of that name, or -1.
    int FindSection(std::wstring_view section) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section && SameName(lines[i].name, section)) return static_cast<int>(i);
        return -1;
    }
    // One past the last line of the section whose header is at index h.
    size_t SectionEnd(int h) const {
        // h must be a real header index. For the last header the result is lines.size().
        size_t i = static_cast<size_t>(h) + 1;
        while (i < lines.size() && lines[i].kind != Line::Section) ++i;
        return i;
    }
    int FindKey(int h, std::wstring_view key) const {
        // Passing on -1 from FindSection as "not found" lets callers chain the two calls without a
        // check. Only the first matching key is returned, which is the one that wins.
        if (h < 0) return -1;
        size_t end = SectionEnd(h);
        for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
            if (lines[i].kind == Line::Key && SameName(lines[i].name, key)) return static_cast<int>(i);
        return -1;
    }
};

// A header runs from '[' to the first ']', or to the end of the line when there is none, and text
// after ']' is ignored: "[ Main ] x" gives the name "Main". A key needs a non-blank name before
// the first '='. "=abc" and lines starting with ';' stay Other.
Line ParseLine(std::wstring text) {
    Line l;
    std::wstring_view t = Trim(text);
    if (!t.empty() && t[0] == L'[') {
        size_t close = t.find(L']');
        std::wstring_view name = close == std::wstring_view::npos ? t.substr(1) : t.substr(1, close - 1);
        l.kind = Line::Section;
        l.name = Trim(name);
    } else if (!t.empty() && t[0] != L';') {
        size_t eq = t.find(L'=');
        if (eq != std::wstring_view::npos && !Trim(t.substr(0, eq)).empty()) {
            l.kind = Line::Key;
            l.name = Trim(t.substr(0, eq));
            // raw keeps the text after '=' untrimmed; DecodeValue does the trimming when the value
            // is read.
            l.raw = t.substr(eq + 1);
        }
    }
    // Moved only after name and raw were copied out, because t and its substrings are views into
    // this string.
    l.text = std::move(text);
    return l;
}

// stored must already be encoded. The line is written with no blanks around '='.
Line MakeKeyLine(const std::wstring& key, const std::wstring& stored) {
    Line l;
    l.kind = Line::Key;
    l.name = key;
    l.raw = stored;
    l.text = key + L"=" + stored;
    return l;
}

Line MakeSectionLine(const std::wstring& section) {
    Line l;
    l.kind = Line::Section;
    l.name = section;
    l.text = L"[" + section + L"]";
    return l;
}

std::wstring DecodeBytesAfterMark(const std::string& bytes) {
    // A UTF-8 mark is skipped before UTF-8 decoding, and a UTF-16LE mark selects UTF-16LE
    // decoding. Without either, the bytes go to Utf8ToWide whole.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return Utf8ToWide(std::string_view(bytes).substr(3));
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return Utf16LEBytesToWide(std::string_view(bytes).substr(2));
    return Utf8ToWide(bytes);
}

// The text of the file.  Byte-order marks repeated at its start are marks
// too: written back as UTF-8, the first of them would read as the mark.
std::wstring DecodeBytes(const std::string& bytes) {
    std::wstring text = DecodeBytesAfterMark(bytes);
    // npos means the text is empty or holds nothing but marks, and then all of it is erased.
    const size_t first = text.find_first_not_of(L'\uFEFF');
    text.erase(0, first == std::wstring::npos ? text.size() : first);
    return text;
}

// Splits decoded text into lines.
void Parse(const std::string& bytes, Doc* doc) {
    std::wstring text = DecodeBytes(bytes);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find(L'\n', pos);
        size_t end = nl == std::wstring::npos ? text.size() : nl;
        std::wstring line = text.substr(pos, end - pos);
        while (!line.empty() && line.back() == L'\r') line.pop_back();  // CRLF, and stray CRs before it
        doc->lines.push_back(ParseLine(std::move(line)));
        if (nl == std::wstring::npos) break;
        pos = nl + 1;
    }
}

// Reads the file.  A missing file is an empty document; any other failure
// to read is false (a writer must not then replace what it could not see),
// and so is anything that is no settings file: not a regular file (a
// device, a pipe, a folder) or larger than kMaxFileBytes.  *why: the
// reason of a failure.
bool Load(const std::string& path, Doc* doc, std::string* why = nullptr) {
    // Cleared first, so every failure below leaves an empty document.
    doc->lines.clear();
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // Non-blocking: opening a pipe must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A path component that is a file counts the same as a missing file: an empty document and
        // true.
        if (errno == ENOENT || errno == ENOTDIR) return true;
        return fail(std::strerror(errno));
    }
    struct stat st {};
    // When fstat fails, st stays zeroed, S_ISDIR is false, and the reason given is "it is not a
    // regular file".
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    }
    // Checked before reading, which also bounds the reserve below.
    if (st.st_size > static_cast<off_t>(kMaxFileBytes)) {
        ::close(fd);
        return fail("it is larger than any settings file");
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A read interrupted by a signal is retried, not reported.
            if (errno == EINTR) continue;
            // errno is saved because close may change it.
            const int err = errno;
            ::close(fd);
            return fail(std::strerror(err));
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > kMaxFileBytes) {  // it grew while we read
            ::close(fd);
            return fail("it is larger than any settings file");
        }
    }
    ::close(fd);
    Parse(bytes, doc);
    return true;
}

// Loops over partial writes until every byte is out, retrying interruptions. Any other error
// returns false with errno left as write set it.
bool WriteAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t w = ::write(fd, data.data() + off, data.size() - off);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        off += static_cast<size_t>(w);
    }
    return true;
}

// The file a write goes to: the target of a symbolic link, so that a
// linked settings file stays linked.
std::string WriteTarget(const std::string& path) {
    struct stat st {};
    // lstat sees the link itself. realpath then resolves every link on the path. When realpath
    // fails, for example for a link whose target is missing, the path itself is returned.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string r(real);
            std::free(real);
            return r;
        }
    }
    return path;
}

// Replaces the file with the document: a temporary file in the same
// folder, synced, renamed over the old one.
bool Save(const std::string& path, const Doc& doc, std::string* why = nullptr) {
    auto fail = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    std::string text;
    // Every line ends with LF, the last one included, so a file read with CRLF is written with LF.
    for (const Line& l : doc.lines) {
        text += WideToUtf8(l.text);
        text.push_back('\n');
    }
    const std::string target = WriteTarget(path);
    struct stat st {};
    // stat follows links; the target is already resolved anyway.
    bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode)) return fail("it is a folder");
        if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
        // Only the permission bits are checked: a file with every write bit clear is refused
        // whatever rights the process has.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return fail("it is read-only");
    }
    size_t slash = target.rfind('/');
    // For example "/a/b.ini" gives folder "/a", "/b.ini" gives "/" (slash at 0 keeps the root),
    // and "b.ini" gives ".".
    std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // One generator per thread, seeded once, so concurrent saves draw separate names.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char tail[64];
        // The name is hidden and holds the process id and 16 hex digits, for example
        // ".b.ini.tmp-1234-" followed by the digits. It sits in the target's folder so the rename
        // stays within one filesystem.
        std::snprintf(tail, sizeof tail, ".tmp-%d-%016llx", static_cast<int>(::getpid()),
                      static_cast<unsigned long long>(rng()));
        // Avoids a double slash when the folder is the root.
        temp = (folder == "/" ? std::string() : folder) + "/." + base + tail;
        // O_EXCL never opens a file that already exists. EEXIST draws a new name, up to 100 tries,
        // and any other error ends the save.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(std::strerror(errno));
    }
    if (fd < 0) return fail("no temporary file could be made");
    bool ok = WriteAll(fd, text);
    // The new file takes the old file's permission bits; a file that did not exist keeps 0666 less
    // the umask.
    if (ok && existed) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    // Synced before the rename, so the file that takes the name already has its data on disk.
    if (ok) ok = ::fsync(fd) == 0;
    // A failing close counts as a failed write.
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // errno is saved before unlink can change it; the temporary file is removed on every
        // failure.
        const int err = errno;
        ::unlink(temp.c_str());
        return fail(std::strerror(err));
    }
    // Best effort: if the folder cannot be opened or synced, the save still reports success.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);  // the rename itself reaches the disk
        ::close(dfd);
    }
    return true;
}

// Refuses names that would not read back as written: a ']' would end the header early, and outer
// blanks would be trimmed away, so " A" is refused.
bool ValidSection(std::wstring_view s) {
    return !s.empty() && !HasLineBreak(s) && s.find(L']') == std::wstring_view::npos && Trim(s).size() == s.size();
}

// '=' would split the key, a leading '[' would make a header, a leading ';' a comment, and outer
// blanks would be trimmed.
bool ValidKey(std::wstring_view k) {
    return !k.empty() && !HasLineBreak(k) && k.find(L'=') == std::wstring_view::npos && k[0] != L'[' &&
           k[0] != L';' && Trim(k).size() == k.size();
}

std::string Native(const std::wstring& file) { return PathToUtf8(file); }

// The operations on a document in memory.

bool DocRead(const Doc& doc, const std::wstring& section, const std::wstring& key, std::wstring* value) {
    // FindKey treats -1 from FindSection as not found.
    int k = doc.FindKey(doc.FindSection(section), key);
    if (k < 0) return false;
    // value may be null, which only tests whether the key exists.
    if (value) *value = DecodeValue(doc.lines[static_cast<size_t>(k)].raw);
    return true;
}

// Only the first section of the name is walked. A key name seen twice is listed once in its first
// spelling; the check is quadratic, fine for files of a few KB.
std::vector<std::wstring> DocKeys(const Doc& doc, const std::wstring& section) {
    std::vector<std::wstring> keys;
    int h = doc.FindSection(section);
    if (h < 0) return keys;
    size_t end = doc.SectionEnd(h);
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i) {
        if (doc.lines[i].kind != Line::Key) continue;
        bool seen = false;
        for (const auto& k : keys) seen = seen || SameName(k, doc.lines[i].name);
        if (!seen) keys.push_back(doc.lines[i].name);
    }
    return keys;
}

// Headers of the same name (ignoring ASCII case) are listed once, in the first spelling met.
std::vector<std::wstring> DocSections(const Doc& doc) {
    std::vector<std::wstring> names;
    for (const Line& l : doc.lines) {
        if (l.kind != Line::Section) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || SameName(n, l.name);
        if (!seen) names.push_back(l.name);
    }
    return names;
}

// False when a name or the value is refused; *changed tells whether the
// document changed.
bool DocWrite(Doc& doc, const std::wstring& section, const std::wstring& key, const std::wstring* value,
              bool* changed) {
    *changed = false;
    // Checked here as well so batch writes, which call this directly, are refused too.
    if (!ValidSection(section) || !ValidKey(key)) return false;
    std::wstring stored;
    // Encoded before anything changes, so a refused value leaves the document untouched.
    if (value && !EncodeValue(*value, &stored)) return false;
    int h = doc.FindSection(section);
    int k = doc.FindKey(h, key);
    // Removes only the first matching key and keeps the section even when it becomes empty. A
    // missing key is success without a change.
    if (!value) {  // removal
        if (k < 0) return true;
        doc.lines.erase(doc.lines.begin() + k);
        *changed = true;
        return true;
    }
    if (k >= 0) {
        Line& line = doc.lines[static_cast<size_t>(k)];
        // Compares the decoded value, so hand formatting survives a no-op write: stored " x" reads
        // "x", and writing "x" leaves the line alone.
        if (DecodeValue(line.raw) == *value) return true;  // already so
        // Keeps the file's spelling of the key name, not the caller's.
        line = MakeKeyLine(line.name, stored);
    } else if (h >= 0) {
        // After the section's last key (or its header when it has none).
        size_t at = static_cast<size_t>(h) + 1;
        size_t end = doc.SectionEnd(h);
        for (size_t i = at; i < end; ++i)
            if (doc.lines[i].kind == Line::Key) at = i + 1;
        // Blank lines and comments after the last key stay after the new key.
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), MakeKeyLine(key, stored));
    } else {
        // A missing section is appended at the end of the file, with the key on the next line.
        doc.lines.push_back(MakeSectionLine(section));
        doc.lines.push_back(MakeKeyLine(key, stored));
    }
    *changed = true;
    return true;
}

// Searches again after each removal until no header of the name is left. Each pass removes the
// header up to the next header; lines before the first header are never touched.
bool DocDeleteSection(Doc& doc, const std::wstring& section) {
    bool changed = false;
    for (int h; (h = doc.FindSection(section)) >= 0;) {
        size_t end = doc.SectionEnd(h);
        doc.lines.erase(doc.lines.begin() + h, doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
        changed = true;
    }
    return changed;
}

// Reads the file under the lock; false when it cannot be read.
bool LoadLocked(const std::wstring& file, Doc* doc) {
    // An empty file name never touches the disk.
    if (file.empty()) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    return Load(Native(file), doc);
}

}  // namespace

// A file read once, changed in memory and written back once.
struct Batch {
    Doc doc;
    bool readable = false;
    bool changed = false;
    std::string why;  // why the file could not be read or written
};

// Example: " - " is stored as "\" - \"", and "\"a\"" as "\"\"a\"\"", so decoding strips exactly
// the added pair. A lone '"' at one end only is stored as is.
bool EncodeValue(const std::wstring& value, std::wstring* stored) {
    if (HasLineBreak(value)) return false;
    bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                    (value.size() >= 2 && value.front() == L'"' && value.back() == L'"'));
    *stored = quote ? L"\"" + value + L"\"" : value;
    return true;
}

// Trims blanks first, then removes a single pair of quotes. "\"" (one character) stays as it is.
std::wstring DecodeValue(std::wstring_view stored) {
    std::wstring_view v = Trim(stored);
    if (v.size() >= 2 && v.front() == L'"' && v.back() == L'"') v = v.substr(1, v.size() - 2);
    return std::wstring(v);
}

bool ReadValue(const std::wstring& file, const std::wstring& section, const std::wstring& key, std::wstring* value) {
    Doc doc;
    // The short-circuit skips DocRead when the file cannot be read.
    return LoadLocked(file, &doc) && DocRead(doc, section, key, value);
}

std::vector<std::wstring> ReadKeys(const std::wstring& file, const std::wstring& section) {
    Doc doc;
    if (!LoadLocked(file, &doc)) return {};
    return DocKeys(doc, section);
}

std::vector<std::wstring> ReadSections(const std::wstring& file) {
    Doc doc;
    if (!LoadLocked(file, &doc)) return {};
    return DocSections(doc);
}

bool WriteValue(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                const std::wstring* value) {
    // Checked before the lock, so refused calls never touch the file.
    if (file.empty() || !ValidSection(section) || !ValidKey(key)) return false;
    std::wstring stored;
    if (value && !EncodeValue(*value, &stored)) return false;

    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string path = Native(file);
    Doc doc;
    // An unreadable file gives false without a save, so nothing replaces a file this code could
    // not see.
    if (!Load(path, &doc)) return false;
    bool changed = false;
    if (!DocWrite(doc, section, key, value, &changed)) return false;
    return changed ? Save(path, doc) : true;  // no change: the file stays untouched
}

bool DeleteSection(const std::wstring& file, const std::wstring& section) {
    // Only emptiness is checked. A name that matches no header leaves the document unchanged, and
    // the call returns true without a save.
    if (file.empty() || section.empty()) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string path = Native(file);
    Doc doc;
    if (!Load(path, &doc)) return false;
    return DocDeleteSection(doc, section) ? Save(path, doc) : true;
}

}  // namespace ini

namespace {

// Copies a NUL-separated list ending in a double NUL, cut as the profile
// calls cut it.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR buffer, DWORD size) {
    std::wstring list;
    for (const auto& n : names) {
        list += n;
        list.push_back(L'\0');
    }
    if (list.size() + 1 <= size) {
        std::wmemcpy(buffer, list.data(), list.size());
        buffer[list.size()] = L'\0';
        // An empty list still gets its double NUL when there is room.
        if (list.empty() && size >= 2) buffer[1] = L'\0';
        return static_cast<DWORD>(list.size());
    }
    // Only size 1 reaches here, because the caller rejects 0; it gets a single NUL.
    if (size < 2) {
        buffer[0] = L'\0';
        return 0;
    }
    std::wmemcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = L'\0';
    buffer[size - 1] = L'\0';
    return size - 2;
}

DWORD CopyValue(const std::wstring& value, LPWSTR buffer, DWORD size) {
    // size must be at least 1, which the caller ensures. Example: "hello" with size 4 gives "hel"
    // and returns 3.
    size_t n = value.size() < size ? value.size() : size - 1;
    std::wmemcpy(buffer, value.data(), n);
    buffer[n] = L'\0';
    return static_cast<DWORD>(n);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer, DWORD size, LPCWSTR file) {
    // A missing buffer or zero size returns 0 with nothing written.
    if (!buffer || size == 0) return 0;
    // A null file becomes "", which LoadLocked rejects, so the call falls back to def or to empty
    // lists.
    std::wstring f = file ? file : L"";
    if (!section) return CopyList(ini::ReadSections(f), buffer, size);
    if (!key) return CopyList(ini::ReadKeys(f, section), buffer, size);
    std::wstring value;
    // A null def reads as "".
    if (!ini::ReadValue(f, section, key, &value)) value = def ? def : L"";
    return CopyValue(value, buffer, size);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
    if (!section || !file) return FALSE;
    // A null key deletes the whole section, whatever value is.
    if (!key) return ini::DeleteSection(file, section) ? TRUE : FALSE;
    if (!value) return ini::WriteValue(file, section, key, nullptr) ? TRUE : FALSE;
    std::wstring v(value);
    return ini::WriteValue(file, section, key, &v) ? TRUE : FALSE;
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
    if (!section || !key || !file) return static_cast<UINT>(def);
    std::wstring value;
    // An empty value also falls back to def. Otherwise the result is _wtoi's, cast to UINT, so
    // negative numbers wrap.
    if (!ini::ReadValue(file, section, key, &value) || value.empty()) return static_cast<UINT>(def);
    return static_cast<UINT>(_wtoi(value.c_str()));
}

CIniFile::CIniFile() = default;
CIniFile::~CIniFile() = default;

// Inside a batch the value comes from the batch's copy, not the file. m_nLastResult is the value's
// length, capped at INT_MAX.
CString CIniFile::ReadString(const CString& key, const CString& section) {
    std::wstring value;
    const bool found = m_batch ? ini::DocRead(m_batch->doc, section, key, &value)
                               : ini::ReadValue(m_strFile, section, key, &value);
    if (!found) value.clear();
    m_nLastResult = value.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(value.size());
    return CString(std::move(value));
}

BOOL CIniFile::WriteString(const CString& value, const CString& key, const CString& section) {
    if (m_batch) {
        bool changed = false;
        // An unreadable batch refuses every write, and changed stays false.
        const bool ok = m_batch->readable && ini::DocWrite(m_batch->doc, section, key, &value, &changed);
        // changed never goes back to false: a later no-op write cannot hide an earlier change.
        m_batch->changed = m_batch->changed || changed;
        m_nLastResult = ok ? TRUE : FALSE;
    } else {
        m_nLastResult = ini::WriteValue(m_strFile, section, key, &value) ? TRUE : FALSE;
    }
    return m_nLastResult;
}

// m_nLastResult is the length of the key names as a NUL-separated list, each name plus its NUL,
// without the closing NUL: keys "a" and "bc" give 5.
BOOL CIniFile::SectionExists(const CString& section) {
    std::vector<std::wstring> keys =
        m_batch ? ini::DocKeys(m_batch->doc, section) : ini::ReadKeys(m_strFile, section);
    size_t total = 0;
    for (const auto& k : keys) total += k.size() + 1;
    m_nLastResult = total > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(total);
    return keys.empty() ? FALSE : TRUE;
}

BOOL CIniFile::BeginBatch() {
    // Replaces any batch still open without writing it.
    m_batch = std::make_unique<ini::Batch>();
    m_lastError.clear();
    if (m_strFile.IsEmpty()) {
        m_batch->why = "no file name";
    } else {
        // The lock is held only for the read; later batch writes work in memory without it.
        std::lock_guard<std::mutex> lock(ini::g_mutex);
        m_batch->readable = ini::Load(ini::Native(m_strFile), &m_batch->doc, &m_batch->why);
    }
    m_lastError = m_batch->why;
    if (m_batch->readable) return TRUE;
    // Cleared, so reads in an unreadable batch find nothing.
    m_batch->doc.lines.clear();
    std::fprintf(stderr, "Veltrisco Recorder: cannot read the settings file %s (%s); its settings are not used.\n",
                 ini::Native(m_strFile).c_str(), m_lastError.c_str());
    return FALSE;
}

BOOL CIniFile::EndBatch() {
    if (!m_batch) return TRUE;
    // Moved out first, so m_batch is null on every return that follows.
    std::unique_ptr<ini::Batch> batch = std::move(m_batch);
    std::string why = batch->why;
    if (batch->readable) {
        if (!batch->changed) return TRUE;  // the file stays untouched
        std::lock_guard<std::mutex> lock(ini::g_mutex);
        // why takes Save's reason when the save fails.
        if (ini::Save(ini::Native(m_strFile), batch->doc, &why)) return TRUE;
    }
    // Reached for a batch that could not read the file (why from BeginBatch) or for a failed save.
    m_lastError = why;
    std::fprintf(stderr, "Veltrisco Recorder: cannot save the settings file %s (%s).\n",
                 ini::Native(m_strFile).c_str(), m_lastError.c_str());
    return FALSE;
}

CString CIniFile::LastError() const { return CString(Utf8ToWide(m_lastError)); }
