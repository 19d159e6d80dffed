// A recorder that never stops by itself: it records a source of the
// harness's daemon into a file with the engine until it is killed, so that
// tests can see what a killed recording leaves behind.
//
//   engine_record_tool FILE SOURCE
//
// Prints "recording" on a line of its own once the capture runs; exits 1
// when the recording cannot start.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/MediaManager.h"
#include "tests/engine/testable_engine.h"
#include "platform/version.h"
#include "tests/engine_e2e/e2e_base.h"
#include "tests/harness/harness.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: engine_record_tool FILE SOURCE\n");
        return 2;
    }
    const std::string path = argv[1], source = argv[2];
    enginetest::TestableMediaManager mm;
    mm.InitLocks();
    mm.InitAudioApi();
    mm.m_filterSettings.bAuto = 0;
    if (mm.m_bCoreAudio) {
        mm.m_bLoopback = FALSE;
        mm.m_nEndpointIndex = e2e::FindCaptureEndpoint(source);
    } else {
        const auto names = vr::harness::ServerDevices("sources");
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == source) {
                mm.m_uWaveInDevice = static_cast<UINT>(i);
                mm.m_nWaveInDevices = static_cast<int>(names.size());
            }
    }
    if (!mm.StartRecord(CString(std::wstring(path.begin(), path.end())))) {
        std::fprintf(stderr, "engine_record_tool: the recording did not start\n");
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
