// The sound systems: volumes, speaker type, the 3D listener and a device that cannot open.
#include <gtest/gtest.h>

#include "audio/audio_system.h"
#include "audio/bsnd_sfx.h"
#include "audio/bsnd_stream.h"
#include "audio/bsound.h"
#include "audio/volume_table.h"
#include "audio_test_support.h"

using namespace audiotest;

// Out-of-range volumes are clamped: -5 gives the silent end (-10000 hundredths) and 100 gives the
// full-volume end (0), the same as 0 and 63.
TEST(VolumeTable, BothDirections) {
    struct Case {
        int volume;
        int32_t hundredths;
    } forward[] = {{0, -10000}, {1, -9226}, {31, -777}, {62, -5}, {63, 0}, {-5, -10000}, {100, 0}};
    // The volume is streamed into the failure message, so a failing case names its input.
    for (const Case& c : forward) EXPECT_EQ(audio::VolumeToHundredths(c.volume), c.hundredths) << c.volume;
    // Each of the 64 entries must map back to its own index, so HundredthsToVolume inverts
    // kVolumeTable exactly on the entries.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(audio::HundredthsToVolume(audio::kVolumeTable[v]), v);
    // Between two entries the upper one is taken; above every entry 63.
    EXPECT_EQ(audio::HundredthsToVolume(-780), 31);
    // -20000 lies below entry 0 (-10000), and the lookup still answers 0 rather than failing.
    EXPECT_EQ(audio::HundredthsToVolume(-20000), 0);
    EXPECT_EQ(audio::HundredthsToVolume(5), 63);
    // Strictly rising entries make "the upper of two neighbours" well defined; a repeated value
    // would leave the inverse ambiguous.
    for (int v = 1; v < 64; ++v) EXPECT_GT(audio::kVolumeTable[v], audio::kVolumeTable[v - 1]);
}

// Init is the switch: before it there is no hardware and the effect volume reads 0, after it the
// device is live with both global volumes at 63 and headphone speakers.
TEST(BSound, InitialisedSystemKeepsVolumes) {
    BSound s;
    EXPECT_FALSE(s.IsSoundHardwarePresent());
    EXPECT_EQ(s.GetGlobalSfxVolume(), 0);  // not initialised yet
    ASSERT_TRUE(s.Init(nullptr));
    EXPECT_TRUE(s.IsSoundHardwarePresent());
    EXPECT_EQ(s.GetGlobalSfxVolume(), 63);
    EXPECT_EQ(s.GetGlobalStreamVolume(), 63);
    EXPECT_EQ(s.State()->device->GetSpeakerConfig(), sound::kSpeakerHeadphone);

    // SetMasterVolume clamps into 0..63 before writing the primary buffer: 100 becomes 63 and
    // gives 0 hundredths, while -3 becomes 0 and gives -10000.
    s.SetMasterVolume(100);
    EXPECT_EQ(s.State()->primary->GetVolume(), 0);
    EXPECT_EQ(s.GetMasterVolume(), 63);
    s.SetMasterVolume(-3);
    EXPECT_EQ(s.State()->primary->GetVolume(), -10000);
    EXPECT_EQ(s.GetMasterVolume(), 0);
    s.SetMasterVolume(40);
    EXPECT_EQ(s.GetMasterVolume(), 40);

    // The global effect and stream volumes are not clamped the way the master volume is.
    s.SetGlobalSfxVolume(80);  // stored as given
    EXPECT_EQ(s.GetGlobalSfxVolume(), 80);
    s.SetGlobalStreamVolume(12);
    EXPECT_EQ(s.GetGlobalStreamVolume(), 12);

    // Type 7 and type -1 are not among the named types, and both end at the surround config.
    struct Speaker {
        int type;
        uint32_t config;
    } speakers[] = {{SPEAKER_MONO, sound::kSpeakerMono}, {SPEAKER_SURROUND, sound::kSpeakerSurround},
                    {7, sound::kSpeakerSurround}, {-1, sound::kSpeakerSurround},
                    {SPEAKER_STEREO, sound::kSpeakerStereo}, {SPEAKER_QUADS, sound::kSpeakerQuad},
                    {SPEAKER_HEADPHONE, sound::kSpeakerHeadphone}};
    // The types are applied one after another on the same system, ending with headphone, the
    // config Init chose.
    for (const Speaker& sp : speakers) {
        s.SetSpeakerType(sp.type);
        EXPECT_EQ(s.State()->device->GetSpeakerConfig(), sp.config) << sp.type;
    }
}

// A device name that does not exist makes Init fail. The override is cleared straight after, so
// later tests open the default device again.
TEST(BSound, MissingDeviceGivesASilentSystem) {
    audio::SetOutputDeviceForTesting("no such output device");
    BSound s;
    EXPECT_FALSE(s.Init(nullptr));
    audio::SetOutputDeviceForTesting(nullptr);
    EXPECT_FALSE(s.IsSoundHardwarePresent());
    // With no device, the setters are accepted but change nothing, so both volumes still read 0.
    s.SetMasterVolume(10);
    EXPECT_EQ(s.GetMasterVolume(), 0);
    s.SetGlobalSfxVolume(10);
    EXPECT_EQ(s.GetGlobalSfxVolume(), 0);

    std::string wav = MakeSox("silent.wav", 22050, 1, "-b 16", "0.1 sine 440");
    auto sfx = s.CreateSfx();
    // A silent system's effect reports success on load without reading anything, yet it is never
    // created, never plays and has no length.
    EXPECT_TRUE(sfx->LoadFromFile(wav));
    EXPECT_TRUE(sfx->LoadFromFile("/no/such/file.wav"));  // nothing is even looked at
    EXPECT_TRUE(sfx->Play());
    EXPECT_FALSE(sfx->IsPlaying());
    EXPECT_EQ(sfx->GetTimeLength(), 0);
    EXPECT_FALSE(sfx->IsCreated());
    SoundFormat f;
    // CreateBuffer is the one effect call that reports failure here.
    EXPECT_FALSE(sfx->CreateBuffer(f, 1000, false));
    auto stream = s.CreateStream();
    // Streams behave the same way: open and play succeed, no temporary copy is made even with the
    // copy flag set, and nothing plays.
    EXPECT_TRUE(stream->OpenFile(wav, true));
    EXPECT_TRUE(stream->TemporaryCopy().empty());
    EXPECT_TRUE(stream->Play(0.0f));
    EXPECT_FALSE(stream->IsPlaying());
}

TEST(BSound3D, ListenerSettingsWaitForApplyAllChanges) {
    BSound3D s;
    EXPECT_FALSE(s.Using3D());
    // This call must return without effect, as the zero position read after Init shows.
    s.SetListenerPosition_3D(1, 2, 3);  // no listener yet: nothing
    ASSERT_TRUE(s.Init(nullptr));
    EXPECT_TRUE(s.Using3D());
    // Init commits a default listener at the origin, facing +z with +y up, with doppler 0 and
    // rolloff 1.
    auto committed = s.State()->device->ListenerSettings();
    EXPECT_EQ(committed.position.x, 0.0f);
    EXPECT_EQ(committed.front.z, 1.0f);
    EXPECT_EQ(committed.top.y, 1.0f);
    EXPECT_EQ(committed.doppler, 0.0f);
    EXPECT_EQ(committed.rolloff, 1.0f);

    s.SetListenerPosition_3D(10, 20, 30);
    s.SetListenerOrientation_3D(1, 0, 0, 0, 0, 1);
    s.SetListenerVelocity_3D(4, 5, 6);
    s.SetDoppler_3D(true);
    s.SetDistanceFactor_3D(0.5f);
    // Setters only stage values, and nothing reaches the device until ApplyAllChanges_3D.
    EXPECT_EQ(s.State()->device->ListenerSettings().position.x, 0.0f);
    s.ApplyAllChanges_3D();
    committed = s.State()->device->ListenerSettings();
    EXPECT_EQ(committed.position.z, 30.0f);
    EXPECT_EQ(committed.front.x, 1.0f);
    EXPECT_EQ(committed.top.z, 1.0f);
    EXPECT_EQ(committed.velocity.y, 5.0f);
    // Doppler true commits as a factor of 1.0, and false as 0.0.
    EXPECT_EQ(committed.doppler, 1.0f);
    EXPECT_EQ(committed.distanceFactor, 0.5f);
    s.SetDoppler_3D(false);
    s.ApplyAllChanges_3D();
    EXPECT_EQ(s.State()->device->ListenerSettings().doppler, 0.0f);

    // The defaults are a minimum distance of 160, a maximum of 2000 and the normal sound type.
    EXPECT_EQ(s.GetMaxDistance_3D(), 2000.0f);
    EXPECT_EQ(s.GetMinDistance_3D(), 160.0f);
    EXPECT_EQ(s.GetSoundType_3D(), ST3D_NORMAL);
}

// The sound type is stored at once, but the device's HRTF state follows it only when a new buffer
// is made: medium and enhanced turn HRTF on, normal turns it off.
TEST(BSound3D, SoundTypeChoosesHrtfForLaterBuffers) {
    BSound3D s;
    ASSERT_TRUE(s.Init(nullptr));
    std::string wav = MakeSox("mono3d.wav", 22050, 1, "-b 16", "0.1 sine 440");
    struct Case {
        int type;
        bool hrtf;
    } cases[] = {{ST3D_MEDIUM, true}, {ST3D_NORMAL, false}, {ST3D_ENHANCED, true}, {ST3D_NORMAL, false}};
    for (const Case& c : cases) {
        s.SetSoundType_3D(c.type);
        EXPECT_EQ(s.GetSoundType_3D(), c.type);
        // The cases alternate, so before each buffer the device still holds the state left by the
        // previous case (or its starting state, HRTF off), the opposite of this one.
        EXPECT_EQ(s.State()->device->HrtfActive(), !c.hrtf) << "changed before a buffer was made";
        auto sfx = s.CreateSfx3D();
        ASSERT_TRUE(sfx->LoadFromFile(wav));
        EXPECT_EQ(s.State()->device->HrtfActive(), c.hrtf) << c.type;
        EXPECT_TRUE(sfx->Play());
    }
}

// The systems are process-wide: none exists before CreateSoundSystems and none after
// DestroySoundSystems, so this test needs no other test to have left them created.
TEST(AudioSystem, CreatesBothSystemsAndTakesThemDown) {
    EXPECT_EQ(kav::GetBSound(), nullptr);
    kav::CreateSoundSystems(nullptr);
    ASSERT_NE(kav::GetBSound(), nullptr);
    ASSERT_NE(kav::GetBSound3D(), nullptr);
    EXPECT_TRUE(kav::GetBSound()->IsSoundHardwarePresent());
    EXPECT_TRUE(kav::GetBSound3D()->Using3D());
    // An effect that outlives its system falls silent instead of touching freed state.
    std::string wav = MakeSox("outlive.wav", 22050, 1, "-b 16", "0.1 sine 440");
    auto sfx = kav::GetBSound()->CreateSfx();
    ASSERT_TRUE(sfx->LoadFromFile(wav));
    kav::DestroySoundSystems();
    EXPECT_EQ(kav::GetBSound(), nullptr);
    // The surviving effect reports a max volume of 0 and not playing, and Play must simply return.
    EXPECT_EQ(sfx->GetMaxVolume(), 0);
    EXPECT_FALSE(sfx->IsPlaying());
    sfx->Play();
}
