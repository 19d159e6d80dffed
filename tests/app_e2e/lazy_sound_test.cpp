// The window shows without waiting for the sound server: its client
// library is mapped and the monitor started once the window has been drawn,
// or at once by a command that needs sound.
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_app.h"

namespace {

bool SoundClientMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libpulse.") != std::string::npos) return true;
    return false;
}

using LazySound = e2e::MainWindowFixture;

TEST_F(LazySound, TheWindowIsDrawnBeforeTheSoundServerIsReachedThenTheMonitorRuns) {
    e2e::SoundForRecorder sound;
    RunMainWindowFromShow([&](CVeltriscoRecorderDlg& dlg) {
        EXPECT_FALSE(SoundClientMapped());
        EXPECT_FALSE(dlg.StartFinished());
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_STOP);
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.StartFinished(); }, 5000));
        EXPECT_TRUE(SoundClientMapped());
        EXPECT_TRUE(e2e::WaitFor([&] { return e2e::MeanLevel(dlg) > 0; }, 5000)) << "the monitor hears nothing";
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_MONITOR);
    });
    EXPECT_EQ(m_messages, std::vector<std::string>{});
}

TEST_F(LazySound, RecordBeforeTheWindowIsDrawnRecordsAndTheLateStartLeavesTheTakeAlone) {
    e2e::SoundForRecorder sound;
    RunMainWindowFromShow([&](CVeltriscoRecorderDlg& dlg) {
        e2e::Click(dlg, IDC_RECORD);
        ASSERT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        const std::string path = PathToUtf8(dlg.FileList().GetItemPath(dlg.FileList().m_nActiveRow));
        auto size = [&] {
            std::error_code ec;
            const auto n = std::filesystem::file_size(path, ec);
            return ec ? 0 : n;
        };
        // Sound reaches the file; the start's late part has run meanwhile
        // and left the take running.
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.StartFinished() && size() > 44 + 44100 * 4 / 2; }, 8000))
            << path << ": " << size() << " bytes";
        EXPECT_EQ(dlg.Engine().GetState(), MEDIA_RECORD);
        e2e::Click(dlg, IDC_STOP);
        EXPECT_TRUE(e2e::WaitForTakes(dlg));
        // Between takes the monitor runs as after any other take.
        EXPECT_TRUE(e2e::WaitFor([&] { return dlg.Engine().GetState() == MEDIA_MONITOR; }, 5000));
    });
    EXPECT_EQ(m_messages, std::vector<std::string>{});
}

}  // namespace
