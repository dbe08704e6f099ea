/*
 * Builds the movie files the tests play by running the ffmpeg command line, and drives a live
 * engine for them. StartEngine registers a window, a render engine and the sound systems in the
 * services registry, Update runs one game frame, and StopEngine takes the engine down before the
 * sound systems. The key and focus helpers push SDL events into the window's queue, so the movie
 * loop takes them as user input. PresentedPixel reads back the front buffer and NearRgb checks a
 * pixel of it. SetUp and TearDown clear the pass observer and the injected failures, so one test's
 * hooks do not reach the next test.
 */
#include "movie_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "audio/audio_system.h"
#include "core/services.h"
#include "input/input.h"
#include "movie/dk_movie.h"
#include "platform/message_box.h"
#include "render/zuravave.h"
#include "resources/search_roots.h"
#include "scratch_folder.h"

namespace movietest {
namespace {

// Runs ffmpeg with the given inputs and codecs and writes folder/name. The -y flag overwrites an
// old file, and -nostdin keeps ffmpeg from waiting on the terminal. A non-zero exit fails the
// calling test and prints the command.
void Make(const std::string& folder, const std::string& name, const std::string& args) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + folder + "/" + name + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Makes every movie the suite uses. The damaged files come last because cut.wmv is taken from
// pattern.wmv, and MovieFolder takes the presence of cut.wmv to mean that every file was made.
void MakeAll(const std::string& folder) {
    // Solid red with a 440 Hz tone, Windows Media 8 video and audio.
    Make(folder, "red.wmv",
         "-f lavfi -i color=c=red:s=160x120:r=25:d=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
         "-c:v wmv2 -b:v 400k -c:a wmav2 -b:a 64k -shortest");
    // A moving pattern, Windows Media 7 video and audio, 4 seconds.
    Make(folder, "pattern.wmv",
         "-f lavfi -i testsrc=s=160x120:r=25:d=4 -f lavfi -i sine=frequency=660:sample_rate=22050:duration=4 "
         "-c:v wmv1 -b:v 400k -c:a wmav1 -b:a 32k -shortest");
    // An open format: VP8 and Vorbis in WebM, solid blue.
    Make(folder, "blue.webm",
         "-f lavfi -i color=c=blue:s=160x120:r=25:d=1 -f lavfi -i sine=frequency=330:sample_rate=48000:duration=1 "
         "-c:v libvpx -b:v 300k -c:a libvorbis -shortest");
    // Pictures without sound (the system clock paces them): solid green MPEG-4 in AVI.
    Make(folder, "green.avi", "-f lavfi -i color=c=green:s=160x120:r=25:d=1 -c:v mpeg4 -q:v 2");
    // The 640 x 480, 25 fps movie of the benchmark.
    Make(folder, "bench640.wmv",
         "-f lavfi -i testsrc=s=640x480:r=25:d=6 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=6 "
         "-c:v wmv2 -b:v 2000k -c:a wmav2 -b:a 128k -shortest");

    // Damaged files: noise, and a movie cut after its first few kilobytes.
    std::mt19937 random(7);
    // The fixed seed 7 gives the same 20000 bytes of noise on every run, so the format-error tests
    // always see the same input.
    std::ofstream noise(folder + "/noise.wmv", std::ios::binary);
    for (int i = 0; i < 20000; ++i) noise.put(char(random()));
    noise.close();
    // cut.wmv keeps at most the first 9000 bytes of pattern.wmv. gcount gives how many bytes were
    // really read, so a shorter source is copied whole and not padded.
    std::ifstream whole(folder + "/pattern.wmv", std::ios::binary);
    std::vector<char> bytes(9000);
    whole.read(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream cut(folder + "/cut.wmv", std::ios::binary);
    cut.write(bytes.data(), whole.gcount());
}

}  // namespace

// The folder and the environment change are function-local statics. HOME and XDG_CONFIG_HOME are
// therefore set once per process, on the first call, and later calls only return the same path.
const std::string& TestHome() {
    static kavtest::ScratchFolder home;
    static const bool set = [] {
        ::setenv("HOME", home.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
        return true;
    }();
    (void)set;
    return home.Path();
}

// The first call makes the folder under the working directory and generates the movies there;
// later calls return the cached path. If getcwd fails, the path is the relative ./movies.
const std::string& MovieFolder() {
    static std::string folder;
    if (folder.empty()) {
        char cwd[4096];
        folder = std::string(::getcwd(cwd, sizeof cwd) ? cwd : ".") + "/movies";
        std::system(("mkdir -p '" + folder + "'").c_str());
        // MakeAll writes cut.wmv last, so if it exists an earlier run finished every file and
        // nothing is made again.
        if (std::ifstream(folder + "/cut.wmv").good() == false) MakeAll(folder);
    }
    return folder;
}

// Builds the event the way SDL does for a real key. The scancode is derived from the keycode, and
// the window ID is set only while a game window exists.
void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    if (kav::Services().window) e.key.windowID = SDL_GetWindowID(kav::Services().window);
    SDL_PushEvent(&e);
    // Printable ASCII keycodes (32 to 126) equal their characters. A key-down of SDLK_a therefore
    // also queues the text "a", while keys such as F1 or Escape queue no text event.
    if (down && key >= 32 && key < 127) {  // what typing the key delivers as text
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        t.text.text[0] = char(key);
        SDL_PushEvent(&t);
    }
}

void PushKeyPress(SDL_Keycode key) {
    PushKey(key, true);
    PushKey(key, false);
}

void PushFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    if (kav::Services().window) e.window.windowID = SDL_GetWindowID(kav::Services().window);
    SDL_PushEvent(&e);
}

// Reads the whole front buffer and picks the pixel at the fraction (fx, fy) of the picture, at 4
// bytes per pixel. For the 320 x 240 window and the default 0.5, 0.5, the row is int(0.5*239)=119
// and the column int(0.5*319)=159, giving byte offset (119*320+159)*4 = 152956. An empty buffer
// gives an empty vector.
std::vector<uint8_t> PresentedPixel(float fx, float fy) {
    std::vector<uint8_t> image;
    uint32_t w = 0, h = 0;
    kav::Services().engine->GetDevice()->GetFrontBufferData(&image, &w, &h);
    if (w == 0 || h == 0) return {};
    size_t at = (size_t(fy * float(h - 1)) * w + size_t(fx * float(w - 1))) * 4;
    return {image.begin() + long(at), image.begin() + long(at) + 4};
}

::testing::AssertionResult NearRgb(const std::vector<uint8_t>& bgra, int r, int g, int b, int tolerance) {
    // Bytes come in B, G, R, A order, so red is compared with index 2 and blue with index 0. Each
    // channel must lie within the tolerance; a tolerance of 0 asks for an exact match.
    if (bgra.size() < 4) return ::testing::AssertionFailure() << "no picture";
    if (std::abs(bgra[2] - r) <= tolerance && std::abs(bgra[1] - g) <= tolerance && std::abs(bgra[0] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(bgra[2]) << ", " << int(bgra[1]) << ", " << int(bgra[0])
                                         << ") is not near (" << r << ", " << g << ", " << b << ")";
}

// Runs before every test. Message boxes are recorded instead of shown, and a pass observer or
// injected failure left by an earlier test is cleared.
void MovieTest::SetUp() {
    platform::SetHeadlessBoxes(true);
    DkMovie::SetPassObserver(nullptr);
    movie::ClearInjectedFailures();
}

// The window is made before ZuRavave::Create and CreateSoundSystems, which both take it. The
// search roots are set from the working directory, the folder in which MovieFolder placed the
// movies.
void MovieTest::StartEngine(bool fullscreen) {
    kav::ServiceRegistry& services = kav::Services();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    services.gameName = "Movie Test";
    services.resX = kWidth;
    services.resY = kHeight;
    services.quitRequest = false;
    // A window left by an earlier StartEngine in the same process is destroyed before the new one
    // is made.
    if (services.window) SDL_DestroyWindow(services.window);
    gfx::PrepareWindowAttributes();
    // The window is made hidden with the OpenGL flag and is shown only after creation succeeded.
    services.window = SDL_CreateWindow("Movie Test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(services.window, nullptr) << SDL_GetError();
    SDL_ShowWindow(services.window);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    kav::SetupSearchRoots("", cwd, services.gameName, false);
    DisplaySettings settings;
    // The game mode is 16-bit R5G6B5 at 320 x 240; the full-screen test checks that exactly this
    // mode comes back after the movie.
    settings.backBufferFormat = gfx::FMT_R5G6B5;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.windowed = !fullscreen;
    services.engine = ZuRavave::Create(settings, services.window, ENABLE_MOUSE | MOVE_WINDOWS_EVENT);
    ASSERT_NE(services.engine, nullptr);
    kav::CreateSoundSystems(services.window);
    SDL_Event e;
    // Drains the events produced while the window and engine started, then clears the key queue
    // and the recorded boxes. A test then sees only the events and boxes it causes itself.
    while (SDL_PollEvent(&e)) {
    }
    kav::KeyQueueClear();
    platform::TakeRecordedBoxes();
}

// The observer is cleared before the engine goes down. StopEngine runs here even if the test
// already called it.
void MovieTest::TearDown() {
    DkMovie::SetPassObserver(nullptr);
    movie::ClearInjectedFailures();
    StopEngine();
    platform::TakeRecordedBoxes();
}

// The engine is released before the sound systems. The audio test depends on this order, because
// closing the last sound user completes its WAV file.
void MovieTest::StopEngine() {
    kav::Services().engine.reset();
    kav::DestroySoundSystems();
}

// Events go through kav::DispatchWindowEvent, as they would through the game's window procedure. A
// frame is drawn only while an engine is registered.
void MovieTest::Update() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) kav::DispatchWindowEvent(&e);
    if (auto& engine = kav::Services().engine) engine->Frame(false);
}

}  // namespace movietest
