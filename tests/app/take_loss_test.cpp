// What the main window says about sound a take lost: the status while it
// runs and the message once its file is finished.
#include <gtest/gtest.h>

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

}  // namespace
