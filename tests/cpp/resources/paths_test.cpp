/*
 * Checks that kav::FindOnDisk maps a requested path to the file on disk by matching each component
 * regardless of case, accepting backslashes and doubled slashes, and that relative paths resolve
 * from the current folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures.h"
#include "resources/paths.h"

using namespace kavtest;

namespace {

TEST(Paths, FindOnDiskMatchesComponentsIgnoringCase) {
    ScratchFolder dir;
    dir.Make("Data/Fonts/Arial.FNT", "x");
    dir.Make("Locs/Hall.loc", "x");
    const std::string root = dir.Path() + "/";
    struct Case {
        const char* asked;
        const char* found;  // nullptr: no match
    } cases[] = {
        {"Data/Fonts/Arial.FNT", "Data/Fonts/Arial.FNT"},
        {"data/fonts/arial.fnt", "Data/Fonts/Arial.FNT"},
        {"DATA\\FONTS\\ARIAL.fnt", "Data/Fonts/Arial.FNT"},
        {"Data\\Fonts/Arial.FNT", "Data/Fonts/Arial.FNT"},
        {"locs//HALL.LOC", "Locs/Hall.loc"},
        {"Locs/../data/Fonts/arial.fnt", "Locs/../Data/Fonts/Arial.FNT"},
        {"Data/Fonts/Arial.FN", nullptr},
        {"Data/Font/Arial.FNT", nullptr},
    };
    for (const Case& c : cases) {
        std::optional<std::string> got = kav::FindOnDisk(root + c.asked);
        if (c.found)
            EXPECT_EQ(got, root + c.found) << c.asked;
        else
            EXPECT_EQ(got, std::nullopt) << c.asked;
    }
}

TEST(Paths, ExactNameWinsOverOtherCase) {
    ScratchFolder dir;
    dir.Make("a.txt", "lower");
    dir.Make("A.TXT", "upper");
    EXPECT_EQ(kav::FindOnDisk(dir.Path() + "/A.TXT"), dir.Path() + "/A.TXT");
    EXPECT_EQ(kav::FindOnDisk(dir.Path() + "/a.txt"), dir.Path() + "/a.txt");
    // A.txt matches both files; A.TXT wins because 'A' sorts before 'a' byte by byte.
    EXPECT_EQ(kav::FindOnDisk(dir.Path() + "/A.txt"), dir.Path() + "/A.TXT")
        << "several matches: the lowest in byte order";
}

TEST(Paths, RelativePathsStartFromTheCurrentFolder) {
    ScratchFolder dir;
    dir.Make("Sub/File.txt", "x");
    char old[4096];
    ASSERT_TRUE(::getcwd(old, sizeof(old)));
    // The chdir is undone at the end; EXPECT failures in between do not return, so the restore
    // always runs once this line passes.
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    EXPECT_EQ(kav::FindOnDisk("sub\\file.TXT"), "Sub/File.txt");
    EXPECT_TRUE(kav::CanOpenForReading("Sub/File.txt"));
    EXPECT_FALSE(kav::CanOpenForReading("Sub")) << "folders are not files";
    ASSERT_EQ(::chdir(old), 0);
}

}  // namespace
