// How a file ends, read from its bytes: every frame (page, packet) from
// the start walked to the last, which must end where the file (less its
// appended tags) ends, and the header's sizes and counts compared with
// what the walk found.  Each check returns what is wrong, empty when
// nothing is.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fileend {

using Bytes = std::vector<uint8_t>;

inline uint64_t Le(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}
inline uint64_t Be(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

inline std::string Wav(const Bytes& b) {
    if (b.size() < 44) return "shorter than its header";
    std::string bad;
    if (Le(b, 4, 4) != b.size() - 8) bad += "RIFF size " + std::to_string(Le(b, 4, 4)) + "; ";
    if (Le(b, 40, 4) != b.size() - 44) bad += "data size " + std::to_string(Le(b, 40, 4)) + "; ";
    if ((b.size() - 44) % Le(b, 32, 2) != 0) bad += "a partial sample frame at the end; ";
    return bad;
}

// MPEG-1/2/2.5 layer III frame length at p, 0 when p starts no frame.
inline size_t Mp3FrameBytes(const uint8_t* p) {
    static const int kbps1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kbps2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const int v = (p[1] >> 3) & 3, br = p[2] >> 4, sr = (p[2] >> 2) & 3;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || v == 1 || ((p[1] >> 1) & 3) != 1 || br == 0 || br == 15 || sr == 3)
        return 0;
    const int kbps = (v == 3 ? kbps1 : kbps2)[br];
    return static_cast<size_t>((v == 3 ? 144000 : 72000) * kbps / rates[v][sr] + ((p[2] >> 1) & 1));
}

// The frames between the ID3v2 and ID3v1 tags, and the Xing/Info frame's
// frame and byte counts; *pFrames: the audio frames walked.
inline std::string Mp3(const Bytes& b, size_t* pFrames = nullptr) {
    size_t start = 0, end = b.size();
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0)
        start = 10 + (b[6] << 21 | b[7] << 14 | b[8] << 7 | b[9]);
    if (end >= start + 128 && std::memcmp(&b[end - 128], "TAG", 3) == 0) end -= 128;
    size_t at = start, frames = 0, first = 0;
    while (at + 4 <= end) {
        const size_t n = Mp3FrameBytes(&b[at]);
        if (n == 0 || at + n > end) break;
        if (frames++ == 0) first = n;
        at += n;
    }
    if (at != end)
        return "the frames end at " + std::to_string(at) + ", the audio at " + std::to_string(end) + " (a cut frame)";
    if (frames == 0) return "no frame";
    if (pFrames) *pFrames = frames - 1;
    // The Xing/Info tag after the side information of the first frame.
    const bool mpeg1 = ((b[start + 1] >> 3) & 3) == 3, mono = (b[start + 3] >> 6) == 3;
    const size_t tag = start + 4 + ((b[start + 1] & 1) ? 0 : 2) + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (tag + 16 > start + first || (std::memcmp(&b[tag], "Xing", 4) != 0 && std::memcmp(&b[tag], "Info", 4) != 0))
        return "no Xing/Info frame";
    std::string bad;
    const uint64_t flags = Be(b, tag + 4, 4);
    if ((flags & 3) != 3) return "the Xing/Info frame gives no frame and byte counts";
    if (Be(b, tag + 8, 4) != frames - 1) bad += "Xing frames " + std::to_string(Be(b, tag + 8, 4)) + " of " +
                                                std::to_string(frames - 1) + "; ";
    if (Be(b, tag + 12, 4) != end - start) bad += "Xing bytes " + std::to_string(Be(b, tag + 12, 4)) + " of " +
                                                  std::to_string(end - start) + "; ";
    return bad;
}

// Every page whole up to the end, the last one ending the stream.
inline std::string Ogg(const Bytes& b) {
    size_t at = 0, last = 0;
    while (at + 27 <= b.size() && std::memcmp(&b[at], "OggS", 4) == 0) {
        const size_t segs = b[at + 26];
        if (at + 27 + segs > b.size()) break;
        size_t body = 0;
        for (size_t i = 0; i < segs; ++i) body += b[at + 27 + i];
        if (at + 27 + segs + body > b.size()) break;
        last = at;
        at += 27 + segs + body;
    }
    if (at != b.size()) return "the pages end at " + std::to_string(at) + " of " + std::to_string(b.size());
    if (!(b[last + 5] & 4)) return "the last page does not end the stream";
    return "";
}

// STREAMINFO's sample count against the samples decoded.
inline std::string Flac(const Bytes& b, uint64_t decodedFrames) {
    if (b.size() < 42 || std::memcmp(b.data(), "fLaC", 4) != 0) return "no stream information";
    const uint64_t total = Be(b, 18, 8) & ((uint64_t{1} << 36) - 1);
    return total == decodedFrames ? "" : "STREAMINFO gives " + std::to_string(total) + " samples, the frames " +
                                             std::to_string(decodedFrames);
}

// The descriptor's sizes against the file (no tag after the audio), the
// header's block count against the samples decoded.
inline std::string Ape(const Bytes& b, uint64_t decodedFrames) {
    if (b.size() < 76 || std::memcmp(b.data(), "MAC ", 4) != 0) return "no descriptor";
    // An APEv2 tag after the audio: its footer gives its size (without
    // its header, which is there as well).
    uint64_t size = b.size();
    if (size >= 64 && std::memcmp(&b[size - 32], "APETAGEX", 8) == 0) size -= Le(b, size - 32 + 12, 4) + 32;
    const uint64_t described = Le(b, 8, 4) + Le(b, 12, 4) + Le(b, 16, 4) + Le(b, 20, 4) + Le(b, 24, 4) +
                               (Le(b, 28, 4) << 32) + Le(b, 32, 4);
    std::string bad;
    if (described != size) bad += "the descriptor gives " + std::to_string(described) + " bytes of " +
                                  std::to_string(size) + "; ";
    const size_t h = Le(b, 8, 4);
    const uint64_t frames = Le(b, h + 12, 4), blocks = Le(b, h + 4, 4), final = Le(b, h + 8, 4);
    const uint64_t total = frames ? (frames - 1) * blocks + final : 0;
    if (total != decodedFrames) bad += "the header gives " + std::to_string(total) + " blocks, the frames " +
                                       std::to_string(decodedFrames) + "; ";
    return bad;
}

// The data object's size and packet count, and the file properties',
// against the whole packets in the file.
inline std::string Asf(const Bytes& b) {
    static const uint8_t kFileProps[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    if (b.size() < 30) return "no header";
    const uint64_t header = Le(b, 16, 8);
    if (header + 50 > b.size()) return "no data object";
    size_t props = 0;
    for (size_t at = 30; at + 24 <= header; at += Le(b, at + 16, 8)) {
        if (std::memcmp(&b[at], kFileProps, 16) == 0) props = at;
        if (Le(b, at + 16, 8) < 24) break;
    }
    if (!props) return "no file properties";
    const uint64_t packet = Le(b, props + 92, 4), packets = Le(b, header + 40, 8), data = Le(b, header + 16, 8);
    std::string bad;
    if (data != 50 + packets * packet) bad += "the data object's size and packet count differ; ";
    if (header + data != b.size()) bad += "the data object ends at " + std::to_string(header + data) + " of " +
                                          std::to_string(b.size()) + "; ";
    if (Le(b, props + 56, 8) != packets) bad += "the file properties count other packets; ";
    if (Le(b, props + 40, 8) != b.size()) bad += "the file properties give another file size; ";
    return bad;
}

}  // namespace fileend
