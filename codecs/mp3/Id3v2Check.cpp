#include "codecs/mp3/Id3v2Check.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace id3v2 {

namespace {

// A clean tag never grows past this (frames inflated included).
constexpr size_t kMaxCleanTag = 64u << 20;
// zlib cannot inflate one input byte into more than about 1032.
constexpr size_t kMaxInflateRatio = 1032;

DWORD BigEndian32(const BYTE* p) {
    return (DWORD)p[0] << 24 | (DWORD)p[1] << 16 | (DWORD)p[2] << 8 | (DWORD)p[3];
}

bool SyncSafe32(const BYTE* p, DWORD& value) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
    value = (DWORD)p[0] << 21 | (DWORD)p[1] << 14 | (DWORD)p[2] << 7 | (DWORD)p[3];
    return true;
}

void PutSyncSafe32(std::vector<BYTE>& out, size_t v) {
    out.push_back(static_cast<BYTE>((v >> 21) & 0x7F));
    out.push_back(static_cast<BYTE>((v >> 14) & 0x7F));
    out.push_back(static_cast<BYTE>((v >> 7) & 0x7F));
    out.push_back(static_cast<BYTE>(v & 0x7F));
}

void PutBigEndian(std::vector<BYTE>& out, size_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Undoes unsynchronisation: every FF 00 becomes FF.
std::vector<BYTE> Resync(const BYTE* p, size_t n) {
    std::vector<BYTE> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
    }
    return out;
}

bool ValidId(const BYTE* p, int len) {
    for (int i = 0; i < len; ++i)
        if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
    return true;
}

// Inflates a zlib stream that must give exactly `expected` bytes.
bool Inflate(const BYTE* p, size_t n, size_t expected, std::vector<BYTE>& out) {
    if (expected == 0 || expected > kMaxExpandedFrame || n == 0) return false;
    if (expected / kMaxInflateRatio > n) return false;
    out.assign(expected, 0);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(p);
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(expected);
    const int rc = inflate(&zs, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && zs.total_out == expected;
    inflateEnd(&zs);
    return ok;
}

// What the frames of a tag are read by: its header's version and flags,
// and whether compressed frames are inflated or left out.
struct TagRules {
    int version;
    BYTE flags;
    bool expand;
    size_t FrameHeadLen() const { return version == 2 ? 6 : 10; }
    int IdLen() const { return version == 2 ? 3 : 4; }
};

// Where the first frame starts in body, past an extended header; false
// when the frames cannot be walked at all.
bool FindFirstFrame(const TagRules& tag, const std::vector<BYTE>& body, size_t& pos, bool& changed) {
    pos = 0;
    if (!(tag.flags & 0x40)) return true;
    changed = true;
    if (tag.version == 2) return false;  // a compression scheme that was never defined
    if (body.size() < 4) return false;
    DWORD ext = 0;
    if (tag.version == 3) {
        ext = BigEndian32(body.data());
        pos = static_cast<size_t>(ext) + 4;
        return ext <= body.size() - 4;
    }
    const bool ok = SyncSafe32(body.data(), ext) && ext >= 4 && ext <= body.size();
    pos = ext;
    return ok;
}

// The size a frame header declares; false when it is no size.
bool FrameSize(const TagRules& tag, const BYTE* h, DWORD& size) {
    if (tag.version == 2) {
        size = (DWORD)h[3] << 16 | (DWORD)h[4] << 8 | h[5];
        return true;
    }
    if (tag.version == 3) {
        size = BigEndian32(h + 4);
        return true;
    }
    return SyncSafe32(h + 4, size);
}

// The bytes a v3 or v4 frame's format flags put before its data.
struct FrameLayout {
    bool compressed = false;
    bool encrypted = false;
    size_t off = 0;          // where the data starts
    DWORD expected = 0;      // the inflated size it declares
    bool haveLength = false;
};

// False when the flags ask for more than the frame holds, or for
// encryption.
bool ReadLayout(const TagRules& tag, BYTE format, const BYTE* data, DWORD size, FrameLayout& l) {
    bool keep = true;
    l.compressed = tag.version == 3 ? (format & 0x80) : (format & 0x08);
    l.encrypted = tag.version == 3 ? (format & 0x40) : (format & 0x04);
    if (tag.version == 3) {
        if (l.compressed) {
            if (size < 4) keep = false;
            else l.expected = BigEndian32(data), l.off = 4, l.haveLength = true;
        }
        if (l.encrypted) ++l.off;
        if (format & 0x20) ++l.off;  // group
    } else {
        if (format & 0x40) ++l.off;  // group
        if (l.encrypted) ++l.off;
        if (format & 0x01) {         // data length indicator
            if (l.off + 4 > size || !SyncSafe32(data + l.off, l.expected)) keep = false;
            else l.haveLength = true;
            l.off += 4;
        }
    }
    return keep && !l.encrypted && l.off <= size;
}

// The payload of the frame at h (size bytes after its header) as the clean
// tag holds it: the flags' extra bytes dropped, unsynchronisation undone,
// compression inflated.  False when the frame is left out.
bool FramePayload(const TagRules& tag, const BYTE* h, DWORD size, std::vector<BYTE>& payload, CleanTag& result) {
    const BYTE* data = h + tag.FrameHeadLen();
    if (tag.version == 2) {
        payload.assign(data, data + size);
        // CDM: a frame that holds more frames, compressed.
        return size > 0 && std::memcmp(h, "CDM", 3) != 0;
    }
    if (size == 0) return false;
    const BYTE format = h[9];
    if (format || (tag.version == 4 && (tag.flags & 0x80))) result.changed = true;
    FrameLayout l;
    if (!ReadLayout(tag, format, data, size, l)) return false;
    payload.assign(data + l.off, data + size);
    if (tag.version == 4 && ((format & 0x02) || (tag.flags & 0x80))) payload = Resync(payload.data(), payload.size());
    if (!l.compressed) return true;
    std::vector<BYTE> plain;
    if (!tag.expand || !l.haveLength || !Inflate(payload.data(), payload.size(), l.expected, plain)) return false;
    payload.swap(plain);
    result.expanded = true;
    return true;
}

// The frame at h again, with payload as its data and no format flags.
void AppendFrame(const TagRules& tag, const BYTE* h, const std::vector<BYTE>& payload, std::vector<BYTE>& frames) {
    frames.insert(frames.end(), h, h + tag.IdLen());
    if (tag.version == 2) PutBigEndian(frames, payload.size(), 3);
    else if (tag.version == 3) PutBigEndian(frames, payload.size(), 4);
    else PutSyncSafe32(frames, payload.size());
    if (tag.version != 2) {
        frames.push_back(h[8]);  // status flags
        frames.push_back(0);
    }
    frames.insert(frames.end(), payload.begin(), payload.end());
}

// The clean frames of body from pos on.
std::vector<BYTE> CleanFrames(const TagRules& tag, const std::vector<BYTE>& body, size_t pos, CleanTag& result) {
    std::vector<BYTE> frames;
    const size_t headLen = tag.FrameHeadLen();
    while (pos + headLen <= body.size()) {
        const BYTE* h = body.data() + pos;
        if (h[0] == 0) break;  // padding
        DWORD size = 0;
        if (!ValidId(h, tag.IdLen()) || !FrameSize(tag, h, size) || size > body.size() - pos - headLen) {
            result.changed = true;
            break;
        }
        pos += headLen + size;
        std::vector<BYTE> payload;
        if (!FramePayload(tag, h, size, payload, result) || payload.empty() ||
            frames.size() + headLen + payload.size() > kMaxCleanTag) {
            result.changed = true;
            continue;
        }
        AppendFrame(tag, h, payload, frames);
    }
    return frames;
}

}  // namespace

size_t TagSize(const BYTE* p, size_t n) {
    if (!p || n < 10 || p[0] != 'I' || p[1] != 'D' || p[2] != '3') return 0;
    if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF) return 0;
    DWORD size = 0;
    if (!SyncSafe32(p + 6, size)) return 0;
    size_t total = static_cast<size_t>(size) + 10;
    if (p[3] == 4 && (p[5] & 0x10)) total += 10;
    return total;
}

CleanTag Clean(const BYTE* p, size_t n, bool bExpand) {
    CleanTag result;
    if (!TagSize(p, n)) return result;
    const TagRules tag{p[3], p[5], bExpand};
    DWORD declared = 0;
    SyncSafe32(p + 6, declared);
    size_t bodyLen = declared;
    if (bodyLen > n - 10) {
        bodyLen = n - 10;  // the file ends inside the tag
        result.changed = true;
    }
    std::vector<BYTE> body(p + 10, p + 10 + bodyLen);
    if (tag.version < 4 && (tag.flags & 0x80)) {
        body = Resync(body.data(), body.size());
        result.changed = true;
    }
    size_t pos = 0;
    const bool walk = FindFirstFrame(tag, body, pos, result.changed);
    if (tag.version == 4 && (tag.flags & 0x10)) result.changed = true;  // the footer is not copied
    std::vector<BYTE> frames;
    if (walk) frames = CleanFrames(tag, body, pos, result);

    result.bytes = {'I', 'D', '3', static_cast<BYTE>(tag.version), 0, 0};
    PutSyncSafe32(result.bytes, frames.size());
    result.bytes.insert(result.bytes.end(), frames.begin(), frames.end());
    return result;
}

bool ReadFileTag(LPCWSTR lpszPath, std::vector<BYTE>& tag, size_t& regionSize) {
    tag.clear();
    regionSize = 0;
    FILE* f = lpszPath ? _wfopen(lpszPath, L"rb") : nullptr;
    if (!f) return false;
    BYTE head[10];
    bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
    const size_t size = ok ? TagSize(head, sizeof head) : 0;
    const INT64 fileSize = GetStreamSize64(f);
    if (size > 0 && fileSize >= 10) {
        regionSize = static_cast<INT64>(size) < fileSize ? size : static_cast<size_t>(fileSize);
        tag.assign(head, head + 10);
        tag.resize(regionSize);
        ok = std::fread(tag.data() + 10, 1, regionSize - 10, f) == regionSize - 10;
    } else {
        ok = false;
    }
    std::fclose(f);
    if (!ok) {
        tag.clear();
        regionSize = 0;
    }
    return ok;
}

bool RepairFileTag(LPCWSTR lpszPath) {
    std::vector<BYTE> tag;
    size_t region = 0;
    if (!ReadFileTag(lpszPath, tag, region)) return true;
    CleanTag clean = Clean(tag.data(), tag.size());
    if (!clean.changed) return true;
    if (clean.bytes.size() > region) clean = Clean(tag.data(), tag.size(), false);
    if (clean.bytes.size() > region) return false;
    // The same room as before: the frames, then zero padding.
    std::vector<BYTE> out(clean.bytes.begin(), clean.bytes.begin() + 6);
    PutSyncSafe32(out, region - 10);
    out.insert(out.end(), clean.bytes.begin() + 10, clean.bytes.end());
    out.resize(region, 0);
    FILE* f = _wfopen(lpszPath, L"r+b");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace id3v2
