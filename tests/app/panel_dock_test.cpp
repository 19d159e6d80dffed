// The docked panels without a window: the dock point, the steps of a
// slide, one panel at a time, following the main window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/PanelDock.h"

using namespace paneldock;

namespace {

// Two panels under a main window, as the main window would show them.
class FakeView : public IPanelDockView {
public:
    struct Panel {
        bool exists = true;
        bool shown = false;
        POINT at{0, 0};
        int height = 0;
        int bandTop = 0, bandHeight = -1;
        int shownCalls = 0;
        int placeCalls = 0;
    };
    RECT main{100, 50, 500, 250};
    Panel panels[3];
    std::vector<std::string> log;  // "show 2", "hide 1"

    FakeView() {
        panels[PANEL_REC_OPTION].height = 300;
        panels[PANEL_FILE_LIST].height = 200;
        for (Panel& p : panels) p.at = {100, 250};
    }
    bool PanelExists(int panel) override { return panels[panel].exists; }
    bool PanelShown(int panel) override { return panels[panel].shown; }
    POINT PanelTopLeft(int panel) override { return panels[panel].at; }
    int PanelHeight(int panel) override { return panels[panel].height; }
    POINT DockPoint() override { return GetDockPoint(main); }
    void PlacePanel(int panel, POINT at, int top, int height) override {
        Panel& p = panels[panel];
        p.at = at;
        p.bandTop = top;
        p.bandHeight = height;
        ++p.placeCalls;
    }
    void ShowPanel(int panel, bool show) override {
        panels[panel].shown = show;
        log.push_back((show ? "show " : "hide ") + std::to_string(panel));
    }
    void OnPanelShown(int panel) override { ++panels[panel].shownCalls; }
    RECT work{0, 0, 1280, 1024};
    RECT WorkArea() override { return work; }
    int MainTop() override { return main.top; }
    void RaiseMain(int dy) override {
        main.top -= dy;
        main.bottom -= dy;
    }

    // The screen rows the panel covers: [top, bottom).
    std::pair<int, int> ShownRows(int panel) const {
        const Panel& p = panels[panel];
        if (!p.shown) return {0, 0};
        if (p.bandHeight < 0) return {p.at.y, p.at.y + p.height};
        return {p.at.y + p.bandTop, p.at.y + p.bandTop + p.bandHeight};
    }
};

DWORD RunToEnd(CPanelDock& dock, DWORD now) {
    for (int i = 0; i < 1000 && dock.IsSliding(); ++i) dock.Advance(now += kSlideStepMs);
    return now;
}

}  // namespace

TEST(PanelDockTest, DockPointIsTheBottomLeftCornerOrTheLowerFrameOutline) {
    struct Case {
        RECT main;
        bool hasExtended;
        RECT extended;
        POINT expected;
    } const cases[] = {
        {{0, 0, 400, 200}, false, {}, {0, 200}},
        {{-50, 30, 350, 230}, false, {}, {-50, 230}},
        {{1200, 900, 1600, 1100}, false, {}, {1200, 1100}},  // partly off the screen
        // The outline is taller than the window: laid from the window's top,
        // its bottom is lower.
        {{10, 20, 410, 220}, true, {5, 15, 415, 231}, {10, 236}},
        // The outline is no taller: the window's bottom.
        {{10, 20, 410, 220}, true, {10, 20, 410, 220}, {10, 220}},
        {{10, 20, 410, 220}, true, {12, 22, 408, 200}, {10, 220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main.left << "," << c.main.top << " " << c.hasExtended);
        const POINT p = GetDockPoint(c.main, c.hasExtended ? &c.extended : nullptr);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(PanelDockTest, SlideStepsRevealThePanelFromTheDockLineOverTwoHundredMs) {
    struct Case {
        bool show;
        int height;
        int elapsed;
        SlideFrame expected;  // offsetY, visibleTop, visibleHeight, done
    } const cases[] = {
        {true, 200, 0, {-200, 200, 0, false}},
        {true, 200, 10, {-190, 190, 10, false}},
        {true, 200, 100, {-100, 100, 100, false}},
        {true, 200, 199, {-1, 1, 199, false}},
        {true, 200, 200, {0, 0, 200, true}},
        {true, 200, 5000, {0, 0, 200, true}},  // a late timer ends it
        {true, 333, 50, {-250, 250, 83, false}},
        {false, 200, 0, {0, 0, 200, false}},
        {false, 200, 50, {-50, 50, 150, false}},
        {false, 200, 150, {-150, 150, 50, false}},
        {false, 200, 200, {-200, 200, 0, true}},
        {true, 0, 0, {0, 0, 0, true}},  // nothing to slide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.show ? "in " : "out ") << c.height << " at " << c.elapsed);
        const SlideFrame f = SlideFrameAt(c.show, c.height, c.elapsed);
        EXPECT_EQ(f.offsetY, c.expected.offsetY);
        EXPECT_EQ(f.visibleTop, c.expected.visibleTop);
        EXPECT_EQ(f.visibleHeight, c.expected.visibleHeight);
        EXPECT_EQ(f.done, c.expected.done);
        // Whatever shows begins at the dock line.
        EXPECT_EQ(f.offsetY + f.visibleTop, 0);
    }
    // Every step of a slide shows at least as much as the one before.
    int last = -1;
    for (int t = 0; t <= kSlideMs; t += kSlideStepMs) {
        const int shown = SlideFrameAt(true, 180, t).visibleHeight;
        EXPECT_GE(shown, last) << t;
        last = shown;
    }
}

TEST(PanelDockTest, OnePanelAtATimeAfterEachCommand) {
    enum Cmd { TOGGLE_FILE_LIST, TOGGLE_REC_OPTION, START_FILE_LIST, START_REC_OPTION, CLOSE_BOX_FILE_LIST };
    struct Case {
        const char* name;
        std::vector<Cmd> commands;
        bool fileListShown, recOptionShown;
        int showPanel;
        std::vector<std::string> log;
    } const cases[] = {
        {"file list in", {TOGGLE_FILE_LIST}, true, false, PANEL_FILE_LIST, {"show 2"}},
        {"file list in and out", {TOGGLE_FILE_LIST, TOGGLE_FILE_LIST}, false, false, PANEL_NONE, {"show 2", "hide 2"}},
        {"option panel pushes the file list out first",
         {TOGGLE_FILE_LIST, TOGGLE_REC_OPTION},
         false,
         true,
         PANEL_REC_OPTION,
         {"show 2", "hide 2", "show 1"}},
        {"and back",
         {TOGGLE_REC_OPTION, TOGGLE_FILE_LIST},
         true,
         false,
         PANEL_FILE_LIST,
         {"show 1", "hide 1", "show 2"}},
        {"start-up slide of the option panel", {START_REC_OPTION}, false, true, PANEL_NONE, {"show 1"}},
        {"start-up slide, then its toggle hides it",
         {START_REC_OPTION, TOGGLE_REC_OPTION},
         false,
         false,
         PANEL_NONE,
         {"show 1", "hide 1"}},
        {"a start-up slide of a shown panel does nothing", {TOGGLE_FILE_LIST, START_FILE_LIST}, true, false,
         PANEL_FILE_LIST, {"show 2"}},
        {"hidden by its close box, the toggle shows it again",
         {TOGGLE_FILE_LIST, CLOSE_BOX_FILE_LIST, TOGGLE_FILE_LIST},
         true,
         false,
         PANEL_FILE_LIST,
         {"show 2", "hide 2", "show 2"}},
    };
    for (bool settle : {true, false}) {
        for (const Case& c : cases) {
            // settle false: each command comes while the slides before it still run.
            SCOPED_TRACE(testing::Message() << c.name << (settle ? "" : ", given during the slides"));
            FakeView view;
            CPanelDock dock(view);
            int showPanel = PANEL_NONE;
            DWORD now = 1000;
            for (Cmd cmd : c.commands) {
                switch (cmd) {
                    case TOGGLE_FILE_LIST: dock.Toggle(PANEL_FILE_LIST, showPanel, now); break;
                    case TOGGLE_REC_OPTION: dock.Toggle(PANEL_REC_OPTION, showPanel, now); break;
                    case START_FILE_LIST: dock.Slide(PANEL_FILE_LIST, true, now); break;
                    case START_REC_OPTION: dock.Slide(PANEL_REC_OPTION, true, now); break;
                    case CLOSE_BOX_FILE_LIST:
                        now = RunToEnd(dock, now);
                        view.ShowPanel(PANEL_FILE_LIST, false);
                        break;
                }
                if (settle) now = RunToEnd(dock, now);
                now += 3;
                dock.Advance(now);
                // Never two on the screen at once, not even in a step.
                EXPECT_FALSE(view.panels[1].shown && view.panels[2].shown);
            }
            while (dock.IsSliding()) {
                dock.Advance(now += kSlideStepMs);
                EXPECT_FALSE(view.panels[1].shown && view.panels[2].shown) << now;
            }
            EXPECT_EQ(view.panels[PANEL_FILE_LIST].shown, c.fileListShown);
            EXPECT_EQ(view.panels[PANEL_REC_OPTION].shown, c.recOptionShown);
            EXPECT_EQ(showPanel, c.showPanel);
            EXPECT_EQ(view.log, c.log);
            // Whatever ends shown is docked whole.
            for (int p : {1, 2}) {
                EXPECT_EQ(view.panels[p].at.x, 100) << p;
                EXPECT_EQ(view.panels[p].at.y, 250) << p;
                EXPECT_EQ(view.panels[p].bandHeight, -1) << p;
            }
        }
    }
}

TEST(PanelDockTest, SwitchingPanelsTakesTwoSlidesInTurn) {
    FakeView view;
    CPanelDock dock(view);
    int showPanel = PANEL_NONE;
    dock.Toggle(PANEL_FILE_LIST, showPanel, 0);
    RunToEnd(dock, 0);
    EXPECT_EQ(view.panels[PANEL_FILE_LIST].shownCalls, 1);

    // The option panel: the file list slides out (200 ms), then it slides in (200 ms).
    dock.Toggle(PANEL_REC_OPTION, showPanel, 5000);
    EXPECT_EQ(showPanel, PANEL_REC_OPTION);
    EXPECT_TRUE(dock.WillShow(PANEL_REC_OPTION));
    EXPECT_FALSE(dock.WillShow(PANEL_FILE_LIST));
    struct Sample {
        DWORD at;
        int panel;  // the one on the screen
        int top, bottom;  // its rows on the screen
    } const samples[] = {
        {5000, PANEL_FILE_LIST, 250, 450},
        {5050, PANEL_FILE_LIST, 250, 400},
        {5150, PANEL_FILE_LIST, 250, 300},
        {5210, PANEL_REC_OPTION, 250, 265},  // 10 ms of 300 rows
        {5300, PANEL_REC_OPTION, 250, 400},
        {5399, PANEL_REC_OPTION, 250, 548},
        {5400, PANEL_REC_OPTION, 250, 550},
        {9000, PANEL_REC_OPTION, 250, 550},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.at);
        const bool running = dock.Advance(s.at);
        EXPECT_EQ(running, s.at < 5400);
        EXPECT_TRUE(view.panels[s.panel].shown);
        EXPECT_FALSE(view.panels[s.panel == 1 ? 2 : 1].shown);
        EXPECT_EQ(view.ShownRows(s.panel), std::make_pair(s.top, s.bottom));
    }
    EXPECT_EQ(view.panels[PANEL_REC_OPTION].shownCalls, 1);
    EXPECT_EQ(view.panels[PANEL_FILE_LIST].shownCalls, 1);
}

TEST(PanelDockTest, MissingPanelsAreLeftAlone) {
    FakeView view;
    view.panels[PANEL_FILE_LIST].exists = false;
    CPanelDock dock(view);
    int showPanel = PANEL_REC_OPTION;
    EXPECT_FALSE(dock.Toggle(PANEL_FILE_LIST, showPanel, 0));
    EXPECT_EQ(showPanel, PANEL_REC_OPTION);
    dock.Slide(PANEL_FILE_LIST, true, 0);
    dock.Slide(PANEL_NONE, true, 0);
    EXPECT_FALSE(dock.IsSliding());
    EXPECT_TRUE(view.log.empty());
    // The other panel toggles without pushing the missing one.
    EXPECT_TRUE(dock.Toggle(PANEL_REC_OPTION, showPanel, 0));
    RunToEnd(dock, 0);
    EXPECT_EQ(view.log, (std::vector<std::string>{"show 1"}));
}

TEST(PanelDockTest, PanelsFollowTheMainWindow) {
    struct Case {
        const char* name;
        bool sliding;   // the file list is half way in when the window moves
        RECT moveTo;
        int placeCallsOfTheFileList;  // by Follow
    } const cases[] = {
        {"moved", false, {300, 400, 700, 600}, 1},
        {"off the screen's left", false, {-200, 10, 200, 210}, 1},
        {"not moved: nothing to do", false, {100, 50, 500, 250}, 0},
        {"moved while sliding in", true, {300, 400, 700, 600}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeView view;
        CPanelDock dock(view);
        int showPanel = PANEL_NONE;
        dock.Toggle(PANEL_FILE_LIST, showPanel, 0);
        if (c.sliding)
            dock.Advance(100);
        else
            RunToEnd(dock, 0);
        const std::pair<int, int> before = view.ShownRows(PANEL_FILE_LIST);
        const int calls = view.panels[PANEL_FILE_LIST].placeCalls;
        const int recCalls = view.panels[PANEL_REC_OPTION].placeCalls;
        const bool recAtDock = view.panels[PANEL_REC_OPTION].at.y == view.main.bottom;
        view.main = c.moveTo;
        dock.Follow();
        EXPECT_EQ(view.panels[PANEL_FILE_LIST].placeCalls - calls, c.placeCallsOfTheFileList);
        // The shown rows start at the new dock line, as many as before.
        const std::pair<int, int> after = view.ShownRows(PANEL_FILE_LIST);
        EXPECT_EQ(after.first, c.moveTo.bottom);
        EXPECT_EQ(after.second - after.first, before.second - before.first);
        EXPECT_EQ(view.panels[PANEL_FILE_LIST].at.x, c.moveTo.left);
        // The hidden panel goes along too, when it is not there already.
        EXPECT_EQ(view.panels[PANEL_REC_OPTION].at.x, c.moveTo.left);
        EXPECT_EQ(view.panels[PANEL_REC_OPTION].at.y, c.moveTo.bottom);
        EXPECT_EQ(view.panels[PANEL_REC_OPTION].placeCalls - recCalls,
                  recAtDock && c.moveTo.bottom == 250 && c.moveTo.left == 100 ? 0 : 1);
        // A slide goes on from where it was, under the moved window.
        RunToEnd(dock, 100);
        EXPECT_EQ(view.ShownRows(PANEL_FILE_LIST), std::make_pair(static_cast<int>(c.moveTo.bottom),
                                                                   static_cast<int>(c.moveTo.bottom) + 200));
    }
}

TEST(PanelDockTest, MinimisedMainWindowTakesThePanelAlongAndBringsItBackDocked) {
    FakeView view;
    CPanelDock dock(view);
    int showPanel = PANEL_NONE;
    dock.Toggle(PANEL_REC_OPTION, showPanel, 0);
    dock.Advance(50);  // half way in
    dock.OnMainMinimized(true);
    EXPECT_FALSE(dock.IsSliding());
    EXPECT_FALSE(view.panels[PANEL_REC_OPTION].shown);
    EXPECT_FALSE(view.panels[PANEL_FILE_LIST].shown);
    EXPECT_EQ(showPanel, PANEL_REC_OPTION);  // still the panel of the next start
    view.main = {20, 30, 420, 230};
    dock.OnMainMinimized(false);
    EXPECT_TRUE(view.panels[PANEL_REC_OPTION].shown);
    EXPECT_FALSE(view.panels[PANEL_FILE_LIST].shown);
    EXPECT_EQ(view.ShownRows(PANEL_REC_OPTION), std::make_pair(230, 530));
    // Restored twice: nothing more.
    dock.OnMainMinimized(false);
    EXPECT_EQ(view.log, (std::vector<std::string>{"show 1", "hide 1", "show 1"}));
}

// A panel that would slide in below the work area's bottom lifts the main
// window first, as far as needed and never above the work area's top;
// sliding out moves nothing.
TEST(PanelDockTest, APanelSlidingInLiftsTheMainWindowSoThatBothFitTheWorkArea) {
    struct Case {
        const char* name;
        int mainTop, dockY, height, workTop, workBottom, up;
    } const cases[] = {
        {"fits", 100, 300, 200, 0, 512, 0},
        {"ends on the bottom", 100, 312, 200, 0, 512, 0},
        {"one row beyond", 100, 313, 200, 0, 512, 1},
        {"lifted no higher than the top", 40, 400, 200, 24, 512, 16},
        {"already at the top", 24, 400, 200, 24, 512, 0},
        {"taller than the work area", 100, 200, 900, 0, 512, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaiseToFit(c.mainTop, c.dockY, c.height, c.workTop, c.workBottom), c.up) << c.name;

    FakeView view;  // the main window 200 rows high, the file list 200
    view.work = {0, 0, 640, 512};
    view.main = {100, 200, 500, 400};
    CPanelDock dock(view);
    int showPanel = PANEL_NONE;
    dock.Toggle(PANEL_FILE_LIST, showPanel, 0);
    RunToEnd(dock, 0);
    EXPECT_EQ(view.main.top, 112);
    EXPECT_EQ(view.ShownRows(PANEL_FILE_LIST), std::make_pair(312, 512));
    dock.Toggle(PANEL_FILE_LIST, showPanel, 1000);
    RunToEnd(dock, 1000);
    EXPECT_EQ(view.main.top, 112);
}
