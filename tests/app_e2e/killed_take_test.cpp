// A take killed ten seconds in (SIGKILL: no exit sequence runs, only what
// the program put into the file is there): in every format the peers read
// the file without a complaint, at least eight seconds of it, lossless
// formats sample for sample from the take's start.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "e2e_app.h"
#include "program_run.h"
#include "tests/encoders/peer_read.h"

namespace {

using namespace e2e::program;

struct KilledCase {
    int nFileType;  // [AutoFileAppend] FileType: the format code
    const char* ext;
    bool bLossless;
    bool bFlacTest;
};

std::ostream& operator<<(std::ostream& os, const KilledCase& c) { return os << c.ext; }

class KilledTake : public ::testing::TestWithParam<KilledCase> {};

TEST_P(KilledTake, LeavesAFileThePeersReadUpToTwoSecondsBeforeTheKill) {
    const KilledCase& c = GetParam();
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Veltrisco Recorder/";
    std::filesystem::create_directories(folder);
    const int endpoint = e2e::PipeSourceRecordDevice();
    ASSERT_GE(endpoint, 0) << "no capture endpoint for the pipe source";
    const std::string music = std::string(std::getenv("XDG_MUSIC_DIR")) + "/killed-" + c.ext + "/";
    std::filesystem::remove_all(music);
    std::filesystem::create_directories(music);
    {
        std::ofstream ini(folder + "config.ini", std::ios::trunc);
        ini << "[AutoFileAppend]\nEnableFileAppend=1\nFileType=" << c.nFileType << "\nLocation=" << music << "\n"
            << "[RecordSource]\nMixerControlIdx=0\nRecordDeviceIdx=" << endpoint << "\n"
            << "[Advance]\nEnablePreRec=0\nFilterAutoSettings=0\n";
    }
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    g_ignored = MainWindows(d);
    vr::harness::FlushPipeSource();
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    if (!WaitForMainWindow(d, 15000)) {
        Kill(pid);
        XCloseDisplay(d);
        FAIL() << "the main window did not show";
    }
    PressHotKey(d, XK_r);
    // Taken by the daemon only once the recording runs, in real time.
    const size_t frames = 10 * 44100;
    const std::vector<uint8_t> pattern = vr::harness::CountingPattern(frames);
    vr::harness::WritePipeSourcePaced(pattern.data(), pattern.size());
    Kill(pid);
    XCloseDisplay(d);
    std::filesystem::remove(folder + "config.ini");

    std::vector<std::string> takes;
    for (const auto& e : std::filesystem::directory_iterator(music))
        if (e.path().extension() == std::string(".") + c.ext) takes.push_back(e.path().string());
    ASSERT_EQ(takes.size(), 1u);
    const peerread::PeerReading r = peerread::ReadWithPeers(takes[0], c.bFlacTest);
    EXPECT_EQ(r.complaints, "");
    EXPECT_GE(r.probeSeconds, 8.0) << "ffprobe's duration";
    EXPECT_GE(static_cast<double>(r.pcm.size()) / 4 / 44100, 8.0) << "seconds decoded";
    if (c.bLossless) {
        const size_t n = std::min(r.pcm.size(), pattern.size());
        EXPECT_EQ(std::memcmp(r.pcm.data(), pattern.data(), n), 0) << "the take is not the pattern from its start";
    }
}

INSTANTIATE_TEST_SUITE_P(Wav, KilledTake, ::testing::Values(KilledCase{4, "wav", true, false}),
                         [](const auto& info) { return std::string(info.param.ext); });
// The encoded formats: the record writer flushes their encoders on the
// way, so what a kill leaves is a whole file too.
INSTANTIATE_TEST_SUITE_P(Encoded, KilledTake,
                         ::testing::Values(KilledCase{1, "mp3", false, false}, KilledCase{2, "ogg", false, false},
                                           KilledCase{3, "ape", true, false}, KilledCase{5, "flac", true, true},
                                           KilledCase{0, "wma", false, false}),
                         [](const auto& info) { return std::string(info.param.ext); });

}  // namespace
