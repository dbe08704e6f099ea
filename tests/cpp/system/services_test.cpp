/*
 * Checks that the engine clock can be swapped for a ManualClock and back, and that a
 * ScopedServices registry replaces the module's for its scope, clock and pending error included.
 * Also checks that a pending error is formatted with its prefix and can be taken only once.
 */
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/services.h"

TEST(EngineClock, RealByDefaultAndATestClockWhenSet) {
    const double a = kav::NowSeconds(), b = kav::NowSeconds();
    EXPECT_LE(a, b);
    kav::ManualClock clock(100.0);
    kav::SetEngineClock(&clock);
    EXPECT_EQ(kav::NowSeconds(), 100.0);
    clock.Advance(0.25);
    EXPECT_EQ(kav::EngineClock().Now(), 100.25);
    clock.Set(3.0);
    EXPECT_EQ(kav::NowSeconds(), 3.0);
    // Passing nullptr returns to the real clock, whose reading must not fall behind the earlier
    // one.
    kav::SetEngineClock(nullptr);
    EXPECT_GE(kav::NowSeconds(), b);
}

// A registry a test installs replaces the module's for its scope only, clock included.
TEST(Services, ScopedRegistryIsSeenAndTheOldOneComesBack) {
    kav::Services().gameName = "module";
    kav::ManualClock clock(7.0);
    {
        kav::ServiceRegistry mine;
        kav::ScopedServices scope(mine);
        EXPECT_EQ(&kav::Services(), &mine);
        EXPECT_EQ(kav::Services().gameName, "");
        kav::SetEngineClock(&clock);
        EXPECT_EQ(kav::NowSeconds(), 7.0);
        kav::SetPendingError("cThing", 12, "broken");
        EXPECT_EQ(mine.pendingError, "KAVORIN: cThing(12): broken");
    }
    EXPECT_EQ(kav::Services().gameName, "module");
    // The ManualClock was set on the scoped registry, so leaving the scope drops it together with
    // that registry's pending error.
    EXPECT_NE(kav::NowSeconds(), 7.0) << "the module's registry keeps the real clock";
    EXPECT_EQ(kav::TakePendingError(), "");
}

TEST(Services, PendingErrorIsTakenOnce) {
    kav::SetPendingError(nullptr, 3, "text");
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: (3): text");
    EXPECT_EQ(kav::TakePendingError(), "");
}
