#include "codecs/mp3/Id3v2Check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/text.h"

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
// plainSizes: a 2.4 tag whose writer put ordinary 32-bit frame sizes in
// place of sync-safe ones (as some taggers did).
bool FrameSize(const TagRules& tag, const BYTE* h, DWORD& size, bool plainSizes = false) {
    if (tag.version == 2) {
        size = (DWORD)h[3] << 16 | (DWORD)h[4] << 8 | h[5];
        return true;
    }
    if (tag.version == 3 || plainSizes) {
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

// The payload of frame f as the clean tag holds it: the flags' extra
// bytes dropped, unsynchronisation undone, compression inflated.  False
// when the frame is left out.
bool FramePayload(const TagRules& tag, const Frame& f, std::vector<BYTE>& payload, CleanTag& result) {
    const DWORD size = static_cast<DWORD>(f.data.size());
    if (tag.version == 2) {
        payload = f.data;
        // CDM: a frame that holds more frames, compressed.
        return f.id != "CDM";
    }
    if (f.format) result.changed = true;
    FrameLayout l;
    if (!ReadLayout(tag, f.format, f.data.data(), size, l)) return false;
    payload.assign(f.data.begin() + static_cast<std::ptrdiff_t>(l.off), f.data.end());
    if (tag.version == 4 && (f.format & 0x02)) payload = Resync(payload.data(), payload.size());
    if (!l.compressed) return true;
    std::vector<BYTE> plain;
    if (!tag.expand || !l.haveLength || !Inflate(payload.data(), payload.size(), l.expected, plain)) return false;
    payload.swap(plain);
    result.expanded = true;
    return true;
}

// Frame f with payload as its data and the given format flags.
void AppendFrame(int version, const Frame& f, BYTE format, const std::vector<BYTE>& payload,
                 std::vector<BYTE>& frames) {
    frames.insert(frames.end(), f.id.begin(), f.id.end());
    if (version == 2) PutBigEndian(frames, payload.size(), 3);
    else if (version == 3) PutBigEndian(frames, payload.size(), 4);
    else PutSyncSafe32(frames, payload.size());
    if (version != 2) {
        frames.push_back(f.status);
        frames.push_back(format);
    }
    frames.insert(frames.end(), payload.begin(), payload.end());
}

// The largest frame a tag can say it holds: 24 bits in 2.2, 28 bits
// (four 7-bit bytes) in 2.4.
size_t MaxFrameSize(int version) {
    return version == 2 ? 0xFFFFFF : version == 4 ? 0xFFFFFFF : 0xFFFFFFFF;
}

void PutHeader(std::vector<BYTE>& out, int version, size_t bodySize) {
    out.insert(out.end(), {'I', 'D', '3', static_cast<BYTE>(version), 0, 0});
    PutSyncSafe32(out, bodySize);
}

// Walks the frames of body; true when the walk reached the padding or the
// end of the tag without leaving anything out.
bool WalkFrames(const TagRules& tag, const std::vector<BYTE>& body, bool plainSizes, Frames* pOut) {
    pOut->list.clear();
    size_t pos = 0;
    bool skippedHeader = false;
    if (!FindFirstFrame(tag, body, pos, skippedHeader)) return false;
    bool regular = true;
    const size_t headLen = tag.FrameHeadLen();
    while (pos + headLen <= body.size()) {
        const BYTE* h = body.data() + pos;
        if (h[0] == 0) break;  // padding
        DWORD size = 0;
        if (!ValidId(h, tag.IdLen()) || !FrameSize(tag, h, size, plainSizes) ||
            size > body.size() - pos - headLen)
            return false;
        pos += headLen + size;
        if (size == 0) {
            regular = false;
            continue;
        }
        Frame f;
        f.id.assign(reinterpret_cast<const char*>(h), static_cast<size_t>(tag.IdLen()));
        if (tag.version != 2) {
            f.status = h[8];
            f.format = h[9];
            if (tag.version == 4 && (tag.flags & 0x80)) f.format |= 0x02;
        }
        f.data.assign(h + headLen, h + headLen + size);
        pOut->list.push_back(std::move(f));
    }
    return regular;
}

}  // namespace

bool ReadFrames(const BYTE* p, size_t n, Frames* pOut, bool* pIrregular) {
    *pOut = Frames();
    if (!TagSize(p, n)) return false;
    const TagRules tag{p[3], p[5], false};
    pOut->version = tag.version;
    DWORD declared = 0;
    SyncSafe32(p + 6, declared);
    std::vector<BYTE> body(p + 10, p + 10 + std::min<size_t>(declared, n - 10));
    if (tag.version < 4 && (tag.flags & 0x80)) body = Resync(body.data(), body.size());
    bool regular = WalkFrames(tag, body, false, pOut);
    if (!regular && tag.version == 4) {
        // A 2.4 tag that cannot be walked by sync-safe sizes may have been
        // written with plain ones; take that reading when it walks whole.
        Frames plain;
        plain.version = tag.version;
        if (WalkFrames(tag, body, true, &plain)) {
            *pOut = std::move(plain);
            regular = true;
        }
    }
    if (pIrregular) *pIrregular = !regular;
    return true;
}

std::vector<BYTE> RenderTag(const Frames& tag, size_t nRegion) {
    std::vector<BYTE> frames;
    for (const Frame& f : tag.list)
        if (!f.data.empty() && f.data.size() <= MaxFrameSize(tag.version) &&
            f.id.size() == (tag.version == 2 ? 3u : 4u))
            AppendFrame(tag.version, f, f.format, f.data, frames);
    std::vector<BYTE> out;
    const size_t total = std::max(nRegion, frames.size() + 10);
    PutHeader(out, tag.version, total - 10);
    out.insert(out.end(), frames.begin(), frames.end());
    out.resize(total, 0);
    return out;
}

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
    Frames stored;
    bool irregular = false;
    if (!ReadFrames(p, n, &stored, &irregular)) return result;
    const TagRules tag{p[3], p[5], bExpand};
    DWORD declared = 0;
    SyncSafe32(p + 6, declared);
    // The file ends inside the tag; unsynchronisation, an extended header
    // and a footer are not copied.
    result.changed = irregular || declared > n - 10 || (tag.flags & 0x80) || (tag.flags & 0x40) ||
                     (tag.version == 4 && (tag.flags & 0x10));
    std::vector<BYTE> frames;
    for (const Frame& f : stored.list) {
        std::vector<BYTE> payload;
        if (!FramePayload(tag, f, payload, result) || payload.empty() ||
            frames.size() + tag.FrameHeadLen() + payload.size() > kMaxCleanTag) {
            result.changed = true;
            continue;
        }
        AppendFrame(tag.version, f, 0, payload, frames);
    }
    PutHeader(result.bytes, tag.version, frames.size());
    result.bytes.insert(result.bytes.end(), frames.begin(), frames.end());
    return result;
}

bool ReadHeadTag(int fd, std::vector<BYTE>& tag, size_t& regionSize) {
    tag.clear();
    regionSize = 0;
    struct stat st {};
    BYTE head[10];
    if (fstat(fd, &st) != 0 || pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
    const size_t size = TagSize(head, sizeof head);
    if (size == 0) return false;
    const size_t region = std::min(size, static_cast<size_t>(st.st_size));
    tag.resize(region);
    if (pread(fd, tag.data(), region, 0) != static_cast<ssize_t>(region)) {
        tag.clear();
        return false;
    }
    regionSize = region;
    return true;
}

bool ReadFileTag(LPCWSTR lpszPath, std::vector<BYTE>& tag, size_t& regionSize) {
    tag.clear();
    regionSize = 0;
    const int fd = lpszPath ? open(PathToUtf8(lpszPath).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return false;
    const bool ok = ReadHeadTag(fd, tag, regionSize);
    close(fd);
    return ok;
}

}  // namespace id3v2
