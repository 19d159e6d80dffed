/*
 * Reads the ID3v2.3 or 2.4 tag at the start of a file into a map from frame id to decoded text.
 * Load reads the header, then the whole tag body, into memory. It undoes whole-tag
 * unsynchronisation for 2.3, skips any extended header, and walks the frames until padding or a
 * frame that runs past the body. For each id, only the first frame that yields text is decoded by
 * DecodeText into m_frames, which GetText looks up afterwards. Each Load clears the result of the
 * previous one first.
 */
#include "codecs/mp3/Id3v2Text.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace {

DWORD BigEndian32(const BYTE* p) {
    // Big-endian 32-bit value, used for 2.3 frame sizes and the 2.3 extended header size: 00 00 01
    // 0A gives 266.
    return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | (DWORD)p[3];
}

// A 28-bit size in four 7-bit bytes; false when a byte has its top bit.
bool SyncSafe32(const BYTE* p, DWORD& value) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
    // Each byte gives 7 bits: 00 00 02 01 gives 2 << 7 | 1 = 257.
    value = (DWORD)p[0] << 21 | (DWORD)p[1] << 14 | (DWORD)p[2] << 7 | (DWORD)p[3];
    return true;
}

// Undoes unsynchronisation: every FF 00 becomes FF.
std::vector<BYTE> Resync(const BYTE* p, size_t n) {
    std::vector<BYTE> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        // Only a 00 that follows an FF is dropped; an FF at the end stays. FF 00 00 becomes FF 00.
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
    }
    return out;
}

bool IsUtf16(int encoding) {
    return encoding == 1 || encoding == 2;
}

// Offset just past the string that starts at p (its terminator included),
// or n when it runs to the end.
size_t SkipString(int encoding, const BYTE* p, size_t n) {
    if (IsUtf16(encoding)) {
        // Pairs are checked at even offsets only, so the zero high byte of a character such as 41
        // 00 is not taken for a terminator.
        for (size_t i = 0; i + 1 < n; i += 2)
            if (p[i] == 0 && p[i + 1] == 0) return i + 2;
        return n;
    }
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0) return i + 1;
    return n;
}

// The tag header at the start of the file; size: the tag's body, which
// must lie inside the file.
bool ReadHeader(FILE* f, BYTE head[10], DWORD& size) {
    if (std::fread(head, 1, 10, f) != 10) return false;
    if (head[0] != 'I' || head[1] != 'D' || head[2] != '3') return false;
    // A 2.2 tag fails here, so Load returns false for it.
    if (head[3] != 3 && head[3] != 4) return false;
    if (!SyncSafe32(head + 6, size)) return false;
    const INT64 fileSize = GetStreamSize64(f);
    // A body size larger than the file fails here, before Load allocates that many bytes.
    return fileSize >= 10 && static_cast<INT64>(size) <= fileSize - 10;
}

bool ValidFrameId(const BYTE* p) {
    for (int i = 0; i < 4; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

}  // namespace

CString CId3v2Text::DecodeText(int encoding, const BYTE* p, size_t n) {
    if (!p) return CString();
    switch (encoding) {
    case 0:
    case 3: {
        size_t len = 0;
        while (len < n && p[len]) ++len;
        std::string_view bytes(reinterpret_cast<const char*>(p), len);
        return CString(encoding == 3 ? Utf8ToWide(bytes) : AnsiToWide(bytes));
    }
    case 1:
    case 2: {
        bool bigEndian = encoding == 2;
        // Encoding 1 takes its byte order from the byte-order mark and drops it; without a mark it
        // is read little-endian.
        if (encoding == 1 && n >= 2) {
            if (p[0] == 0xFF && p[1] == 0xFE) {
                p += 2;
                n -= 2;
            } else if (p[0] == 0xFE && p[1] == 0xFF) {
                bigEndian = true;
                p += 2;
                n -= 2;
            }
        }
        std::u16string units;
        for (size_t i = 0; i + 1 < n; i += 2) {
            char16_t u = bigEndian ? static_cast<char16_t>(p[i] << 8 | p[i + 1])
                                   : static_cast<char16_t>(p[i + 1] << 8 | p[i]);
            // Decoding stops at the first zero unit; an odd trailing byte is ignored.
            if (u == 0) break;
            units.push_back(u);
        }
        return CString(Utf16ToWide(units));
    }
    default:
        return CString();
    }
}

bool CId3v2Text::Load(LPCWSTR lpszPath) {
    // Cleared first, so a failed Load leaves HasTag false and no frames.
    m_bTag = false;
    m_frames.clear();
    FILE* f = lpszPath ? _wfopen(lpszPath, L"rb") : nullptr;
    if (!f) return false;
    BYTE head[10];
    DWORD size = 0;
    std::vector<BYTE> body;
    bool ok = ReadHeader(f, head, size);
    if (ok) {
        body.resize(size);
        ok = std::fread(body.data(), 1, size, f) == size;
    }
    std::fclose(f);
    if (!ok) return false;

    const int version = head[3];
    const bool tagUnsync = (head[5] & 0x80) != 0;
    // In 2.3 the whole body is resynchronised before the walk; in 2.4 each frame's bytes are
    // resynchronised after they are cut out.
    if (tagUnsync && version == 3) body = Resync(body.data(), body.size());

    size_t pos = 0;
    if (head[5] & 0x40) {  // extended header
        if (body.size() < 4) return false;
        DWORD ext = 0;
        // The 2.3 size leaves out its own 4 bytes, hence + 4. An extended header larger than the
        // body leaves the walk empty, and Load still succeeds.
        if (version == 3) ext = BigEndian32(body.data()) + 4;
        else if (!SyncSafe32(body.data(), ext)) return false;
        pos = ext;
    }

    while (pos + 10 <= body.size()) {
        const BYTE* h = body.data() + pos;
        if (!ValidFrameId(h)) break;  // padding or garbage
        DWORD frameSize = 0;
        if (version == 4) {
            if (!SyncSafe32(h + 4, frameSize)) break;
        } else {
            frameSize = BigEndian32(h + 4);
        }
        const BYTE flags = h[9];
        pos += 10;
        // Written as a subtraction so that a huge frameSize cannot overflow; the loop test keeps
        // pos within the body.
        if (frameSize > body.size() - pos) break;
        const std::string id(reinterpret_cast<const char*>(h), 4);
        std::vector<BYTE> data(body.begin() + static_cast<std::ptrdiff_t>(pos),
                               body.begin() + static_cast<std::ptrdiff_t>(pos + frameSize));
        pos += frameSize;

        // A later frame with an id that already has text is skipped over by its size.
        if (m_frames.count(id)) continue;
        if (version == 3) {
            if (flags & 0xC0) continue;  // compressed or encrypted
            // 2.3 grouping: one group byte precedes the data.
            if (flags & 0x20) data.erase(data.begin(), data.begin() + (data.empty() ? 0 : 1));
        } else {
            if (flags & 0x0C) continue;  // compressed or encrypted
            if (flags & 0x40) data.erase(data.begin(), data.begin() + (data.empty() ? 0 : 1));
            if ((flags & 0x02) || tagUnsync) data = Resync(data.data(), data.size());
            // A 4-byte data length indicator comes first; with fewer bytes the data ends up empty
            // and the frame is skipped.
            if (flags & 0x01) data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() < 4 ? data.size() : 4));
        }
        if (data.empty()) continue;

        const int enc = data[0];
        const BYTE* p = data.data() + 1;
        size_t n = data.size() - 1;
        if (id == "COMM" || id == "USLT") {
            // Three language bytes follow the encoding byte; the description is then skipped with
            // its terminator.
            if (n < 3) continue;
            p += 3;  // language
            n -= 3;
            size_t skip = SkipString(enc, p, n);
            m_frames[id] = DecodeText(enc, p + skip, n - skip);
        } else if (id == "WXXX") {
            size_t skip = SkipString(enc, p, n);
            // The URL is decoded as encoding 0; enc governs only the description.
            m_frames[id] = DecodeText(0, p + skip, n - skip);
        } else if (id[0] == 'T' && id != "TXXX") {
            // DecodeText stops at the first terminator, so only the first string of a multi-string
            // frame is kept; any other frame id is ignored.
            m_frames[id] = DecodeText(enc, p, n);
        }
    }
    // Also reached when the walk stopped early at garbage.
    m_bTag = true;
    return true;
}

bool CId3v2Text::GetText(const char* id, CString& text) const {
    auto it = m_frames.find(id);
    if (it == m_frames.end()) return false;
    text = it->second;
    return true;
}
