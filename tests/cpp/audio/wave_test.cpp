// What is heard: OpenAL Soft's wave writer records the mixed output of this process, and the
// tests read the recording back. Every test opens the device, plays, and closes it again,
// which completes the recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/bsnd_sfx.h"
#include "audio/bsnd_stream.h"
#include "audio/bsound.h"
#include "audio_test_support.h"

using namespace audiotest;

namespace {

std::string Recording() { return Scratch("mixed.wav"); }

// The wave driver must be chosen before OpenAL reads its configuration (at the first call).
const bool g_waveDriver = [] {
    std::string conf = Scratch("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                           "frequency = 44100\n[wave]\nfile = "
                        << Recording() << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    return true;
}();

struct Mixed {
    std::vector<int16_t> left, right;
};

Mixed ReadRecording() {
    std::vector<int16_t> all = SoxDecode(Recording());
    Mixed m;
    for (size_t i = 0; i + 1 < all.size(); i += 2) {
        m.left.push_back(all[i]);
        m.right.push_back(all[i + 1]);
    }
    return m;
}

int Peak(const std::vector<int16_t>& v, size_t begin, size_t end) {
    int peak = 0;
    for (size_t i = begin; i < end && i < v.size(); ++i) peak = std::max(peak, std::abs(int(v[i])));
    return peak;
}

struct Burst {
    size_t begin, end;  // frames
    int peak;
};

// Runs of sound separated by at least `quiet` frames of silence.
std::vector<Burst> Bursts(const std::vector<int16_t>& v, int threshold = 200, size_t quiet = 2205) {
    std::vector<Burst> bursts;
    size_t lastLoud = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        int a = std::abs(int(v[i]));
        if (a < threshold) continue;
        if (bursts.empty() || i - lastLoud > quiet) bursts.push_back({i, i + 1, 0});
        bursts.back().end = i + 1;
        bursts.back().peak = std::max(bursts.back().peak, a);
        lastLoud = i;
    }
    return bursts;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class WaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(g_waveDriver); }
};

}  // namespace

TEST_F(WaveTest, EffectIsHeardAtTheLevelItsVolumeAsksFor) {
    // A stereo tone at half scale plays at full volume under the mix's 3 dB of headroom.
    std::string tone = MakeSox("level.wav", 44100, 2, "-b 16", "0.25 sine 1000 vol 0.5");
    {
        BSound sound;
        ASSERT_TRUE(sound.Init(nullptr));
        auto sfx = sound.CreateSfx();
        ASSERT_TRUE(sfx->LoadFromFile(tone));
        sfx->SetRandomFrequency(false);
        const int volumes[] = {63, 31, 45};
        for (int v : volumes) {
            sfx->SetVolume(v);
            ASSERT_TRUE(sfx->Play());
            Sleep(400);
        }
        sound.SetMasterVolume(31);  // the master volume scales the same way
        sfx->SetVolume(63);
        ASSERT_TRUE(sfx->Play());
        Sleep(400);
    }
    std::vector<Burst> bursts = Bursts(ReadRecording().left);
    ASSERT_EQ(bursts.size(), 4u);
    const double half = 0.5 * std::pow(10.0, -3.0 / 20.0);
    const double expected[] = {half, half * std::pow(10.0, -777 / 2000.0), half * std::pow(10.0, -209 / 2000.0),
                               half * std::pow(10.0, -777 / 2000.0)};
    for (size_t i = 0; i < 4; ++i) {
        double level = bursts[i].peak / 32768.0;
        EXPECT_NEAR(level, expected[i], expected[i] * 0.04) << "burst " << i;
        EXPECT_NEAR(double(bursts[i].end - bursts[i].begin) / 44100.0, 0.25, 0.01) << "burst " << i;
    }
}

TEST_F(WaveTest, PauseStopsTheSoundAndExtendsIsPlaying) {
    std::string tone = MakeSox("pause.wav", 44100, 2, "-b 16", "0.4 sine 700 vol 0.5");
    bool playingDuringPause = false, playingAfterResume = false;
    {
        BSound sound;
        ASSERT_TRUE(sound.Init(nullptr));
        auto sfx = sound.CreateSfx();
        ASSERT_TRUE(sfx->LoadFromFile(tone));
        sfx->SetRandomFrequency(false);
        ASSERT_TRUE(sfx->Play());
        Sleep(150);
        sfx->Pause(true);
        Sleep(500);
        playingDuringPause = sfx->IsPlaying();  // 0.65 s after Play, past its 0.4 s
        sfx->Pause(false);
        Sleep(50);
        playingAfterResume = sfx->IsPlaying();
        Sleep(500);
        EXPECT_FALSE(sfx->IsPlaying());
    }
    EXPECT_TRUE(playingDuringPause);
    EXPECT_TRUE(playingAfterResume);
    std::vector<Burst> bursts = Bursts(ReadRecording().left);
    ASSERT_EQ(bursts.size(), 2u);
    double heard = double(bursts[0].end - bursts[0].begin + bursts[1].end - bursts[1].begin) / 44100.0;
    double gap = double(bursts[1].begin - bursts[0].end) / 44100.0;
    EXPECT_NEAR(heard, 0.4, 0.02);
    EXPECT_GT(gap, 0.4);
}

TEST_F(WaveTest, LoopingStreamWrapsWithoutAGap) {
    // 110 whole periods of 441 Hz, so the looped file is one unbroken sine.
    std::string tone = MakeSox("loop.wav", 44100, 2, "-b 16", "11000s sine 441 vol 0.5");
    {
        BSound sound;
        ASSERT_TRUE(sound.Init(nullptr));
        auto stream = sound.CreateStream();
        ASSERT_TRUE(stream->OpenFile(tone, false));
        stream->SetLoop(true);
        ASSERT_TRUE(stream->Play(0.0f));
        Sleep(2600);  // past the end of the two-second buffer
        EXPECT_TRUE(stream->IsPlaying());
        stream->Stop();
    }
    std::vector<int16_t> left = ReadRecording().left;
    std::vector<Burst> bursts = Bursts(left, 200, 50);
    ASSERT_EQ(bursts.size(), 1u) << "the sound broke off";
    const Burst& b = bursts[0];
    EXPECT_GT(double(b.end - b.begin) / 44100.0, 2.3);
    // A sine satisfies x[n] = 2 cos(w) x[n-1] - x[n-2]; any gap or jump breaks it.
    const double c = 2.0 * std::cos(2.0 * M_PI * 441.0 / 44100.0);
    double worst = 0;
    size_t worstAt = 0;
    for (size_t n = b.begin + 200; n + 200 < b.end; ++n) {
        double residual = std::abs(left[n] - c * left[n - 1] + left[n - 2]);
        if (residual > worst) {
            worst = residual;
            worstAt = n;
        }
    }
    EXPECT_LT(worst, 100.0) << "at " << double(worstAt) / 44100.0 << " s";
}

TEST_F(WaveTest, NonLoopingStreamPlaysItsDataThenEnds) {
    std::string tone = MakeSox("once.wav", 44100, 2, "-b 16", "0.5 sine 500 vol 0.5");
    {
        BSound sound;
        ASSERT_TRUE(sound.Init(nullptr));
        auto stream = sound.CreateStream();
        ASSERT_TRUE(stream->OpenFile(tone, false));
        ASSERT_TRUE(stream->Play(0.0f));
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (stream->IsPlaying() && std::chrono::steady_clock::now() < limit) Sleep(20);
        EXPECT_FALSE(stream->IsPlaying());
        EXPECT_TRUE(stream->WorkerFinished());
        Sleep(300);
    }
    std::vector<Burst> bursts = Bursts(ReadRecording().left);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_NEAR(double(bursts[0].end - bursts[0].begin) / 44100.0, 0.5, 0.01);
}

TEST_F(WaveTest, ThreeDEffectFollowsDistanceAndSide) {
    std::string tone = MakeSox("spatial.wav", 44100, 1, "-b 16", "0.2 sine 600 vol 0.5");
    {
        BSound3D sound;
        ASSERT_TRUE(sound.Init(nullptr));
        sound.SetMinDistance_3D(100.0f);
        sound.SetMaxDistance_3D(1000.0f);
        auto sfx = sound.CreateSfx3D();
        ASSERT_TRUE(sfx->LoadFromFile(tone));
        sfx->SetRandomFrequency(false);
        const float places[][3] = {{0, 0, 100}, {0, 0, 200}, {0, 0, 1500}, {300, 0, 0}};
        for (const auto& p : places) {
            sfx->SetPosition_3D(p[0], p[1], p[2]);
            sound.ApplyAllChanges_3D();
            ASSERT_TRUE(sfx->Play());
            Sleep(350);
        }
        // Changed but not applied: the effect stays where it was.
        sfx->SetPosition_3D(-300, 0, 0);
        ASSERT_TRUE(sfx->Play());
        Sleep(350);
        // Facing +x with +y up, +z lies to the left (left-handed coordinates).
        sound.SetListenerOrientation_3D(1, 0, 0, 0, 1, 0);
        sfx->SetPosition_3D(0, 0, 300);
        sound.ApplyAllChanges_3D();
        ASSERT_TRUE(sfx->Play());
        Sleep(350);
    }
    Mixed m = ReadRecording();
    std::vector<int16_t> louder(m.left.size());
    for (size_t i = 0; i < louder.size(); ++i)
        louder[i] = std::max(std::abs(int(m.left[i])), std::abs(int(m.right[i]))) > 100 ? 1000 : 0;
    // In front at the minimum distance, at twice it, beyond the maximum (muted), to the right twice, to the left of a turned listener.
    std::vector<Burst> bursts = Bursts(louder, 100);
    ASSERT_EQ(bursts.size(), 5u) << "the effect beyond its maximum distance must be muted";
    double near = Peak(m.left, bursts[0].begin, bursts[0].end);
    double far = Peak(m.left, bursts[1].begin, bursts[1].end);
    EXPECT_NEAR(far / near, 0.5, 0.03);
    EXPECT_NEAR(Peak(m.right, bursts[0].begin, bursts[0].end), near, near * 0.03);  // centred
    EXPECT_GT(bursts[2].begin - bursts[1].end, size_t(0.4 * 44100));                // the muted play
    for (int i = 2; i < 4; ++i) {
        double l = Peak(m.left, bursts[i].begin, bursts[i].end);
        double r = Peak(m.right, bursts[i].begin, bursts[i].end);
        EXPECT_GT(r, 1.5 * l) << "burst " << i;
    }
    EXPECT_GT(Peak(m.left, bursts[4].begin, bursts[4].end), 1.5 * Peak(m.right, bursts[4].begin, bursts[4].end));
}
