// A sound that records what the animation manager asks of it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "anim/anim_sound.h"

// Test double for AnimSound: each override only stores its argument or bumps a counter, so a test
// can read back afterwards what was asked of it.
struct RecordingSound : AnimSound {
    explicit RecordingSound(std::string n = "") : name(std::move(n)) {}
    void SetLoop(bool l) override { loop = l; }
    bool Play() override {
        ++plays;
        playing = true;
        // Play counts the call and marks the sound playing even when refuse is set; refuse only
        // changes the returned value.
        return !refuse;
    }
    void Stop() override {
        ++stops;
        playing = false;
    }
    bool IsPlaying() override { return playing; }
    void SetVolume(int v) override { volume = v; }
    void Pause(bool p) override { paused = p; }

    std::string name;
    bool loop = false, playing = false, paused = false, refuse = false;
    // volume starts at -1, so a test can tell that SetVolume was never called apart from a call
    // with 0.
    int plays = 0, stops = 0, volume = -1;
};

inline std::vector<std::shared_ptr<RecordingSound>> MakeSounds(int n) {
    std::vector<std::shared_ptr<RecordingSound>> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_shared<RecordingSound>("s" + std::to_string(i)));
    return v;
}

inline std::vector<AnimSoundPtr> AsBank(const std::vector<std::shared_ptr<RecordingSound>>& v) {
    // The bank shares ownership with the caller's vector, so the test reads the recorded fields of
    // the very objects in the bank.
    return {v.begin(), v.end()};
}
