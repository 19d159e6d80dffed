// The program's message box: button table, answers and the recorder.
#include <gtest/gtest.h>

#include <thread>

#include "ui/logic/dlgmsg_logic.h"

namespace {

struct TypeCase {
    int type;
    const wchar_t* left;  // nullptr: hidden
    const wchar_t* middle;
    const wchar_t* right;
    int results[3];  // IDCANCEL for hidden buttons
    DlgMsgButton focus;
};

const TypeCase kTypes[] = {
    {DLGMSG_OK, nullptr, nullptr, L"OK", {IDCANCEL, IDCANCEL, IDOK}, DLGMSG_BTN_RIGHT},
    {DLGMSG_OKCANCEL, nullptr, L"OK", L"Cancel", {IDCANCEL, IDOK, IDCANCEL}, DLGMSG_BTN_RIGHT},
    {DLGMSG_YESNO, nullptr, L"Yes", L"No", {IDCANCEL, IDYES, IDNO}, DLGMSG_BTN_RIGHT},
    {DLGMSG_RETRYCANCEL, nullptr, L"Retry", L"Cancel", {IDCANCEL, IDRETRY, IDCANCEL}, DLGMSG_BTN_MIDDLE},
    {DLGMSG_ABORTRETRYIGNORE, L"Abort", L"Retry", L"Ignore", {IDABORT, IDRETRY, IDIGNORE}, DLGMSG_BTN_RIGHT},
    {DLGMSG_YESNOCANCEL, L"Yes", L"No", L"Cancel", {IDYES, IDNO, IDCANCEL}, DLGMSG_BTN_LEFT},
};

TEST(DlgMsgTable, ButtonsResultsAndFocusOfEveryType) {
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.type);
        DlgMsgLayout l = DlgMsgLayoutForType(c.type);
        const wchar_t* texts[3] = {c.left, c.middle, c.right};
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(l.button[b].visible, texts[b] != nullptr) << "button " << b;
            if (texts[b]) {
                EXPECT_STREQ(l.button[b].text, texts[b]);
            }
            EXPECT_EQ(DlgMsgResultForButton(c.type, static_cast<DlgMsgButton>(b)), c.results[b]) << "button " << b;
        }
        EXPECT_EQ(l.focus, c.focus);
    }
}

TEST(DlgMsgTable, UndefinedTypesShowTheOkBox) {
    for (int type : {4, 5, 8, -1}) {
        DlgMsgLayout l = DlgMsgLayoutForType(type);
        EXPECT_FALSE(l.button[0].visible);
        EXPECT_FALSE(l.button[1].visible);
        EXPECT_STREQ(l.button[2].text, L"OK");
        EXPECT_EQ(DlgMsgResultForButton(type, DLGMSG_BTN_RIGHT), IDOK);
    }
}

TEST(DlgMsgState, ShowMsgArgumentsAndCheckFlag) {
    DlgMsgState s;
    EXPECT_TRUE(s.checkFlag);
    EXPECT_EQ(s.caption, L"Veltrisco");
    EXPECT_EQ(s.seconds, 30);
    EXPECT_EQ(s.result, IDCANCEL);

    s.Prepare(L"Delete it?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE);
    EXPECT_FALSE(s.checkFlag);  // show-check FALSE clears the flag
    EXPECT_FALSE(s.showCheck);
    EXPECT_FALSE(s.showCountdown);
    EXPECT_EQ(s.seconds, 0);

    s.Prepare(L"x", DLGMSG_OK, L"c", 12, TRUE);
    EXPECT_TRUE(s.checkFlag);  // stays TRUE without a click
    EXPECT_TRUE(s.showCountdown);
    EXPECT_EQ(s.seconds, 12);
    s.SetChecked(false);
    EXPECT_FALSE(s.checkFlag);
}

TEST(DlgMsgState, ClosedQuestionIsNotYes) {
    DlgMsgState s;
    s.Prepare(L"Overwrite?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE);
    // Closed with Esc or the close box: no button pressed.
    EXPECT_EQ(s.result, IDCANCEL);
    EXPECT_FALSE(DlgMsgIsYes(s.result));
    s.Press(DLGMSG_BTN_RIGHT);
    EXPECT_EQ(s.result, IDNO);
    EXPECT_FALSE(DlgMsgIsYes(s.result));
    s.Press(DLGMSG_BTN_MIDDLE);
    EXPECT_EQ(s.result, IDYES);
    EXPECT_TRUE(DlgMsgIsYes(s.result));
    // A button the type hides keeps IDCANCEL.
    s.Press(DLGMSG_BTN_LEFT);
    EXPECT_EQ(s.result, IDCANCEL);
}

TEST(DlgMsgRecorder, AnswersInOrderThenDefaultAndRecordsCalls) {
    CDlgMsgRecorder rec;
    rec.QueueAnswer(IDYES);
    rec.QueueAnswer(IDNO);
    int results[3];
    for (int& r : results) {
        DlgMsgState s;
        s.Prepare(L"Q?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE);
        DlgMsgCall call{s.text, s.type, s.caption, -1, FALSE};
        ASSERT_TRUE(DlgMsgRecordedAnswer(call, &s));
        r = s.result;
    }
    EXPECT_EQ(results[0], IDYES);
    EXPECT_EQ(results[1], IDNO);
    EXPECT_EQ(results[2], IDCANCEL);  // nothing queued: the box is closed
    ASSERT_EQ(rec.Count(), 3u);
    EXPECT_EQ(rec.Last().text, L"Q?");
    EXPECT_EQ(rec.Last().type, DLGMSG_YESNO);
}

TEST(DlgMsgRecorder, AnswerNoButtonGivesClosesTheBox) {
    CDlgMsgRecorder rec(IDYES);
    DlgMsgState s;
    s.Prepare(L"Done", DLGMSG_OK, L"Veltrisco", -1, FALSE);
    ASSERT_TRUE(DlgMsgRecordedAnswer(DlgMsgCall{}, &s));
    EXPECT_EQ(s.result, IDCANCEL);  // an OK box has no Yes
}

TEST(DlgMsgRecorder, TicksTheCheckBoxOnlyWhenShown) {
    CDlgMsgRecorder rec;
    rec.QueueAnswer(IDOK, 0);
    rec.QueueAnswer(IDOK, 0);
    DlgMsgState shown;
    shown.Prepare(L"t", DLGMSG_OK, L"c", -1, TRUE);
    DlgMsgRecordedAnswer(DlgMsgCall{}, &shown);
    EXPECT_FALSE(shown.checkFlag);
    EXPECT_EQ(shown.result, IDOK);
    DlgMsgState hidden;
    hidden.Prepare(L"t", DLGMSG_OK, L"c", -1, FALSE);
    hidden.checkFlag = true;
    DlgMsgRecordedAnswer(DlgMsgCall{}, &hidden);
    EXPECT_TRUE(hidden.checkFlag);
}

TEST(DlgMsgRecorder, NestsAndRestores) {
    EXPECT_FALSE(DlgMsgRecordedAnswer(DlgMsgCall{}, nullptr));
    CDlgMsgRecorder outer;
    {
        CDlgMsgRecorder inner;
        DlgMsgRecordedAnswer(DlgMsgCall{}, nullptr);
        EXPECT_EQ(inner.Count(), 1u);
        EXPECT_EQ(outer.Count(), 0u);
    }
    DlgMsgRecordedAnswer(DlgMsgCall{}, nullptr);
    EXPECT_EQ(outer.Count(), 1u);
}

TEST(DlgMsgRecorder, BoxesFromAnotherThreadAreRecorded) {
    CDlgMsgRecorder rec(IDOK);
    std::thread t([] {
        DlgMsgState s;
        s.Prepare(L"from a worker", DLGMSG_OK, L"Veltrisco", -1, FALSE);
        DlgMsgRecordedAnswer(DlgMsgCall{s.text, s.type, s.caption, -1, FALSE}, &s);
    });
    t.join();
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().text, L"from a worker");
}

}  // namespace
