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
    const int version = p[3];
    const BYTE tagFlags = p[5];
    DWORD declared = 0;
    SyncSafe32(p + 6, declared);
    size_t bodyLen = declared;
    if (bodyLen > n - 10) {
        bodyLen = n - 10;  // the file ends inside the tag
        result.changed = true;
    }
    std::vector<BYTE> body(p + 10, p + 10 + bodyLen);
    if (version < 4 && (tagFlags & 0x80)) {
        body = Resync(body.data(), body.size());
        result.changed = true;
    }

    std::vector<BYTE> frames;
    size_t pos = 0;
    bool walk = true;
    if (version == 2 && (tagFlags & 0x40)) {
        walk = false;  // a compression scheme that was never defined
        result.changed = true;
    } else if (tagFlags & 0x40) {
        result.changed = true;
        DWORD ext = 0;
        if (body.size() < 4) {
            walk = false;
        } else if (version == 3) {
            ext = BigEndian32(body.data());
            walk = ext <= body.size() - 4;
            pos = static_cast<size_t>(ext) + 4;
        } else {
            walk = SyncSafe32(body.data(), ext) && ext >= 4 && ext <= body.size();
            pos = ext;
        }
    }
    if (version == 4 && (tagFlags & 0x10)) result.changed = true;  // the footer is not copied

    const size_t headLen = version == 2 ? 6 : 10;
    const int idLen = version == 2 ? 3 : 4;
    while (walk && pos + headLen <= body.size()) {
        const BYTE* h = body.data() + pos;
        if (h[0] == 0) break;  // padding
        if (!ValidId(h, idLen)) {
            result.changed = true;
            break;
        }
        DWORD size = 0;
        if (version == 2) {
            size = (DWORD)h[3] << 16 | (DWORD)h[4] << 8 | h[5];
        } else if (version == 3) {
            size = BigEndian32(h + 4);
        } else if (!SyncSafe32(h + 4, size)) {
            result.changed = true;
            break;
        }
        if (size > body.size() - pos - headLen) {
            result.changed = true;
            break;
        }
        const BYTE* data = h + headLen;
        pos += headLen + size;

        const BYTE status = version == 2 ? 0 : h[8];
        const BYTE format = version == 2 ? 0 : h[9];
        std::vector<BYTE> payload;
        bool keep = size > 0;
        if (version == 2) {
            // A frame that holds more frames, compressed.
            if (std::memcmp(h, "CDM", 3) == 0) keep = false;
            payload.assign(data, data + size);
        } else if (keep) {
            const bool compressed = version == 3 ? (format & 0x80) : (format & 0x08);
            const bool encrypted = version == 3 ? (format & 0x40) : (format & 0x04);
            size_t off = 0;
            DWORD expected = 0;
            bool haveLength = false;
            if (version == 3) {
                if (compressed) {
                    if (size < 4) keep = false;
                    else expected = BigEndian32(data), off = 4, haveLength = true;
                }
                if (encrypted) ++off;
                if (format & 0x20) ++off;  // group
            } else {
                if (format & 0x40) ++off;  // group
                if (encrypted) ++off;
                if (format & 0x01) {       // data length indicator
                    if (off + 4 > size || !SyncSafe32(data + off, expected)) keep = false;
                    else haveLength = true;
                    off += 4;
                }
            }
            if (encrypted || off > size) keep = false;
            if (keep) {
                payload.assign(data + off, data + size);
                if (version == 4 && ((format & 0x02) || (tagFlags & 0x80)))
                    payload = Resync(payload.data(), payload.size());
                if (compressed) {
                    std::vector<BYTE> plain;
                    if (!bExpand || !haveLength || !Inflate(payload.data(), payload.size(), expected, plain)) {
                        keep = false;
                    } else {
                        payload.swap(plain);
                        result.expanded = true;
                    }
                }
            }
            if (format || (version == 4 && (tagFlags & 0x80))) result.changed = true;
        }
        if (!keep || payload.empty() || frames.size() + headLen + payload.size() > kMaxCleanTag) {
            result.changed = true;
            continue;
        }
        frames.insert(frames.end(), h, h + idLen);
        if (version == 2) PutBigEndian(frames, payload.size(), 3);
        else if (version == 3) PutBigEndian(frames, payload.size(), 4);
        else PutSyncSafe32(frames, payload.size());
        if (version != 2) {
            frames.push_back(status);
            frames.push_back(0);
        }
        frames.insert(frames.end(), payload.begin(), payload.end());
    }

    result.bytes = {'I', 'D', '3', static_cast<BYTE>(version), 0, 0};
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
