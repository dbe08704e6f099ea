// Decoding of the movie formats: Windows Media 7/8 video and audio and an open format.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "movie/movie_source.h"
#include "movie_fixture.h"

namespace {

using movie::MovieSource;

// One test movie and what decoding must find in it; the values follow how MakeAll made each file.
struct DecodeCase {
    const char* file;
    uint32_t width, height;
    uint32_t audioRate;  // 0: no sound
    double seconds;      // length of the pictures
    int r, g, b;         // colour at the centre of the first picture (pattern: -1)
};

class SourceDecode : public ::testing::TestWithParam<DecodeCase> {
protected:
    // Makes sure the movies exist before any case opens one.
    static void SetUpTestSuite() { movietest::MovieFolder(); }
};

TEST_P(SourceDecode, DecodesPicturesAndSoundOfTheFile) {
    const DecodeCase& c = GetParam();
    std::unique_ptr<MovieSource> source;
    ASSERT_EQ(MovieSource::Open(movietest::MovieFolder() + "/" + c.file, &source), movie::kOk);
    EXPECT_EQ(source->VideoWidth(), c.width);
    EXPECT_EQ(source->VideoHeight(), c.height);
    EXPECT_EQ(source->HasAudio(), c.audioRate != 0);
    EXPECT_EQ(source->AudioRate(), c.audioRate);

    movie::VideoFrame video;
    movie::AudioChunk sound;
    int pictures = 0;
    double lastPts = -1, soundSeconds = 0;
    bool ordered = true;
    std::vector<uint8_t> first;
    // Each Next call gives one output, either a picture into video or a chunk into sound, until
    // End. The loop checks picture sizes, timestamp order and the totals.
    for (;;) {
        auto out = source->Next(&video, &sound);
        if (out == MovieSource::Output::End) break;
        if (out == MovieSource::Output::Video) {
            ASSERT_EQ(video.bgra.size(), size_t(c.width) * c.height * 4);
            if (pictures++ == 0) {
                // Byte offset of the centre pixel of the first picture: for 160 x 120 it is
                // (60*160+80)*4 = 38720.
                size_t at = (size_t(c.height / 2) * c.width + c.width / 2) * 4;
                first.assign(video.bgra.begin() + long(at), video.bgra.begin() + long(at) + 4);
            }
            ordered = ordered && video.pts > lastPts;
            lastPts = video.pts;
        } else {
            ASSERT_EQ(sound.samples.size() % MovieSource::kAudioChannels, 0u);
            // Samples are interleaved over kAudioChannels. Dividing the sample count by the
            // channel count gives frames, and frames divided by the rate give seconds.
            soundSeconds += double(sound.samples.size() / MovieSource::kAudioChannels) / source->AudioRate();
        }
    }
    EXPECT_TRUE(ordered);
    // At 25 pictures per second a 2 s movie must give 50 pictures, plus or minus 2. The last
    // timestamp plus one picture's 0.04 s must come to the length.
    EXPECT_NEAR(pictures, c.seconds * 25, 2);
    EXPECT_NEAR(lastPts + 0.04, c.seconds, 0.1);
    if (c.audioRate) {
        EXPECT_NEAR(soundSeconds, c.seconds, 0.15);
    }
    if (c.r >= 0) {
        EXPECT_TRUE(movietest::NearRgb(first, c.r, c.g, c.b));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SourceDecode,
                         ::testing::Values(DecodeCase{"red.wmv", 160, 120, 44100, 2.0, 255, 0, 0},
                                           DecodeCase{"pattern.wmv", 160, 120, 22050, 4.0, -1, 0, 0},
                                           DecodeCase{"blue.webm", 160, 120, 48000, 1.0, 0, 0, 255},
                                           DecodeCase{"green.avi", 160, 120, 0, 1.0, 0, 128, 0}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

TEST(SourceOpen, ReportsMissingAndUnreadableFiles) {
    std::unique_ptr<MovieSource> source;
    // An empty path, a missing file and a folder all count as not found, while random bytes count
    // as an invalid format. After these failed opens the pointer must still be null.
    EXPECT_EQ(MovieSource::Open("", &source), movie::kFileNotFound);
    EXPECT_EQ(MovieSource::Open(movietest::MovieFolder() + "/none.wmv", &source), movie::kFileNotFound);
    EXPECT_EQ(MovieSource::Open(movietest::MovieFolder(), &source), movie::kFileNotFound);  // a folder
    EXPECT_EQ(MovieSource::Open(movietest::MovieFolder() + "/noise.wmv", &source), movie::kInvalidFileFormat);
    EXPECT_EQ(source, nullptr);
}

// Counts the Next calls made before End, or returns -1 when the file does not open.
int CountOutputs(const std::string& file) {
    std::unique_ptr<MovieSource> source;
    if (MovieSource::Open(movietest::MovieFolder() + "/" + file, &source) != movie::kOk) return -1;
    movie::VideoFrame video;
    movie::AudioChunk sound;
    int outputs = 0;
    while (source->Next(&video, &sound) != MovieSource::Output::End) ++outputs;
    return outputs;
}

TEST(SourceOpen, CutFileEndsEarlyWithoutFailing) {
    int whole = CountOutputs("pattern.wmv");
    int cut = CountOutputs("cut.wmv");  // -1: refused at opening, also fine
    EXPECT_GT(whole, 100);
    // The cut file keeps only the first 9000 bytes, so it must give fewer than half as many
    // outputs as the whole movie.
    EXPECT_LT(cut, whole / 2);
}

// Bytes overwritten all through a movie: decoding goes on to the end without failing.
TEST(SourceOpen, CorruptedPacketsAreSkipped) {
    std::ifstream in(movietest::MovieFolder() + "/pattern.wmv", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 20000u);
    // Every 61st byte is XORed with 0x5A from the first tenth of the file onward. The first tenth
    // stays unchanged, so Open is expected to succeed while the packets after it are damaged.
    for (size_t i = bytes.size() / 10; i < bytes.size(); i += 61) bytes[i] = char(bytes[i] ^ 0x5A);
    const std::string path = movietest::MovieFolder() + "/corrupt.wmv";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::unique_ptr<MovieSource> source;
    ASSERT_EQ(MovieSource::Open(path, &source), movie::kOk);
    movie::VideoFrame video;
    movie::AudioChunk sound;
    int outputs = 0;
    // The cap of 100000 outputs stops the loop if End never comes. Any picture that does come out
    // must still have a size matching its width and height.
    while (source->Next(&video, &sound) != MovieSource::Output::End && outputs < 100000) {
        if (!video.bgra.empty()) {
            EXPECT_EQ(video.bgra.size(), size_t(video.width) * video.height * 4);
        }
        ++outputs;
    }
    EXPECT_GT(outputs, 10);  // the damage is skipped, not the whole movie
    EXPECT_LT(outputs, 100000);
}

}  // namespace
