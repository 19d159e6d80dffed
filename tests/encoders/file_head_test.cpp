// The head of a finished file replaced in place (a WMA header that grew,
// an ID3v2 tag put in front of an MP3 file where the file system cannot
// make room in one step), stopped between any two of its steps as a kill
// would stop it: the file then holds everything it held, with one run of
// zeros put in, never a stretch of it twice nor a byte of it missing; the
// peers read all of its audio but the frame the run cuts.  An MP3 take's
// ID3v2 tag goes into the room the take kept for it, and a later tag that
// outgrows that room gets more of it in front of the audio: stopped at any
// step, the audio stays whole and once, with at most a run of zeros before
// it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "codecs/mp3/Id3v2Check.h"
#include "codecs/mp3/Mp3TagLib.h"
#include "codecs/registry/FormatRegistry.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/convert/convert_util.h"
#include "tests/encoders/peer_read.h"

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

// Three seconds of a 440 Hz tone, 16-bit stereo at 44100 Hz.
Bytes Tone() {
    Bytes pcm(44100 * 4 * 3);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const int s = static_cast<int>(9000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i / 2) / 44100));
        pcm[i * 2] = static_cast<uint8_t>(s & 0xff);
        pcm[i * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xff);
    }
    return pcm;
}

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
    const Bytes pcm = Tone();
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

// The tag of an MP3 take: every field, lyrics in any script.
Id3TagRecord TakeTag(const CString& lyrics) {
    Id3TagRecord t;
    t.strTitle = L"Stopped take";
    t.strArtist = Utf8ToWide("Ärtist 日本");
    t.strAlbum = L"Album";
    t.strYear = L"2025";
    t.strComment = Utf8ToWide("Cömment ☺");
    t.strGenre = L"Rock";
    t.strTrack = L"3";
    t.strEncodedBy = L"Veltrisco Soft";
    t.strLyrics = lyrics;
    return t;
}

// Three seconds of a take through the MP3 row's encoder, closed; with its
// tag written after the close when asked.
Bytes EncodeTake(const std::string& path, const Id3TagRecord& tag, bool bTagged) {
    std::unique_ptr<IAudioEncoder> enc = FindCodec(FMT_MP3)->createEncoder();
    const Bytes pcm = Tone();
    TagRecord record;
    CopyTagFields(record, tag);
    EXPECT_TRUE(enc->Open(Wide(path), EncoderSettings{}, record));
    EXPECT_TRUE(enc->Write(pcm.data(), static_cast<UINT>(pcm.size())));
    EXPECT_TRUE(enc->Close());
    if (bTagged) {
        EXPECT_EQ(enc->WriteTagAfterClose(), IAudioEncoder::TagResult::Written);
    }
    return ReadBytes(path);
}

// The tag written into a copy of `file` as a tag write does it, stopped
// before step `stopAt` (-1: never); the bytes it leaves.
Bytes WriteTagStopped(const Bytes& file, const Id3TagRecord& tag, int stopAt, int* pSteps, bool* pDone) {
    const std::string path = Scratch("stopped_tag.mp3");
    Save(path, file);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    CMp3TagLib lib;
    lib.m_tagMerged = tag;
    int steps = 0;
    *pDone = lib.WriteTo(fd, true, false, [&] { return steps++ != stopAt; });
    close(fd);
    if (pSteps) *pSteps = steps;
    return ReadBytes(path);
}

// What is wrong with `got`, left by a tag write into a take whose audio
// (Info frame and all) is `audio`: empty when it is an ID3v2 tag, a run of
// zeros (none when nothing grew), the audio byte for byte, and nothing or
// an ID3v1 tag.  *pTagged: the tag holds frames.
std::string TagThenAudio(const Bytes& got, const Bytes& audio, bool* pTagged) {
    id3v2::Frames frames;
    if (!id3v2::ReadFrames(got.data(), got.size(), &frames)) return "no ID3v2 tag in front";
    *pTagged = !frames.list.empty();
    size_t at = id3v2::TagSize(got.data(), got.size());
    while (at < got.size() && got[at] == 0) ++at;
    if (got.size() < at + audio.size() || !std::equal(audio.begin(), audio.end(), got.begin() + static_cast<long>(at)))
        return "the audio is not there whole after the tag and a run of zeros";
    const size_t rest = got.size() - at - audio.size();
    if (rest != 0 && (rest != 128 || std::memcmp(&got[at + audio.size()], "TAG", 3) != 0))
        return std::to_string(rest) + " bytes after the audio";
    return "";
}

class Mp3TakeTag : public ::testing::TestWithParam<bool> {};

// The take's own tag goes into its room (false), or a tag written later
// outgrows the room and gets more of it (true): stopped before any of the
// write's steps, the file is a tag, at most a run of zeros, all of the
// audio byte for byte and once, and the peers read it without a complaint,
// sample for sample as they read it before.
TEST_P(Mp3TakeTag, StoppedAnywhereTheAudioIsWholeAndOnce) {
    RequirePeers();
    const bool grows = GetParam();
    const Id3TagRecord tag = TakeTag(Utf8ToWide("Lyrics ♪ la la"));
    const std::string take = Scratch("room_take.mp3");
    const Bytes closed = EncodeTake(take, tag, grows);
    const size_t room = id3v2::TagSize(closed.data(), closed.size());
    ASSERT_EQ(room % 4096, 0u) << "the take keeps whole pages for its tag";
    const size_t v1 = grows ? 128 : 0;
    const Bytes audio(closed.begin() + static_cast<long>(room), closed.end() - static_cast<long>(v1));
    const std::vector<char> played = peerread::ReadWithPeers(take, false).pcm;
    ASSERT_GT(played.size(), 44100u * 4 * 2);

    // Lyrics the room cannot hold, when it is to grow.
    const Id3TagRecord written = grows ? TakeTag(CString(3000, L'\x263A')) : tag;
    int steps = 0;
    bool done = false;
    const Bytes whole = WriteTagStopped(closed, written, -1, &steps, &done);
    ASSERT_TRUE(done);
    EXPECT_EQ(steps, grows ? 3 : 2);
    const size_t head = id3v2::TagSize(whole.data(), whole.size());
    if (grows) {
        EXPECT_EQ((head - room) % 4096, 0u);
    } else {
        EXPECT_EQ(head, room) << "the take's tag fits its room";
    }
    for (int stop = 0; stop <= steps; ++stop) {
        SCOPED_TRACE("stopped before step " + std::to_string(stop) + " of " + std::to_string(steps));
        const Bytes got = stop == steps ? whole : WriteTagStopped(closed, written, stop, nullptr, &done);
        bool tagged = false;
        EXPECT_EQ(TagThenAudio(got, audio, &tagged), "");
        EXPECT_EQ(tagged, grows || stop == steps) << "the tag is the old one or the new one";
        const std::string copy = Scratch("room_stopped.mp3");
        Save(copy, got);
        const peerread::PeerReading r = peerread::ReadWithPeers(copy, false);
        EXPECT_EQ(r.complaints, "");
        // Zeros between the tag and the Info frame keep ffmpeg from taking
        // it for the header: it plays it as a frame of silence and keeps
        // the encoder's lead-in and tail.  Every sample of the take plays
        // all the same, in order and once.
        const bool run = stop == steps - 1 && grows;
        if (run) {
            EXPECT_NE(std::search(r.pcm.begin(), r.pcm.end(), played.begin(), played.end()), r.pcm.end());
            EXPECT_LE(r.pcm.size(), played.size() + 3 * 1152 * 4);
        } else {
            EXPECT_TRUE(r.pcm == played) << r.pcm.size() << " bytes of sound against " << played.size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Room, Mp3TakeTag, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OutgrownLater" : "TakesOwnTag");
                         });

}  // namespace
