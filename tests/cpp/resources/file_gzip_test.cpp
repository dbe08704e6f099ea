/*
 * Checks kav::FileGZip, which decompresses a gzip file in whatever piece sizes it is read, and
 * passes a non-gzip file through unchanged. Also covers case-insensitive path lookup, errors for
 * missing files, bad lengths, truncated and damaged streams, and the plain reader kav::FilePlain.
 * Each test works in a scratch folder with a 20000-byte sample text.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "resources/file.h"
#include "resources/file_gzip.h"

using namespace kavtest;

namespace {

class FileGZipTest : public ::testing::Test {
protected:
    ScratchFolder dir;
    const std::string content = SampleText(20000);
};

TEST_F(FileGZipTest, ReadsCompressedFileInAnyPieceSize) {
    std::string path = dir.Make("data.gz", Gzip(content));
    // Piece sizes range from a single byte to more than the whole 20000-byte content.
    for (int piece : {1, 7, 4096, 65536}) {
        kav::FileGZip file(path);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(ReadAll(file, piece), content) << "piece " << piece;
        char c;
        // Once the end is reached, further reads keep returning 0.
        EXPECT_EQ(file.Read(&c, 1), 0) << "end stays the end";
    }
}

TEST_F(FileGZipTest, PathInOtherCaseOrWithBackslashesIsFound) {
    dir.Make("Sfx/Door.gz", Gzip(content));
    // Backslash separators and a different case still find Sfx/Door.gz on disk.
    kav::FileGZip file(dir.Path() + "\\SFX\\door.GZ");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadAll(file), content);
}

TEST_F(FileGZipTest, ReadsPlainFileAsItIs) {
    std::string path = dir.Make("plain.txt", content);
    kav::FileGZip file(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadAll(file), content);
}

TEST_F(FileGZipTest, MissingFileIsNotOpenAndReadsFail) {
    kav::FileGZip file(dir.Path() + "/absent.gz");
    EXPECT_FALSE(file.IsOpen());
    char buf[4];
    EXPECT_LT(file.Read(buf, 4), 0);
    // A folder path is not opened either.
    kav::FileGZip folder(dir.Path());
    EXPECT_FALSE(folder.IsOpen());
}

TEST_F(FileGZipTest, InvalidLengthIsAnError) {
    kav::FileGZip file(dir.Make("data.gz", Gzip(content)));
    char buf[4];
    // A negative length is an error, while a zero length reads nothing and succeeds.
    EXPECT_LT(file.Read(buf, -1), 0);
    EXPECT_EQ(file.Read(buf, 0), 0);
}

TEST_F(FileGZipTest, TruncatedStreamEndsInAnError) {
    const std::string gz = Gzip(content);
    // The last two cuts remove the final byte of the 8-byte gzip trailer, or the whole trailer
    // plus one byte of compressed data.
    for (size_t cut : {size_t(11), gz.size() / 3, gz.size() / 2, gz.size() - 9, gz.size() - 1}) {
        std::string path = dir.Make("cut.gz", gz.substr(0, cut));
        kav::FileGZip file(path);
        ASSERT_TRUE(file.IsOpen());
        std::string got;
        char buf[1000];
        int32_t n;
        while ((n = file.Read(buf, sizeof(buf))) > 0) got.append(buf, size_t(n));
        EXPECT_LT(n, 0) << "cut at " << cut;
        // Whatever was delivered before the error must be a true prefix of the content.
        EXPECT_EQ(got, content.substr(0, got.size())) << "only real bytes before the error";
    }
}

TEST_F(FileGZipTest, DamagedByteGivesErrorOrTheTrueContent) {
    // Every byte flipped in turn: the reader either fails or yields the original content
    // (header fields such as the time stamp do not matter); flipping the magic makes it a
    // plain file, read as it is.
    const std::string small = SampleText(600);
    const std::string gz = Gzip(small);
    int errors = 0;
    for (size_t i = 0; i < gz.size(); ++i) {
        std::string bad = gz;
        bad[i] = char(bad[i] ^ 0xFF);
        std::string path = dir.Make("bad.gz", bad);
        kav::FileGZip file(path);
        ASSERT_TRUE(file.IsOpen());
        // nullopt means some read returned an error.
        std::optional<std::string> got = ReadAll(file, 64);
        if (!got) {
            ++errors;
            continue;
        }
        // Bytes 0 and 1 are the gzip magic; once either is flipped, the file is read raw and must
        // equal the damaged bytes.
        if (i < 2)
            EXPECT_EQ(*got, bad) << "byte " << i;
        else
            EXPECT_EQ(*got, small) << "byte " << i;
    }
    // Fewer than 20 positions may go undetected.
    EXPECT_GT(errors, int(gz.size()) - 20);
}

TEST_F(FileGZipTest, PlainFileClassReadsBoundedAndFailsWhenClosed) {
    std::string path = dir.Make("plain.bin", content);
    kav::FilePlain file(path);
    ASSERT_TRUE(file.IsOpen());
    // Pieces of 333 bytes do not divide 20000, so the last read is a short one.
    EXPECT_EQ(ReadAll(file, 333), content);
    kav::FilePlain missing(dir.Path() + "/nothing");
    char c;
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_LT(missing.Read(&c, 1), 0);
}

}  // namespace
