/*
 * Tests the message box layer: the default button for each box type, the stderr fallback when no
 * handler is set, and CMessageBoxRecorder. The recorder captures each box and answers from a
 * queue, then a default answer, then the first button. The tests expect a recorder to install
 * itself as the handler and to restore the previous handler when it is destroyed, so recorders
 * nest like a stack. Recording is also expected to work when boxes come from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/msgbox.h"

TEST(MessageBox, FirstButtonOfEveryType) {
    struct Case {
        UINT type;
        int first;
    } cases[] = {{MB_OK, IDOK},
                 {MB_OKCANCEL, IDOK},
                 {MB_ABORTRETRYIGNORE, IDABORT},
                 {MB_YESNOCANCEL, IDYES},
                 {MB_YESNO | MB_ICONQUESTION, IDYES},
                 {MB_RETRYCANCEL | MB_ICONWARNING, IDRETRY},
                 {MB_OK | MB_ICONERROR, IDOK}};
    // Icon flags combined into the type do not change the first button.
    for (const Case& c : cases) EXPECT_EQ(MessageBoxFirstButton(c.type), c.first) << c.type;
}

TEST(MessageBox, WithoutHandlerWritesToStderrAndAnswersTheFirstButton) {
    testing::internal::CaptureStderr();
    const int answer = MessageBox(nullptr, L"Recording failed!", L"Veltrisco", MB_YESNO);
    const std::string err = testing::internal::GetCapturedStderr();
    // With no handler the call prints caption and text to stderr and answers the first button,
    // IDYES for MB_YESNO.
    EXPECT_EQ(answer, IDYES);
    EXPECT_NE(err.find("Veltrisco"), std::string::npos);
    EXPECT_NE(err.find("Recording failed!"), std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, L"Caf\u00e9", nullptr, MB_OK), IDOK);
    // A null caption prints an "Error" prefix, and the wide text is written as UTF-8, so é appears
    // as the bytes C3 A9.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: Caf\xc3\xa9"), std::string::npos);
}

TEST(MessageBox, RecorderRecordsAndAnswers) {
    CMessageBoxRecorder rec;
    HWND owner = reinterpret_cast<HWND>(0x1234);
    // Queued answers are used in order, one per box; once the queue is empty the first button is
    // used.
    rec.QueueAnswer(IDNO);
    rec.QueueAnswer(IDCANCEL);
    EXPECT_EQ(MessageBox(owner, L"Overwrite?", L"Veltrisco", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, L"Second", L"Veltrisco", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, L"Third", nullptr, MB_RETRYCANCEL), IDRETRY) << "then the first button";
    rec.SetDefaultAnswer(IDIGNORE);
    // Answers with the default set at 204; the test expects AfxMessageBox to record type MB_OK and
    // a fixed application caption.
    EXPECT_EQ(AfxMessageBox(L"Fourth"), IDIGNORE);

    ASSERT_EQ(rec.Count(), 4u);
    auto boxes = rec.Boxes();
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, L"Overwrite?");
    EXPECT_EQ(boxes[0].caption, L"Veltrisco");
    EXPECT_EQ(boxes[0].type, MB_YESNO);
    EXPECT_EQ(boxes[0].answer, IDNO);
    // The null caption passed at 203 is recorded as "Error".
    EXPECT_EQ(boxes[2].caption, L"Error");
    EXPECT_EQ(rec.Last().text, L"Fourth");
    EXPECT_EQ(rec.Last().caption, L"Veltrisco Recorder");
    EXPECT_EQ(rec.Last().type, MB_OK);
    rec.Clear();
    EXPECT_EQ(rec.Count(), 0u);
    // Last() on an empty recorder returns an empty record.
    EXPECT_TRUE(rec.Last().text.empty());
}

TEST(MessageBox, RecordersNestAndRestoreThePreviousHandler) {
    int outerCalls = 0;
    MessageBoxHandler before = SetMessageBoxHandler([&](HWND, const std::wstring&, const std::wstring&, UINT) {
        ++outerCalls;
        return IDCANCEL;
    });
    {
        // The outer recorder answers IDNO by default; the inner one has no default and answers the
        // first button.
        CMessageBoxRecorder outer(IDNO);
        {
            CMessageBoxRecorder inner;
            EXPECT_EQ(MessageBox(nullptr, L"inner", L"c", MB_YESNO), IDYES);
            EXPECT_EQ(inner.Count(), 1u);
        }
        // Once the inner recorder is gone, the outer one is active again and records only this
        // box.
        EXPECT_EQ(MessageBox(nullptr, L"outer", L"c", MB_YESNO), IDNO);
        EXPECT_EQ(outer.Count(), 1u);
        EXPECT_EQ(outer.Last().text, L"outer");
    }
    // After both recorders are gone the lambda handler answers again; it was called only here.
    EXPECT_EQ(MessageBox(nullptr, L"hook", L"c", MB_OK), IDCANCEL);
    EXPECT_EQ(outerCalls, 1);
    SetMessageBoxHandler(before);
}

TEST(MessageBox, BoxesFromManyThreads) {
    CMessageBoxRecorder rec(IDOK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) MessageBox(nullptr, L"Audio device is busy", nullptr, MB_OK);
        });
    // Four threads post 25 boxes each, which makes 100. WaitForCount waits until the count reaches
    // its argument or the timeout in ms runs out.
    EXPECT_TRUE(rec.WaitForCount(100, 5000));
    for (auto& t : threads) t.join();
    EXPECT_EQ(rec.Count(), 100u);
    // No 101st box ever comes, so the wait fails after 10 ms.
    EXPECT_FALSE(rec.WaitForCount(101, 10));
}
