#include "codecs/mp3/Mp3FileEnd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/mp3/Id3v2Check.h"
#include "codecs/mp3/Mp3Frame.h"

namespace mp3end {

namespace {

// The fields of the Xing/Info tag that follow its flags.
constexpr uint32_t kHasFrames = 1, kHasBytes = 2, kHasToc = 4, kHasQuality = 8;
constexpr size_t kTocBytes = 100;
// The LAME extension after them: the delay and padding (12 bits each),
// the music length, the music CRC and the CRC of the tag frame up to it.
constexpr size_t kLameBytes = 36, kLameDelayPadding = 21, kLameMusicLength = 28, kLameMusicCrc = 32,
                 kLameTagCrc = 34;

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void PutBe32(uint8_t* p, uint64_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Where a Xing/Info tag sits in a layer III frame: after the header, its
// CRC and the side information.
size_t InfoTagOffset(const Mp3FrameHeader& h) {
    const bool crc = (h.bits & 0x00010000) == 0;
    return SideInfoEnd(h) + (crc ? 2 : 0);
}

// The CRC-16 of the LAME extension (polynomial 0x8005, reflected, from 0).
uint16_t LameCrc(const uint8_t* p, size_t n, uint16_t crc = 0) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

// The CRC of fd's bytes [from, to).
bool CrcOf(int fd, int64_t from, int64_t to, uint16_t* crc) {
    std::vector<uint8_t> buf(1 << 20);
    for (int64_t at = from; at < to;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(to - at, static_cast<int64_t>(buf.size())));
        if (pread(fd, buf.data(), n, at) != static_cast<ssize_t>(n)) return false;
        *crc = LameCrc(buf.data(), n, *crc);
        at += static_cast<int64_t>(n);
    }
    return true;
}

}  // namespace


bool CutToWholeFrames(int fd, UINT64* pSamples) {
    if (pSamples) *pSamples = 0;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const int64_t size = st.st_size;
    // The frames start after the ID3v2 tag in front (the room kept for it).
    uint8_t head[10];
    const int64_t audio = pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head)
                              ? std::min(size, static_cast<int64_t>(id3v2::TagSize(head, sizeof head)))
                              : 0;
    // Every whole frame from there on, of the first frame's kind.
    std::vector<int64_t> starts;
    Mp3FrameHeader first;
    int64_t end = audio;
    for (uint8_t b[4]; end + 4 <= size;) {
        Mp3FrameHeader h;
        if (pread(fd, b, 4, end) != 4) return false;
        if (!ParseFrameHeader(b, h) || h.layer != 3 || end + static_cast<int64_t>(h.bytes) > size) break;
        if (starts.empty()) first = h;
        else if (h.mpeg1 != first.mpeg1 || h.sampleRate != first.sampleRate) break;
        starts.push_back(end);
        end += static_cast<int64_t>(h.bytes);
    }
    if (ftruncate(fd, end) != 0) return false;
    if (starts.empty()) return true;

    std::vector<uint8_t> f(first.bytes);
    if (pread(fd, f.data(), f.size(), audio) != static_cast<ssize_t>(f.size())) return false;
    const size_t tag = InfoTagOffset(first);
    const bool info =
        tag + 8 <= f.size() && (std::memcmp(&f[tag], "Xing", 4) == 0 || std::memcmp(&f[tag], "Info", 4) == 0);
    if (pSamples) *pSamples = (starts.size() - (info ? 1 : 0)) * static_cast<UINT64>(first.samples);
    if (!info) return true;
    const uint32_t flags = Be32(&f[tag + 4]);
    const uint64_t audioFrames = starts.size() - 1;
    const uint64_t bytes = static_cast<uint64_t>(end - audio);
    size_t at = tag + 8;
    if (flags & kHasFrames) {
        if (at + 4 > f.size()) return false;
        PutBe32(&f[at], audioFrames);
        at += 4;
    }
    if (flags & kHasBytes) {
        if (at + 4 > f.size()) return false;
        PutBe32(&f[at], bytes);
        at += 4;
    }
    if (flags & kHasToc) {
        if (at + kTocBytes > f.size()) return false;
        // Entry i: where the frame at i % of the audio starts, in 256ths
        // of the bytes.
        for (size_t i = 0; i < kTocBytes; ++i) {
            const uint64_t frame = audioFrames * i / kTocBytes;
            const uint64_t pos = i == 0 || audioFrames == 0 ? 0 : static_cast<uint64_t>(starts[1 + frame] - audio);
            f[at + i] = static_cast<uint8_t>(std::min<uint64_t>(255, bytes ? pos * 256 / bytes : 0));
        }
        at += kTocBytes;
    }
    if (flags & kHasQuality) at += 4;
    if (at + kLameBytes <= f.size() && std::memcmp(&f[at], "LAME", 4) == 0) {
        // The encoder's delay stays; no padding is left at the end now.
        f[at + kLameDelayPadding + 1] &= 0xF0;
        f[at + kLameDelayPadding + 2] = 0;
        PutBe32(&f[at + kLameMusicLength], bytes);
        uint16_t music = 0;
        if (!CrcOf(fd, starts.size() > 1 ? starts[1] : end, end, &music)) return false;
        PutBe16(&f[at + kLameMusicCrc], music);
        PutBe16(&f[at + kLameTagCrc], LameCrc(f.data(), at + kLameTagCrc));
    }
    return pwrite(fd, f.data(), f.size(), audio) == static_cast<ssize_t>(f.size());
}

}  // namespace mp3end
