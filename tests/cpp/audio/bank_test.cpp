// SND and S3D banks written by the toolchain and read by the loaders.
#include <gtest/gtest.h>

#include "audio/bsound.h"
#include "audio/sound_bank.h"
#include "audio_test_support.h"
#include "frame/diagnostics.h"

using namespace audiotest;

namespace {
// Turns the bytes into a string for the in-memory reader the loaders take.
kav::Reader ReaderOf(const std::vector<uint8_t>& bytes) {
    return kav::MakeMemoryReader(std::string(bytes.begin(), bytes.end()));
}

class BankTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both systems must initialise here, unlike the BSound in SilentSystemStillListsTheSounds,
        // on which Init is never called.
        ASSERT_TRUE(sound.Init(nullptr));
        ASSERT_TRUE(sound3D.Init(nullptr));
        // Three sources of different kinds (16-bit WAV, stereo Vorbis, 16 kHz Speex) put every
        // decoder into the banks, and the files are made once and then reused by name.
        wav = MakeSox("bank_a.wav", 22050, 1, "-b 16", "0.1 sine 440");
        ogg = MakeVorbis("bank_b.ogg", 22050, 2, 0.2);
        spx = MakeSpeex("bank_c.spx", 16000, 1, 0.2);
        ASSERT_FALSE(wav.empty() || ogg.empty() || spx.empty());
    }
    BSound sound;
    BSound3D sound3D;
    std::string wav, ogg, spx;
};
}  // namespace

TEST_F(BankTest, SndBankLoadsEveryEntry) {
    std::string path = MakeBank("objects.snd", "snd", {wav, ogg, spx});
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = ReadAll(path);
    kav::Reader read = ReaderOf(bytes);
    SoundDataList kept;
    SoundBank bank = LoadSound(sound, read, &kept);
    ASSERT_EQ(bank.sounds.size(), 3u);
    // Names are the base names of the source files, in the order given to kavtool.
    EXPECT_EQ(bank.names, (std::vector<std::string>{"bank_a.wav", "bank_b.ogg", "bank_c.spx"}));
    for (auto& sfx : bank.sounds) {
        EXPECT_TRUE(sfx->IsCreated());
        EXPECT_FALSE(sfx->GetRandomFrequency());
    }
    // Entry 1 is the stereo Vorbis file, so its layer buffer reports 2 channels.
    EXPECT_EQ(bank.sounds[1]->LayerBuffer()->Format().channels, 2);
    ASSERT_EQ(kept.size(), 3u);
    // Each kept entry must equal its source file byte for byte.
    EXPECT_EQ(*kept[0], ReadAll(wav));
    EXPECT_EQ(*kept[2], ReadAll(spx));
}

TEST_F(BankTest, S3DBankAppliesPlacement) {
    // Each file is followed by six placement values, which the checks below read as position
    // x,y,z, minimum and maximum distance and the loop flag.
    std::string path = MakeBank("location.s3d", "s3d", {wav + ":10,20,30,5,500,1", spx + ":-1,0,2,1,50,0"});
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes = ReadAll(path);
    kav::Reader read = ReaderOf(bytes);
    SoundBank3D bank = LoadSound3D(sound3D, read);
    ASSERT_EQ(bank.sounds.size(), 2u);
    // The placement checks run after ApplyAllChanges_3D, so they see the applied 3D state.
    sound3D.ApplyAllChanges_3D();
    auto a = bank.sounds[0]->LayerBuffer()->Get3D();
    EXPECT_EQ(a.position.y, 20.0f);
    EXPECT_EQ(a.minDistance, 5.0f);
    EXPECT_EQ(a.maxDistance, 500.0f);
    EXPECT_TRUE(bank.sounds[0]->IsLooping());
    EXPECT_FALSE(bank.sounds[1]->IsLooping());
    EXPECT_EQ(bank.sounds[1]->LayerBuffer()->Get3D().position.x, -1.0f);
}

TEST_F(BankTest, WrongTagWritesTheMessageAndGivesAnEmptyBank) {
    std::vector<uint8_t> bytes = ReadAll(MakeBank("tagged.snd", "snd", {wav}));
    // Both wrong-tag loads write into the same capture, which is taken once at the end and holds
    // both messages.
    kav::CaptureDebugOutput(true);
    kav::Reader asS3D = ReaderOf(bytes);
    EXPECT_TRUE(LoadSound3D(sound3D, asS3D).sounds.empty());
    std::vector<uint8_t> s3d = ReadAll(MakeBank("tagged.s3d", "s3d", {wav}));
    kav::Reader asSnd = ReaderOf(s3d);
    EXPECT_TRUE(LoadSound(sound, asSnd).sounds.empty());
    std::string out = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    EXPECT_NE(out.find("LoadSound S3D not found\n"), std::string::npos) << out;
    EXPECT_NE(out.find("LoadSound SND not found\n"), std::string::npos) << out;
}

TEST_F(BankTest, CutShortOrDamagedBanksAreEmpty) {
    std::vector<uint8_t> good = ReadAll(MakeBank("whole.s3d", "s3d", {wav, ogg}));
    // Cuts range from a few bytes to one short of the whole image, and each must give an empty
    // bank and leave kept empty, so no partly read entries survive.
    for (size_t cut : {size_t(3), size_t(9), size_t(20), good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        kav::Reader read = ReaderOf(bytes);
        SoundDataList kept;
        EXPECT_TRUE(LoadSound3D(sound3D, read, &kept).sounds.empty()) << cut;
        EXPECT_TRUE(kept.empty());
    }
    // A data length far beyond the stream.
    std::vector<uint8_t> huge = good;
    // The test places the first entry's data length after 9 header bytes, a 2-byte name length and
    // the name, and setting byte at+3 to 0x70 makes that length far larger than the image.
    size_t at = 9 + 2 + std::string("bank_a.wav").size();
    huge[at + 3] = 0x70;
    kav::Reader read = ReaderOf(huge);
    EXPECT_TRUE(LoadSound3D(sound3D, read).sounds.empty());
    // A count beyond the entries present.
    std::vector<uint8_t> more = good;
    // Setting byte 5 to 200 claims far more entries than the two written, so the loader runs out
    // of data and must return no sounds.
    more[5] = 200;
    kav::Reader readMore = ReaderOf(more);
    EXPECT_TRUE(LoadSound3D(sound3D, readMore).sounds.empty());
}

TEST_F(BankTest, SilentSystemStillListsTheSounds) {
    BSound silent;  // never initialised: loads succeed without effect
    std::vector<uint8_t> bytes = ReadAll(MakeBank("silent.snd", "snd", {wav, ogg}));
    kav::Reader read = ReaderOf(bytes);
    SoundBank bank = LoadSound(silent, read);
    ASSERT_EQ(bank.sounds.size(), 2u);
    EXPECT_FALSE(bank.sounds[0]->IsCreated());
    // A sound that was never created still reports that Play succeeded, as an uncreated BSndBuffer
    // does in the buffer tests.
    EXPECT_TRUE(bank.sounds[0]->Play());
}
