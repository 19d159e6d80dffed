// The head of a finished file replaced in place (the ID3v2 tag put in
// front of an MP3 take, a WMA header that grew), stopped between any two
// of its steps as a kill would stop it: the file then holds everything it
// held, with one run of zeros put in, never a stretch of it twice nor a
// byte of it missing; the peers read all of its audio but the frame the
// run cuts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/files.h"
#include "tests/convert/convert_util.h"

using namespace convtest;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b = Noise(n, seed);
    // Zero bytes here and there, as in real files, so that the run is not
    // found by its zeros alone.
    for (size_t i = 0; i < n; i += 997) b[i] = 0;
    return b;
}

void Save(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Replaces the head of a copy of `file` in steps of nStep, stopped before
// step `stopAt` (-1: never); the bytes it leaves.
Bytes ReplaceStopped(const Bytes& file, size_t nOld, const Bytes& head, size_t nStep, int stopAt, int* pSteps,
                     bool* pDone) {
    const std::string path = Scratch("head.bin");
    Save(path, file);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    int steps = 0;
    *pDone = ReplaceFileHeadInSteps(fd, nOld, head.data(), head.size(), nStep, [&] { return steps++ != stopAt; });
    close(fd);
    if (pSteps) *pSteps = steps;
    return ReadBytes(path);
}

// What is wrong with `got`, left by a move stopped on its way from `before`
// (head of nOld bytes) to `head` + the rest: empty when it is the old file
// (or, past the head, the new one) with one run of zeros as long as the
// head's change put in, the finished file, or, just before a grown head
// goes in, the old head followed by its first bytes (then zeros) and all
// that followed it.
std::string Stopped(const Bytes& before, size_t nOld, const Bytes& head, const Bytes& got) {
    Bytes after(head);
    after.insert(after.end(), before.begin() + static_cast<long>(nOld), before.end());
    if (got == after) return "";
    const bool grows = head.size() > nOld;
    const size_t run = grows ? head.size() - nOld : nOld - head.size();
    // The stream the run was put into, with the head it has.
    const Bytes& base = grows ? before : after;
    if (got.size() != base.size() + run) return "the file has " + std::to_string(got.size()) + " bytes";
    if (grows && nOld > 0 && std::equal(before.begin() + static_cast<long>(nOld), before.end(),
                                        got.begin() + static_cast<long>(nOld + run))) {
        // The old head followed by its first bytes, then zeros up to the
        // rest.
        size_t kept = 0;
        while (kept < run && got[nOld + kept] == before[nOld + kept]) ++kept;
        if (kept > 0 && std::equal(before.begin(), before.begin() + static_cast<long>(nOld), got.begin()) &&
            std::all_of(got.begin() + static_cast<long>(nOld + kept), got.begin() + static_cast<long>(nOld + run),
                        [](uint8_t b) { return b == 0; }))
            return "";
    }
    const size_t from = grows ? nOld : head.size();
    size_t same = 0;
    while (same < base.size() && got[same] == base[same]) ++same;
    for (size_t at = std::min(same, base.size()) + 1; at-- > from && at + run > same;) {
        if (std::all_of(got.begin() + static_cast<long>(at), got.begin() + static_cast<long>(at + run),
                        [](uint8_t b) { return b == 0; }) &&
            std::equal(base.begin() + static_cast<long>(at), base.end(), got.begin() + static_cast<long>(at + run)))
            return "";
    }
    return "neither the file with one run of zeros put in nor the finished file (same for " + std::to_string(same) +
           " bytes)";
}

struct HeadCase {
    const char* name;
    size_t nOld, nNew, nStep;
};
std::ostream& operator<<(std::ostream& os, const HeadCase& c) { return os << c.name; }

class ReplaceHead : public ::testing::TestWithParam<HeadCase> {};

// Every place the move can be stopped, for heads that grow by less and
// more than a page, from nothing and from a head, and one that shrinks.
TEST_P(ReplaceHead, StoppedAnywhereItKeepsEveryByteOnce) {
    const HeadCase& c = GetParam();
    const Bytes file = Pattern(50000, 5);
    const Bytes head = Pattern(c.nNew, 9);
    int steps = 0;
    bool done = false;
    const Bytes whole = ReplaceStopped(file, c.nOld, head, c.nStep, -1, &steps, &done);
    ASSERT_TRUE(done);
    ASSERT_EQ(Stopped(file, c.nOld, head, whole), "");
    Bytes after(head);
    after.insert(after.end(), file.begin() + static_cast<long>(c.nOld), file.end());
    ASSERT_EQ(whole, after);
    ASSERT_GT(steps, 3);
    for (int stop = 0; stop < steps; ++stop) {
        const Bytes got = ReplaceStopped(file, c.nOld, head, c.nStep, stop, nullptr, &done);
        EXPECT_FALSE(done);
        EXPECT_EQ(Stopped(file, c.nOld, head, got), "") << "stopped before step " << stop << " of " << steps;
    }
}

const HeadCase kHeads[] = {
    {"tag_in_front", 0, 98, 1 << 20},
    {"big_tag_in_front", 0, 9000, 4000},
    {"header_grows", 494, 678, 1 << 20},
    {"header_grows_by_pages", 494, 20000, 1 << 20},
    {"header_shrinks", 678, 494, 1 << 20},
};
INSTANTIATE_TEST_SUITE_P(Heads, ReplaceHead, ::testing::ValuesIn(kHeads),
                         [](const ::testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// An ID3v2.3 tag of n bytes: a title frame and padding.
Bytes Id3v2(size_t n) {
    Bytes t = {'I', 'D', '3', 3, 0, 0};
    const size_t body = n - 10;
    for (int i = 3; i >= 0; --i) t.push_back(static_cast<uint8_t>((body >> (7 * i)) & 0x7f));
    const std::string title = "\003Tagged at the end";
    for (char ch : std::string("TIT2")) t.push_back(static_cast<uint8_t>(ch));
    for (int i = 3; i >= 0; --i) t.push_back(static_cast<uint8_t>((title.size() >> (8 * i)) & 0xff));
    t.push_back(0);
    t.push_back(0);
    t.insert(t.end(), title.begin(), title.end());
    t.resize(n, 0);
    return t;
}

// Two ffmpeg decodes: the samples they share from the start, and from the
// end when `b` may end in up to `extra` samples more (an end padding left).
size_t Shared(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t extra) {
    size_t head = 0, tail = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    for (size_t drop = 0; drop <= extra && drop < b.size(); ++drop) {
        const size_t n = b.size() - drop;
        size_t t = 0;
        while (t < a.size() - head && t < n && a[a.size() - 1 - t] == b[n - 1 - t]) ++t;
        tail = std::max(tail, t);
    }
    return std::min(a.size(), head + tail);
}

// A LAME encode with its ID3v1 tag and Info frame gets an ID3v2 tag in
// front: stopped between any two steps, ffmpeg plays all of it but the
// frames around the run of zeros (the one it cuts, those that draw on its
// bits), and no more than the frames it had.
TEST(ReplaceHeadOfAnMp3File, StoppedAnywhereEveryFrameButOnePlaysOnce) {
    RequirePeers();
    const std::string wav = Scratch("tone.wav"), mp3 = Scratch("tone.mp3");
    std::vector<uint8_t> pcm(44100 * 4 * 3);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const int s = static_cast<int>(9000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i / 2) / 44100));
        pcm[i * 2] = static_cast<uint8_t>(s & 0xff);
        pcm[i * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xff);
    }
    WriteWav(wav, 44100, 16, 2, pcm);
    ASSERT_EQ(convtest::Run({"lame", "--quiet", "-b", "128", "--tt", "Tone", "--id3v1-only", wav, mp3}), 0);
    const Bytes file = ReadBytes(mp3);
    const std::vector<int16_t> played = Decode(mp3, 2);
    ASSERT_GT(played.size(), 44100u * 2 * 2);
    constexpr size_t kFrame = 1152 * 2;
    for (size_t tagBytes : {98u, 9000u}) {
        SCOPED_TRACE("a tag of " + std::to_string(tagBytes) + " bytes");
        const Bytes tag = Id3v2(tagBytes);
        int steps = 0;
        bool done = false;
        ReplaceStopped(file, 0, tag, 1 << 20, -1, &steps, &done);
        ASSERT_TRUE(done);
        for (int stop = 0; stop < steps; stop += std::max(1, steps / 12)) {
            const Bytes got = ReplaceStopped(file, 0, tag, 1 << 20, stop, nullptr, &done);
            ASSERT_EQ(Stopped(file, 0, tag, got), "") << "stopped before step " << stop;
            const std::string copy = Scratch("stopped.mp3");
            Save(copy, got);
            const std::vector<int16_t> now = Decode(copy, 2);
            // Zeros in front of the Info frame make it a frame of silence
            // to ffmpeg, and the encoder's delay and padding stay; zeros
            // elsewhere cost ffmpeg the end padding's trim.
            EXPECT_LE(now.size(), played.size() + 3 * kFrame) << "stopped before step " << stop;
            EXPECT_GE(Shared(played, now, 2 * kFrame) + 4 * kFrame, played.size()) << "stopped before step " << stop;
        }
    }
}

}  // namespace
