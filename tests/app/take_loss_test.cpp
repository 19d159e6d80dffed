// What the main window says about sound a take lost: the status while it
// runs and the message once its file is finished.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "app/core/ErrorTexts.h"
#include "app/core/TakeLoss.h"

namespace {

TEST(TakeLoss, LengthsAndStatus) {
    struct Case {
        UINT64 frames;
        int rate;
        const wchar_t* length;
    } cases[] = {
        {0, 44100, L"0.0 s"},    {1, 44100, L"0.1 s"},  // any loss shows
        {44100, 44100, L"1.0 s"}, {66150, 44100, L"1.5 s"}, {441000 * 6 + 1, 44100, L"60.1 s"},
        {100, 0, L"0.0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(takeloss::LengthText(c.frames, c.rate), CString(c.length));
    }
    EXPECT_EQ(takeloss::StatusText(L"Recording", 0, 44100), CString(L"Recording"));
    EXPECT_EQ(takeloss::StatusText(L"Recording", 66150, 44100), CString(L"Recording - lost 1.5 s"));
    using File = CRecordWriter::FileState;
    EXPECT_EQ(takeloss::StatusText(L"Recording", 0, 44100, File::Recreated), CString(L"Recording - file made again"));
    EXPECT_EQ(takeloss::StatusText(L"Pause", 66150, 44100, File::Deleted), CString(L"Pause - lost 1.5 s - file deleted"));
    EXPECT_EQ(takeloss::StatusText(L"Recording", 0, 44100, File::Cut), CString(L"Recording - file cut short"));
}

// What became of the file on the disk: one message each, the file named,
// the system's reason for a file that could not be made again.
TEST(TakeLoss, FileReportsSayWhatBecameOfTheFile) {
    CRecordWriter::Report r;
    r.strPath = L"/music/take.mp3";
    EXPECT_TRUE(takeloss::FileReports(r).empty());
    struct Case {
        bool recreated, lost, moved, cut;
        std::vector<ErrorKind> kinds;
    } cases[] = {
        {true, false, false, false, {ErrorKind::TakeFileRecreated}},
        {true, true, false, false, {ErrorKind::TakeFileLost}},  // made again once, then deleted for good
        {false, false, true, false, {ErrorKind::TakeFileMoved}},
        {true, false, true, false, {ErrorKind::TakeFileRecreated, ErrorKind::TakeFileMoved}},
        {false, false, false, true, {ErrorKind::TakeFileCut}},
        {false, false, true, true, {ErrorKind::TakeFileCut, ErrorKind::TakeFileMoved}},
    };
    for (const Case& c : cases) {
        r.bRecreated = c.recreated;
        r.bFileLost = c.lost;
        r.nRecreateError = c.lost ? EEXIST : 0;
        r.bMovedAway = c.moved;
        r.bCut = c.cut;
        const std::vector<ErrorReport> got = takeloss::FileReports(r);
        ASSERT_EQ(got.size(), c.kinds.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.kinds[i]);
            EXPECT_EQ(got[i].file, r.strPath);
            EXPECT_EQ(got[i].systemError, got[i].kind == ErrorKind::TakeFileLost ? EEXIST : 0u);
            const CString text = errortexts::Text(got[i]);
            EXPECT_NE(text.Find(L"\"/music/take.mp3\""), -1) << std::wstring(text);
        }
    }
    ErrorReport lost(ErrorKind::TakeFileLost);
    lost.file = L"/music/take.mp3";
    lost.systemError = EEXIST;
    EXPECT_EQ(errortexts::Text(lost), CString(L"The file \"/music/take.mp3\" was deleted while it was recorded and "
                                              L"could not be made again: File exists\r\nThe recording is lost."));
}

TEST(TakeLoss, ReportSaysHowMuchAndWhere) {
    CRecordWriter::Report r;
    r.strPath = L"/music/take.wav";
    r.pcm = PcmFormat{48000, 16, 2};
    EXPECT_TRUE(takeloss::ReportText(r).IsEmpty());

    r.llLostFrames = 48000 * 3;
    r.spans = {{48000 * 12 + 4800, 48000}, {48000 * 3725, 96000}};
    EXPECT_EQ(takeloss::ReportText(r), CString(L"3.0 s of sound did not reach the file \"/music/take.wav\".\r\n"
                                               L"Lost at 00:00:12.1 (1.0 s), 01:02:05.0 (2.0 s)."));
    // Many places: the first ten, and how many more.
    r.spans.assign(13, CRecordWriter::LossSpan{48000, 4800});
    const CString text = takeloss::ReportText(r);
    EXPECT_NE(text.Find(L" and 3 more places."), -1) << std::wstring(text);
}

// The messages of a finished take, in their order; a failed write (or a
// split's next file that could not be made) told while the take ran is not
// told again, one that came while the file was finished after the stop is.
TEST(TakeLoss, FinishedTakeMessagesComeInOrderAndOnce) {
    const CString path = L"/music/take.mp3";
    const CString full = L"Recording stopped: the file \"/music/take.mp3\" cannot be written: No space left on "
                         L"device\r\nIt keeps what was recorded until then: 2.0 s.";
    CRecordWriter::Report r;
    r.strPath = path;
    r.pcm = PcmFormat{44100, 16, 2};
    CString told;
    EXPECT_TRUE(takeloss::FinishedTakeMessages(r, &told).empty());

    r.tag = IAudioEncoder::TagResult::Failed;
    r.bRecreated = true;
    r.llLostFrames = 44100;
    const std::vector<CString> all = takeloss::FinishedTakeMessages(r, &told);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], CString(L"Write MP3 Tag Error!"));
    EXPECT_NE(all[1].Find(L"was deleted while it was recorded"), -1);
    EXPECT_EQ(all[2], takeloss::ReportText(r));

    CRecordWriter::Report failed;
    failed.strPath = path;
    failed.bWriteFailed = true;
    failed.nFileError = ENOSPC;
    failed.llKeptFrames = 88200;
    failed.pcm = PcmFormat{44100, 16, 2};
    failed.llLostFrames = 1000;  // the failure's own message says the file ends there
    EXPECT_EQ(takeloss::FinishedTakeMessages(failed, &told), std::vector<CString>{full});
    told = path;
    EXPECT_TRUE(takeloss::FinishedTakeMessages(failed, &told).empty());
    EXPECT_TRUE(told.IsEmpty());

    // A split's next file that could not be made: the message of a
    // recording that cannot start, and nothing of the sound that had no
    // file; once only, as a failed write.
    CRecordWriter::Report notMade;
    notMade.strPath = L"/music/gone/take2.mp3";
    notMade.bOpenFailed = true;
    notMade.nFileError = EACCES;
    notMade.llLostFrames = 4410;
    EXPECT_EQ(takeloss::FinishedTakeMessages(notMade, &told),
              std::vector<CString>{L"Recording failed!\r\nThe file \"/music/gone/take2.mp3\" cannot be written: "
                                   L"Permission denied"});
    told = notMade.strPath;
    EXPECT_TRUE(takeloss::FinishedTakeMessages(notMade, &told).empty());
    EXPECT_TRUE(told.IsEmpty());
}

}  // namespace
