// The long soak of recording, run by hand (scripts/soak): the counting
// pattern is written into the harness's pipe source in real time and
// recorded into WAV files that the main window's time limit splits, then
// every file is read back and the frames are checked to run on unbroken
// across all of them: not one lost, not one repeated.
//
//   engine_soak_tool FOLDER SECONDS SPLIT_SECONDS
//
// Prints a line per file and a summary; exits 0 when no frame was lost or
// repeated, 1 otherwise, 2 on a usage or start error.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/core/MainLogic.h"
#include "app/core/OptionPages.h"
#include "engine/MediaManager.h"
#include "tests/engine/testable_engine.h"
#include "codecs/wav/WaveFile.h"
#include "tests/engine_e2e/e2e_base.h"
#include "tests/harness/harness.h"

namespace {

std::string FileName(const std::string& folder, int row) { return folder + "/soak" + std::to_string(row) + ".wav"; }

CString Wide(const std::string& s) { return CString(std::wstring(s.begin(), s.end())); }

// The main window's side of the automation, one file per row.
class SoakHost : public mainlogic::IAutomationHost {
public:
    SoakHost(enginetest::TestableMediaManager& mm, std::string folder) : m_mm(mm), m_folder(std::move(folder)) {}
    int EngineState() override { return m_mm.GetState(); }
    UINT SilentTime() override { return m_mm.GetSilentTime(); }
    int ActiveRow() override { return m_row; }
    void SetActiveSize(DWORD) override {}
    void SetActiveDuration(UINT) override {}
    void StopSession() override { m_mm.StopRecord(); }
    void RecordNextFile(int row) override {
        m_row = row;
        if (!m_mm.StartRecord(Wide(FileName(m_folder, row)))) {
            std::fprintf(stderr, "engine_soak_tool: file %d did not start\n", row);
            m_failed = true;
        }
    }
    bool ScheduleRunning() override { return false; }
    void StopScheduledRecording() override {}
    void KeepCaptureForNextFile() override { m_mm.KeepCaptureForNextFile(); }
    int Files() const { return m_row + 1; }
    bool Failed() const { return m_failed; }

private:
    enginetest::TestableMediaManager& m_mm;
    std::string m_folder;
    int m_row = 0;
    bool m_failed = false;
};

// Frames first .. first + count - 1 of the counting pattern (frame i holds
// i + 1: the low 16 bits left, the high 15 bits right with the top bit set).
std::vector<uint8_t> Pattern(uint64_t first, size_t count) {
    std::vector<uint8_t> v(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const auto k = static_cast<uint32_t>(first + i + 1);
        const auto l = static_cast<uint16_t>(k & 0xFFFF);
        const auto r = static_cast<uint16_t>(0x8000 | ((k >> 16) & 0x7FFF));
        std::memcpy(&v[i * 4], &l, 2);
        std::memcpy(&v[i * 4 + 2], &r, 2);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: engine_soak_tool FOLDER SECONDS SPLIT_SECONDS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const long seconds = std::atol(argv[2]);
    const long split = std::atol(argv[3]);
    if (seconds <= 0 || split <= 0) {
        std::fprintf(stderr, "engine_soak_tool: SECONDS and SPLIT_SECONDS must be positive\n");
        return 2;
    }

    enginetest::TestableMediaManager mm;
    mm.InitLocks();
    mm.InitAudioApi();
    enginetest::EditFilters(mm, [&](FilterSettings& e) { e.bAuto = 0; });
    if (mm.IsCoreAudio()) {
        mm.SetCaptureEndpoint(FALSE, e2e::FindCaptureEndpoint(vr::harness::kPipeSource));
    } else {
        const auto names = vr::harness::ServerDevices("sources");
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == vr::harness::kPipeSource) {
                mm.SetWaveInDevice(static_cast<UINT>(i), static_cast<int>(names.size()));
            }
    }
    RecordOptionPages pages;
    pages.fileLimitation.EnableLimitation = 1;
    pages.fileLimitation.TypeSize = 0;
    pages.fileLimitation.TypeTime = 1;
    pages.fileLimitation.LimitaionTime = static_cast<UINT>(split);
    SoakHost host(mm, folder);

    vr::harness::FlushPipeSource();
    host.RecordNextFile(0);
    if (host.Failed()) return 2;

    const uint64_t total = static_cast<uint64_t>(seconds) * 44100;
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (uint64_t done = 0; done < total;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(44100, total - done));
            const auto chunk = Pattern(done, n);
            vr::harness::WritePipeSourcePaced(chunk.data(), chunk.size());
            done += n;
        }
        written = true;
    });
    // The main window's tick, until everything was written and came through.
    UINT endTicks = 0;
    int quietTicks = 0;
    ULONGLONG last = 0;
    while (quietTicks < 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        mainlogic::ApplyAutomation(host, pages, mm.GetLength(), 0, mm.GetFileSize(), endTicks);
        const ULONGLONG now = mm.GetRecordedBytes();
        quietTicks = written && now == last ? quietTicks + 1 : 0;
        last = now;
    }
    writer.join();
    mm.StopRecord();
    mm.WaitForWriters(INFINITE);

    // Every frame once, in order, across the files.
    uint64_t expected = 1, lost = 0, repeated = 0, foreign = 0;
    std::vector<uint8_t> buf(1 << 20);
    for (int f = 0; f < host.Files(); ++f) {
        CWaveFile w;
        const std::string path = FileName(folder, f);
        if (!w.Open(Wide(path).c_str(), true, 44100, 16, 2)) {
            std::printf("%s: not a WAV file\n", path.c_str());
            return 1;
        }
        uint64_t frames = 0;
        for (UINT n; (n = w.ReadPcm(buf.data(), static_cast<UINT>(buf.size()))) != 0;) {
            for (UINT i = 0; i + 4 <= n; i += 4) {
                uint16_t l, r;
                std::memcpy(&l, &buf[i], 2);
                std::memcpy(&r, &buf[i + 2], 2);
                ++frames;
                if (!(r & 0x8000)) {
                    ++foreign;
                    continue;
                }
                const uint64_t k = (static_cast<uint64_t>(r & 0x7FFF) << 16) | l;
                if (k > expected) lost += k - expected;
                if (k < expected) ++repeated;
                if (k >= expected) expected = k + 1;
            }
        }
        std::printf("%s: %.3f s\n", path.c_str(), static_cast<double>(frames) / 44100);
    }
    if (expected - 1 < total) lost += total - (expected - 1);
    std::printf("%d files, %llu frames written, %llu lost, %llu repeated, %llu not of the pattern\n", host.Files(),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(lost),
                static_cast<unsigned long long>(repeated), static_cast<unsigned long long>(foreign));
    return lost == 0 && repeated == 0 && foreign == 0 ? 0 : 1;
}
