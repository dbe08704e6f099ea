// Movie playback: PlayMovie blocks the game while one movie plays in the game window. The
// player runs its own wait-and-dispatch loop, recovers the device when it is lost and sees
// every window event first through the movie hook (skip, pause, full screen / window,
// activation).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/services.h"
#include "movie/movie_graph.h"

class ZuRavave;
struct SDL_Window;
union SDL_Event;

class DkMovie : public kav::WindowEventFilter {
public:
    static constexpr int kSourceLine127 = 127;  // render failure
    static constexpr int kSourceLine140 = 140;  // interface failure

    static DkMovie& Instance();

    // Plays `path` (a full path) at width x height; the final full-screen-movie flag.
    bool Play(std::shared_ptr<ZuRavave> engine, const std::string& path, int width, int height);
    // Every window event while a movie plays; true when it consumed the event (a skip).
    bool MovieHook(const SDL_Event& event);
    bool FilterWindowEvent(const void* sdlEvent) override {
        return MovieHook(*static_cast<const SDL_Event*>(sdlEvent));
    }

    bool Playing() const { return playing_; }
    bool Paused() const { return paused_; }
    bool FullScreenMovie() const { return fullScreenMovie_; }
    movie::MovieGraph* Graph() { return graph_.get(); }

    // Test seam: called after every pass of the playback loop.
    using PassObserver = std::function<void(DkMovie&)>;
    static void SetPassObserver(PassObserver observer);

private:
    DkMovie() = default;
    int32_t QueryInterfaces();
    void RunMovie();
    bool InitVideoWindow();
    int32_t PlaceFullScreen();
    void DeviceLostWait();
    void TogglePause();
    void SwitchScreen();
    void OnActivate(bool active);
    void TidyUp(bool showWindow);

    std::shared_ptr<ZuRavave> engine_;
    SDL_Window* window_ = nullptr;
    bool fullScreenMovie_ = false;
    int savedWidth_ = 0, savedHeight_ = 0;
    int movieWidth_ = 640, movieHeight_ = 480;
    bool playing_ = false;
    bool paused_ = false;
    bool waitingForDevice_ = false;
    bool appActive_ = true;  // the last activation notice seen
    std::unique_ptr<movie::MovieGraph> graph_;
};

namespace kav {
// The script function: plays "path" (relative to the game) and returns 1 in every case.
int PlayMovie(const std::string& path);
}  // namespace kav

namespace movie {
// Test seam: the next use of the named step ("IMediaControl", "IVideoWindow", "IMediaEventEx",
// "IBasicVideo", "put_Owner", "get_MessageDrain", "put_MessageDrain", "put_FullScreenMode",
// "SetWindowForeground", "SetWindowPosition", "Pause", "Run") fails with `result`.
void InjectFailure(const std::string& step, int32_t result);
void ClearInjectedFailures();
}  // namespace movie
