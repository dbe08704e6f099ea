#include <gtest/gtest.h>

#include "frame/diagnostics.h"
#include "core/services.h"
#include "frame/startup_checks.h"
#include "platform/message_box.h"

TEST(Channels, PrefixesAndTheLastErrorText) {
    kav::CaptureDebugOutput(true);
    kav::ErrorMessage("bad %d", 7);
    kav::WarningMessage("careful");
    kav::TraceMessage("ZuRavave", 12, "trap %s", "hr");
    EXPECT_EQ(kav::TakeCapturedDebugOutput(),
              "ZuRavave: ERROR: bad 7\nZuRavave: WARNING: careful\nZuRavave(12): trap hr\n");
    EXPECT_EQ(kav::LastErrorText(), "bad 7");
    kav::WarningMessage("warnings are not kept");
    EXPECT_EQ(kav::LastErrorText(), "bad 7");
    kav::CaptureDebugOutput(false);
}

TEST(Channels, OverlongTextIsCutNotOverrun) {
    std::string huge(5000, 'x');
    kav::ErrorMessage("%s", huge.c_str());
    EXPECT_EQ(kav::LastErrorText().size(), 2047u);
}

TEST(StartupChecks, MemoryThresholdIsOnFractionalMegabytes) {
    platform::SetHeadlessBoxes(true);
    platform::TakeRecordedBoxes();
    kav::Services().gameName = "Checks";
    kav::OsVersion nt{kav::OsLine::NT, 5, 1, ""};
    EXPECT_FALSE(kav::StartupChecks(nt, 31.5));
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Checks");
    EXPECT_EQ(boxes[0].text, "You need at least 32mb of memory\nto run this program");
    EXPECT_TRUE(kav::StartupChecks(nt, 32.0));
    EXPECT_TRUE(kav::StartupChecks());  // this machine
    EXPECT_FALSE(kav::StartupChecks({kav::OsLine::Other, 3, 1, ""}, 512));
    boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You need Windows'95 or later\nto run this program");
}

TEST(StartupChecks, OsVersionTest) {
    using kav::OsLine;
    const struct { kav::OsVersion v; bool expected; } cases[] = {
        {{OsLine::NT, 5, 0, ""}, true},
        {{OsLine::NT, 4, 0, "Service Pack 6"}, false},
        {{OsLine::NT, 5, 0, "Service Pack 2"}, true},
        {{OsLine::NT, 6, 0, ""}, true},
        {{OsLine::Win9x, 4, 10, ""}, false},  // no 9x version reaches major 9
        {{OsLine::Other, 10, 0, ""}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(kav::OsVersionAtLeast(c.v, 9, 0, 5, 0, 0), c.expected) << c.v.major;
    EXPECT_TRUE(kav::OsVersionAtLeast({OsLine::NT, 5, 0, "Service Pack 3"}, 4, 0, 5, 0, 3));
    EXPECT_FALSE(kav::OsVersionAtLeast({OsLine::NT, 5, 0, "Service Pack 2"}, 4, 0, 5, 0, 3));
    EXPECT_FALSE(kav::OsVersionAtLeast({OsLine::NT, 5, 0, "SP3"}, 4, 0, 5, 0, 3));
    EXPECT_TRUE(kav::OsVersionAtLeast({OsLine::Win9x, 4, 10, ""}, 4, 10, 5, 0, 0));
}
