/*
 * Plays one movie inside the game window through a movie::MovieGraph while the engine is in movie
 * mode. kav::PlayMovie calls the filter library's register entry, saves the game's size and calls
 * Play. Play may switch to the movie's mode, renders the file and queries interfaces. RunMovie
 * then sets up the video window, runs the graph and loops over graph events, device checks and
 * window-event dispatch until completion or Escape. MovieHook turns keys and focus changes into
 * pause, screen switches and stop. Named steps go through Step, so tests can make any of them
 * fail.
 */
#include "movie/dk_movie.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <map>

#include "frame/diagnostics.h"
#include "core/services.h"
#include "input/input.h"
#include "movie/filter_registration.h"
#include "platform/message_box.h"
#include "render/zuravave.h"
#include "resources/search_roots.h"

namespace movie {
namespace {
// Failures keyed by step name. Each one is consumed by the first Step call with that name.
std::map<std::string, int32_t> g_injected;
}

void InjectFailure(const std::string& step, int32_t result) { g_injected[step] = result; }
void ClearInjectedFailures() { g_injected.clear(); }

// The result of a step of the stand-in graph: its own, unless a test injected a failure.
static int32_t Step(const std::string& name, int32_t result = kOk) {
    auto it = g_injected.find(name);
    if (it == g_injected.end()) return result;
    int32_t injected = it->second;
    // Erasing the entry makes an injected failure one-shot, so a later use of the same step sees
    // its own result again.
    g_injected.erase(it);
    return injected;
}

// Negative results count as failures, and zero and positive ones as success.
static bool Failed(int32_t r) { return r < 0; }

}  // namespace movie

namespace {

constexpr const char* kSource = ".\\DkMovie";
constexpr const char* kBoxTitle = "Play movie Error";

// Empty until a test sets it; RunMovie calls it only when it is set.
DkMovie::PassObserver g_passObserver;

void ErrorBox(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ErrorBox(const char* fmt, ...) {
    // vsnprintf truncates longer messages to 1023 characters plus the terminator.
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    platform::ShowMessageBox(kBoxTitle, text, platform::BoxIcon::Error, platform::BoxButtons::Ok);
}

// Reinterprets the signed result as its 32-bit pattern for %08lx. For example, -1 prints as
// ffffffff.
unsigned long Code(int32_t r) { return static_cast<unsigned long>(static_cast<uint32_t>(r)); }

// The error-string name of a result, empty when it has none (at most 127 characters).
std::string ResultText(int32_t r) {
    std::string name = gfx::ResultName(r);
    if (name.rfind("0x", 0) == 0) name.clear();
    return name.substr(0, 127);
}

}  // namespace

using movie::Failed;
using movie::Step;

DkMovie& DkMovie::Instance() {
    static DkMovie movie;
    return movie;
}

void DkMovie::SetPassObserver(PassObserver observer) { g_passObserver = std::move(observer); }

bool DkMovie::Play(std::shared_ptr<ZuRavave> engine, const std::string& path, int width, int height) {
    engine_ = std::move(engine);
    window_ = kav::Services().window;
    fullScreenMovie_ = !engine_->IsWindowed();
    // The saved size is what windowed placement and SwitchScreen return to. The movie size is used
    // for full-screen placement and for device recovery.
    savedWidth_ = engine_->CurrentSettings().width;
    savedHeight_ = engine_->CurrentSettings().height;
    movieWidth_ = width;
    movieHeight_ = height;
    // A full-screen game switches the display mode to the movie size before the graph is built.
    if (fullScreenMovie_) engine_->SetMode(uint32_t(width), uint32_t(height), gfx::FMT_X8R8G8B8, false);

    graph_ = std::make_unique<movie::MovieGraph>(engine_->GetDevice(), window_);
    // Registers this player in the shared services. TidyUp clears the entry on every return path
    // below.
    kav::Services().movie = this;
    int32_t r = graph_->RenderFile(path);
    if (Failed(r)) {
        // Failure paths clean up without showing the window, then report the error.
        TidyUp(false);
        ErrorBox("Failed(0x%08lx) %s line %d (%s)!\r\n", Code(r), kSource, kSourceLine127, path.c_str());
        return false;
    }
    r = QueryInterfaces();
    if (Failed(r)) {
        TidyUp(false);
        ErrorBox("Failed(0x%08lx) %s line %d (%s)!\r\n", Code(r), kSource, kSourceLine140, path.c_str());
        return false;
    }
    RunMovie();
    TidyUp(true);
    // Reports whether playback ended in full screen, which F5 may have changed during the movie.
    return fullScreenMovie_;
}

// The graph answers for all of its interfaces itself; the queries remain as steps that can fail.
int32_t DkMovie::QueryInterfaces() {
    static const struct {
        const char* name;
        const char* text;
    } kQueries[] = {
        {"IMediaControl", "FAILED(hr=0x%x) in pGB->QueryInterface(IID_IMediaControl, (void **)&pMC)\n"},
        {"IVideoWindow", "FAILED(hr=0x%x) in pGB->QueryInterface(IID_IVideoWindow, (void **)&pVW)\n"},
        {"IMediaEventEx", "FAILED(hr=0x%x) in pGB->QueryInterface(IID_IMediaEventEx, (void **)&pME)\n"},
        {"IBasicVideo", "FAILED(hr=0x%x) in pGB->QueryInterface(IID_IBasicVideo, (void **)&pBV)\n"},
    };
    // Stops at the first failing query, reports it with that query's own message and returns its
    // result to Play.
    for (const auto& q : kQueries) {
        int32_t r = Step(q.name);
        if (Failed(r)) {
            ErrorBox(q.text, unsigned(r));
            return r;
        }
    }
    // A windowed movie starts over the game window's client area at the game's resolution.
    if (!fullScreenMovie_) graph_->SetWindowPosition(0, 0, kav::Services().resX, kav::Services().resY);
    return movie::kOk;
}

bool DkMovie::InitVideoWindow() {
    // Failing to set the owner aborts. The later kSteps only report and stop their loop, and
    // placement still runs after them.
    int32_t r = Step("put_Owner");
    if (Failed(r)) {
        platform::ShowMessageBox("Error pVW->put_Owner - InitVideoWindow", ResultText(r), platform::BoxIcon::Error);
        return false;
    }
    // Input over the video reaches the game window: there is no separate video window here,
    // so draining messages and leaving the video's own full-screen mode are steps that only
    // report failure.
    static const struct {
        const char* name;
        const char* text;
    } kSteps[] = {
        {"get_MessageDrain", "FAILED(hr=0x%x) in pVW->get_MessageDrain((OAHWND *) &hDrain)\n"},
        {"put_MessageDrain", "FAILED(hr=0x%x) in pVW->put_MessageDrain((OAHWND) g_hwndParent)\n"},
        {"put_FullScreenMode", "FAILED(hr=0x%x) in pVW->put_FullScreenMode(OAFALSE)\n"},
        {"SetWindowForeground", "FAILED(hr=0x%x) in pVW->SetWindowForeground(0)\n"},
    };
    for (const auto& s : kSteps) {
        r = Step(s.name);
        if (Failed(r)) {
            ErrorBox(s.text, unsigned(r));
            break;
        }
    }
    // Full screen places the video at the movie size, and windowed places it at the saved game
    // size.
    if (fullScreenMovie_) {
        r = PlaceFullScreen();
    } else {
        // The graph call runs either way. Step returns its result unless a failure was injected.
        r = Step("SetWindowPosition", graph_->SetWindowPosition(0, 0, savedWidth_, savedHeight_));
        fullScreenMovie_ = false;
    }
    if (Failed(r)) {
        ErrorBox("Failed(%08lx) to set fullscreen %s line %d!\r\n", Code(r), kSource, 406);
        return false;
    }
    return true;
}

int32_t DkMovie::PlaceFullScreen() {
    int32_t r = Step("SetWindowPosition", graph_->SetWindowPosition(0, 0, movieWidth_, movieHeight_));
    if (Failed(r)) {
        ErrorBox("FAILED(hr=0x%x) in pVW->SetWindowPosition(0, 0, resFullScreenSizeX, resFullScreenSizeY)\n",
                 unsigned(r));
        return r;
    }
    // Showing and raising the window brings the full-screen video to the front.
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    fullScreenMovie_ = true;
    return r;
}

void DkMovie::RunMovie() {
    if (!InitVideoWindow()) return;
    // Pause and Run are separate steps that can fail. Either failure returns before the loop, and
    // Play then tidies up.
    int32_t r = Step("Pause", graph_->Pause());
    if (Failed(r)) {
        ErrorBox("Failed(%08lx) to set pause %s line %d!\r\n", Code(r), kSource, 414);
        return;
    }
    r = Step("Run", graph_->Run());
    if (Failed(r)) {
        ErrorBox("Failed(%08lx) to set run %s line %d!\r\n", Code(r), kSource, 422);
        return;
    }
    // playing_ is set only once the graph runs, so MovieHook ignores events until this point.
    playing_ = true;
    paused_ = false;
    appActive_ = true;
    if (engine_->IsWindowed()) SDL_RaiseWindow(window_);

    gfx::Device* device = engine_->GetDevice();
    while (playing_) {
        long code = 0;
        // GetEvent is given 200 as its wait. When it reports no event, the loop still checks the
        // device and pumps window events.
        if (graph_->GetEvent(&code, 200)) {
            if (code == movie::EC_COMPLETE) {
                playing_ = false;
            } else if (code == movie::EC_QUALITY_CHANGE) {
                long w = 0, h = 0;
                graph_->GetWidth(&w);
                graph_->GetHeight(&h);
                // A quality change resizes the video to the size the graph reports.
                graph_->SetWindowPosition(0, 0, int32_t(w), int32_t(h));
            }
        }
        // A lost device pauses playback until the engine recovers it.
        if (gfx::Failed(device->TestCooperativeLevel())) DeviceLostWait();
        SDL_Event event;
        while (SDL_PollEvent(&event)) kav::DispatchWindowEvent(&event);
        if (g_passObserver) g_passObserver(*this);
    }
}

void DkMovie::DeviceLostWait() {
    // While this flag is set, MovieHook ignores keys and focus changes, so neither can switch
    // modes during recovery.
    waitingForDevice_ = true;
    graph_->Pause();
    // The callback resets the movie's mode and reports success once the device cooperates again.
    // The last argument, !fullScreenMovie_, selects windowed mode.
    engine_->WaitForDevice([this] {
        engine_->SetMode(uint32_t(movieWidth_), uint32_t(movieHeight_), gfx::FMT_X8R8G8B8, !fullScreenMovie_);
        return !gfx::Failed(engine_->GetDevice()->TestCooperativeLevel());
    });
    waitingForDevice_ = false;
    graph_->Run();
}

bool DkMovie::MovieHook(const SDL_Event& event) {
    if (!playing_ || !graph_) return false;
    // Only key-up events count, so a key held down toggles pause once.
    if (event.type == SDL_KEYUP && !waitingForDevice_) {
        switch (event.key.keysym.sym) {
            case SDLK_ESCAPE:
                playing_ = false;
                // Escape is the only key reported as consumed. The pause and screen keys let the
                // event go on.
                return true;
            case SDLK_p:
            case SDLK_F1:
                TogglePause();
                break;
            case SDLK_F5:
                SwitchScreen();
                break;
            default:
                break;
        }
    } else if (event.type == SDL_WINDOWEVENT && !waitingForDevice_) {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) OnActivate(false);
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) OnActivate(true);
    }
    return false;
}

void DkMovie::TogglePause() {
    if (paused_) {
        graph_->Run();
        paused_ = false;
    } else {
        graph_->Pause();
        paused_ = true;
    }
}

void DkMovie::SwitchScreen() {
    graph_->Pause();
    if (fullScreenMovie_) {
        fullScreenMovie_ = false;
        // Leaving full screen uses the engine's SwitchMode, then restores the saved game size for
        // both the window and the video.
        engine_->SwitchMode();
        SDL_SetWindowSize(window_, savedWidth_, savedHeight_);  // keeps the top-left corner
        graph_->SetWindowPosition(0, 0, savedWidth_, savedHeight_);
    } else {
        fullScreenMovie_ = true;
        // The windowed argument is the opposite of the engine's current state, so a windowed
        // engine goes full screen at the movie size.
        engine_->SetMode(uint32_t(movieWidth_), uint32_t(movieHeight_), gfx::FMT_X8R8G8B8, !engine_->IsWindowed());
        PlaceFullScreen();
    }
    graph_->Run();
}

void DkMovie::OnActivate(bool active) {
    // The window system may repeat a focus notice (raising an active window does); only a
    // change of activation counts, or every repeat would reset the device again.
    if (active == appActive_) return;
    appActive_ = active;
    // Losing focus pauses the graph without changing paused_.
    if (!active) {
        graph_->Pause();
        return;
    }
    // A full-screen engine re-places the video and resets the movie mode before resuming.
    if (!engine_->IsWindowed()) {
        PlaceFullScreen();
        engine_->SetMode(uint32_t(movieWidth_), uint32_t(movieHeight_), gfx::FMT_X8R8G8B8, false);
    }
    graph_->Run();
}

void DkMovie::TidyUp(bool showWindow) {
    // Clears the services entry only when it still points at this player.
    if (kav::Services().movie == this) kav::Services().movie = nullptr;
    playing_ = false;
    paused_ = false;
    // Dropping the graph and the engine reference ends playback. window_ is kept for the
    // showWindow step.
    graph_.reset();
    engine_.reset();
    if (showWindow && window_) SDL_ShowWindow(window_);
}

namespace kav {

int PlayMovie(const std::string& path) {
    // Keys queued before the movie are discarded here, and the second clear below discards those
    // from during it.
    KeyQueueClear();
    movie::CallFilterEntry(movie::kFilterLibrary, "DllRegisterServer");
    std::shared_ptr<ZuRavave> engine = Services().engine;
    if (!engine) return 1;  // no engine before Init: nothing can be shown
    // The game's size is read before movie mode so that it can be restored afterwards.
    const int width = engine->CurrentSettings().width, height = engine->CurrentSettings().height;
    engine->SetMovieMode(true);
    // An unresolved path is passed on as an empty string.
    std::string full = ResolvePath(path, true).value_or(std::string());
    // The movie always plays at 640x480, and Play's result is ignored.
    DkMovie::Instance().Play(engine, full, 640, 480);
    engine->SetMovieMode(false);
    // Restores the saved size in R5G6B5, keeping the engine's current windowed state.
    engine->SetMode(uint32_t(width), uint32_t(height), gfx::FMT_R5G6B5, engine->IsWindowed());
    movie::CallFilterEntry(movie::kFilterLibrary, "DllUnregisterServer");
    gfx::Device* device = engine->GetDevice();
    // Clears the target to opaque black and presents it, so no movie frame stays on screen.
    device->Clear(0, nullptr, gfx::CLEAR_TARGET, gfx::ColorARGB(0xFF, 0, 0, 0), 1.0f, 0);
    device->Present();
    KeyQueueClear();
    SDL_ShowWindow(Services().window);
    SDL_RaiseWindow(Services().window);
    return 1;
}

}  // namespace kav
