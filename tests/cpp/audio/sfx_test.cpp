// Effects: loading, random frequency, the nominal play time, duplicates and 3D effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "audio/audio_clock.h"
#include "audio/bsnd_file.h"
#include "audio/bsnd_sfx.h"
#include "audio/bsnd_stream.h"
#include "audio/bsound.h"
#include "resources/search_roots.h"
#include "audio_test_support.h"

using namespace audiotest;

namespace {
// Each test gets an initialised BSound, and the audio clock is replaced by the member now, so
// tests move time forward by adding to now instead of sleeping.
class SfxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sound.Init(nullptr));
        // The lambda captures this, so each clock read sees whatever now holds at that moment.
        audio::SetClockForTesting([this] { return now; });
    }
    // Clearing the override restores the real clock for later tests.
    void TearDown() override { audio::SetClockForTesting(nullptr); }
    BSound sound;
    // The starting time is in the same units the tests add: 1900 past Play stays within a 2000 ms
    // length.
    uint32_t now = 1000000;
};
}  // namespace

// Each format is loaded from disk and again from an in-memory image, and both must yield the same
// 16-bit PCM. A length of 0 skips the frame-count check for that case.
TEST_F(SfxTest, LoadsEveryKindFromFileAndMemory) {
    struct Case {
        std::string path;
        int length;
        bool stereo;
    } cases[] = {
        {MakeSox("sfx_pcm.wav", 22050, 2, "-b 16", "4410s sine 440"), 4410, true},
        {MakeSox("sfx_ms.wav", 22050, 1, "-e ms-adpcm", "0.3 sine 440"), 0, false},
        {MakeVorbis("sfx.ogg", 22050, 1, 0.2), 4410, false},
        {MakeSpeex("sfx.spx", 16000, 1, 0.2), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto fromFile = sound.CreateSfx();
        ASSERT_TRUE(fromFile->LoadFromFile(c.path));
        auto decoder = CreateDecoder(c.path);
        ASSERT_TRUE(decoder->Open(c.path, true));
        SoundFormat f = decoder->GetFormat();
        // Decoded bytes are frames times channels times 2, since samples are 16-bit. For example,
        // 4410 stereo frames give 17640 bytes.
        int bytes = decoder->GetLength() * f.Channels() * 2;
        if (c.length) {
            EXPECT_EQ(decoder->GetLength(), c.length);
        }
        // The layer buffer is rounded up to a multiple of 32 bytes, so 17640 becomes 17664.
        EXPECT_EQ(fromFile->LayerBuffer()->Size(), uint32_t((bytes + 31) & ~31));
        // The time length is taken from the rounded size in integer milliseconds. For example,
        // 17664 * 1000 / 88200 = 200 for 22050 Hz stereo.
        EXPECT_EQ(fromFile->GetTimeLength(), ((bytes + 31) & ~31) * 1000 / f.BytesPerSecond());
        EXPECT_EQ(fromFile->GetBaseFrequency(), f.rate);
        EXPECT_EQ(fromFile->LayerBuffer()->Format().channels, c.stereo ? 2 : 1);

        std::vector<uint8_t> image = ReadAll(c.path);
        auto fromMemory = sound.CreateSfx();
        // The memory loader gets a made-up name that keeps only the real file's four-character
        // extension.
        ASSERT_TRUE(fromMemory->LoadFromFileInMemory("any" + c.path.substr(c.path.size() - 4), image.data(),
                                                     int(image.size())));
        // Only the first bytes bytes are compared, leaving out the rounding padding.
        void* a = fromFile->LockBuffer(0, unsigned(bytes));
        void* b = fromMemory->LockBuffer(0, unsigned(bytes));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(std::memcmp(a, b, size_t(bytes)), 0);
        fromFile->UnlockBuffer(a, 0);
        fromMemory->UnlockBuffer(b, 0);
    }
}

TEST_F(SfxTest, LoadFailures) {
    auto sfx = sound.CreateSfx();
    EXPECT_FALSE(sfx->LoadFromFile(Scratch("missing.wav")));
    EXPECT_FALSE(sfx->LoadFromFile(Scratch("file.mp3")));
    std::string good = MakeSox("trunc_src.wav", 22050, 1, "-b 16", "0.3 sine 440");
    std::vector<uint8_t> image = ReadAll(good);
    image.resize(image.size() / 2);  // the data chunk promises more than is there
    EXPECT_FALSE(sfx->LoadFromFileInMemory("x.wav", image.data(), int(image.size())));
    // A failed load leaves the effect uncreated.
    EXPECT_FALSE(sfx->IsCreated());
    // A buffer of one repeated byte is accepted as neither Ogg nor Speex data, so both loaders
    // must refuse it.
    std::vector<uint8_t> garbage(1000, 0x5A);
    EXPECT_FALSE(sfx->LoadFromFileInMemory("x.ogg", garbage.data(), int(garbage.size())));
    EXPECT_FALSE(sfx->LoadFromFileInMemory("x.spx", garbage.data(), int(garbage.size())));
}

TEST_F(SfxTest, RandomFrequencyStaysWithinAThousandHertzOfTheBase) {
    auto sfx = sound.CreateSfx();
    ASSERT_TRUE(sfx->LoadFromFile(MakeSox("rnd.wav", 22050, 1, "-b 16", "0.05 sine 440")));
    // Random frequency is on by default for a newly loaded effect.
    EXPECT_TRUE(sfx->GetRandomFrequency());
    std::srand(7);
    bool varied = false;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(sfx->Play());
        unsigned f = sfx->GetFrequency();
        // Each play picks a frequency from base - 1000 to base + 999, which is 21050..23049 for
        // this 22050 Hz file.
        EXPECT_GE(f, 22050u - 1000u);
        EXPECT_LE(f, 22050u + 999u);
        // varied catches a draw that always lands on the base.
        varied = varied || f != 22050u;
        sfx->Stop();
    }
    EXPECT_TRUE(varied);
    // With random frequency off, an explicitly set frequency survives Play.
    sfx->SetRandomFrequency(false);
    sfx->SetFrequency(30000);
    ASSERT_TRUE(sfx->Play());
    EXPECT_EQ(sfx->GetFrequency(), 30000u);  // left alone
}

// IsPlaying is worked out from the clock and the nominal length, not from the device. It is true
// until 2000 ms after Play, and paused time extends that window.
TEST_F(SfxTest, IsPlayingFollowsTheNominalLengthAndPauses) {
    // 2000 ms at 8 kHz mono 16-bit = 32000 bytes.
    auto sfx = sound.CreateSfx();
    ASSERT_TRUE(sfx->LoadFromFile(MakeSox("two_seconds.wav", 8000, 1, "-b 16", "16000s sine 440")));
    ASSERT_EQ(sfx->GetTimeLength(), 2000);
    sfx->Play();  // sped up by up to 1000 Hz: the answer does not change
    now += 1900;
    EXPECT_TRUE(sfx->IsPlaying());
    now += 200;
    EXPECT_FALSE(sfx->IsPlaying());
    // A second query gives the same answer, so asking has no side effect.
    EXPECT_FALSE(sfx->IsPlaying());

    sfx->Play();
    now += 1000;
    // Pausing after 1000 ms of play, staying paused for 5000, then playing 900 more totals 1900 ms
    // of playing time, still inside the 2000. Another 200 passes it.
    ASSERT_TRUE(sfx->Pause(true));
    now += 5000;
    EXPECT_TRUE(sfx->IsPlaying());  // paused, still playing
    ASSERT_TRUE(sfx->Pause(false));
    now += 900;
    EXPECT_TRUE(sfx->IsPlaying());  // 6.9 s after Play
    now += 200;
    EXPECT_FALSE(sfx->IsPlaying());  // 7.1 s

    // A looping effect reports playing however much time passes, until Stop.
    sfx->SetLoop(true);
    sfx->Play();
    now += 100000;
    EXPECT_TRUE(sfx->IsPlaying());
    sfx->Stop();
    EXPECT_FALSE(sfx->IsPlaying());
}

TEST_F(SfxTest, DuplicateSharesTheSoundData) {
    auto sfx = sound.CreateSfx();
    ASSERT_TRUE(sfx->LoadFromFile(MakeSox("dup.wav", 22050, 1, "-b 16", "0.1 sine 440")));
    // Random frequency is turned off on the source only.
    sfx->SetRandomFrequency(false);
    auto copy = sound.DuplicateSfx(*sfx);
    ASSERT_TRUE(copy->IsCreated());
    // The duplicate does not take that flag over; it starts with random frequency on.
    EXPECT_TRUE(copy->GetRandomFrequency());
    EXPECT_EQ(copy->GetBaseFrequency(), 22050);
    EXPECT_EQ(copy->GetTimeLength(), sfx->GetTimeLength());
    // Equal Data pointers show the sample memory is shared, not copied.
    EXPECT_EQ(copy->LayerBuffer()->Data(), sfx->LayerBuffer()->Data());
    EXPECT_TRUE(sfx->Play());
    EXPECT_TRUE(copy->Play());
    // Source and copy can play at once, each on its own layer buffer.
    EXPECT_TRUE(copy->LayerBuffer()->IsPlaying());
    sfx.reset();  // the copy keeps the data
    EXPECT_TRUE(copy->Play());
    auto empty = sound.CreateSfx();
    // Duplicating an effect with no data gives an uncreated effect, not a null pointer.
    EXPECT_FALSE(empty->Duplicate()->IsCreated());
}

TEST_F(SfxTest, Sfx3DDefaultsAndDeferredSettings) {
    BSound3D s3d;
    ASSERT_TRUE(s3d.Init(nullptr));
    // A minimum distance set on the system before the effect exists becomes the effect's default
    // once it is loaded and applied.
    s3d.SetMinDistance_3D(50.0f);
    auto sfx = s3d.CreateSfx3D();
    // The buffer flags are fixed at creation, before any data, and the loaded buffer carries the
    // same value.
    EXPECT_EQ(sfx->GetBufferFlags(), 0x700b0u);
    ASSERT_TRUE(sfx->LoadFromFile(MakeSox("pos.wav", 22050, 1, "-b 16", "0.1 sine 440")));
    ASSERT_TRUE(sfx->Has3DInterface());
    EXPECT_EQ(sfx->LayerBuffer()->Flags(), 0x700b0u);
    // Even the default 3D parameters show on the buffer only after ApplyAllChanges_3D.
    s3d.ApplyAllChanges_3D();
    auto p = sfx->LayerBuffer()->Get3D();
    EXPECT_EQ(p.minDistance, 50.0f);
    EXPECT_EQ(p.maxDistance, 2000.0f);
    EXPECT_EQ(p.mode, sound::Mode3D::Normal);

    sfx->SetPosition_3D(100, 0, 5);
    sfx->SetVelocity_3D(1, 2, 3);
    sfx->SetMaxDistance_3D(300);
    sfx->SetMinDistance_3D(20);
    EXPECT_EQ(sfx->LayerBuffer()->Get3D().position.x, 0.0f);  // deferred
    s3d.ApplyAllChanges_3D();
    p = sfx->LayerBuffer()->Get3D();
    EXPECT_EQ(p.position.x, 100.0f);
    EXPECT_EQ(p.position.z, 5.0f);
    EXPECT_EQ(p.velocity.y, 2.0f);
    EXPECT_EQ(p.maxDistance, 300.0f);
    EXPECT_EQ(p.minDistance, 20.0f);
    EXPECT_TRUE(sfx->Play());

    // The duplicate starts from the system defaults (origin, minimum distance 50), not from the
    // source's position 100 and minimum 20.
    auto copy = s3d.DuplicateSfx3D(*sfx);
    ASSERT_TRUE(copy->Has3DInterface());
    s3d.ApplyAllChanges_3D();
    EXPECT_EQ(copy->LayerBuffer()->Get3D().position.x, 0.0f);
    EXPECT_EQ(copy->LayerBuffer()->Get3D().minDistance, 50.0f);

    // An effect that was never loaded has no 3D interface and ignores the setters.
    auto empty = s3d.CreateSfx3D();
    // Calling a setter with no 3D interface must be a harmless no-op.
    empty->SetPosition_3D(1, 2, 3);
    EXPECT_FALSE(empty->Has3DInterface());
}

// Names with backslashes and the wrong case are resolved against the search roots, while the file
// sits on disk as game/Sounds/step.wav.
TEST_F(SfxTest, DataPathsAreFoundInTheSearchRootsIgnoringCase) {
    std::string folder = Scratch("game");
    ASSERT_TRUE(audiotest::Run("mkdir -p " + folder + "/Sounds"));
    std::string wav = MakeSox("game/Sounds/step.wav", 22050, 1, "-b 16", "0.1 sine 440");
    ASSERT_FALSE(wav.empty());
    // Both root arguments point at the scratch folder.
    kav::SetupSearchRoots(folder, folder, "Kavorin", false);
    auto sfx = sound.CreateSfx();
    EXPECT_TRUE(sfx->LoadFromFile("sounds\\STEP.wav"));
    EXPECT_TRUE(sfx->IsCreated());
    auto stream = sound.CreateStream();
    EXPECT_TRUE(stream->OpenFile("SOUNDS/step.WAV", true));
    // A name that matches nothing under the roots still fails.
    EXPECT_FALSE(sound.CreateSfx()->LoadFromFile("sounds/none.wav"));
}
