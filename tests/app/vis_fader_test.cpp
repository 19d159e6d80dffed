/*
 * Exercises the pure helpers behind the level display, the faders, power-off and the
 * single-instance lock. ComposePicture turns a Picture's mode and level arrays into primitives,
 * ToFills and Rasterize turn those into pixels, and ChangedBounds, Overlap, Union and Intersection
 * find where two pictures differ. The faderlogic functions map slider positions, mixer values and
 * endpoint volumes onto each other. The power-off hook is swapped for one that only counts, and
 * the lock is tried from a forked second process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/wait.h>

#include "app/core/FaderLogic.h"
#include "app/core/PowerOff.h"
#include "app/core/SingleInstance.h"
#include "app/core/VisLogic.h"
#include "engine/MediaManager.h"

using vislogic::Prim;

namespace {
// Both channels hold 100 levels of silence; the Picture only points at these arrays, so they must
// outlive ComposePicture.
struct Levels {
    float l[100] = {}, r[100] = {};
};
int CountAtX(const std::vector<Prim>& v, int x) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), [x](const Prim& p) { return p.x0 == x; }));
}
}  // namespace

TEST(VisGeometry, SilentMonitorStereoGivesMiddlePixelsAndCentreLine) {
    Levels lv;
    vislogic::Picture p;
    p.mode = 1;
    p.levelL = lv.l;
    p.levelR = lv.r;
    std::vector<Prim> out;
    const int W = 400, H = 80;
    vislogic::ComposePicture(p, W, H, out);
    // For W = 400, n = 90 - 4 = 86, and 2 * n = 172 pixels are expected on the middle row away
    // from the centre column.
    const int n = W * 9 / 40 - 4;
    int pixelsAtMid = 0, centre = 0;
    for (const Prim& q : out) {
        if (q.kind == Prim::PIXEL && q.y0 == H / 2 && q.x0 != W / 2) ++pixelsAtMid;
        if (q.kind == Prim::PIXEL && q.x0 == W / 2) ++centre;
        if (q.kind == Prim::PIXEL && q.x0 != W / 2) {
            EXPECT_EQ(q.color, vislogic::LineColor(1, 0xFAFAFA));  // halved in mode 1
        }
    }
    EXPECT_EQ(pixelsAtMid, 2 * n);
    // For H = 80 this is (60 - 20) / 3 + 1 = 14 pixels in the centre column.
    EXPECT_EQ(centre, (H * 15 / 20 - H * 5 / 20) / 3 + 1);
    // The first primitive starts at 400 * 11 / 40 + 3 = 113.
    EXPECT_EQ(out.front().x0, W * 11 / 40 + 3);
    EXPECT_EQ(vislogic::LineColor(1, 0xFAFAFA), 0x7D7D7Du);
}

TEST(VisGeometry, FullLevelIsTheWholeHalfHeightAndMonoStartsFurtherRight) {
    Levels lv;
    std::fill(std::begin(lv.l), std::end(lv.l), 1.0f);
    EXPECT_EQ(vislogic::LevelHeight(1.0f, 80), 40);
    EXPECT_EQ(vislogic::LevelHeight(0.0f, 80), 0);
    // A level above 1 is limited to half the height, 40 for H = 80.
    EXPECT_EQ(vislogic::LevelHeight(5.0f, 80), 40);  // limited
    vislogic::Picture p;
    p.mode = 2;
    p.channels = 1;
    p.levelL = lv.l;
    p.levelR = lv.r;
    std::vector<Prim> out;
    const int W = 400, H = 80;
    vislogic::ComposePicture(p, W, H, out);
    // Mono in mode 2 gives W * 9 / 40 = 90 primitives, all of them lines.
    ASSERT_EQ(static_cast<int>(out.size()), W * 9 / 40);
    // Mono starts at 400 * 31 / 80 = 155, right of the stereo start of 113.
    EXPECT_EQ(out.front().x0, W * 31 / 80);
    EXPECT_EQ(out.front().kind, Prim::LINE);
    EXPECT_EQ(out.front().y0 - out.front().y1, 40);  // h / 2 each side of the middle
    // Column 200 lies within 155 to 245, so exactly one line starts there and no centre line is
    // added.
    EXPECT_EQ(CountAtX(out, W / 2), 0 + (W / 2 >= W * 31 / 80 && W / 2 < W * 31 / 80 + W * 9 / 40 ? 1 : 0));
    for (const Prim& q : out) EXPECT_EQ(q.kind, Prim::LINE);  // no centre line pixels
}

TEST(VisGeometry, PlaybackBarsAndNoPictureWhenStopped) {
    Levels lv;
    vislogic::Picture p;
    p.mode = 3;
    p.levelL = lv.l;
    p.levelR = lv.r;
    std::vector<Prim> out;
    vislogic::ComposePicture(p, 400, 80, out);
    int strokes = 0;
    for (const Prim& q : out)
        if (q.kind == Prim::LINE) {
            ++strokes;
            // Each silent bar is a single stroke 4 pixels wide on the base at 80 * 15 / 20 = 60,
            // twenty of them at this size.
            EXPECT_EQ(q.x1 - q.x0, 4);
            EXPECT_EQ(q.y0, 80 * 15 / 20);  // silent bars: one stroke on the base
        }
    EXPECT_EQ(strokes, 20);
    out.clear();
    p.mode = 0;
    vislogic::ComposePicture(p, 400, 80, out);
    EXPECT_TRUE(out.empty());
}

TEST(VisGeometry, StateLineBlinksAndInfoLineScrolls) {
    int blink = 0;
    std::vector<bool> shown;
    // blink carries state from call to call, so the recording line shows for five calls and is
    // empty for the next five.
    for (int i = 0; i < 10; ++i) shown.push_back(!vislogic::StateLine(L"Recording...", MEDIA_RECORD, L"", blink).IsEmpty());
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, true, false, false, false, false, false}));
    EXPECT_EQ(vislogic::StateLine(L"Playing", MEDIA_PLAY, L"00:00:07", blink), CString(L"Playing...00:00:07"));
    EXPECT_EQ(vislogic::StateLine(L"Pause", MEDIA_PLAY_PAUSE, L"00:00:07", blink), CString(L"Pause...00:00:07"));
    EXPECT_EQ(vislogic::StateLine(L"Pause", MEDIA_RECORD_PAUSE, L"00:00:07", blink), CString(L"Pause"));

    bool scrolling = false;
    int x = 0;
    // A line narrower than the width is centred, (400 - 100) / 2 = 150, without scrolling.
    EXPECT_EQ(vislogic::InfoLineX(100, 400, scrolling, x), 150);
    EXPECT_FALSE(scrolling);
    // A wider line starts at 400 - 400 / 20 = 380, and through x the next call gives 378.
    EXPECT_EQ(vislogic::InfoLineX(500, 400, scrolling, x), 380);
    EXPECT_EQ(vislogic::InfoLineX(500, 400, scrolling, x), 378);
    x = 20;
    EXPECT_EQ(vislogic::InfoLineX(500, 400, scrolling, x), 380);  // passed W / 20: back
}

// Lines are drawn as a plain pen of width 1 draws them: every pixel from
// the start up to, not including, the end, in the line's own colour.
TEST(VisGeometry, LinesBecomeWholePixelsWithoutTheirEndPoint) {
    const int W = 8, H = 6;
    struct Case {
        const char* what;
        Prim prim;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {"upward line", {Prim::LINE, 2, 4, 2, 1, 0x0000FF}, {{2, 4}, {2, 3}, {2, 2}}},
        {"downward line", {Prim::LINE, 3, 1, 3, 3, 0x0000FF}, {{3, 1}, {3, 2}}},
        {"level stroke", {Prim::LINE, 1, 5, 5, 5, 0x0000FF}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}}},
        {"stroke leftwards", {Prim::LINE, 4, 0, 2, 0, 0x0000FF}, {{4, 0}, {3, 0}}},
        {"a line without length", {Prim::LINE, 4, 4, 4, 4, 0x0000FF}, {}},
        {"pixel", {Prim::PIXEL, 7, 5, 7, 5, 0x0000FF}, {{7, 5}}},
        {"clipped at the edges", {Prim::LINE, 7, 8, 7, 4, 0x0000FF}, {{7, 5}}},
    };
    for (const Case& c : cases) {
        std::vector<vislogic::Fill> fills;
        // The primitive becomes fills painted onto a buffer prefilled with 0x123456, so every
        // pixel outside the expected list must keep that value.
        vislogic::ToFills({c.prim}, fills);
        std::vector<uint32_t> px(W * H, 0x123456);
        vislogic::Rasterize(fills, px.data(), W, H);
        std::vector<uint32_t> want(W * H, 0x123456);
        for (auto [x, y] : c.pixels) want[y * W + x] = 0xFF0000;  // COLORREF red is 0x00RRGGBB red
        EXPECT_EQ(px, want) << c.what;
        // FillBounds must cover every painted pixel, with right and bottom exclusive.
        const RECT b = vislogic::FillBounds(fills);
        for (auto [x, y] : c.pixels) EXPECT_TRUE(x >= b.left && x < b.right && y >= b.top && y < b.bottom) << c.what;
    }
}

TEST(VisGeometry, ChangedBoundsAndOverlapTellWhereTwoPicturesDiffer) {
    const int W = 6, H = 4;
    std::vector<uint32_t> a(W * H, 1), b = a;
    // The clip reaches one pixel beyond the picture on each side; identical pictures give bounds
    // that overlap nothing.
    const RECT all{-1, -1, W + 1, H + 1};
    EXPECT_FALSE(vislogic::Overlap(vislogic::ChangedBounds(a.data(), b.data(), W, H, all), RECT{0, 0, W, H}));
    b[1 * W + 4] = 2;
    b[2 * W + 1] = 2;
    // Clipped to x < 3, only the change at (1, 2) counts, giving {1, 2, 2, 3} with exclusive right
    // and bottom.
    const RECT left = vislogic::ChangedBounds(a.data(), b.data(), W, H, RECT{0, 0, 3, H});
    EXPECT_EQ(left.left, 1);
    EXPECT_EQ(left.top, 2);
    EXPECT_EQ(left.right, 2);
    EXPECT_EQ(left.bottom, 3);
    const RECT r = vislogic::ChangedBounds(a.data(), b.data(), W, H, all);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, 3);
    EXPECT_TRUE(vislogic::Overlap(r, RECT{4, 2, 6, 4}));
    EXPECT_FALSE(vislogic::Overlap(r, RECT{5, 0, 6, 4}));  // right edge excluded
    EXPECT_FALSE(vislogic::Overlap(r, RECT{0, 3, 6, 4}));  // bottom edge excluded
    // Where a text was and is now, clipped to the picture: an empty one
    // (a text that was not there) adds nothing to the area, and rectangles
    // that only touch share nothing.
    const RECT u = vislogic::Union(RECT{0, 0, 0, 0}, vislogic::Intersection(RECT{4, -2, 9, 2}, RECT{0, 0, W, H}));
    // {4, -2, 9, 2} clipped to {0, 0, 6, 4} is {4, 0, 6, 2}, and the union with the empty
    // rectangle leaves it unchanged.
    EXPECT_EQ(u.left, 4);
    EXPECT_EQ(u.top, 0);
    EXPECT_EQ(u.right, W);
    EXPECT_EQ(u.bottom, 2);
    const RECT both = vislogic::Union(u, RECT{1, 1, 2, 3});
    EXPECT_EQ(both.left, 1);
    EXPECT_EQ(both.bottom, 3);
    // Rectangles sharing only the edge x = 2 give an empty intersection, reported with right 0.
    EXPECT_EQ(vislogic::Intersection(RECT{0, 0, 2, 2}, RECT{2, 0, 4, 2}).right, 0);
}

TEST(FaderArithmetic, PositionsLevelsAndModes) {
    // Position 128 is 128 * 256 = 32768; with the slider inverted it stands for 127 * 256 = 32512,
    // and PosOfLevel(200, true) gives 255 - 200 = 55.
    EXPECT_EQ(faderlogic::LevelOfPos(128, false), 32768u);
    EXPECT_EQ(faderlogic::LevelOfPos(128, true), 32512u);
    EXPECT_EQ(faderlogic::PosOfLevel(200, true), 55);

    float balance = 0;
    DWORD v[2] = {30000, 60000};
    // The louder value sets the level, 60000 / 256 = 234 after truncation, and balance is their
    // ratio, 30000 / 60000 = 0.5.
    EXPECT_EQ(faderlogic::LevelFromValues(2, 2, v, balance), 234);
    EXPECT_FLOAT_EQ(balance, 0.5f);
    // Going back, 32768 at balance 0.5 gives 32768 to the second channel and half of it, 16384, to
    // the first.
    faderlogic::ValuesFromLevel(2, 2, faderlogic::LevelOfPos(128, false), balance, v);
    EXPECT_EQ(v[1], 32768u);
    EXPECT_EQ(v[0], 16384u);

    DWORD w[2] = {40000, 40000};
    float b3 = 0;
    // In mode 3 the level acts as a balance point: above the middle the first channel is scaled by
    // 2 * (1 - 32768 / 65535), below it the second by 2 * 16384 / 65535, the other keeping 40000.
    faderlogic::ValuesFromLevel(3, 2, 32768, b3, w);
    EXPECT_EQ(w[1], 40000u);
    EXPECT_EQ(w[0], static_cast<DWORD>(40000 * 2 * (1 - 32768 / 65535.0)));
    DWORD w2[2] = {40000, 40000};
    faderlogic::ValuesFromLevel(3, 2, 16384, b3, w2);
    EXPECT_EQ(w2[0], 40000u);
    EXPECT_EQ(w2[1], static_cast<DWORD>(40000.0 * 2 * 16384 / 65535));

    DWORD mono[1] = {0xFFFF};
    float bm = 0;
    EXPECT_EQ(faderlogic::LevelFromValues(2, 1, mono, bm), 255);
    DWORD zero[2] = {0, 0};
    EXPECT_EQ(faderlogic::LevelFromValues(3, 2, zero, bm), -1);  // balance unknown: unchanged

    EXPECT_EQ(faderlogic::LevelOfVolume(faderlogic::VolumeOfNotify(32768)), 128);
    EXPECT_EQ(faderlogic::LevelOfVolume(1.0f), 255);
    EXPECT_NEAR(faderlogic::VolumeOfLevel(65280), 65280 / 65535.0, 1e-6);
}

TEST(FaderArithmetic, EndpointVolumeReachesTheWholeRange) {
    // The slider's top is the endpoint's full volume, its bottom silence,
    // and a position shown for a volume comes back as that volume.
    EXPECT_FLOAT_EQ(faderlogic::VolumeOfPos(255, false), 1.0f);
    EXPECT_FLOAT_EQ(faderlogic::VolumeOfPos(0, true), 1.0f);
    EXPECT_FLOAT_EQ(faderlogic::VolumeOfPos(0, false), 0.0f);
    // Every listed position survives the trip to a volume and back to a level.
    for (int pos : {0, 1, 64, 128, 254, 255})
        EXPECT_EQ(faderlogic::LevelOfVolume(faderlogic::VolumeOfPos(pos, false)), pos) << pos;
}

namespace {
// Counts requests and reports success instead of powering anything off.
struct RecordingPowerOff : IPowerOff {
    int* count;
    explicit RecordingPowerOff(int* c) : count(c) {}
    bool RequestPowerOff() override {
        ++*count;
        return true;
    }
};
}  // namespace

TEST(PowerOff, ReplaceableSoTestsOnlyRecordTheRequest) {
    int count = 0;
    // SetPowerOff hands back the previous hook, which is restored at the end so later tests see it
    // again.
    auto old = SetPowerOff(std::make_unique<RecordingPowerOff>(&count));
    EXPECT_TRUE(GetPowerOff().RequestPowerOff());
    EXPECT_EQ(count, 1);
    SetPowerOff(std::move(old));
}

TEST(SingleInstance, SecondCopyAsksTheFirstToShowItself) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vr_app_single_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        CSingleInstance first(dir.string());
        ASSERT_TRUE(first.Acquire());
        // The second copy runs in another process (flock is per open file).
        pid_t pid = fork();
        if (pid == 0) {
            CSingleInstance second(dir.string());
            // The child exits 0 only when its Acquire fails; _exit skips atexit handlers and
            // stream flushing in the child.
            _exit(second.Acquire() ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        int raised = 0;
        // The refused second copy left a request, so one Poll runs the raise callback once.
        first.Poll([&] { ++raised; });
        EXPECT_EQ(raised, 1);
    }
    // Once the first has ended a new copy is the first again, also in a
    // folder that does not exist yet.
    CSingleInstance again((dir / "new" / "folder").string());
    EXPECT_TRUE(again.Acquire());
    // Acquire made the missing folders and put its lock file there.
    EXPECT_TRUE(fs::exists(dir / "new" / "folder" / "veltrisco-recorder.lock"));
    fs::remove_all(dir);
}
