// The playback graph of one movie: a decoding thread that reads the file ahead into a short
// picture queue and into the sound output, and, on the player's thread, the presentation of
// each picture when the playback clock reaches it. Its operations follow the media control,
// media event and video window interfaces the player was written against.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "movie/movie_audio.h"
#include "movie/movie_source.h"
#include "movie/video_renderer.h"

namespace movie {

inline constexpr long EC_COMPLETE = 1;
inline constexpr long EC_VIDEO_SIZE_CHANGED = 10;
inline constexpr long EC_QUALITY_CHANGE = 11;

class MovieGraph {
public:
    MovieGraph(gfx::Device* device, SDL_Window* window);
    ~MovieGraph();
    MovieGraph(const MovieGraph&) = delete;
    MovieGraph& operator=(const MovieGraph&) = delete;

    // Opens the file and builds the decoding chain; an error code when it cannot.
    int32_t RenderFile(const std::string& path);

    // Media control.
    int32_t Run();
    int32_t Pause();

    // Media events: waits up to timeoutMs for the next event, showing the pictures that fall
    // due meanwhile. False when none came.
    bool GetEvent(long* code, uint32_t timeoutMs);

    // Video window.
    int32_t SetWindowPosition(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t GetWidth(long* width) const;
    int32_t GetHeight(long* height) const;

    // Observation (tests and benchmarks).
    double Position();
    uint64_t FramesShown() const { return framesShown_; }
    bool HasSoundOutput() const { return audio_ != nullptr; }

private:
    static constexpr size_t kPictureQueue = 8;

    void DecodeLoop();
    bool PushPicture(VideoFrame&& frame);
    bool PushSound(const AudioChunk& chunk);
    void WaitDecoder(std::unique_lock<std::mutex>& lock);
    void PresentDue();
    bool CompleteLocked();

    std::unique_ptr<MovieSource> source_;
    std::unique_ptr<MovieAudioOut> audio_;
    std::unique_ptr<PlaybackClock> clock_;
    VideoRenderer renderer_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<VideoFrame> pictures_;
    std::deque<long> events_;
    bool decodeEnded_ = false;
    bool completeSent_ = false;
    bool repaint_ = false;
    double videoEnd_ = 0, soundEnd_ = 0;
    std::atomic<bool> stop_{false};
    std::thread decoder_;
    uint64_t framesShown_ = 0;
};

}  // namespace movie
