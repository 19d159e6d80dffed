// Takes on a disk that is slow to sync (every sync of the recording
// process waits 3 s, or the first one 10 s): the capture never waits for
// the disk, so the counting pattern written into the pipe source comes back
// whole; with a ring made small for the test, what a stall costs is
// counted, and the count and its place match the gap in the file exactly.
//
// The takes run side by side, each in its own engine_record_tool process
// with the slow-sync library preloaded, all fed by the one pattern.
#include <cstdlib>
#include <sstream>

#include "e2e_util.h"

using namespace e2e;

namespace {

using SlowDiskTest = EngineTest;

constexpr size_t kRate = 44100;
constexpr size_t kSeconds = 20;

struct ToolReport {
    int status = -1;
    UINT64 written = 0, lost = 0;
    std::vector<std::pair<UINT64, UINT64>> spans;  // first frame, frames
    std::string text;
};

ToolReport ParseReport(const std::string& text, int status) {
    ToolReport r;
    r.status = status;
    r.text = text;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "written") {
            in >> r.written;
        } else if (word == "lost") {
            in >> r.lost;
        } else if (word == "span") {
            UINT64 a = 0, b = 0;
            in >> a >> b;
            r.spans.emplace_back(a, b);
        }
    }
    return r;
}

// The raw 16-bit stereo PCM ffmpeg decodes from a file.
Bytes Decode(const std::string& path, const std::string& raw) {
    int rc = 0;
    const std::string out = Run("ffmpeg -v error -y -i " + path + " -f s16le -c:a pcm_s16le " + raw, &rc);
    EXPECT_EQ(rc, 0) << out;
    std::ifstream f(raw, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Places in a take of the counting pattern where it jumps: (frame of the
// file, frames missing there).  Silent and foreign frames are skipped; a
// step back (a repeated frame) counts as a jump of 0.
std::vector<std::pair<UINT64, UINT64>> Jumps(const Bytes& pcm) {
    std::vector<std::pair<UINT64, UINT64>> out;
    long long last = 0;
    for (size_t i = 0; i + 4 <= pcm.size(); i += 4) {
        const long long k = PatternNumber(pcm, i);
        if (k <= 0) continue;
        if (last != 0 && k != last + 1) out.emplace_back(i / 4, k > last ? k - last - 1 : 0);
        last = k;
    }
    return out;
}

}  // namespace

TEST_F(SlowDiskTest, TakesLoseNothingToSlowSyncsAndAStallBeyondTheRingIsCountedExactly) {
    SCOPED_TRACE(PathName());
    struct Take {
        const char* name;
        const char* file;
        const char* env;      // the slow-sync setting
        const char* value;
        size_t ringBytes;     // 0: the default ring
    } takes[] = {
        {"every sync 3 s, WAV", "slow.wav", "VR_SLOW_SYNC_MS", "3000", 0},
        {"every sync 3 s, FLAC", "slow.flac", "VR_SLOW_SYNC_MS", "3000", 0},
        {"every sync 3 s, MP3", "slow.mp3", "VR_SLOW_SYNC_MS", "3000", 0},
        {"one 10 s stall, WAV", "stall.wav", "VR_SLOW_SYNC_STALL_MS", "10000", 0},
        {"one 10 s stall, a 2 s ring", "small.wav", "VR_SLOW_SYNC_STALL_MS", "10000", 2 * kRate * 4},
    };
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    // The preloaded library comes before the sanitizer's runtime.
    asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");

    vr::harness::FlushPipeSource();
    std::vector<std::unique_ptr<RecordTool>> tools;
    for (const Take& t : takes) {
        std::vector<std::string> args;
        if (t.ringBytes) args.push_back(std::to_string(t.ringBytes));
        tools.push_back(std::make_unique<RecordTool>(
            dir.Path(t.file), vr::harness::kPipeSource, args,
            std::vector<std::pair<std::string, std::string>>{
                {"LD_PRELOAD", VR_SLOW_SYNC_SHIM_PATH}, {"ASAN_OPTIONS", asan}, {t.env, t.value}}));
    }
    for (size_t i = 0; i < tools.size(); ++i) ASSERT_TRUE(tools[i]->Started()) << takes[i].name << " did not start";
    const Bytes pattern = CountingPattern(kSeconds * kRate);
    vr::harness::WritePipeSourcePaced(pattern.data(), pattern.size());

    std::vector<ToolReport> reports;
    for (auto& tool : tools) {
        int status = -1;
        const std::string out = tool->Terminate(&status);
        reports.push_back(ParseReport(out, status));
    }

    for (size_t i = 0; i < tools.size(); ++i) {
        const Take& t = takes[i];
        const ToolReport& r = reports[i];
        SCOPED_TRACE(testing::Message() << t.name << ": " << r.text);
        ASSERT_EQ(r.status, 0) << "the take did not end on SIGTERM";
        const std::string path = dir.Path(t.file);
        const Bytes pcm = Decode(path, path + ".raw");
        if (t.ringBytes == 0) {
            EXPECT_EQ(r.lost, 0u);
        }
        if (std::string(t.file).ends_with(".mp3")) {
            // Lossy: the decoded length is the frames written (give or take
            // the encoder's last frame), all of the pattern's 20 s.
            EXPECT_NEAR(static_cast<double>(pcm.size() / 4), static_cast<double>(r.written), 2304.0);
            EXPECT_GT(r.written, (kSeconds - 1) * kRate);
            continue;
        }
        size_t foreign = 0;
        const auto segs = Segments(pcm, &foreign);
        EXPECT_EQ(foreign, 0u);
        ASSERT_FALSE(segs.empty());
        EXPECT_EQ(segs.front().first, 0u) << "the take missed the pattern's start: " << Describe(segs);
        const auto jumps = Jumps(pcm);
        if (t.ringBytes == 0) {
            EXPECT_EQ(segs.size(), 1u) << Describe(segs);
            EXPECT_GT(segs.front().count, (kSeconds - 1) * kRate) << Describe(segs);
            continue;
        }
        // The stall outlasted the ring: the loss was counted, and it is
        // exactly the gap in the file, at its place.
        EXPECT_GT(r.lost, kRate) << "a 10 s stall with a 2 s ring lost under a second";
        ASSERT_EQ(jumps.size(), r.spans.size()) << Describe(segs);
        UINT64 missing = 0;
        for (size_t j = 0; j < jumps.size(); ++j) {
            // The take's frames before it: those in the file and those lost.
            EXPECT_EQ(jumps[j].first + missing, r.spans[j].first) << "place " << j;
            EXPECT_EQ(jumps[j].second, r.spans[j].second) << "place " << j;
            missing += jumps[j].second;
        }
        EXPECT_EQ(missing, r.lost);
    }
}
