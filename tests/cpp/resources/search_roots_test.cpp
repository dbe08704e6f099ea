/*
 * Tests how kav::SetupSearchRoots picks a primary root (the game folder, or the second argument
 * when that is empty) and a secondary root (a disc found by label, or the primary again). It also
 * covers how SearchFile, ResolvePath and DeleteFile use these roots. The fixture replaces the disc
 * finder with one that counts its calls, keeps the label and returns the scratch disc folder while
 * discPresent is set. Message boxes are recorded instead of shown.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/message_box.h"
#include "resources/search_roots.h"

using namespace kavtest;

namespace {

class SearchRootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetHeadlessBoxes(true);
        // Draining the record list makes each test start with no boxes.
        platform::TakeRecordedBoxes();
        discAsked = 0;
        kav::SetDiscFinder([this](const std::string& label) {
            ++discAsked;
            lastLabel = label;
            return discPresent ? std::vector<std::string>{disc.Path()} : std::vector<std::string>{};
        });
    }
    // The finder captures this, so it is cleared before the fixture goes away.
    void TearDown() override { kav::SetDiscFinder(nullptr); }

    ScratchFolder game, disc, elsewhere;
    bool discPresent = true;
    int discAsked = 0;
    std::string lastLabel;
};

TEST_F(SearchRootsTest, GameFolderComesBeforeTheDisc) {
    game.Make("Data/both.dat", "game");
    disc.Make("Data/both.dat", "disc");
    disc.Make("Data/disc.dat", "disc");
    // The last argument allows the disc lookup, and a file present in both roots comes from the
    // game folder.
    kav::SetupSearchRoots(game.Path(), elsewhere.Path(), "Kavorin", true);
    EXPECT_EQ(lastLabel, "Kavorin");
    EXPECT_EQ(kav::PrimaryRoot(), game.Path() + "/");
    EXPECT_EQ(kav::SecondaryRoot(), disc.Path() + "/");
    EXPECT_EQ(kav::SearchFile("Data/both.dat"), game.Path() + "/Data/both.dat");
    EXPECT_EQ(kav::SearchFile("Data/disc.dat"), disc.Path() + "/Data/disc.dat");
}

TEST_F(SearchRootsTest, DiscIsSearchedOnlyWhenBootingFromTheExecutable) {
    disc.Make("Data/disc.dat", "disc");
    // With the flag false the finder is never called, and the secondary root falls back to the
    // primary.
    kav::SetupSearchRoots(game.Path(), "", "Kavorin", false);
    EXPECT_EQ(kav::SecondaryRoot(), kav::PrimaryRoot());
    EXPECT_EQ(kav::SearchFile("Data/disc.dat", false), "");
    EXPECT_EQ(discAsked, 0);
}

TEST_F(SearchRootsTest, WithoutADiscBothRootsAreTheGameFolder) {
    kav::SetDiscFinder(nullptr);  // the system's own volumes: none carries this label
    kav::SetupSearchRoots(game.Path(), "", "Kavorin no such disc 5d1e", true);
    EXPECT_EQ(kav::PrimaryRoot(), game.Path() + "/");
    EXPECT_EQ(kav::SecondaryRoot(), kav::PrimaryRoot());
}

TEST_F(SearchRootsTest, DiscInsertedLaterIsFoundByTheNextLookup) {
    disc.Make("Data/disc.dat", "disc");
    discPresent = false;
    kav::SetupSearchRoots(game.Path(), "", "Kavorin", true);
    EXPECT_EQ(kav::SecondaryRoot(), kav::PrimaryRoot());
    discPresent = true;
    // The failed lookup at setup is not remembered: this search asks the finder again and finds
    // the disc.
    EXPECT_EQ(kav::SearchFile("Data/disc.dat", false), disc.Path() + "/Data/disc.dat");
    int asked = discAsked;
    kav::SearchFile("Data/disc.dat", false);
    EXPECT_EQ(discAsked, asked) << "no search once the disc is known";
}

TEST_F(SearchRootsTest, CurrentFolderStandsInForAMissingInstallFolder) {
    elsewhere.Make("Data/here.dat", "x");
    // The fallback folder is passed with its trailing slash and comes back as the root unchanged.
    kav::SetupSearchRoots("", elsewhere.Path() + "/", "Kavorin", false);
    EXPECT_EQ(kav::PrimaryRoot(), elsewhere.Path() + "/");
    EXPECT_EQ(kav::SearchFile("Data/here.dat"), elsewhere.Path() + "/Data/here.dat");
}

TEST_F(SearchRootsTest, ReportFlagDecidesTheBox) {
    kav::SetupSearchRoots(game.Path(), "", "Kavorin", false);
    // A false second argument keeps a failed lookup silent. When the argument is left out, one
    // error box appears, captioned with the label given at setup.
    EXPECT_EQ(kav::SearchFile("Data/missing.dat", false), "");
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
    EXPECT_EQ(kav::ResolvePath("Data/missing.dat", false), std::nullopt);
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());

    EXPECT_EQ(kav::SearchFile("Data/missing.dat"), "");
    std::vector<platform::RecordedBox> boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Kavorin");
    EXPECT_EQ(boxes[0].text, "Cannot locate file Data/missing.dat");
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
    EXPECT_EQ(boxes[0].buttons, platform::BoxButtons::Ok);

    game.Make("Data/there.dat", "x");
    // A file that is found shows no box, even with reporting on.
    EXPECT_NE(kav::SearchFile("Data/there.dat", true), "");
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
}

TEST_F(SearchRootsTest, PathsWithOtherCaseOrSeparatorAreFound) {
    game.Make("Data/Translation.dat", "x");
    game.Make("Locs/Hall/View01.bkg", "x");
    kav::SetupSearchRoots(game.Path(), "", "Kavorin", false);
    const std::string root = game.Path() + "/";
    struct Case {
        const char* asked;
        const char* result;
    } cases[] = {
        {"Data/Translation.dat", "Data/Translation.dat"},
        {"data/translation.DAT", "Data/Translation.dat"},
        {"Data\\Translation.dat", "Data/Translation.dat"},
        {"LOCS\\hall/VIEW01.BKG", "Locs/Hall/View01.bkg"},
    };
    for (const Case& c : cases) EXPECT_EQ(kav::SearchFile(c.asked, false), root + c.result) << c.asked;
    // Only files count; asking for a folder gives an empty result.
    EXPECT_EQ(kav::SearchFile("Data", false), "") << "a folder is not a data file";
}

TEST_F(SearchRootsTest, DeleteFileRemovesExactlyThatPath) {
    std::string exact = game.Make("Save.001", "x");
    std::string other = game.Make("Options", "x");
    kav::DeleteFile(game.Path() + "/options");  // another case: no lookup, nothing happens
    EXPECT_TRUE(Exists(other));
    // Backslashes are accepted as separators here, although case is not corrected.
    kav::DeleteFile(game.Path() + "\\Save.001");
    EXPECT_FALSE(Exists(exact));
    kav::DeleteFile(game.Path() + "/Save.001");  // already gone: silent
    kav::DeleteFile(game.Path());                // a folder is left alone
    EXPECT_TRUE(Exists(game.Path()));
}

}  // namespace
