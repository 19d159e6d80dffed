// A recorder that never stops by itself: it records a source of the
// harness's daemon into a file with the engine until it is killed, so that
// tests can see what a killed recording leaves behind, or until SIGTERM,
// when it stops the take, waits for its file and prints what became of it.
//
//   engine_record_tool FILE SOURCE [RING_BYTES]
//
// Prints "recording" on a line of its own once the capture runs; exits 1
// when the recording cannot start.  After SIGTERM: "written N", "lost N"
// and one "span FIRST FRAMES" line per place of loss (frames of the take),
// then exits 0.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/wma/WMCodec.h"
#include "engine/MediaManager.h"
#include "tests/engine/testable_engine.h"
#include "platform/version.h"
#include "tests/engine_e2e/e2e_base.h"
#include "tests/harness/harness.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: engine_record_tool FILE SOURCE [RING_BYTES]\n");
        return 2;
    }
    const std::string path = argv[1], source = argv[2];
    // Every thread the engine starts inherits the mask: the signal is
    // taken here only.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // A WMA take needs the codec library bound, as the program binds it at start.
    g_WMCodec.Load();
    enginetest::TestableMediaManager mm;
    if (argc == 4) mm.SetRingLimitBytes(std::strtoull(argv[3], nullptr, 10));
    mm.InitLocks();
    mm.InitAudioApi();
    enginetest::EditFilters(mm, [&](FilterSettings& e) { e.bAuto = 0; });
    if (mm.IsCoreAudio()) {
        mm.SetCaptureEndpoint(FALSE, e2e::FindCaptureEndpoint(source));
    } else {
        const auto names = vr::harness::ServerDevices("sources");
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == source) {
                mm.SetWaveInDevice(static_cast<UINT>(i), static_cast<int>(names.size()));
            }
    }
    if (!mm.StartRecord(CString(std::wstring(path.begin(), path.end())))) {
        std::fprintf(stderr, "engine_record_tool: the recording did not start\n");
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    mm.StopRecord();
    mm.WaitForWriters(INFINITE);
    std::vector<CRecordWriter::Report> reports;
    mm.CollectFinishedTakes(&reports);
    for (const CRecordWriter::Report& r : reports) {
        std::printf("written %llu\nlost %llu\n", static_cast<unsigned long long>(r.llWrittenFrames),
                    static_cast<unsigned long long>(r.llLostFrames));
        for (const CRecordWriter::LossSpan& s : r.spans)
            std::printf("span %llu %llu\n", static_cast<unsigned long long>(s.llStartFrame),
                        static_cast<unsigned long long>(s.llFrames));
    }
    std::fflush(stdout);
    g_WMCodec.Unload();
    return 0;
}
