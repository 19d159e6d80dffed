/*
 * Reads, edits and writes back the header of an ASF file, and patches the sizes of a file that is
 * still being written. Parse splits the header into objects. It turns the content description, the
 * extended content description and the metadata objects inside the header extension into the flat
 * attributes list. It records file and stream properties and keeps every other object as raw
 * bytes. Build reverses this: it regenerates the description and metadata library objects from
 * attributes and patches the kept file properties. UpdateAsfProgress and CutAsfToWholePackets
 * rewrite size, count and duration fields in place, working from the file's own layout.
 */
#include "platform/wmf/AsfHeader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/text.h"

namespace wmf {
namespace {

using Guid = std::uint8_t[16];

// GUIDs in their on-disk byte order.
constexpr std::uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kFilePropsGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kStreamPropsGuid[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kExtensionGuid[16] = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr std::uint8_t kContentDescGuid[16] = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr std::uint8_t kExtContentDescGuid[16] = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                  0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};
constexpr std::uint8_t kMetadataGuid[16] = {0xEA, 0xCB, 0xF8, 0xC5, 0xAF, 0x5B, 0x77, 0x48,
                                            0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA};
constexpr std::uint8_t kMetadataLibGuid[16] = {0x94, 0x1C, 0x23, 0x44, 0x98, 0x94, 0xD1, 0x49,
                                               0xA1, 0x41, 0x1D, 0x13, 0x4E, 0x45, 0x70, 0x54};
constexpr std::uint8_t kAudioMediaGuid[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr std::uint8_t kVideoMediaGuid[16] = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11,
                                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr std::uint8_t kExtensionReserved[16] = {0x11, 0xD2, 0xD3, 0xAB, 0xBA, 0xA9, 0xCF, 0x11,
                                                 0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

constexpr std::uint8_t kDataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                        0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

constexpr const wchar_t* kContentDescNames[5] = {L"Title", L"Author", L"Copyright", L"Description", L"Rating"};

bool Same(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

// A bounds-checked little-endian cursor.
class Cursor {
public:
    // Once a read overruns, m_ok stays false: every later Take returns nullptr and Int returns 0.
    // A parser can therefore read a run of fields and check Ok() once at the end.
    Cursor(const std::uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_ok ? m_n - m_pos : 0; }
    const std::uint8_t* Take(size_t n) {
        // Written as n > m_n - m_pos rather than m_pos + n > m_n, so a huge n cannot wrap round
        // and pass.
        if (!m_ok || n > m_n - m_pos) {
            m_ok = false;
            return nullptr;
        }
        const std::uint8_t* p = m_p + m_pos;
        m_pos += n;
        return p;
    }
    std::uint64_t Int(int bytes) {
        const std::uint8_t* p = Take(static_cast<size_t>(bytes));
        std::uint64_t v = 0;
        if (p)
            for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    WORD W() { return static_cast<WORD>(Int(2)); }
    DWORD D() { return static_cast<DWORD>(Int(4)); }
    QWORD Q() { return Int(8); }

private:
    const std::uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
    bool m_ok = true;
};

class Writer {
public:
    std::vector<std::uint8_t> bytes;
    // Appends the n low bytes of v, lowest first.
    void Int(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void W(WORD v) { Int(v, 2); }
    void D(DWORD v) { Int(v, 4); }
    void Q(QWORD v) { Int(v, 8); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // The size field counts the 16-byte GUID and itself as well as the body, so an empty body
    // gives 24.
    void Object(const std::uint8_t* guid, const std::vector<std::uint8_t>& body) {
        Raw(guid, 16);
        Q(24 + body.size());
        Raw(body.data(), body.size());
    }
};

// UTF-16LE bytes (terminator included or not) to wide text up to the first 0.
std::wstring DiskText(const std::uint8_t* p, size_t n) {
    // n & ~1 drops an odd trailing byte, so a length of 7 decodes 3 UTF-16 units. The cut at the
    // first 0 makes terminated and unterminated strings give the same text.
    std::wstring s = Utf16LEBytesToWide(std::string_view(reinterpret_cast<const char*>(p), n & ~size_t(1)));
    size_t z = s.find(L'\0');
    if (z != std::wstring::npos) s.resize(z);
    return s;
}

std::string DiskTextBytes(const std::wstring& s) {
    std::string b = WideToUtf16LEBytes(s);
    // Two zero bytes form the UTF-16 terminator, so "ab" becomes 6 bytes.
    b.push_back('\0');
    b.push_back('\0');
    return b;
}

// The on-disk value (types as the extended content description numbers
// them: 0 string, 1 binary, 2 BOOL, 3 DWORD, 4 QWORD, 5 WORD, 6 GUID) into
// the memory form.  boolBytes: 4 in the extended content description, 2 in
// the metadata objects.
bool ValueFromDisk(int diskType, const std::uint8_t* p, size_t n, AsfAttribute* a) {
    // Reads `bytes` little-endian bytes. In memory a BOOL always takes 4 bytes, whatever its disk
    // width, and every value is stored in host order. It fails when fewer than `bytes` bytes are
    // given.
    auto integer = [&](size_t bytes) {
        if (n < bytes) return false;
        std::uint64_t v = 0;
        for (size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
        size_t memBytes = bytes;
        if (a->type == WMT_TYPE_BOOL) memBytes = 4;
        a->value.resize(memBytes);
        if (memBytes == 2) {
            WORD w = static_cast<WORD>(v);
            std::memcpy(a->value.data(), &w, 2);
        } else if (memBytes == 4) {
            DWORD d = static_cast<DWORD>(v);
            std::memcpy(a->value.data(), &d, 4);
        } else {
            std::memcpy(a->value.data(), &v, 8);
        }
        return true;
    };
    switch (diskType) {
    case 0: {
        a->type = WMT_TYPE_STRING;
        std::wstring t = DiskText(p, n);
        // The text is kept as wchar_t with a terminating 0, so "ab" takes 3 × sizeof(wchar_t)
        // bytes.
        a->value.resize((t.size() + 1) * sizeof(wchar_t));
        std::memcpy(a->value.data(), t.c_str(), a->value.size());
        return true;
    }
    case 1:
        a->type = WMT_TYPE_BINARY;
        a->value.assign(p, p + n);
        return true;
    case 2:
        a->type = WMT_TYPE_BOOL;
        // A BOOL of 4 bytes or more is read as 4 bytes, a shorter one as 2; with n of 0 or 1,
        // integer(2) fails.
        return integer(n >= 4 ? 4 : 2);
    case 3:
        a->type = WMT_TYPE_DWORD;
        return integer(4);
    case 4:
        a->type = WMT_TYPE_QWORD;
        return integer(8);
    case 5:
        a->type = WMT_TYPE_WORD;
        return integer(2);
    case 6:
        a->type = WMT_TYPE_GUID;
        if (n < 16) return false;
        a->value.assign(p, p + 16);
        return true;
    default:
        // An unknown type returns false; callers then skip that attribute but go on parsing.
        return false;
    }
}

int DiskType(WMT_ATTR_DATATYPE t) {
    switch (t) {
    case WMT_TYPE_STRING: return 0;
    case WMT_TYPE_BINARY: return 1;
    case WMT_TYPE_BOOL: return 2;
    case WMT_TYPE_DWORD: return 3;
    case WMT_TYPE_QWORD: return 4;
    case WMT_TYPE_WORD: return 5;
    case WMT_TYPE_GUID: return 6;
    }
    // A type outside the list is written as binary.
    return 1;
}

std::uint64_t MemInt(const AsfAttribute& a) {
    std::uint64_t v = 0;
    size_t n = std::min<size_t>(a.value.size(), 8);
    // Reads up to 8 stored bytes, so a 4-byte DWORD of 42 gives 42 and a 1-byte value gives that
    // byte.
    for (size_t i = n; i-- > 0;) v = (v << 8) | a.value[i];  // little-endian host
    return v;
}

std::vector<std::uint8_t> ValueToDisk(const AsfAttribute& a, int boolBytes) {
    Writer w;
    switch (a.type) {
    case WMT_TYPE_STRING: {
        std::string b = DiskTextBytes(a.Text());
        w.Raw(b.data(), b.size());
        break;
    }
    // Any nonzero value is written as 1, in 4 bytes for the extended content description and in 2
    // for the metadata library.
    case WMT_TYPE_BOOL: w.Int(MemInt(a) != 0 ? 1 : 0, boolBytes); break;
    case WMT_TYPE_DWORD: w.D(static_cast<DWORD>(MemInt(a))); break;
    case WMT_TYPE_QWORD: w.Q(MemInt(a)); break;
    case WMT_TYPE_WORD: w.W(static_cast<WORD>(MemInt(a))); break;
    // Binary, GUID and any other type go out as their stored bytes.
    default: w.Raw(a.value.data(), a.value.size()); break;
    }
    return w.bytes;
}

}  // namespace

std::wstring AsfAttribute::Text() const {
    std::wstring s;
    size_t n = value.size() / sizeof(wchar_t);
    const auto* p = reinterpret_cast<const wchar_t*>(value.data());
    // Stops at the first 0 or at the end of the value; a trailing partial wchar_t is ignored.
    for (size_t i = 0; i < n && p[i] != 0; ++i) s.push_back(p[i]);
    return s;
}

AsfAttribute AsfAttribute::String(WORD stream, const std::wstring& name, const std::wstring& text) {
    AsfAttribute a;
    a.wStream = stream;
    a.name = name;
    a.type = WMT_TYPE_STRING;
    a.value.resize((text.size() + 1) * sizeof(wchar_t));
    std::memcpy(a.value.data(), text.c_str(), a.value.size());
    return a;
}

bool AsfHeader::Parse(const std::uint8_t* data, size_t size) {
    *this = AsfHeader();
    Cursor c(data, size);
    const std::uint8_t* guid = c.Take(16);
    QWORD total = c.Q();
    DWORD count = c.D();
    c.Take(2);
    // The header object's fixed part is a 16-byte GUID, an 8-byte size, a 4-byte object count and
    // 2 reserved bytes, 30 bytes in all. Its size must be at least that and fit in the buffer.
    if (!c.Ok() || !Same(guid, kHeaderGuid) || total < 30 || total > size) return false;
    m_llHeaderSize = total;
    Cursor body(data + 30, static_cast<size_t>(total - 30));
    std::vector<Object> objects;
    // Stops at the declared count or at the end of the header size, whichever comes first. Each
    // object's size includes its 24-byte GUID and size prefix, and it is checked as n - 24 only
    // after n >= 24.
    for (DWORD i = 0; i < count && body.Left() > 0; ++i) {
        Object o;
        const std::uint8_t* g = body.Take(16);
        QWORD n = body.Q();
        if (!body.Ok() || n < 24 || n - 24 > body.Left()) return false;
        std::memcpy(o.guid, g, 16);
        const std::uint8_t* p = body.Take(static_cast<size_t>(n - 24));
        o.body.assign(p, p + (n - 24));
        objects.push_back(std::move(o));
    }
    // The attributes in their documented order whatever the objects'
    // order in the file: content description, extended content
    // description, then the header extension's metadata objects.
    auto rank = [](const Object& o) {
        if (Same(o.guid, kExtContentDescGuid)) return 1;
        if (Same(o.guid, kExtensionGuid)) return 2;
        return 0;
    };
    // Rank 0 covers the content description and every other top-level object, so m_objects keeps
    // those in file order.
    for (int pass = 0; pass < 3; ++pass)
        for (const Object& o : objects)
            if (rank(o) == pass && !ParseObject(o)) return false;
    return true;
}

bool AsfHeader::ParseObject(const Object& o) {
    Cursor c(o.body.data(), o.body.size());
    if (Same(o.guid, kContentDescGuid)) {
        WORD len[5];
        for (WORD& l : len) l = c.W();
        for (int i = 0; i < 5; ++i) {
            const std::uint8_t* p = c.Take(len[i]);
            if (!c.Ok()) return false;
            // An empty text is skipped, so only slots present in the file become attributes.
            if (len[i] == 0) continue;
            AsfAttribute a;
            a.name = kContentDescNames[i];
            ValueFromDisk(0, p, len[i], &a);
            attributes.push_back(std::move(a));
        }
        // Returns without storing the object; Build regenerates it from attributes.
        return true;
    }
    if (Same(o.guid, kExtContentDescGuid)) {
        WORD n = c.W();
        for (WORD i = 0; i < n; ++i) {
            WORD nameLen = c.W();
            const std::uint8_t* name = c.Take(nameLen);
            WORD type = c.W();
            WORD valueLen = c.W();
            const std::uint8_t* value = c.Take(valueLen);
            if (!c.Ok()) return false;
            AsfAttribute a;
            a.name = DiskText(name, nameLen);
            // An entry with an unknown type or a short value is dropped, and the rest are still
            // read.
            if (ValueFromDisk(type, value, valueLen, &a)) attributes.push_back(std::move(a));
        }
        return true;
    }
    if (Same(o.guid, kExtensionGuid)) return ParseExtension(o);
    // Fields are read at their body offsets: play duration at 40, preroll at 56 and flags at 64.
    // Build and FindLayout rely on the same offsets.
    if (Same(o.guid, kFilePropsGuid)) {
        c.Take(16);
        c.Q();  // file size
        c.Q();  // creation date
        c.Q();  // packets
        m_llPlayDuration = c.Q();
        c.Q();  // send duration
        m_llPreroll = c.Q();
        m_dwFlags = c.D();
        c.D();
        c.D();
        m_dwMaxBitrate = c.D();
        if (!c.Ok()) return false;
        // This is the index the object will have once it is pushed below.
        m_filePropsIndex = m_objects.size();
    } else if (Same(o.guid, kStreamPropsGuid)) {
        AsfStream s;
        const std::uint8_t* type = c.Take(16);
        c.Take(16);
        c.Q();
        DWORD typeLen = c.D();
        c.D();
        WORD flags = c.W();
        c.D();
        const std::uint8_t* typeData = c.Take(typeLen);
        if (!c.Ok()) return false;
        // The stream number is the low 7 bits of the flags, so 0x8003 gives 3.
        s.wNumber = flags & 0x7F;
        s.bAudio = Same(type, kAudioMediaGuid);
        s.bVideo = Same(type, kVideoMediaGuid);
        // Audio type data starts with the WAVEFORMATEX fields; the six fields read need 16 bytes,
        // and cbSize is not read.
        if (s.bAudio && typeLen >= 16) {
            Cursor w(typeData, typeLen);
            s.wfx.wFormatTag = w.W();
            s.wfx.nChannels = w.W();
            s.wfx.nSamplesPerSec = w.D();
            s.wfx.nAvgBytesPerSec = w.D();
            s.wfx.nBlockAlign = w.W();
            s.wfx.wBitsPerSample = w.W();
        }
        m_streams.push_back(s);
    }
    m_objects.push_back(o);
    return true;
}

bool AsfHeader::ParseExtension(const Object& o) {
    Cursor c(o.body.data(), o.body.size());
    // An 18-byte prefix, kept verbatim for Build, is followed by a DWORD data size; the nested
    // objects start at 22 and must fill exactly that size.
    const std::uint8_t* prefix = c.Take(18);
    DWORD dataSize = c.D();
    if (!c.Ok() || dataSize > c.Left()) return false;
    m_bHasExtension = true;
    m_extPrefix.assign(prefix, prefix + 18);
    Cursor body(o.body.data() + 22, dataSize);
    while (body.Left() > 0) {
        Object e;
        const std::uint8_t* g = body.Take(16);
        QWORD n = body.Q();
        if (!body.Ok() || n < 24 || n - 24 > body.Left()) return false;
        std::memcpy(e.guid, g, 16);
        const std::uint8_t* p = body.Take(static_cast<size_t>(n - 24));
        e.body.assign(p, p + (n - 24));
        bool lib = Same(e.guid, kMetadataLibGuid);
        if (lib || Same(e.guid, kMetadataGuid)) {
            Cursor m(e.body.data(), e.body.size());
            WORD count = m.W();
            for (WORD i = 0; i < count; ++i) {
                WORD lang = m.W();
                WORD stream = m.W();
                WORD nameLen = m.W();
                WORD type = m.W();
                DWORD dataLen = m.D();
                const std::uint8_t* name = m.Take(nameLen);
                const std::uint8_t* value = m.Take(dataLen);
                if (!m.Ok()) return false;
                AsfAttribute a;
                a.wStream = stream;
                // The language index is kept only from the metadata library; plain metadata
                // entries get 0.
                a.wLang = lib ? lang : 0;
                a.name = DiskText(name, nameLen);
                if (ValueFromDisk(type, value, dataLen, &a)) attributes.push_back(std::move(a));
            }
        } else {
            // Other extension objects are kept raw, in file order, and written back first.
            m_extObjects.push_back(std::move(e));
        }
    }
    return true;
}

QWORD AsfHeader::Duration() const {
    QWORD preroll = m_llPreroll * 10000;
    // Play duration includes the preroll, which is in milliseconds. A play duration of 50,000,000
    // with a preroll of 3000 gives 50,000,000 − 30,000,000 = 20,000,000. The result is clamped at
    // 0.
    return m_llPlayDuration > preroll ? m_llPlayDuration - preroll : 0;
}

void AsfHeader::SetDuration(QWORD cns) { m_llPlayDuration = cns + m_llPreroll * 10000; }

// With llFileSize 0, the file size field is left as it was parsed.
std::vector<std::uint8_t> AsfHeader::Build(QWORD llFileSize) const {
    // Which attributes fit the two description objects.
    std::vector<const AsfAttribute*> cd(5, nullptr), ecd, lib;
    for (const AsfAttribute& a : attributes) {
        int same = 0;
        for (const AsfAttribute& b : attributes)
            if (b.wStream == a.wStream && b.name == a.name) ++same;
        // `same` counts attributes with the same stream and name, including itself. Only single,
        // stream-0, language-0, non-GUID attributes within the length limits, which keep the
        // lengths inside the WORD fields, go to the description objects. Everything else goes to
        // the metadata library, which has stream, language and DWORD lengths.
        bool plain = a.wStream == 0 && a.wLang == 0 && same == 1 && a.type != WMT_TYPE_GUID &&
                     a.value.size() < 60000 && a.name.size() < 30000;
        int cdSlot = -1;
        for (int i = 0; i < 5; ++i)
            if (a.name == kContentDescNames[i]) cdSlot = i;
        // A description name whose value is not a string goes to the extended content description
        // instead of its slot.
        if (plain && cdSlot >= 0 && a.type == WMT_TYPE_STRING && a.Text().size() < 30000)
            cd[static_cast<size_t>(cdSlot)] = &a;
        else if (plain)
            ecd.push_back(&a);
        else
            lib.push_back(&a);
    }

    // Kept objects are copied so that Build stays const; the file properties are patched in the
    // copy at play duration offset 40.
    std::vector<Object> objects = m_objects;
    if (m_filePropsIndex < objects.size()) {
        std::vector<std::uint8_t>& b = objects[m_filePropsIndex].body;
        auto put = [&](size_t at, QWORD v) {
            for (int i = 0; i < 8; ++i) b[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(40, m_llPlayDuration);
    }
    // The object is written only when a slot is filled. Empty slots go out with length 0, and all
    // five lengths come before the texts.
    if (cd[0] || cd[1] || cd[2] || cd[3] || cd[4]) {
        Writer w;
        std::string texts[5];
        for (int i = 0; i < 5; ++i)
            if (cd[static_cast<size_t>(i)]) texts[i] = DiskTextBytes(cd[static_cast<size_t>(i)]->Text());
        for (const std::string& t : texts) w.W(static_cast<WORD>(t.size()));
        for (const std::string& t : texts) w.Raw(t.data(), t.size());
        Object o;
        std::memcpy(o.guid, kContentDescGuid, 16);
        o.body = std::move(w.bytes);
        objects.push_back(std::move(o));
    }
    if (!ecd.empty()) {
        Writer w;
        w.W(static_cast<WORD>(ecd.size()));
        for (const AsfAttribute* a : ecd) {
            std::string name = DiskTextBytes(a->name);
            std::vector<std::uint8_t> v = ValueToDisk(*a, 4);
            w.W(static_cast<WORD>(name.size()));
            w.Raw(name.data(), name.size());
            w.W(static_cast<WORD>(DiskType(a->type)));
            w.W(static_cast<WORD>(v.size()));
            w.Raw(v.data(), v.size());
        }
        Object o;
        std::memcpy(o.guid, kExtContentDescGuid, 16);
        o.body = std::move(w.bytes);
        objects.push_back(std::move(o));
    }
    // The header extension: its own objects and the metadata library.
    if (m_bHasExtension || !lib.empty()) {
        Writer inner;
        for (const Object& e : m_extObjects) inner.Object(e.guid, e.body);
        if (!lib.empty()) {
            Writer w;
            // The count is capped at 0xFFFF, and the loop stops after that many, so the count
            // matches the entries written.
            w.W(static_cast<WORD>(std::min<size_t>(lib.size(), 0xFFFF)));
            size_t n = 0;
            for (const AsfAttribute* a : lib) {
                if (++n > 0xFFFF) break;
                std::string name = DiskTextBytes(a->name);
                std::vector<std::uint8_t> v = ValueToDisk(*a, 2);
                w.W(a->wLang);
                w.W(a->wStream);
                w.W(static_cast<WORD>(name.size()));
                w.W(static_cast<WORD>(DiskType(a->type)));
                w.D(static_cast<DWORD>(v.size()));
                w.Raw(name.data(), name.size());
                w.Raw(v.data(), v.size());
            }
            inner.Object(kMetadataLibGuid, w.bytes);
        }
        Writer ext;
        if (m_extPrefix.size() == 18) {
            ext.Raw(m_extPrefix.data(), 18);
        } else {
            ext.Raw(kExtensionReserved, 16);
            ext.W(6);
        }
        ext.D(static_cast<DWORD>(inner.bytes.size()));
        ext.Raw(inner.bytes.data(), inner.bytes.size());
        Object o;
        std::memcpy(o.guid, kExtensionGuid, 16);
        o.body = std::move(ext.bytes);
        objects.push_back(std::move(o));
    }

    Writer all;
    size_t total = 30;
    // The header size is 30 plus, for each object, 24 and its body.
    for (const Object& o : objects) total += 24 + o.body.size();
    if (m_filePropsIndex < objects.size() && llFileSize != 0) {
        // The new file size is the old size minus the old header plus the new header. A file of
        // 1,000,000 bytes with a header of 5,000 that becomes 5,200 gives 1,000,200, written at
        // body offset 16.
        QWORD size = llFileSize - m_llHeaderSize + total;
        std::vector<std::uint8_t>& b = objects[m_filePropsIndex].body;
        for (int i = 0; i < 8; ++i) b[16 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    all.Raw(kHeaderGuid, 16);
    all.Q(total);
    all.D(static_cast<DWORD>(objects.size()));
    all.Raw("\x01\x02", 2);
    for (const Object& o : objects) all.Object(o.guid, o.body);
    return all.bytes;
}

namespace {
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

bool ReadAsfHeader(const std::string& path, AsfHeader* pHeader) {
    // The descriptor is closed whether or not the parse succeeds.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ReadAsfHeader(fd, pHeader);
    close(fd);
    return ok;
}

// Writes the new header and the bytes after the old header to path plus ".vrtmp", syncs that file,
// then renames it over the original. On any failure the temporary file is removed and the original
// is not touched.
HRESULT RewriteAsfHeader(const std::string& path, const AsfHeader& header) {
    File in(std::fopen(path.c_str(), "rb"));
    if (!in) return NS_E_FILE_NOT_FOUND;
    if (std::fseek(in.get(), 0, SEEK_END) != 0) return E_FAIL;
    long fileSize = std::ftell(in.get());
    // A file shorter than the parsed header cannot hold it, so the data is refused.
    if (fileSize < 0 || static_cast<QWORD>(fileSize) < header.HeaderSize()) return NS_E_INVALID_DATA;
    std::vector<std::uint8_t> head = header.Build(static_cast<QWORD>(fileSize));
    std::string tmp = path + ".vrtmp";
    {
        File out(std::fopen(tmp.c_str(), "wb"));
        if (!out) return E_FAIL;
        bool ok = std::fwrite(head.data(), 1, head.size(), out.get()) == head.size();
        ok = ok && std::fseek(in.get(), static_cast<long>(header.HeaderSize()), SEEK_SET) == 0;
        std::vector<char> buf(1 << 16);
        while (ok) {
            size_t n = std::fread(buf.data(), 1, buf.size(), in.get());
            if (n == 0) break;
            ok = std::fwrite(buf.data(), 1, n, out.get()) == n;
        }
        ok = ok && !std::ferror(in.get()) && std::fflush(out.get()) == 0 && fsync(fileno(out.get())) == 0;
        // The file is released and closed by hand so that an error from fclose, such as a failed
        // flush, counts.
        FILE* raw = out.release();
        ok = (std::fclose(raw) == 0) && ok;
        if (!ok) {
            std::remove(tmp.c_str());
            return E_FAIL;
        }
    }
    // rename replaces the path in one step on the same file system, so readers see either the old
    // file or the new one.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return E_FAIL;
    }
    return S_OK;
}

bool ReadAsfHeader(int fd, AsfHeader* pHeader) {
    std::uint8_t head[30];
    if (pread(fd, head, 30, 0) != 30 || !Same(head, kHeaderGuid)) return false;
    QWORD size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | head[16 + i];
    // The header size sits little-endian at offset 16 and is limited to 64 MiB (67,108,864 bytes)
    // before it is allocated.
    if (size < 30 || size > (64u << 20)) return false;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return false;
    return pHeader->Parse(bytes.data(), bytes.size());
}

HRESULT ReplaceAsfHeader(int fd, const AsfHeader& header) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return E_FAIL;
    if (static_cast<QWORD>(st.st_size) < header.HeaderSize()) return NS_E_INVALID_DATA;
    const std::vector<std::uint8_t> head = header.Build(static_cast<QWORD>(st.st_size));
    // ReplaceFileHead is given the old header length and the new bytes; the data that follows
    // moves with a header of a different size.
    if (!ReplaceFileHead(fd, header.HeaderSize(), head.data(), head.size())) return E_FAIL;
    // Files that cannot be synced are written all the same.
    if (fdatasync(fd) != 0 && (errno == EIO || errno == ENOSPC || errno == EDQUOT)) return E_FAIL;
    return S_OK;
}

namespace {

// A little-endian read like Cursor::Int, without bounds; callers check lengths first.
QWORD Le(const std::uint8_t* p, int bytes) {
    QWORD v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Writes the `bytes` low bytes of v, lowest first, at file offset `at`.
bool PutLe(int fd, QWORD v, int bytes, QWORD at) {
    std::uint8_t b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    return WriteAllAt(fd, b, static_cast<size_t>(bytes), static_cast<INT64>(at));
}

// Where the sizes of a file being written are: its header, the file
// properties in it and the data object after it.
struct Layout {
    QWORD headerSize = 0;
    QWORD props = 0;  // offset of the file properties object
    QWORD packetSize = 0;
    QWORD preroll = 0;  // ms
    QWORD fileSize = 0;
};

bool FindLayout(int fd, Layout* l) {
    struct stat st {};
    std::uint8_t head[30];
    if (fstat(fd, &st) != 0 || pread(fd, head, 30, 0) != 30 || !Same(head, kHeaderGuid)) return false;
    l->headerSize = Le(head + 16, 8);
    l->fileSize = static_cast<QWORD>(st.st_size);
    // The file must hold the whole header plus the data object's 50-byte fixed part.
    if (l->headerSize < 30 || l->headerSize > (64u << 20) || l->fileSize < l->headerSize + 50) return false;
    std::vector<std::uint8_t> header(static_cast<size_t>(l->headerSize) + 50);
    if (pread(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
        !Same(&header[l->headerSize], kDataGuid))
        return false;
    for (QWORD at = 30; at + 24 <= l->headerSize;) {
        const QWORD size = Le(&header[at + 16], 8);
        if (size < 24 || size > l->headerSize - at) return false;
        // File properties need at least 104 bytes to reach the packet size fields. Objects start
        // at 30, so props stays 0 only when none is found; when several match, the last one wins.
        if (Same(&header[at], kFilePropsGuid) && size >= 104) l->props = at;
        at += size;
    }
    if (!l->props) return false;
    l->packetSize = Le(&header[l->props + 92], 4);
    l->preroll = Le(&header[l->props + 80], 8);
    // Minimum and maximum packet sizes must be equal and nonzero, since the counts below assume
    // fixed-size packets.
    return l->packetSize != 0 && Le(&header[l->props + 96], 4) == l->packetSize;
}

// The sizes and counts of `packets` whole packets, and the durations.
bool PutProgress(int fd, const Layout& l, QWORD packets, QWORD cnsDuration) {
    // Header 5,000, packet size 3,200 and 10 packets give a data object of 32,050 and a file size
    // of 37,050. The play duration adds the preroll in milliseconds × 10000, and the send duration
    // does not.
    const QWORD dataSize = 50 + packets * l.packetSize;
    return PutLe(fd, l.headerSize + dataSize, 8, l.props + 40) && PutLe(fd, packets, 8, l.props + 56) &&
           PutLe(fd, cnsDuration + l.preroll * 10000, 8, l.props + 64) && PutLe(fd, cnsDuration, 8, l.props + 72) &&
           PutLe(fd, dataSize, 8, l.headerSize + 16) && PutLe(fd, packets, 8, l.headerSize + 40);
}

// The send time and duration (ms) a data packet at `at` gives.
bool PacketTimes(int fd, QWORD at, QWORD* pSend, QWORD* pDuration) {
    std::uint8_t p[32];
    if (pread(fd, p, sizeof p, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof p)) return false;
    size_t i = 0;
    if (p[0] & 0x80) {
        if (p[0] & 0x60) return false;  // error correction data of another kind
        // When the top bit of the first byte is set, error correction data follows, and its length
        // is in the low nibble: 0x82 gives i = 3.
        i = 1 + (p[0] & 0x0F);
    }
    auto fieldBytes = [](int type) { return type == 3 ? 4 : type; };
    const std::uint8_t flags = p[i];
    // Skips the flags and property bytes plus three variable-width fields, whose width codes sit
    // in bits 5 to 6, 1 to 2 and 3 to 4 of the flags. Code 3 means 4 bytes, and 0, 1 and 2 mean
    // that many bytes.
    i += 2 + fieldBytes((flags >> 5) & 3) + fieldBytes((flags >> 1) & 3) + fieldBytes((flags >> 3) & 3);
    // The send time (4 bytes) and duration (2 bytes) must lie inside the 32 bytes read.
    if (i + 6 > sizeof p) return false;
    *pSend = Le(p + i, 4);
    *pDuration = Le(p + i + 4, 2);
    return true;
}

bool Sync(int fd) {
    // Files that cannot be synced are written all the same.
    return fdatasync(fd) == 0 || (errno != EIO && errno != ENOSPC && errno != EDQUOT);
}

}  // namespace

HRESULT UpdateAsfProgress(int fd, QWORD cnsDuration) {
    Layout l;
    if (!FindLayout(fd, &l)) return NS_E_INVALID_DATA;
    // Only whole packets count. A 40,000-byte file with a 5,000-byte header and 3,200-byte packets
    // has 34,950 bytes of packets, which gives 10.
    const QWORD packets = (l.fileSize - l.headerSize - 50) / l.packetSize;
    if (!PutProgress(fd, l, packets, cnsDuration)) return E_FAIL;
    return Sync(fd) ? S_OK : E_FAIL;
}

HRESULT CutAsfToWholePackets(int fd) {
    Layout l;
    if (!FindLayout(fd, &l)) return NS_E_INVALID_DATA;
    QWORD packets = (l.fileSize - l.headerSize - 50) / l.packetSize;
    const QWORD first = l.headerSize + 50;
    // What a failed end may have left after the packets (part of an index)
    // is no packet: each begins with its error correction data.
    for (std::uint8_t b = 0; packets > 0; --packets)
        if (pread(fd, &b, 1, static_cast<off_t>(first + (packets - 1) * l.packetSize)) == 1 && b == 0x82) break;
    // Truncates to just after the last kept packet, or to the data object's fixed part when none
    // is kept.
    if (ftruncate(fd, static_cast<off_t>(first + packets * l.packetSize)) != 0) return E_FAIL;
    // The time the packets span: from the first one's send time to the
    // end of the last one.
    QWORD cns = 0, send0 = 0, send = 0, duration = 0;
    if (packets > 0 && PacketTimes(fd, first, &send0, &duration) &&
        PacketTimes(fd, first + (packets - 1) * l.packetSize, &send, &duration) && send + duration >= send0)
        cns = (send + duration - send0) * 10000;
    if (!PutProgress(fd, l, packets, cns)) return E_FAIL;
    return Sync(fd) ? S_OK : E_FAIL;
}

}  // namespace wmf
