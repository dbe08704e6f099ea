// BSndBuffer and BSndBufferStreaming on the real OpenAL device (null output).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/bsnd_buffer.h"
#include "audio/bsnd_sfx.h"
#include "audio/volume_table.h"

namespace {

class BufferTest : public ::testing::Test {
protected:
    // Each test gets a freshly initialised BSound and hands its State() to every buffer it makes.
    void SetUp() override { ASSERT_TRUE(sound.Init(nullptr)); }
    BSound sound;
};

// Only rate and stereo are set, and the byte counts in these tests assume the remaining defaults
// give 2 bytes per sample.
SoundFormat Mono16(int rate) {
    SoundFormat f;
    f.rate = rate;
    f.stereo = 0;
    return f;
}

// Polls every 5 ms until the condition holds or the time runs out, then checks once more, so a
// condition that turns true right at the deadline still counts.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace

TEST_F(BufferTest, OperationsOnABufferNotCreated) {
    BSndBuffer b(sound.State());
    // On a buffer that was never created, Play reports success while every query and control below
    // answers false or zero.
    EXPECT_TRUE(b.Play());
    EXPECT_FALSE(b.Stop());
    EXPECT_FALSE(b.Pause(true));
    EXPECT_FALSE(b.IsPlaying());
    EXPECT_FALSE(b.IsPaused());
    EXPECT_FALSE(b.WaitEndOfPlay(0));
    EXPECT_FALSE(b.IsEndOfPlay());
    EXPECT_EQ(b.LockBuffer(0, 16), nullptr);
    EXPECT_EQ(b.GetVolume(), 0);
    EXPECT_FALSE(b.SetFrequency(22050));
    EXPECT_EQ(b.GetFrequency(), 0u);
    EXPECT_EQ(b.GetTimeLength(), 0);
    EXPECT_FALSE(b.SetNotify(nullptr, 0, true));
    // The same flag value appears after creation in the next test, so it does not depend on the
    // buffer existing.
    EXPECT_EQ(b.GetBufferFlags(), 0x500e0u);
    EXPECT_EQ(b.GetMaxVolume(), 63);
}

TEST_F(BufferTest, CreateRoundsToWholeBlocksOf32AndComputesTheLength) {
    BSndBuffer b(sound.State());
    ASSERT_TRUE(b.CreateBuffer(Mono16(22050), 44101, false));
    // 44101 bytes round up to the next multiple of 32: 44101/32 is 1378.2, and 1379*32 = 44128.
    EXPECT_EQ(b.LayerBuffer()->Size(), 44128u);
    // 22050 Hz mono at 2 bytes per sample is 44100 bytes/s, so the length is 44128*1000/44100 =
    // 1000 ms in integer arithmetic.
    EXPECT_EQ(b.GetTimeLength(), 44128 * 1000 / 44100);
    EXPECT_EQ(b.LayerBuffer()->GetVolume(), 0);  // SetVolume(63)
    EXPECT_EQ(b.LayerBuffer()->Flags(), 0x500e0u);
    uint8_t* p = static_cast<uint8_t*>(b.LockBuffer(0, 44128));
    ASSERT_NE(p, nullptr);
    // A newly created buffer holds only zero bytes.
    for (int i = 0; i < 44128; ++i) ASSERT_EQ(p[i], 0) << i;
    b.UnlockBuffer(p, 0);
    // Locking 200 bytes from 44000 would reach 44200, past the 44128-byte size, so the lock is
    // refused.
    EXPECT_EQ(b.LockBuffer(44000, 200), nullptr);  // past the end
    EXPECT_FALSE(b.CreateBuffer(Mono16(22050), 0, false));

    BSndBuffer n(sound.State());
    ASSERT_TRUE(n.CreateBuffer(Mono16(22050), 1000, true));
    // Asking for notifications adds kCtrlPositionNotify and nothing else to the flags.
    EXPECT_EQ(n.LayerBuffer()->Flags(), 0x500e0u | sound::kCtrlPositionNotify);
}

TEST_F(BufferTest, VolumeThroughTheTableAndMaxVolume) {
    BSndBuffer b(sound.State());
    ASSERT_TRUE(b.CreateBuffer(Mono16(22050), 4000, false));
    struct Case {
        int set;
        int32_t layer;
        int get;
    } cases[] = {{31, -777, 31}, {-5, -10000, 0}, {63, 0, 63}, {200, 0, 63}, {1, -9226, 1}};
    for (const Case& c : cases) {
        b.SetVolume(c.set);
        EXPECT_EQ(b.LayerBuffer()->GetVolume(), c.layer) << c.set;
        EXPECT_EQ(b.GetVolume(), c.get) << c.set;
    }
    // An effect scales by the global effects volume.
    sound.SetGlobalSfxVolume(31);
    BSndSfx sfx(sound.State());
    ASSERT_TRUE(sfx.CreateBuffer(Mono16(22050), 4000, false));
    sfx.SetVolume(63);
    EXPECT_EQ(sfx.LayerBuffer()->GetVolume(), -777);
    EXPECT_EQ(sfx.GetVolume(), 63);
    // A global effects volume of 0 sends the layer to -10000 whatever the effect's own setting.
    sound.SetGlobalSfxVolume(0);
    sfx.SetVolume(63);
    EXPECT_EQ(sfx.LayerBuffer()->GetVolume(), -10000);
    EXPECT_EQ(sfx.GetVolume(), 0);  // no division by a zero maximum
}

TEST_F(BufferTest, FrequencyLimits) {
    BSndBuffer b(sound.State());
    ASSERT_TRUE(b.CreateBuffer(Mono16(22050), 4000, false));
    EXPECT_EQ(b.GetFrequency(), 22050u);
    EXPECT_TRUE(b.SetFrequency(30000));
    EXPECT_EQ(b.GetFrequency(), 30000u);
    // 50 and 300000 are both refused, and the frequency stays at the 30000 set before.
    EXPECT_FALSE(b.SetFrequency(50));
    EXPECT_FALSE(b.SetFrequency(300000));
    EXPECT_EQ(b.GetFrequency(), 30000u);
    EXPECT_TRUE(b.SetFrequency(0));  // the buffer's own rate
    EXPECT_EQ(b.GetFrequency(), 22050u);
}

TEST_F(BufferTest, WaitEndOfPlayWithoutEndEventAnswersAtOnce) {
    BSndBuffer b(sound.State());
    ASSERT_TRUE(b.CreateBuffer(Mono16(22050), 22050 * 2, true));
    ASSERT_TRUE(b.Play());
    // SetNotify is never called, so no end event exists and the wait returns true at once, even
    // with two seconds of sound queued.
    EXPECT_TRUE(b.WaitEndOfPlay());
    EXPECT_TRUE(b.IsEndOfPlay());
}

TEST_F(BufferTest, EndEventAndPositionNotificationsFollowThePlayCursor) {
    BSndBuffer b(sound.State());
    // 8000 samples/s at 2 bytes each is 16000 bytes/s, and a fifth of that is 3200 bytes.
    const int bytes = 8000 * 2 / 5;  // 0.2 s at 8 kHz mono
    ASSERT_TRUE(b.CreateBuffer(Mono16(8000), bytes, true));
    auto early = std::make_shared<sound::Event>(false);
    auto late = std::make_shared<sound::Event>(true);
    // One position 64 bytes in and one 200 bytes before the end (3000); each one's event is
    // expected once the play cursor passes it.
    BSndNotifyPosition positions[2] = {{64, early}, {uint32_t(bytes) - 200, late}};
    ASSERT_TRUE(b.SetNotify(positions, 2, true));
    EXPECT_FALSE(b.IsEndOfPlay());
    ASSERT_TRUE(b.Play());
    EXPECT_TRUE(b.IsPlaying());
    EXPECT_TRUE(early->Wait(2000));
    EXPECT_TRUE(b.WaitEndOfPlay(3000));
    // The late position lies before the end, so its event is already set once the end has been
    // signalled.
    EXPECT_TRUE(late->IsSet());
    // IsPlaying can stay true briefly after the end is signalled, so it is polled instead of
    // checked once.
    EXPECT_TRUE(WaitUntil([&] { return !b.IsPlaying(); }, 2000));
    // Play again: the end event starts unsignalled.
    ASSERT_TRUE(b.Play());
    EXPECT_FALSE(b.IsEndOfPlay());
    EXPECT_TRUE(b.WaitEndOfPlay(3000));
}

TEST_F(BufferTest, PauseKeepsPlayingAndResumesWhereItStopped) {
    BSndBuffer b(sound.State());
    ASSERT_TRUE(b.CreateBuffer(Mono16(8000), 8000 * 2, false));
    ASSERT_TRUE(b.Play());
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Pausing halts the device source, but the buffer still reports playing, so a paused sound is
    // not taken for a finished one.
    ASSERT_TRUE(b.Pause(true));
    EXPECT_TRUE(b.IsPaused());
    EXPECT_TRUE(b.IsPlaying());
    EXPECT_FALSE(b.LayerBuffer()->IsPlaying());
    uint32_t cursor = b.LayerBuffer()->GetCurrentPosition();
    EXPECT_GT(cursor, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The device cursor does not move during the 100 ms pause.
    EXPECT_EQ(b.LayerBuffer()->GetCurrentPosition(), cursor);
    ASSERT_TRUE(b.Pause(false));
    EXPECT_TRUE(b.LayerBuffer()->IsPlaying());
    // Resuming continues from the paused cursor and does not restart from zero.
    EXPECT_GE(b.LayerBuffer()->GetCurrentPosition(), cursor);
    EXPECT_TRUE(b.Stop());
    EXPECT_FALSE(b.IsPlaying());
}

TEST_F(BufferTest, PausingAnEndedBufferClearsPlaying) {
    BSndBuffer b(sound.State());
    ASSERT_TRUE(b.CreateBuffer(Mono16(8000), 320, false));  // 20 ms
    ASSERT_TRUE(b.Play());
    // 320 bytes at 16000 bytes/s last 20 ms, so the device source stops on its own long before the
    // two-second limit.
    ASSERT_TRUE(WaitUntil([&] { return !b.LayerBuffer()->IsPlaying(); }, 2000));
    ASSERT_TRUE(b.Pause(true));
    // Unlike a pause in mid-play, pausing a sound whose source has already stopped clears the
    // playing state.
    EXPECT_FALSE(b.IsPlaying());
    ASSERT_TRUE(b.Pause(false));
    EXPECT_FALSE(b.IsPlaying());
}

TEST_F(BufferTest, LoopingBufferKeepsPlaying) {
    BSndBuffer b(sound.State());
    ASSERT_TRUE(b.CreateBuffer(Mono16(8000), 320, false));
    b.SetLoop(true);
    EXPECT_TRUE(b.IsLooping());
    ASSERT_TRUE(b.Play());
    // 120 ms is six times the 20 ms buffer, so only looping can keep it playing at this point.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_TRUE(b.IsPlaying());
    b.Stop();
    EXPECT_FALSE(b.IsPlaying());
}

// A streaming buffer fed by a counting source: every refill is a run of consecutive values.
namespace {
// Streaming source for the tests: it writes the values 1 upward, wrapping after 30000 so no value
// is ever zero, and it counts fills and rewinds under a mutex because the streaming worker calls
// it from its own thread.
class CountingStream : public BSndBufferStreaming {
public:
    CountingStream(std::shared_ptr<BSoundState> s, int totalValues)
        : BSndBufferStreaming(std::move(s)), m_total(totalValues) {}
    // The buffer is destroyed while m_total, m_next and lock still exist, because the worker calls
    // FillData and RewindSource, which use them.
    ~CountingStream() override { DestroyBuffer(); }
    int fills = 0;
    int rewinds = 0;
    std::mutex lock;

protected:
    void RewindSource() override {
        std::lock_guard<std::mutex> l(lock);
        ++rewinds;
        m_next = 0;
    }
    // Returns false only when the data runs out and loop is off; the values written before that
    // stay in the buffer and the rest of it is left untouched.
    bool FillData(void* buffer, int bytes, bool loop) override {
        std::lock_guard<std::mutex> l(lock);
        ++fills;
        int16_t* out = static_cast<int16_t*>(buffer);
        int values = bytes / 2;
        for (int i = 0; i < values; ++i) {
            if (m_next >= m_total) {
                if (!loop) return false;
                m_next = 0;
            }
            // 1 + m_next % 30000 keeps every value between 1 and 30000, so any zero found in the
            // buffer was written by the streaming buffer itself as silence.
            out[i] = int16_t(1 + m_next++ % 30000);
        }
        return true;
    }

private:
    int m_total;
    int m_next = 0;
};
}  // namespace

TEST_F(BufferTest, NonLoopingStreamStopsItselfAfterTwoSilentRefills) {
    // 800 values are only 1600 bytes, far less than one half of the buffer.
    CountingStream s(sound.State(), 800);  // 0.1 s at 8 kHz
    ASSERT_TRUE(s.CreateStreamingBuffer(Mono16(8000)));
    // 32000 bytes make two halves of 16000 bytes, each one second at 16000 bytes/s.
    EXPECT_EQ(s.LayerBuffer()->Size(), 32000u);
    EXPECT_FALSE(s.IsLooping());
    ASSERT_TRUE(s.Play(0.0f));
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_TRUE(s.HasWorker());
    // Two seconds of buffer: the end comes about two seconds in.
    ASSERT_TRUE(WaitUntil([&] { return !s.IsPlaying(); }, 6000));
    EXPECT_TRUE(WaitUntil([&] { return s.WorkerFinished(); }, 1000));
    EXPECT_FALSE(s.LayerBuffer()->IsPlaying());
    {
        std::lock_guard<std::mutex> l(s.lock);
        // The source ran dry during the second fill, and no fills happen after that.
        EXPECT_EQ(s.fills, 2);  // Play's first half and the worker's first refill
        EXPECT_EQ(s.rewinds, 1);
    }
    // The refill after the data ran out, then two more silent ones.
    EXPECT_EQ(s.Refills(), 3);
    // The silent refills have overwritten both halves.
    int16_t* p = static_cast<int16_t*>(s.LockBuffer(0, 32000));
    ASSERT_NE(p, nullptr);
    // The first 16000 values cover all 32000 bytes, and every one must be zero.
    for (int i = 0; i < 16000; ++i) ASSERT_EQ(p[i], 0) << i;
    s.UnlockBuffer(p, 0);
    // It plays again from the start.
    ASSERT_TRUE(s.Play(0.0f));
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_TRUE(s.Stop());
    // Stop ends the worker before it returns.
    EXPECT_FALSE(s.HasWorker());
}

TEST_F(BufferTest, PausedStreamResumesAndKeepsRefilling) {
    // 1 << 30 values cannot run out within the test's time.
    CountingStream s(sound.State(), 1 << 30);
    ASSERT_TRUE(s.CreateStreamingBuffer(Mono16(8000)));
    ASSERT_TRUE(s.Play(0.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(s.Pause(true));
    int fillsAtPause;
    {
        std::lock_guard<std::mutex> l(s.lock);
        fillsAtPause = s.fills;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    {
        std::lock_guard<std::mutex> l(s.lock);
        EXPECT_LE(s.fills, fillsAtPause + 1);  // at most the refill decoded ahead
    }
    EXPECT_TRUE(s.IsPlaying());
    // The count taken at the pause is the base for the two further fills expected after resuming.
    ASSERT_TRUE(s.Pause(false));
    // Resumed notifications keep the worker going: two more half-second boundaries pass.
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> l(s.lock);
            return s.fills >= fillsAtPause + 2;
        },
        4000));
    EXPECT_TRUE(s.IsPlaying());
    s.Stop();
    EXPECT_FALSE(s.HasWorker());
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(BufferTest, DestroyingAPlayingStreamEndsItsWorker) {
    // Each pass destroys the stream while it plays, 0, 20 and 40 ms after Play, so the destructor
    // must end the worker at different points in its run; a hang or crash fails the test.
    for (int i = 0; i < 3; ++i) {
        CountingStream s(sound.State(), 1 << 30);
        ASSERT_TRUE(s.CreateStreamingBuffer(Mono16(8000)));
        ASSERT_TRUE(s.Play(0.0f));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
    }
}
