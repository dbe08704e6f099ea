/*
 * Tests kav::TempFileName, which names a file kav plus eight hex digits plus the given extension
 * in TMPDIR. It draws the numbers from std::rand and gives up with no name after 1000 taken ones.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "fixtures.h"
#include "resources/temp_file.h"

using namespace kavtest;

namespace {

TEST(TempFileName, FreeNameInTheTempFolder) {
    ScratchFolder temp;
    TempDirOverride over(temp.Path());
    std::optional<std::string> name = kav::TempFileName("tx");
    ASSERT_TRUE(name);
    EXPECT_TRUE(std::regex_match(*name, std::regex(temp.Path() + "/kav[0-9a-f]{8}\\.tx"))) << *name;
    // The name is only chosen, not created.
    EXPECT_FALSE(Exists(*name));
}

TEST(TempFileName, GivesUpAfterAThousandTakenNames) {
    ScratchFolder temp;
    TempDirOverride over(temp.Path());
    kav::SeedRandomOnce();
    // Replays the generator to take the 1000 names the next call would try.
    std::srand(4242);
    for (int i = 0; i < 1000; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "/kav%08x.tmp", unsigned(std::rand()));
        WriteBytes(temp.Path() + name, "");
    }
    std::srand(4242);
    EXPECT_EQ(kav::TempFileName("tmp"), std::nullopt);
    // One more free number in the sequence is enough.
    std::srand(4242);
    // Drawing 999 numbers first lands on the 1000th name, the only one freed, so the call succeeds
    // on its last try.
    for (int i = 0; i < 999; ++i) std::rand();
    char last[64];
    std::snprintf(last, sizeof(last), "/kav%08x.tmp", unsigned(std::rand()));
    std::remove((temp.Path() + last).c_str());
    std::srand(4242);
    EXPECT_EQ(kav::TempFileName("tmp"), temp.Path() + last);
}

}  // namespace
