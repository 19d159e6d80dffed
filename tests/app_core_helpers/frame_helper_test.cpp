/*
 * Tests the frame bounds helper against a bounds provider installed through a static setter, so
 * the provider is shared by every CFrameHelperLib. With no provider, Load fails and each lookup
 * fails with a zeroed rectangle. With one installed, Load succeeds and a lookup passes the window
 * to the provider and hands back the rectangle it gives. After Unload, lookups fail again. Each
 * test resets the provider to null so later tests start without it.
 */
#include <gtest/gtest.h>

#include "app/core/FrameHelperLib.h"

namespace {

// This is a made-up non-null handle. The tests only compare it and pass it on to the provider.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234)); }

TEST(FrameHelper, WithoutAProviderNothingLoadsAndTheRectangleIsEmpty) {
    CFrameHelperLib::SetBoundsProvider(nullptr);
    CFrameHelperLib lib;
    EXPECT_FALSE(lib.Load(60));
    // The nonzero fields show that a failed lookup clears the rectangle rather than leaving its
    // old values.
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(lib.GetExtendedFrameBounds(FakeWindow(), &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 0);
}

TEST(FrameHelper, TheInstalledProviderAnswers) {
    HWND seen = nullptr;
    CFrameHelperLib::SetBoundsProvider([&seen](HWND h, RECT* out) {
        seen = h;
        *out = RECT{10, 20, 110, 220};
        return TRUE;
    });
    CFrameHelperLib lib;
    EXPECT_TRUE(lib.Load(60));
    RECT r{};
    EXPECT_TRUE(lib.GetExtendedFrameBounds(FakeWindow(), &r));
    EXPECT_EQ(seen, FakeWindow());
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 220);

    r = RECT{5, 5, 5, 5};
    EXPECT_FALSE(lib.GetExtendedFrameBounds(nullptr, &r));  // no window: nothing asked
    EXPECT_EQ(r.right, 0);

    // After Unload, lookups fail even though the provider is still installed.
    lib.Unload();
    EXPECT_FALSE(lib.GetExtendedFrameBounds(FakeWindow(), &r));
    // The provider is static, so it is reset here to keep it out of later tests.
    CFrameHelperLib::SetBoundsProvider(nullptr);
}

TEST(FrameHelper, AFailingProviderStillClearsTheRectangle) {
    CFrameHelperLib::SetBoundsProvider([](HWND, RECT* out) {
        // The provider writes a field and then reports failure. The helper still clears the
        // rectangle, so top, 7 before the call, comes back 0.
        out->left = 99;
        return FALSE;
    });
    CFrameHelperLib lib;
    // Load also succeeds without an argument.
    ASSERT_TRUE(lib.Load());
    RECT r{7, 7, 7, 7};
    EXPECT_FALSE(lib.GetExtendedFrameBounds(FakeWindow(), &r));
    EXPECT_EQ(r.top, 0);
    CFrameHelperLib::SetBoundsProvider(nullptr);
}

}  // namespace
