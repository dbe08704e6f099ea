/*
 * Checks kav::FileZipArchive: finding entries by name regardless of case or separator, bounded
 * reads of one open entry, listing, switching archives, rejecting broken archives, extracting an
 * entry to a temporary file, and detecting damage. Each test starts from a four-entry archive in
 * one scratch folder, and extraction is redirected to a second scratch folder so that leftover
 * files can be counted. An entry is opened with OpenEntry, read, and checked by CloseEntry.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "fixtures.h"
#include "resources/file_zip_archive.h"

using namespace kavtest;

namespace {

class FileZipArchiveTest : public ::testing::Test {
protected:
    ScratchFolder dir;
    ScratchFolder temp;
    // Declared after temp, so temp.Path() exists when the override is built.
    TempDirOverride tempOverride{temp.Path()};
    const std::string big = SampleText(50000);
    // The true flag stores an entry without compression; DamagedStoredEntryFailsItsCheck relies on
    // its bytes appearing verbatim in the archive.
    std::string archive = dir.Make("Loc.loc", MakeZip({{"Background.bkg", big},
                                                       {"Maps/Floor01.flo", "floor data"},
                                                       {"empty.txt", ""},
                                                       {"stored.bin", "stored bytes", true}}));
};

TEST_F(FileZipArchiveTest, OpensEntriesIgnoringCaseAndSeparator) {
    kav::FileZipArchive zip(archive);
    ASSERT_TRUE(zip.IsOpen());
    struct Case {
        const char* name;
        const char* content;  // nullptr: the big entry
    } cases[] = {{"Background.bkg", nullptr},    {"BACKGROUND.BKG", nullptr},
                 {"background.Bkg", nullptr},    {"Maps/Floor01.flo", "floor data"},
                 {"maps/FLOOR01.FLO", "floor data"}, {"Maps\\Floor01.flo", "floor data"},
                 {"MAPS\\floor01.flo", "floor data"}, {"STORED.BIN", "stored bytes"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(zip.OpenEntry(c.name)) << c.name;
        EXPECT_EQ(ReadAll(zip, 1000), c.content ? std::string(c.content) : big) << c.name;
        // After a complete, undamaged read, CloseEntry reports success.
        EXPECT_TRUE(zip.CloseEntry()) << c.name;
    }
}

TEST_F(FileZipArchiveTest, NamesThatMatchSeveralEntriesOpenTheFirstExactOne) {
    // Equal names but for case: the first in the archive. A name spelt as written beats an
    // earlier entry that matches only with the other separator.
    const std::string path = dir.Make("dup.zip", MakeZip({{"Dup.txt", "first"},
                                                         {"DUP.TXT", "second"},
                                                         {"a\\b.txt", "backslash"},
                                                         {"a/b.txt", "slash"}}));
    kav::FileZipArchive zip(path);
    const std::pair<const char*, const char*> cases[] = {
        {"dup.txt", "first"}, {"DUP.TXT", "first"}, {"a/b.txt", "slash"}, {"A\\B.TXT", "backslash"}};
    for (const auto& [name, content] : cases) {
        ASSERT_TRUE(zip.OpenEntry(name)) << name;
        EXPECT_EQ(ReadAll(zip), content) << name;
    }
}

TEST_F(FileZipArchiveTest, MissingEntryAndReadingWithoutEntryFail) {
    kav::FileZipArchive zip(archive);
    // Only whole paths match: neither a shortened name nor a name without its folder opens an
    // entry.
    EXPECT_FALSE(zip.OpenEntry("Background.bk"));
    EXPECT_FALSE(zip.OpenEntry("Floor01.flo"));
    char buf[8];
    // With no entry open, Read fails and CloseEntry returns false.
    EXPECT_LT(zip.Read(buf, 8), 0);
    EXPECT_FALSE(zip.CloseEntry());
}

TEST_F(FileZipArchiveTest, ReadsStopAtTheEntryEnd) {
    kav::FileZipArchive zip(archive);
    ASSERT_TRUE(zip.OpenEntry("stored.bin"));
    char buf[100];
    // Reads are capped at the entry's 12 bytes; after that each read gives 0, and a negative
    // length is an error.
    EXPECT_EQ(zip.Read(buf, 100), 12);
    EXPECT_EQ(std::string(buf, 12), "stored bytes");
    EXPECT_EQ(zip.Read(buf, 100), 0);
    EXPECT_EQ(zip.Read(buf, 100), 0);
    EXPECT_LT(zip.Read(buf, -5), 0);
}

TEST_F(FileZipArchiveTest, ListsEntriesInArchiveOrder) {
    kav::FileZipArchive zip(archive);
    std::vector<std::string> list{"left over"};
    // ListEntries replaces the list's contents rather than appending to them.
    zip.ListEntries(list);
    EXPECT_EQ(list, (std::vector<std::string>{"Background.bkg", "Maps/Floor01.flo", "empty.txt",
                                              "stored.bin"}));
}

TEST_F(FileZipArchiveTest, ReopenSwitchesArchives) {
    std::string other = dir.Make("other.zip", MakeZip({{"a.txt", "A"}}));
    kav::FileZipArchive zip(archive);
    ASSERT_TRUE(zip.OpenEntry("background.bkg"));
    // Reopen drops the old archive along with its open entry.
    ASSERT_TRUE(zip.Reopen(other));
    EXPECT_FALSE(zip.OpenEntry("background.bkg"));
    ASSERT_TRUE(zip.OpenEntry("A.TXT"));
    EXPECT_EQ(ReadAll(zip), "A");
    // A failed Reopen leaves the object closed, with an empty listing.
    EXPECT_FALSE(zip.Reopen(dir.Path() + "/none.zip"));
    EXPECT_FALSE(zip.IsOpen());
    std::vector<std::string> list{"x"};
    zip.ListEntries(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(FileZipArchiveTest, UnreadableArchivesAreNotOpen) {
    const std::string bytes = ReadBytes(archive);
    // The cases are an empty file, text, the first half, and all but the last 10 bytes; the last
    // two lose the zip's end-of-central-directory record at the file's end.
    const std::string cases[] = {"", "not a zip at all", bytes.substr(0, bytes.size() / 2),
                                 bytes.substr(0, bytes.size() - 10)};
    for (const std::string& c : cases) {
        kav::FileZipArchive zip(dir.Make("broken.zip", c));
        EXPECT_FALSE(zip.IsOpen()) << c.size();
        EXPECT_FALSE(zip.OpenEntry("Background.bkg"));
    }
    EXPECT_FALSE(kav::FileZipArchive(dir.Path() + "/missing.zip").IsOpen());
    // Backslash separators and a different case still find Loc.loc.
    EXPECT_TRUE(kav::FileZipArchive(dir.Path() + "\\LOC.LOC").IsOpen()) << "path in other case";
}

TEST_F(FileZipArchiveTest, ExtractToTempWritesTheEntryUnderATempName) {
    kav::FileZipArchive zip(archive);
    std::string path;
    ASSERT_TRUE(zip.ExtractToTemp("BACKGROUND.BKG", path));
    // Each extraction gets a fresh name of the form kav followed by 8 hex digits and .tmp in the
    // temp folder; the two names differ and exactly two files remain.
    EXPECT_TRUE(std::regex_match(path, std::regex(temp.Path() + "/kav[0-9a-f]{8}\\.tmp"))) << path;
    EXPECT_EQ(ReadBytes(path), big);
    std::string second;
    ASSERT_TRUE(zip.ExtractToTemp("stored.bin", second));
    EXPECT_NE(second, path);
    EXPECT_EQ(ReadBytes(second), "stored bytes");
    EXPECT_EQ(temp.Names().size(), 2u);
}

TEST_F(FileZipArchiveTest, ExtractingEmptyOrMissingEntryLeavesNoFile) {
    kav::FileZipArchive zip(archive);
    std::string path;
    // An empty entry fails even though a name was already chosen, and no file is left under that
    // name.
    EXPECT_FALSE(zip.ExtractToTemp("empty.txt", path));
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(zip.ExtractToTemp("nothing.txt", path));
    EXPECT_TRUE(temp.Names().empty());
}

TEST_F(FileZipArchiveTest, ExtractToTempFailsWhenTheTempFolderIsMissing) {
    // Points extraction at a subfolder that does not exist.
    TempDirOverride missing(temp.Path() + "/gone");
    kav::FileZipArchive zip(archive);
    std::string path;
    EXPECT_FALSE(zip.ExtractToTemp("stored.bin", path));
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(zip.OpenEntry("stored.bin")) << "the archive is still usable";
    EXPECT_EQ(ReadAll(zip), "stored bytes");
}

TEST_F(FileZipArchiveTest, DamagedStoredEntryFailsItsCheck) {
    std::string bytes = MakeZip({{"s.bin", "0123456789abcdef", true}});
    size_t at = bytes.find("0123456789abcdef");
    ASSERT_NE(at, std::string::npos);
    // Changing one byte of the stored data keeps the archive's layout intact, so the entry still
    // opens; only the check at the end of the read fails.
    bytes[at + 3] = 'X';
    std::string path = dir.Make("damaged.zip", bytes);
    kav::FileZipArchive zip(path);
    ASSERT_TRUE(zip.OpenEntry("s.bin"));
    // The whole read fails, CloseEntry reports the bad check, and extraction leaves no file
    // behind.
    EXPECT_EQ(ReadAll(zip), std::nullopt);
    EXPECT_FALSE(zip.CloseEntry());
    std::string out;
    EXPECT_FALSE(zip.ExtractToTemp("s.bin", out));
    EXPECT_TRUE(temp.Names().empty());
}

TEST_F(FileZipArchiveTest, DamagedByteGivesErrorOrTheTrueContent) {
    // Every byte flipped in turn: never a crash, and every step either fails or yields the
    // entry's true bytes (some header fields, like time stamps, do not matter).
    const std::string text = SampleText(700);
    const std::string bytes = MakeZip({{"a.txt", text}, {"b.txt", "second", true}});
    int failures = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string bad = bytes;
        bad[i] = char(bad[i] ^ 0xFF);
        kav::FileZipArchive zip(dir.Make("flip.zip", bad));
        // Once a step fails for this flip, the remaining entries are skipped.
        bool failed = !zip.IsOpen();
        for (auto [name, want] : {std::pair<const char*, std::string>{"a.txt", text},
                                  {"b.txt", "second"}}) {
            if (failed) break;
            if (!zip.OpenEntry(name)) {
                failed = true;
                break;
            }
            std::optional<std::string> got = ReadAll(zip, 100);
            if (!got) {
                failed = true;
                break;
            }
            EXPECT_EQ(*got, want) << "byte " << i;
            std::string path;
            if (zip.ExtractToTemp(name, path)) {
                EXPECT_EQ(ReadBytes(path), want) << "byte " << i;
                ::unlink(path.c_str());
            }
        }
        failures += failed;
        EXPECT_TRUE(temp.Names().empty()) << "byte " << i;
    }
    // More than half of all flipped bytes must be detected.
    EXPECT_GT(failures, int(bytes.size()) / 2);
}

}  // namespace
