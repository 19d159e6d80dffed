// A recording whose program is killed (kill -9, a power cut) leaves a WAV
// file that our reader, ffmpeg and sox read up to shortly before the kill: the
// counting pattern written into the pipe source comes back unbroken from
// its first frame.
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
