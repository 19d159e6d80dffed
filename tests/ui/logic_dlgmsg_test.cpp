// The program's message box: button table, answers and the recorder.
#include <gtest/gtest.h>

#include <thread>

#include "platform/text.h"
#include "ui/logic/dlgmsg_logic.h"

namespace {

// One message-box type as expected: the three buttons' texts from left to right, the result each
// button gives, and which button has the focus.
struct TypeCase {
    int type;
    const wchar_t* left;  // nullptr: hidden
    const wchar_t* middle;
    const wchar_t* right;
    int results[3];  // IDCANCEL for hidden buttons
    DlgMsgButton focus;
};

// Single-button boxes use the right button, and two-button boxes use the middle and right. Focus
// lands on the right button except for Retry/Cancel (middle, Retry) and Yes/No/Cancel (left, Yes).
// For Yes/No the focus is on No.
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
        // The loop index b doubles as the DlgMsgButton value, so 0, 1 and 2 are taken as left,
        // middle and right.
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(l.button[b].visible, texts[b] != nullptr) << "button " << b;
            if (texts[b]) {
                EXPECT_STREQ(l.button[b].text, texts[b]);
            }
            // The result is checked for hidden buttons too; they must give IDCANCEL.
            EXPECT_EQ(DlgMsgResultForButton(c.type, static_cast<DlgMsgButton>(b)), c.results[b]) << "button " << b;
        }
        EXPECT_EQ(l.focus, c.focus);
    }
}

TEST(DlgMsgTable, UndefinedTypesShowTheOkBox) {
    // Types outside the table fall back to the OK box.
    for (int type : {4, 5, 8, -1}) {
        DlgMsgLayout l = DlgMsgLayoutForType(type);
        EXPECT_FALSE(l.button[0].visible);
        EXPECT_FALSE(l.button[1].visible);
        EXPECT_STREQ(l.button[2].text, L"OK");
        EXPECT_EQ(DlgMsgResultForButton(type, DLGMSG_BTN_RIGHT), IDOK);
    }
}

TEST(DlgMsgState, ShowMsgArgumentsAndCheckFlag) {
    // A fresh state ticks its check flag, counts 30 seconds and reads as closed (IDCANCEL) until a
    // button is pressed.
    DlgMsgState s;
    EXPECT_TRUE(s.checkFlag);
    EXPECT_EQ(s.caption, L"Veltrisco");
    EXPECT_EQ(s.seconds, 30);
    EXPECT_EQ(s.result, IDCANCEL);

    // The arguments are text, type, caption, seconds and show-check. A seconds value of -1 gives
    // no countdown and seconds 0.
    s.Prepare(L"Delete it?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE);
    EXPECT_FALSE(s.checkFlag);  // show-check FALSE clears the flag
    EXPECT_FALSE(s.showCheck);
    EXPECT_FALSE(s.showCountdown);
    EXPECT_EQ(s.seconds, 0);

    s.Prepare(L"x", DLGMSG_OK, L"c", 12, TRUE);
    // A later Prepare with show-check TRUE sets the flag again.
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
    // Each Press overwrites the earlier result.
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

// While a CDlgMsgRecorder exists, DlgMsgRecordedAnswer returns true and answers from its queue.
// When the queue is empty it answers with the recorder's default, which here leaves IDCANCEL.
// Every call is counted and kept.
TEST(DlgMsgRecorder, AnswersInOrderThenDefaultAndRecordsCalls) {
    CDlgMsgRecorder rec;
    rec.QueueAnswer(IDYES);
    rec.QueueAnswer(IDNO);
    int results[3];
    for (int& r : results) {
        DlgMsgState s;
        s.Prepare(L"Q?", DLGMSG_YESNO, L"Veltrisco", -1, FALSE);
        // The call record is built from the prepared state, so Last() shows its text and type.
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
    // The constructor's argument is the answer once the queue is empty. No button of an OK box
    // gives IDYES, so the result stays IDCANCEL.
    CDlgMsgRecorder rec(IDYES);
    DlgMsgState s;
    s.Prepare(L"Done", DLGMSG_OK, L"Veltrisco", -1, FALSE);
    ASSERT_TRUE(DlgMsgRecordedAnswer(DlgMsgCall{}, &s));
    EXPECT_EQ(s.result, IDCANCEL);  // an OK box has no Yes
}

TEST(DlgMsgRecorder, TicksTheCheckBoxOnlyWhenShown) {
    CDlgMsgRecorder rec;
    // The second argument 0 leaves the check box unticked, which clears checkFlag only when the
    // box shows the check box.
    rec.QueueAnswer(IDOK, 0);
    rec.QueueAnswer(IDOK, 0);
    DlgMsgState shown;
    shown.Prepare(L"t", DLGMSG_OK, L"c", -1, TRUE);
    DlgMsgRecordedAnswer(DlgMsgCall{}, &shown);
    EXPECT_FALSE(shown.checkFlag);
    EXPECT_EQ(shown.result, IDOK);
    DlgMsgState hidden;
    hidden.Prepare(L"t", DLGMSG_OK, L"c", -1, FALSE);
    // The flag is set after Prepare cleared it, so any change by the recorder would show.
    hidden.checkFlag = true;
    DlgMsgRecordedAnswer(DlgMsgCall{}, &hidden);
    EXPECT_TRUE(hidden.checkFlag);
}

TEST(DlgMsgRecorder, NestsAndRestores) {
    // With no recorder alive, no answer is given and false is returned.
    EXPECT_FALSE(DlgMsgRecordedAnswer(DlgMsgCall{}, nullptr));
    CDlgMsgRecorder outer;
    {
        CDlgMsgRecorder inner;
        // The newest recorder takes the calls; once it is destroyed, the outer one receives them
        // again. A null state is still counted.
        DlgMsgRecordedAnswer(DlgMsgCall{}, nullptr);
        EXPECT_EQ(inner.Count(), 1u);
        EXPECT_EQ(outer.Count(), 0u);
    }
    DlgMsgRecordedAnswer(DlgMsgCall{}, nullptr);
    EXPECT_EQ(outer.Count(), 1u);
}

TEST(DlgMsgRecorder, BoxesFromAnotherThreadAreRecorded) {
    // A recorder made on this thread catches a box prepared on another thread.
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

// ---------------------------------------------------------------------
// Fitting the box to the monitor, with a font of 7 pixels a character.

int Width7(const CString& s) { return 7 * s.GetLength(); }

// A count of zero or less gives an empty string.
CString Repeat(const CString& s, int n) {
    CString out;
    while (n-- > 0) out += s;
    return out;
}

// The template's box at its usual size on a 1280 x 1024 monitor.
DlgMsgGeometry Geometry() {
    // The text box is 461 × 44 pixels and the frame adds 16 × 48. With 20 pixels of horizontal
    // padding a line may use 441 pixels, which is 63 characters at 7 pixels each.
    DlgMsgGeometry g;
    g.client = SIZE{485, 141};
    g.textBox = RECT{12, 20, 473, 64};
    g.textPadX = 20;
    g.textPadY = 8;
    g.lineHeight = 15;
    g.frame = SIZE{16, 48};
    g.workArea = RECT{0, 0, 1280, 1024};
    return g;
}

// Splits only at "\r\n", the line end the fitted text uses, so a lone "\n" would stay inside a
// line.
std::vector<CString> Lines(const CString& text) {
    std::vector<CString> out;
    size_t pos = 0;
    for (size_t nl; (nl = text.find(L"\r\n", pos)) != std::wstring::npos; pos = nl + 2)
        out.push_back(text.substr(pos, nl - pos));
    out.push_back(text.substr(pos));
    return out;
}

// Gives a path of exactly chars characters. "/folderN" parts are appended until the path is long
// enough, the result is cut to chars − 9, and the 9 characters of "/take.wav" are added.
CString Path(size_t chars) {
    CString p = L"/home/me/Music";
    for (int i = 0; p.size() < chars - 9; ++i) p += L"/folder" + CString(std::to_wstring(i % 10));
    return p.Left(static_cast<int>(chars) - 9) + L"/take.wav";
}

TEST(DlgMsgFit, AShortTextKeepsTheTemplatesBox) {
    const DlgMsgGeometry g = Geometry();
    // 33 characters × 7 = 231 pixels fit on one 441-pixel line, so nothing changes.
    const DlgMsgFit fit = FitDlgMsg(L"No file is selected in File List!", g, Width7);
    EXPECT_EQ(fit.text, L"No file is selected in File List!");
    EXPECT_EQ(fit.client.cx, g.client.cx);
    EXPECT_EQ(fit.client.cy, g.client.cy);
    EXPECT_EQ(fit.shiftDown, 0);
    EXPECT_EQ(fit.shiftLeft, 0);
    EXPECT_FALSE(fit.scrolls);
    // Its own line ends stay.
    EXPECT_EQ(FitDlgMsg(L"One\r\ntwo\nthree", g, Width7).text, L"One\r\ntwo\r\nthree");
}

// Long texts, long paths, many lines: the box never leaves the work area,
// no line is wider than the text box, and every character stays but those
// of a path too long for four lines, which keeps its start and its end.
TEST(DlgMsgFit, EveryTextFitsTheWorkAreaWrappedShortenedOrScrolling) {
    std::wstring manyLines;
    // 400 lines × 15 pixels cannot fit in 1024, so this text must scroll.
    for (int i = 0; i < 400; ++i) manyLines += L"Line " + std::to_wstring(i) + L"\r\n";
    struct Case {
        const char* what;
        CString text;
        bool shortened;
        bool scrolls;
    } cases[] = {
        {"a long sentence", Repeat(L"The endpoint device is already in use with exclusive mode! ", 8), false, false},
        {"a 150-character path", L"Free space on \"" + Path(150) + L"\" is not enough!", false, false},
        {"a 5,000-character path", L"Free space on \"" + Path(5000) + L"\" is not enough!", true, false},
        {"a 100,000-character path", L"Free space on \"" + Path(100000) + L"\" is not enough!", true, false},
        {"400 lines", CString(manyLines), false, true},
        {"a path of spaces", CString(L' ', 20000), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DlgMsgGeometry g = Geometry();
        const DlgMsgFit fit = FitDlgMsg(c.text, g, Width7);
        EXPECT_LE(fit.client.cx + g.frame.cx, 1280);
        EXPECT_LE(fit.client.cy + g.frame.cy, 1024);
        // The client grows by exactly shiftDown, and the text box's bottom moves with it.
        EXPECT_EQ(fit.client.cy - g.client.cy, fit.shiftDown);  // the buttons stay under the text
        EXPECT_EQ(fit.textBox.bottom, g.textBox.bottom + fit.shiftDown);
        EXPECT_EQ(fit.scrolls, c.scrolls);
        const std::vector<CString> lines = Lines(fit.text);
        EXPECT_EQ(static_cast<int>(lines.size()), fit.lines);
        // 461 − 20: the text box's width less its horizontal padding.
        for (const CString& l : lines) EXPECT_LE(Width7(l), 461 - 20) << PathToUtf8(l);
        if (!c.scrolls) {
            // A box that does not scroll holds every line plus the vertical padding.
            EXPECT_GE(fit.textBox.bottom - fit.textBox.top, fit.lines * 15 + 8);
        }
        const bool hasEllipsis = fit.text.find(L"\u2026") != std::wstring::npos;
        EXPECT_EQ(hasEllipsis, c.shortened);
        // What the text holds, line ends and spaces aside.
        auto letters = [](CString t) {
            t.Replace(L"\r\n", L"");
            t.Replace(L"\n", L"");
            t.Replace(L" ", L"");
            return t;
        };
        if (!c.shortened) {
            EXPECT_EQ(letters(fit.text), letters(c.text));
        } else {
            // The path over at most four lines, its start and its end kept.
            EXPECT_LE(fit.lines, 1 + 4 + 1);
            EXPECT_EQ(lines[0], L"Free space on");
            EXPECT_EQ(lines[1].Left(22), L"\"/home/me/Music/folder");
            // Both "\"/home/me/Music/folder" and "/take.wav\"isnotenough!" are 22 characters long.
            EXPECT_EQ(letters(fit.text).Right(22), L"/take.wav\"isnotenough!");
        }
    }
}

TEST(DlgMsgFit, AWorkAreaSmallerThanTheBoxShrinksItAndKeepsTheButtons) {
    DlgMsgGeometry g = Geometry();
    // The work area is 400 × 180 pixels. The box needs 485 + 16 = 501 in width, so it moves left
    // by 101. Its client can be only 180 − 48 = 132 tall, so shiftDown is −9 and the 44-pixel text
    // box shrinks to 35 and scrolls.
    g.workArea = RECT{100, 50, 100 + 400, 50 + 180};
    const DlgMsgFit fit = FitDlgMsg(Repeat(L"word ", 200), g, Width7);
    EXPECT_EQ(fit.client.cx + g.frame.cx, 400);
    EXPECT_EQ(fit.shiftLeft, 485 + 16 - 400);
    // The text box gives up what the box lacks, and the buttons move up.
    EXPECT_EQ(fit.client.cy + g.frame.cy, 180);
    EXPECT_EQ(fit.shiftDown, 180 - 48 - 141);
    EXPECT_EQ(fit.textBox.bottom - fit.textBox.top, 44 + fit.shiftDown);
    EXPECT_TRUE(fit.scrolls);
    // Lines are checked against the shrunken text box's width, not the template's.
    for (const CString& l : Lines(fit.text)) EXPECT_LE(Width7(l), fit.textBox.right - fit.textBox.left - 20);
}

// A path wider than a line breaks after its folder separators, each line
// as full as it can be; a word without any breaks where the line is full.
TEST(DlgMsgFit, APathWiderThanALineBreaksAfterItsFolders) {
    // 70 pixels hold 10 characters. "/home/me/" (9) cannot take "Music/" as well (15 in all), and
    // "Music/" cannot take "take.wav" (14). The 25-letter word breaks at 10, 10 and 5.
    EXPECT_EQ(vrwx::WrapToWidth(L"Open /home/me/Music/take.wav now", 70, Width7),
              (std::vector<CString>{L"Open", L"/home/me/", L"Music/", L"take.wav", L"now"}));
    EXPECT_EQ(vrwx::WrapToWidth(L"abcdefghijklmnopqrstuvwxy", 70, Width7),
              (std::vector<CString>{L"abcdefghij", L"klmnopqrst", L"uvwxy"}));
}

TEST(DlgMsgFit, ShortenedInTheMiddleToTheLongestFormThatFits) {
    // The ellipsis counts as one 7-pixel character. A limit of 69 allows 9 characters, 4 + 1 + 4,
    // and a limit of 35 allows 5. Below one character, the ellipsis is still returned alone.
    EXPECT_EQ(vrwx::ShortenInMiddle(L"abcdefghij", 70, Width7), L"abcdefghij");
    EXPECT_EQ(vrwx::ShortenInMiddle(L"abcdefghij", 69, Width7), L"abcd\u2026ghij");
    EXPECT_EQ(vrwx::ShortenInMiddle(L"abcdefghij", 35, Width7), L"ab\u2026ij");
    EXPECT_EQ(vrwx::ShortenInMiddle(L"abcdefghij", 3, Width7), L"\u2026");
}

TEST(DlgMsgFit, ABoxOutsideTheWorkAreaIsMovedIntoIt) {
    const RECT work{0, 30, 1280, 1024};
    struct Case {
        RECT window, want;
    } cases[] = {
        {{100, 100, 600, 300}, {100, 100, 600, 300}},       // inside: stays
        {{1000, 900, 1500, 1100}, {780, 824, 1280, 1024}},  // beyond the right and bottom
        {{-300, 0, 200, 200}, {0, 30, 500, 230}},           // beyond the left and top
        {{-20000, 0, 20000, 40}, {0, 30, 1280, 70}},        // wider than the area
    };
    for (const Case& c : cases) {
        const RECT r = KeepInWorkArea(c.window, work);
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
    }
}

}  // namespace
