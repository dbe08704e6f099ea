// The movie's sound output and the playback clock that the pictures follow.
//
// When the movie has sound, the clock is the sound output's play position, so pictures stay in
// step with what is heard; otherwise it is the system clock, stopped while paused.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace movie {

// Where the movie's PCM goes. Written from the decoding thread, read from the player's thread.
class MovieAudioOut {
public:
    virtual ~MovieAudioOut() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;  // keeps the position, as a pause does
    // Places 16-bit interleaved frames that start at media time `pts` (seconds). Returns how
    // many frames it took (late ones are dropped and count as taken); fewer than given when the
    // output is full, so the caller retries later.
    virtual size_t Write(double pts, const int16_t* samples, size_t frames) = 0;
    // Keeps silence ahead of the play position, so a late decoder is heard as a gap.
    virtual void KeepAhead() = 0;
    // Media seconds heard so far, and up to where the written sound reaches.
    virtual double PlayedSeconds() = 0;
    virtual double WrittenSeconds() = 0;
};

// The output over the engine's sound layer (a cyclic streaming buffer). Null when there is no
// sound device.
std::unique_ptr<MovieAudioOut> CreateSoundLayerAudioOut(uint32_t rate, uint16_t channels);

class PlaybackClock {
public:
    explicit PlaybackClock(MovieAudioOut* audio) : audio_(audio) {}
    double Now();
    void Start();
    void Stop();
    bool Running() const { return running_; }

private:
    using Steady = std::chrono::steady_clock;
    MovieAudioOut* audio_;
    bool running_ = false;
    double stoppedAt_ = 0;       // system clock: media time while stopped
    Steady::time_point origin_;  // system clock: when media time 0 would have been
};

}  // namespace movie
