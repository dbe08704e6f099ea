// BSndStream: files, temporary copies, looping refills and the worker's end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "audio/bsnd_stream.h"
#include "audio/bsound.h"
#include "audio_test_support.h"

using namespace audiotest;

namespace {
// Exposes the refill hook so a test can read what the worker would get.
class OpenStream : public BSndStream {
public:
    using BSndStream::BSndStream;
    // The refill hook writes into the caller's buffer and returns false when the file runs out
    // without looping.
    bool Fill(void* buffer, int bytes, bool loop) { return FillData(buffer, bytes, loop); }
    // Rewinding puts the source back at frame 0 before each check.
    void RewindForTest() { RewindSource(); }
};

// Each stream test gets its own initialised BSound.
class StreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sound.Init(nullptr)); }
    BSound sound;
};
}  // namespace

// The buffer holds two seconds whatever the file's length: 2 * 44100 frames * 4 bytes (stereo
// 16-bit) = 352800 bytes, with position notification set.
TEST_F(StreamTest, OpenFileMakesATwoSecondBuffer) {
    std::string ogg = MakeVorbis("stream.ogg", 44100, 2, 0.5);
    auto stream = sound.CreateStream();
    ASSERT_TRUE(stream->OpenFile(ogg, false));
    EXPECT_EQ(stream->LayerBuffer()->Size(), 2u * 44100 * 4);
    EXPECT_EQ(stream->GetTimeLength(), 2000);
    EXPECT_EQ(stream->LayerBuffer()->Flags() & sound::kCtrlPositionNotify, sound::kCtrlPositionNotify);
    EXPECT_TRUE(stream->TemporaryCopy().empty());
    // Stream volume combines with the global stream volume: 31 globally and 63 on the stream give
    // -777, the table entry for 31.
    sound.SetGlobalStreamVolume(31);
    stream->SetVolume(63);
    EXPECT_EQ(stream->LayerBuffer()->GetVolume(), -777);
    // Both a missing file and an unsupported .mid name fail to open.
    EXPECT_FALSE(sound.CreateStream()->OpenFile(Scratch("nothing.ogg"), false));
    EXPECT_FALSE(sound.CreateStream()->OpenFile(Scratch("music.mid"), false));
}

// With the copy flag, the stream reads from a writable .tmp file named with bsound_data_ and
// identical to the source, and CloseFile or destruction deletes it.
TEST_F(StreamTest, TemporaryCopyLivesUntilCloseFile) {
    std::string wav = MakeSox("copied.wav", 22050, 1, "-b 16", "0.2 sine 440");
    auto stream = sound.CreateStream();
    ASSERT_TRUE(stream->OpenFile(wav, true));
    std::string copy = stream->TemporaryCopy();
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy.find("bsound_data_"), std::string::npos);
    EXPECT_EQ(copy.substr(copy.size() - 4), ".tmp");
    EXPECT_EQ(ReadAll(copy), ReadAll(wav));
    EXPECT_EQ(access(copy.c_str(), W_OK), 0);
    ASSERT_TRUE(stream->Play(0.0f));
    // Closing while playing still removes the copy and leaves the stream uncreated.
    stream->CloseFile();
    EXPECT_NE(access(copy.c_str(), F_OK), 0);
    EXPECT_TRUE(stream->TemporaryCopy().empty());
    EXPECT_FALSE(stream->IsCreated());

    // Destroying the stream removes the copy too.
    auto other = sound.CreateStream();
    ASSERT_TRUE(other->OpenFile(wav, true));
    std::string second = other->TemporaryCopy();
    other.reset();
    EXPECT_NE(access(second.c_str(), F_OK), 0);
}

TEST_F(StreamTest, LoopingFillWrapsToTheStartWithoutAGap) {
    // 1000 frames of a ramp; refills of 1500 values must run on through the file's start.
    std::vector<uint8_t> data;
    for (int i = 0; i < 1000; ++i) {
        // Frame i holds i * 7 as little-endian 16-bit, and the largest value, 6993, fits.
        data.push_back(uint8_t(i * 7));
        data.push_back(uint8_t((i * 7) >> 8));
    }
    std::string path = Scratch("ramp.wav");
    WriteAll(path, BuildWav(PcmFormat(1, 1, 8000, 16), data));
    // The stream is built directly on the system state so the test can call the protected refill
    // hook.
    OpenStream stream(sound.State());
    ASSERT_TRUE(stream.OpenFile(path, false));
    // Reads start at frame 0 whatever OpenFile has already read.
    stream.RewindForTest();
    std::vector<int16_t> out(1500);
    int position = 0;
    for (int refill = 0; refill < 4; ++refill) {
        // Pre-filling with -1 makes any value the refill left unwritten fail the check.
        std::fill(out.begin(), out.end(), -1);
        // 3000 bytes are 1500 values, so four refills cross the file's end several times.
        ASSERT_TRUE(stream.Fill(out.data(), 3000, true));
        // position runs on across refills. For example, value 1000 must be 0 again, the first
        // frame.
        for (int i = 0; i < 1500; ++i, ++position) ASSERT_EQ(out[i], (position % 1000) * 7) << position;
    }
    // Without looping the end of the file ends the refills.
    stream.RewindForTest();
    // 1500 values cannot come from a 1000-frame file without looping.
    EXPECT_FALSE(stream.Fill(out.data(), 3000, false));
    // A file shorter than one refill loops several times within it.
    std::fill(out.begin(), out.end(), -1);
    stream.RewindForTest();
    std::vector<int16_t> big(5000);
    // 10000 bytes are 5000 values, five passes through the file in one call.
    ASSERT_TRUE(stream.Fill(big.data(), 10000, true));
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(big[i], (i % 1000) * 7) << i;
}

// A non-looping 0.3 s stream stops by itself within the 6 s polling limit, and its worker
// finishes.
TEST_F(StreamTest, NonLoopingFileStreamEndsAndItsWorkerStops) {
    std::string ogg = MakeVorbis("short_music.ogg", 22050, 1, 0.3);
    auto stream = sound.CreateStream();
    ASSERT_TRUE(stream->OpenFile(ogg, false));
    ASSERT_TRUE(stream->Play(0.0f));
    EXPECT_TRUE(stream->IsPlaying());
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (stream->IsPlaying() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_TRUE(stream->WorkerFinished());
    stream->CloseFile();
}

// Seek does nothing on a stopped stream. On a playing one it keeps playing with a worker, and Stop
// ends both.
TEST_F(StreamTest, SeekRestartsAPlayingStream) {
    std::string ogg = MakeVorbis("seek.ogg", 22050, 1, 3.0);
    auto stream = sound.CreateStream();
    ASSERT_TRUE(stream->OpenFile(ogg, false));
    stream->Seek(1.0f);  // not playing: nothing
    EXPECT_FALSE(stream->IsPlaying());
    ASSERT_TRUE(stream->Play(0.0f));
    stream->Seek(2.5f);
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_TRUE(stream->HasWorker());
    stream->Stop();
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_FALSE(stream->HasWorker());
}
