// The WMA library has one encoder for the whole program.  A WMA take
// started while the take before is still finishing its file (its last sync
// stalls on a slow disk) waits for that file and records; one started while
// something else holds the encoder (a conversion) fails and says why.
#include "codecs/registry/FormatRegistry.h"
#include "e2e_util.h"
#include "platform/text.h"
#include "tests/fakes/sync_gate.h"

using namespace e2e;

namespace {

// The WMA library of runtime 11.0, and an engine recording the pipe source.
class BusyEncoderTest : public EngineTest {
protected:
    std::unique_ptr<enginetest::TestableMediaManager> PipeEngine() {
        auto mm = MakeEngine();
        UseCaptureSource(*mm, vr::harness::kPipeSource);
        return mm;
    }

    ScopedWmaLibrary wma{"11.0"};
};

// Records `seconds` of the counting pattern from the pipe source.
void Feed(double seconds) {
    const Bytes sound = CountingPattern(static_cast<size_t>(seconds * 44100));
    vr::harness::WritePipeSourcePaced(sound.data(), sound.size());
}

double Seconds(const std::string& path) { return std::atof(FfprobeValue(path, "format=duration").c_str()); }

}  // namespace

TEST_F(BusyEncoderTest, ATakeStartsWhileTheTakeBeforeStillFinishes) {
    SCOPED_TRACE(PathName());
    ASSERT_FALSE(HasFailure());
    auto mm = PipeEngine();
    vr::harness::FlushPipeSource();
    const std::string first = dir.Path("first.wma"), second = dir.Path("second.wma");
    ASSERT_TRUE(mm->StartRecord(dir.WPath("first.wma")));
    Feed(1.0);
    {
        // The first take's writer cannot sync, so it keeps its file, and
        // the encoder, until the stall ends: after half a second of sound,
        // which the second take records while it waits.
        syncgate::Held stall;
        ASSERT_TRUE(mm->StopRecord());
        std::thread disk([] {
            try {
                Feed(0.5);
            } catch (const std::exception&) {
                // Nothing records it (the second take did not start): the
                // test says so below.
            }
            syncgate::Release();
        });
        const bool started = mm->StartRecord(dir.WPath("second.wma"));
        disk.join();
        ASSERT_TRUE(started) << "the second take did not wait for the first to finish";
    }
    std::vector<ErrorReport> errors;
    mm->CollectErrors(&errors);
    EXPECT_TRUE(errors.empty());
    Feed(1.0);
    Stop(*mm);
    std::vector<CRecordWriter::Report> reports;
    mm->CollectFinishedTakes(&reports);
    ASSERT_EQ(reports.size(), 2u);
    for (const CRecordWriter::Report& r : reports) {
        EXPECT_TRUE(r.bClosed) << PathToUtf8(r.strPath);
        EXPECT_EQ(r.llLostFrames, 0u) << PathToUtf8(r.strPath);
    }
    EXPECT_GT(Seconds(first), 0.8);
    EXPECT_GT(Seconds(second), 1.3) << "the sound of the wait is not in the second take";
}

TEST_F(BusyEncoderTest, ATakeWhoseEncoderAConversionHoldsSaysWhy) {
    SCOPED_TRACE(PathName());
    ASSERT_FALSE(HasFailure());
    auto mm = PipeEngine();
    std::unique_ptr<IAudioEncoder> conversion = FindCodec(FMT_WMA)->createEncoder();
    ASSERT_TRUE(conversion->Open(dir.WPath("converted.wma"), mm->GetEncoderSettings(), TagRecord{}));

    EXPECT_FALSE(mm->StartRecord(dir.WPath("take.wma")));
    std::vector<ErrorReport> errors;
    mm->CollectErrors(&errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].kind, ErrorKind::EncoderBusy);
    EXPECT_EQ(errors[0].file, std::wstring(dir.WPath("take.wma").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("take.wma")));
    EXPECT_TRUE(conversion->Close());
    Stop(*mm);
}
