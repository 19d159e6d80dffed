// A recording whose program is killed (kill -9, a power cut) leaves a WAV
// file that our reader, ffmpeg and sox read up to shortly before the kill: the
// counting pattern written into the pipe source comes back unbroken from
// its first frame.  Killed before its first sync, a take leaves a whole
// file in every format.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_util.h"

using namespace e2e;

namespace {

using CrashTest = EngineTest;

}  // namespace

TEST_F(CrashTest, AKilledWavRecordingReadsToShortlyBeforeTheKill) {
    SCOPED_TRACE(PathName());
    const std::string wav = dir.Path("killed.wav");
    vr::harness::FlushPipeSource();
    RecordTool tool(wav, vr::harness::kPipeSource);
    ASSERT_TRUE(tool.Started()) << "engine_record_tool did not start recording";
    const size_t frames = 10 * 44100;
    const Bytes pattern = CountingPattern(frames);
    vr::harness::WritePipeSourcePaced(pattern.data(), pattern.size());
    tool.Kill();

    // Our reader; ffmpeg and sox (which goes by the header's sizes) into
    // raw PCM.
    auto peer = [&](const std::string& name, const std::string& cmd) {
        int rc = 0;
        const std::string out = e2e::Run(cmd, &rc);
        EXPECT_EQ(rc, 0) << out;
        std::ifstream f(dir.Path(name), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    const Bytes ours = ReadWavPcm(wav);
    const Bytes ffmpeg = peer("ffmpeg.raw", "ffmpeg -v error -y -i " + wav + " -f s16le -c:a pcm_s16le " + dir.Path("ffmpeg.raw"));
    const Bytes sox = peer("sox.raw", "sox " + wav + " -t raw " + dir.Path("sox.raw"));
    const struct {
        const char* reader;
        const Bytes& pcm;
    } reads[] = {{"our reader", ours}, {"ffmpeg", ffmpeg}, {"sox", sox}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.reader);
        size_t foreign = 0;
        const std::vector<Segment> segs = Segments(r.pcm, &foreign);
        ASSERT_EQ(segs.size(), 1u) << Describe(segs);
        EXPECT_EQ(foreign, 0u);
        EXPECT_EQ(segs[0].first, 0u) << "the start of the recording is missing";
        EXPECT_GE(segs[0].count, 8u * 44100) << "only " << segs[0].count / 44100.0 << " s of 10 s read back";
    }
}

namespace {

// A format's file and the peer of its own that checks it besides ffprobe
// and ffmpeg (a command taking the file last; exit status 0 when it reads
// it).
struct KilledCase {
    const char* name;
    const char* ext;
    const char* peer;
};
void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

const KilledCase kKilledCases[] = {
    {"Wav", "wav", "sox -V1 FILE -n"},
    {"Mp3", "mp3", "lame --quiet --decode FILE /dev/null"},
    {"Ogg", "ogg", "oggdec --quiet -o /dev/null FILE"},
    {"Flac", "flac", "flac --silent --test FILE"},
    {"Ape", "ape", "jmac v FILE"},
    {"Wma", "wma", nullptr},
};

class KilledBeforeTheFirstSync : public EngineTest, public testing::WithParamInterface<KilledCase> {};

}  // namespace

// A take killed about a second in, before the writer's first sync: its
// file is a whole file of its format all the same (an empty one where
// nothing had reached it), which ffprobe, ffmpeg and the format's own peer
// read without a complaint.  ffmpeg opens no APE file without a frame; it
// may say just that.
TEST_P(KilledBeforeTheFirstSync, LeavesAWholeFile) {
    const KilledCase& c = GetParam();
    SCOPED_TRACE(PathName());
    const std::string file = dir.Path(std::string("killed.") + c.ext);
    vr::harness::FlushPipeSource();
    RecordTool tool(file, vr::harness::kPipeSource);
    ASSERT_TRUE(tool.Started()) << "engine_record_tool did not start recording";
    const Bytes pattern = CountingPattern(44100);
    vr::harness::WritePipeSourcePaced(pattern.data(), pattern.size());
    tool.Kill();
    ASSERT_TRUE(std::filesystem::exists(file));

    int rc = 0;
    const std::string probe = e2e::Run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + file, &rc);
    const bool noFrame = probe.find("No frames in the file!") != std::string::npos;
    if (!(c.ext == std::string("ape") && noFrame)) {
        EXPECT_EQ(rc, 0) << probe;
        const std::string decode =
            e2e::Run("ffmpeg -hide_banner -nostdin -v error -xerror -err_detect crccheck -i " + file + " -f null -", &rc);
        EXPECT_EQ(rc, 0) << decode;
        EXPECT_EQ(decode, "");
    }
    if (c.peer) {
        std::string cmd = c.peer;
        cmd.replace(cmd.find("FILE"), 4, file);
        const std::string out = e2e::Run(cmd, &rc);
        EXPECT_EQ(rc, 0) << cmd << "\n" << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, KilledBeforeTheFirstSync, testing::ValuesIn(kKilledCases),
                         [](const testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });
