/*
 * Finds, parses, edits and rewrites the tags at the end of a file. ScanApeTag reads through a
 * caller-supplied positional reader: it looks for an ID3v1 tag in the last 128 bytes, then for an
 * APE footer just before it, and parses the items. It falls back to the ID3v1 fields when no APE
 * tag is found. CAPETag keeps one ApeTagScan as its state: Analyze fills it, and the getters and
 * setters edit its field list in memory, analyzing first when needed. Save writes BuildApeTag's
 * bytes plus the kept ID3v1 bytes at nTagStart; every file access goes through Acquire and
 * Release.
 */
#include "codecs/ape/sdk/APETag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codecs/ape/sdk/MACLib.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// These are bits of the flags word in an APE header or footer: the tag has a header, and this
// 32-byte block is the header rather than the footer.
constexpr uint32_t kFlagHasHeader = 1u << 31;
constexpr uint32_t kFlagIsHeader = 1u << 29;
// Larger tags are taken for damage (cover pictures stay well below this).
constexpr int64_t kMaxTagBytes = 64 * 1024 * 1024;
// Item counts above this are also taken for damage.
constexpr uint32_t kMaxItems = 65536;

// Indexed by the genre byte of an ID3v1 tag; bytes past the end of this table give no Genre item.
const char* const kId3Genres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
};

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void PutLe32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Folds only a-z to upper case, so other bytes must match exactly.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// A key an APE tag may hold: 2 to 255 printable ASCII characters, not one
// of the names that would be taken for another tag.
bool IsValidKey(const std::string& key) {
    if (key.size() < 2 || key.size() > 255) return false;
    for (unsigned char c : key)
        if (c < 0x20 || c > 0x7e) return false;
    for (const char* reserved : {"ID3", "TAG", "OggS", "MP+"})
        if (SameName(key, reserved)) return false;
    return true;
}

// ID3v1 text: trailing spaces and zeros dropped, Latin-1/Windows-1252 to UTF-8.
std::string Id3Text(const uint8_t* p, size_t n) {
    // Stops at the first zero within n, then trims trailing spaces; for example, "Abc  " followed
    // by zeros gives "Abc".
    size_t len = 0;
    while (len < n && p[len]) ++len;
    while (len > 0 && p[len - 1] == ' ') --len;
    return WideToUtf8(Cp1252ToWide(std::string_view(reinterpret_cast<const char*>(p), len)));
}

// t is a whole 128-byte ID3v1 tag. Its fixed-offset fields after "TAG" become text items, and
// empty ones are left out.
void AddId3Fields(const uint8_t* t, std::vector<CAPETagField>* fields) {
    auto add = [&](const char* name, std::string value) {
        if (!value.empty()) fields->emplace_back(name, std::move(value), 0);
    };
    add("Title", Id3Text(t + 3, 30));
    add("Artist", Id3Text(t + 33, 30));
    add("Album", Id3Text(t + 63, 30));
    add("Year", Id3Text(t + 93, 4));
    // ID3v1.1 stores the track in byte 126 behind a zero at 125, which shortens the comment to 28
    // bytes. A zero track byte keeps the 30-byte comment.
    const bool v11 = t[125] == 0 && t[126] != 0;
    add("Comment", Id3Text(t + 97, v11 ? 28 : 30));
    if (v11) add("Track", std::to_string(t[126]));
    if (t[127] < sizeof(kId3Genres) / sizeof(kId3Genres[0])) add("Genre", kId3Genres[t[127]]);
}

// The items of an APE tag body (n bytes, nItems items).  Stops at the first
// item that does not fit; what was read before it stays.
void ParseItems(const uint8_t* p, size_t n, uint32_t nItems, int nVersion, std::vector<CAPETagField>* fields) {
    size_t at = 0;
    for (uint32_t i = 0; i < nItems; ++i) {
        // at never passes n, so n - at cannot wrap. The 9 bytes are the two 32-bit words plus at
        // least the name's terminating zero.
        if (n - at < 9) return;
        const uint32_t valueBytes = Le32(p + at);
        uint32_t flags = Le32(p + at + 4);
        at += 8;
        const uint8_t* nameStart = p + at;
        // The name runs to the first zero in the remaining bytes; without one, the item is cut off
        // and reading stops.
        const void* nul = std::memchr(nameStart, 0, n - at);
        if (!nul) return;
        const size_t nameLen = static_cast<const uint8_t*>(nul) - nameStart;
        at += nameLen + 1;
        // The size is compared against what is left rather than added to at, so a huge value
        // cannot overflow.
        if (valueBytes > n - at) return;
        std::string name(reinterpret_cast<const char*>(nameStart), nameLen);
        std::string value(reinterpret_cast<const char*>(p + at), valueBytes);
        at += valueBytes;
        if (nVersion < 2000) {
            // APEv1 has no item types: text in the local code page or UTF-8.
            flags = 0;
            if (!IsValidUtf8(value)) value = WideToUtf8(Cp1252ToWide(value));
        }
        fields->emplace_back(std::move(name), std::move(value), static_cast<int>(flags));
    }
}

}  // namespace

// The widened name is made once and cached in the field; the pointer lives as long as that field
// object is neither moved nor destroyed.
const wchar_t* CAPETagField::GetFieldName() {
    if (m_wideName.empty() && !m_name.empty()) m_wideName = Cp1252ToWide(m_name);
    return m_wideName.c_str();
}

ApeTagScan ScanApeTag(const TagReadAt& readAt, int64_t nFileSize) {
    ApeTagScan scan;
    // With no tags found, nTagStart stays at the file size, so Save appends after the audio.
    scan.nTagStart = nFileSize;
    int64_t end = nFileSize;
    // An APE footer that ends the file leaves no room for an ID3v1 tag
    // after it: a "TAG" 128 bytes from the end is then inside the APE tag
    // (in the "APETAGEX" of the header of a tag 131 bytes long).
    uint8_t last[APE_TAG_FOOTER_BYTES];
    // Failed reads count as no APE tag at the end.
    const bool apeAtEnd = nFileSize >= APE_TAG_FOOTER_BYTES &&
                          readAt(nFileSize - APE_TAG_FOOTER_BYTES, APE_TAG_FOOTER_BYTES, last) &&
                          std::memcmp(last, "APETAGEX", 8) == 0 && !(Le32(last + 20) & kFlagIsHeader);
    if (nFileSize >= ID3_TAG_BYTES && !apeAtEnd) {
        uint8_t id3[ID3_TAG_BYTES];
        // A found ID3v1 tag moves the place where the APE footer is sought 128 bytes earlier.
        if (readAt(nFileSize - ID3_TAG_BYTES, ID3_TAG_BYTES, id3) && std::memcmp(id3, "TAG", 3) == 0) {
            scan.bHasID3 = true;
            scan.id3.assign(reinterpret_cast<const char*>(id3), ID3_TAG_BYTES);
            end -= ID3_TAG_BYTES;
            scan.nTagStart = end;
        }
    }
    uint8_t footer[APE_TAG_FOOTER_BYTES];
    if (end >= APE_TAG_FOOTER_BYTES && readAt(end - APE_TAG_FOOTER_BYTES, APE_TAG_FOOTER_BYTES, footer) &&
        std::memcmp(footer, "APETAGEX", 8) == 0) {
        const uint32_t version = Le32(footer + 8);
        const uint32_t size = Le32(footer + 12);  // items and footer
        const uint32_t items = Le32(footer + 16);
        const uint32_t flags = Le32(footer + 20);
        // size counts the items and footer only, and only APEv2 may carry a header, so the
        // header's 32 bytes are added to get the tag's full length.
        const bool hasHeader = version >= 2000 && (flags & kFlagHasHeader);
        const int64_t total = int64_t{size} + (hasHeader ? APE_TAG_FOOTER_BYTES : 0);
        // Unknown versions, a header in footer position, a size below 32, and a tag longer than
        // the bytes before end or the caps are all ignored, leaving bHasAPE false.
        if ((version == 1000 || version == 2000) && !(flags & kFlagIsHeader) && size >= APE_TAG_FOOTER_BYTES &&
            total <= end && total <= kMaxTagBytes && items <= kMaxItems) {
            // The items start size bytes before end. For example, size 100 puts 68 item bytes at
            // end - 100; with a header, the tag starts at end - 132.
            std::vector<uint8_t> body(size - APE_TAG_FOOTER_BYTES);
            // A tag with no items needs no read.
            if (body.empty() || readAt(end - size, body.size(), body.data())) {
                scan.bHasAPE = true;
                scan.nAPEVersion = static_cast<int>(version);
                scan.nTagStart = end - total;
                ParseItems(body.data(), body.size(), items, scan.nAPEVersion, &scan.fields);
            }
        }
    }
    // If Save runs later, these ID3v1 fields are written out as APE items while the ID3v1 bytes
    // are kept after them.
    if (!scan.bHasAPE && scan.bHasID3)
        AddId3Fields(reinterpret_cast<const uint8_t*>(scan.id3.data()), &scan.fields);
    return scan;
}

// Each item is the value size, flags, name, a zero, then the value. For example, "Title" = "Hi"
// takes 4+4+5+1+2 = 16 bytes, giving a size of 48 and an 80-byte tag.
std::string BuildApeTag(const std::vector<CAPETagField>& fields) {
    std::string items;
    for (const CAPETagField& f : fields) {
        PutLe32(&items, static_cast<uint32_t>(f.Value().size()));
        PutLe32(&items, static_cast<uint32_t>(f.GetFieldFlags()));
        items += f.Name();
        items.push_back('\0');
        items += f.Value();
    }
    auto frame = [&](uint32_t flags) {
        std::string s("APETAGEX");
        PutLe32(&s, 2000);
        PutLe32(&s, static_cast<uint32_t>(items.size() + APE_TAG_FOOTER_BYTES));
        PutLe32(&s, static_cast<uint32_t>(fields.size()));
        PutLe32(&s, flags);
        s.append(8, '\0');
        return s;
    };
    // The header carries both flag bits and the footer only the has-header bit, which is how
    // ScanApeTag tells a footer from a header.
    return frame(kFlagHasHeader | kFlagIsHeader) + items + frame(kFlagHasHeader);
}

// A null name leaves the path empty; Acquire then returns -1 and Analyze reports ERROR_IO_READ.
CAPETag::CAPETag(const wchar_t* pFilename, bool bAnalyze) : m_strPath(pFilename ? pFilename : L"") {
    if (bAnalyze) Analyze();
}

CAPETag::CAPETag(int fd, bool bAnalyze) : m_fd(fd) {
    if (bAnalyze) Analyze();
}

// A caller's descriptor is used as it is, whatever flags are asked for; a path is opened anew on
// each call.
int CAPETag::Acquire(int flags) const {
    if (m_fd >= 0) return m_fd;
    if (m_strPath.IsEmpty()) return -1;
    return open(PathToUtf8(m_strPath).c_str(), flags | O_CLOEXEC);
}

// Closes only descriptors that Acquire opened, never the caller's.
void CAPETag::Release(int fd) const {
    if (fd >= 0 && fd != m_fd) close(fd);
}

// The scan is reset first so a failed open leaves no stale fields. m_bAnalyzed is set even then,
// so the getters do not try again on their own.
int CAPETag::Analyze() {
    m_scan = ApeTagScan();
    m_bAnalyzed = true;
    m_bReadable = false;
    const int fd = Acquire(O_RDONLY);
    if (fd < 0) return ERROR_IO_READ;
    m_bReadable = true;
    struct stat st {};
    // A failed fstat or a non-regular file gives size 0, which finds no tags.
    const int64_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    m_scan = ScanApeTag(
        [fd](int64_t offset, size_t n, uint8_t* out) {
            // A short read counts as a failed read.
            return pread(fd, out, n, offset) == static_cast<ssize_t>(n);
        },
        size);
    Release(fd);
    return ERROR_SUCCESS;
}

// Returns the first item whose name matches without regard to case.
int CAPETag::FindField(const std::string& name) const {
    for (size_t i = 0; i < m_scan.fields.size(); ++i)
        if (SameName(m_scan.fields[i].Name(), name)) return static_cast<int>(i);
    return -1;
}

CAPETagField* CAPETag::GetTagField(int nIndex) {
    if (!m_bAnalyzed) Analyze();
    if (nIndex < 0 || nIndex >= static_cast<int>(m_scan.fields.size())) return nullptr;
    return &m_scan.fields[static_cast<size_t>(nIndex)];
}

CAPETagField* CAPETag::GetTagField(const wchar_t* pFieldName) {
    if (!m_bAnalyzed) Analyze();
    // A null name finds nothing.
    const int i = pFieldName ? FindField(WideToUtf8(pFieldName)) : -1;
    return i < 0 ? nullptr : &m_scan.fields[static_cast<size_t>(i)];
}

// When the buffer is too small, *pBufferCharacters becomes the size needed with the zero; for
// example, "Rock" needs 5.
int CAPETag::GetFieldString(const wchar_t* pFieldName, wchar_t* pBuffer, int* pBufferCharacters) {
    if (!pBuffer || !pBufferCharacters || *pBufferCharacters <= 0) return ERROR_BAD_PARAMETER;
    const CAPETagField* field = GetTagField(pFieldName);
    if (!field || !field->GetIsUTF8Text()) {
        pBuffer[0] = 0;
        *pBufferCharacters = 0;
        return ERROR_UNDEFINED;
    }
    const std::wstring text = Utf8ToWide(field->Value());
    if (static_cast<int>(text.size()) + 1 > *pBufferCharacters) {
        pBuffer[0] = 0;
        *pBufferCharacters = static_cast<int>(text.size()) + 1;
        return ERROR_UNDEFINED;
    }
    std::copy(text.begin(), text.end(), pBuffer);
    pBuffer[text.size()] = 0;
    *pBufferCharacters = static_cast<int>(text.size());
    return ERROR_SUCCESS;
}

int CAPETag::SetFieldString(const wchar_t* pFieldName, const wchar_t* pFieldValue) {
    // Analyzing first makes the edit land in the fields read from the file, so a later analysis
    // cannot replace it.
    if (!m_bAnalyzed) Analyze();
    if (!pFieldName) return ERROR_BAD_PARAMETER;
    const std::string name = WideToUtf8(pFieldName);
    if (!IsValidKey(name)) return ERROR_BAD_PARAMETER;
    // A null or empty value removes every item of that name.
    if (!pFieldValue || !*pFieldValue) return RemoveField(pFieldName);
    CAPETagField field(name, WideToUtf8(pFieldValue), TAG_FIELD_FLAG_DATA_TYPE_TEXT_UTF8);
    const int i = FindField(name);
    // Replacing in place keeps the item's position in the rewritten tag. The new item is always
    // UTF-8 text, even if the old one was binary.
    if (i >= 0) m_scan.fields[static_cast<size_t>(i)] = std::move(field);
    else m_scan.fields.push_back(std::move(field));
    return ERROR_SUCCESS;
}

int CAPETag::RemoveField(const wchar_t* pFieldName) {
    if (!m_bAnalyzed) Analyze();
    const std::string name = pFieldName ? WideToUtf8(pFieldName) : std::string();
    // Erases one match at a time and searches again until none is left, so duplicate names are
    // removed too.
    for (int i; (i = FindField(name)) >= 0;) m_scan.fields.erase(m_scan.fields.begin() + i);
    return ERROR_SUCCESS;
}

int CAPETag::Save(bool bUseOldID3) {
    if (bUseOldID3) return ERROR_BAD_PARAMETER;
    if (!m_bAnalyzed) Analyze();
    // m_bReadable is false when the file could not be opened for reading at all.
    if (!m_bReadable) return ERROR_IO_WRITE;
    const int fd = Acquire(O_RDWR);
    if (fd < 0) return ERROR_IO_WRITE;
    // The tags found by Analyze are replaced: the new APE tag, then the
    // ID3v1 tag as it was.
    std::string tail = m_scan.fields.empty() ? std::string() : BuildApeTag(m_scan.fields);
    tail += m_scan.id3;
    // Writing starts where the old tags began, so the audio before nTagStart is left as it is.
    const int64_t start = m_scan.nTagStart;
    const ssize_t written = tail.empty() ? 0 : pwrite(fd, tail.data(), tail.size(), start);
    // Truncating after the write drops whatever remained of a longer old tag.
    const bool ok = written == static_cast<ssize_t>(tail.size()) &&
                    ftruncate(fd, start + static_cast<int64_t>(tail.size())) == 0;
    // Part of a tag is no tag: the file then ends with its audio.
    if (!ok && written > 0 && ftruncate(fd, start) != 0) {
        // Nothing more to do: the write already failed.
    }
    Release(fd);
    if (!ok) return ERROR_IO_WRITE;
    // What is in the file now.
    Analyze();
    return ERROR_SUCCESS;
}
