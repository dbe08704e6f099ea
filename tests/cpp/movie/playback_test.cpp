// PlayMovie end to end: a real engine on the offscreen driver, real movie files, key and focus
// events pushed into the window's queue while the movie plays.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "frame/diagnostics.h"
#include "core/services.h"
#include "input/input.h"
#include "movie/dk_movie.h"
#include "movie_fixture.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "render/zuravave.h"

namespace movietest {
namespace {

using namespace std::chrono_literals;

// Runs `step` after every pass of the playback loop with the pass number.
void Observe(std::function<void(DkMovie&, int)> step) {
    // The counter is held by a shared_ptr that the lambda captures by value. Every copy of the
    // observer therefore counts on the same integer, and the first pass gets 0.
    auto pass = std::make_shared<int>(0);
    DkMovie::SetPassObserver([step, pass](DkMovie& m) { step(m, (*pass)++); });
}

class Playback : public MovieTest {
protected:
    // Each Playback test starts with a windowed engine; MovieTest's TearDown stops it.
    void SetUp() override {
        MovieTest::SetUp();
        StartEngine(false);
    }
};

TEST_F(Playback, PerUserFilesGoToTheScratchHome) {
    // Everything per-user (log, options, screenshots) is made under the documents folder.
    std::string folder = platform::DocumentsFolder();
    // rfind with a start position of 0 only checks whether the folder path begins with the scratch
    // home path.
    EXPECT_EQ(folder.rfind(TestHome(), 0), 0u) << folder;
}

TEST_F(Playback, ShowsTheMoviePicturesThenClearsToBlack) {
    std::vector<uint8_t> during;
    bool moviePlaying = false;
    // Only the first pass with at least two pictures shown records the pixel and presses Escape.
    // On later passes `during` is no longer empty, so they do nothing.
    Observe([&](DkMovie& m, int) {
        if (during.empty() && m.Graph()->FramesShown() >= 2) {
            during = PresentedPixel();
            moviePlaying = m.Playing();
            PushKeyPress(SDLK_ESCAPE);
        }
    });
    // The path uses backslashes. PlayMovie returns 1 here, and the failure tests show that it also
    // returns 1 when playback fails.
    EXPECT_EQ(kav::PlayMovie("movies\\red.wmv"), 1);
    EXPECT_TRUE(moviePlaying);
    EXPECT_TRUE(NearRgb(during, 255, 0, 0));
    // After the movie the screen must be exactly black (tolerance 0).
    EXPECT_TRUE(NearRgb(PresentedPixel(), 0, 0, 0, 0));
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
}

// One file played without keys, and the RGB expected at the centre of its last picture.
struct FullPlayCase {
    const char* path;
    int r, g, b;
};

class PlaysToTheEnd : public Playback, public ::testing::WithParamInterface<FullPlayCase> {};

// Without any key the movie plays to its end; the last picture is the movie's.
TEST_P(PlaysToTheEnd, EndsByItselfAfterTheWholeMovie) {
    const FullPlayCase& c = GetParam();
    std::vector<uint8_t> last;
    double position = 0;
    uint64_t shown = 0;
    Observe([&](DkMovie& m, int) {
        // The pixel is taken on every pass once a picture exists, so after the loop it holds the
        // last picture presented before the movie ended.
        if (m.Graph()->FramesShown() > 0) last = PresentedPixel();
        position = m.Graph()->Position();
        shown = m.Graph()->FramesShown();
    });
    EXPECT_EQ(kav::PlayMovie(c.path), 1);
    EXPECT_TRUE(NearRgb(last, c.r, c.g, c.b));
    EXPECT_GE(position, 0.95);  // both test movies last one second
    EXPECT_GE(shown, 2u);
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
}

// The test name comes from the path: substr(7, 4) skips "movies/" and keeps four characters,
// giving "blue" and "gree".
INSTANTIATE_TEST_SUITE_P(Files, PlaysToTheEnd,
                         ::testing::Values(FullPlayCase{"movies/blue.webm", 0, 0, 255},
                                           FullPlayCase{"movies/green.avi", 0, 128, 0}),
                         [](const auto& info) { return std::string(info.param.path).substr(7, 4); });

TEST_F(Playback, EscapeEndsTheMovieEarlyAndNoKeyReachesTheGame) {
    double endedAt = -1;
    // On pass 1 an "a" is typed and Escape goes down; on pass 2 Escape is released, so the key is
    // held across passes. endedAt keeps the position from the first pass on which the movie no
    // longer plays.
    Observe([&](DkMovie& m, int pass) {
        if (pass == 1) {
            PushKeyPress(SDLK_a);  // typed during the movie
            PushKey(SDLK_ESCAPE, true);
        } else if (pass == 2) {
            PushKey(SDLK_ESCAPE, false);
        }
        if (!m.Playing() && endedAt < 0) endedAt = m.Graph()->Position();
    });
    EXPECT_EQ(kav::PlayMovie("movies\\pattern.wmv"), 1);
    ASSERT_GE(endedAt, 0.0);
    EXPECT_LT(endedAt, 3.0);  // the movie lasts 4 seconds
    // No key typed during the movie, Escape included, may be left in the game's key queue.
    EXPECT_EQ(kav::KeyPressed(), 0);
    // Nothing left in the window's queue either: the game's next frame sees no key.
    Update();
    EXPECT_EQ(kav::KeyPressed(), 0);
}

TEST_F(Playback, PauseKeysToggleAndOtherKeysDoNothing) {
    struct Step {
        SDL_Keycode key;
        bool pausedAfter;
    };
    // Each step is one key press and the pause state expected after it. p and F1 toggle the same
    // pause, while a and F2 leave the state unchanged.
    const Step steps[] = {{SDLK_p, true}, {SDLK_p, false}, {SDLK_F1, true}, {SDLK_F1, false},
                          {SDLK_a, false}, {SDLK_F2, false}, {SDLK_F1, true}, {SDLK_p, false}};
    std::vector<bool> seen;
    size_t next = 0;
    Observe([&](DkMovie& m, int pass) {
        // A key pushed on one pass is read as handled on the next, so each pass records the state
        // left by the previous key. Pass 0 only pushes the first key, and seen.size() < next keeps
        // one reading per key.
        if (pass > 0 && next > 0 && seen.size() < next) seen.push_back(m.Paused());
        if (next < std::size(steps)) {
            PushKeyPress(steps[next++].key);
        } else if (seen.size() == std::size(steps)) {
            PushKeyPress(SDLK_ESCAPE);
        }
    });
    EXPECT_EQ(kav::PlayMovie("movies/pattern.wmv"), 1);
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(seen[i], steps[i].pausedAfter) << "step " << i;
}

TEST_F(Playback, PauseStopsTheClockAndResumeGoesOn) {
    // A small state machine. Start waits for 0.2 s of play and presses p. Pausing measures the
    // position across a 600 ms sleep. Paused resumes and measures again across 300 ms. Escape then
    // ends the movie.
    enum { Start, Pausing, Paused, Resumed, Done } state = Start;
    double atPause = -1, afterWait = -1, afterResume = -1;
    bool soundClock = false;
    Observe([&](DkMovie& m, int) {
        double now = m.Graph()->Position();
        soundClock = m.Graph()->HasSoundOutput();  // the clock is the sound's play position
        switch (state) {
            case Start:
                if (now > 0.2) {
                    PushKeyPress(SDLK_p);
                    state = Pausing;
                }
                break;
            case Pausing:  // the key was handled during this pass
                atPause = now;
                // Sleeping inside the observer holds up the playback loop while the sound clock
                // keeps its own time. While paused, the position must move by no more than 0.03 s.
                std::this_thread::sleep_for(600ms);
                afterWait = m.Graph()->Position();
                PushKeyPress(SDLK_p);
                state = Paused;
                break;
            case Paused:
                std::this_thread::sleep_for(300ms);
                afterResume = m.Graph()->Position();
                PushKeyPress(SDLK_ESCAPE);
                state = Resumed;
                break;
            default:
                break;
        }
    });
    EXPECT_EQ(kav::PlayMovie("movies/pattern.wmv"), 1);
    EXPECT_TRUE(soundClock);
    ASSERT_GE(atPause, 0.2);
    EXPECT_NEAR(afterWait, atPause, 0.03);
    // After resuming, 300 ms of sleep must move the position on by more than 0.1 s.
    EXPECT_GT(afterResume, afterWait + 0.1);
}

// The same scheme as the pause test, driven by focus-lost and focus-gained window events instead
// of the p key.
TEST_F(Playback, LosingFocusPausesAndRegainingResumes) {
    int state = 0;
    double lost = -1, stillLost = -1, regained = -1;
    bool pausedFlag = true;
    Observe([&](DkMovie& m, int) {
        double now = m.Graph()->Position();
        if (state == 0 && now > 0.2) {
            PushFocus(false);
            state = 1;
        } else if (state == 1) {
            lost = now;
            std::this_thread::sleep_for(500ms);
            stillLost = m.Graph()->Position();
            PushFocus(true);
            state = 2;
        } else if (state == 2) {
            std::this_thread::sleep_for(300ms);
            regained = m.Graph()->Position();
            // Read after focus came back; the movie must not be left in the paused state.
            pausedFlag = m.Paused();
            PushKeyPress(SDLK_ESCAPE);
            state = 3;
        }
    });
    EXPECT_EQ(kav::PlayMovie("movies/pattern.wmv"), 1);
    EXPECT_NEAR(stillLost, lost, 0.03);
    EXPECT_GT(regained, stillLost + 0.1);
    EXPECT_FALSE(pausedFlag);  // deactivation is not the pause key
}

// The engine starts windowed. F5 during the movie switches to full screen with a 640-wide back
// buffer. Afterwards the game stays full screen, but back at its own 320 width and out of movie
// mode.
TEST_F(Playback, F5GoesFullScreenAndTheGameStaysThereAfterwards) {
    bool windowedBefore = kav::Services().engine->IsWindowed();
    bool fullScreenDuring = false, fullScreenMovieDuring = false;
    uint32_t widthDuring = 0;
    std::vector<uint8_t> pictureDuring;
    int state = 0;
    uint64_t shownAtSwitch = 0;
    Observe([&](DkMovie& m, int) {
        if (state == 0 && m.Graph()->FramesShown() > 0) {
            PushKeyPress(SDLK_F5);
            state = 1;
        } else if (state == 1) {  // the switch was made during this pass
            shownAtSwitch = m.Graph()->FramesShown();
            state = 2;
        } else if (state == 2 && m.Graph()->FramesShown() > shownAtSwitch + 1) {
            fullScreenDuring = !kav::Services().engine->IsWindowed();
            fullScreenMovieDuring = m.FullScreenMovie();
            widthDuring = kav::Services().engine->PresentParams().backBufferWidth;
            pictureDuring = PresentedPixel();
            PushKeyPress(SDLK_ESCAPE);
            state = 3;
        }
    });
    EXPECT_EQ(kav::PlayMovie("movies/red.wmv"), 1);
    EXPECT_TRUE(windowedBefore);
    EXPECT_TRUE(fullScreenDuring);
    EXPECT_TRUE(fullScreenMovieDuring);
    EXPECT_EQ(widthDuring, 640u);
    EXPECT_TRUE(NearRgb(pictureDuring, 255, 0, 0));
    EXPECT_FALSE(kav::Services().engine->IsWindowed());
    EXPECT_EQ(kav::Services().engine->PresentParams().backBufferWidth, uint32_t(kWidth));
    EXPECT_FALSE(kav::Services().engine->MovieMode());
}

TEST_F(Playback, LostDeviceIsRecoveredAndTheMovieGoesOn) {
    // Debug output is captured and emptied first, so the log read afterwards holds only what was
    // written during this movie.
    kav::CaptureDebugOutput(true);
    kav::TakeCapturedDebugOutput();
    int state = 0;
    uint64_t shownAtLoss = 0, shownAfter = 0;
    Observe([&](DkMovie& m, int) {
        if (state == 0 && m.Graph()->FramesShown() > 0) {
            // The device is lost after the first picture is shown. The pushed user event wakes the
            // device-lost wait so that it can recover.
            gfx::SimulateDeviceLoss(kav::Services().engine->GetDevice());
            shownAtLoss = m.Graph()->FramesShown();
            SDL_Event wake{};
            wake.type = SDL_USEREVENT;
            SDL_PushEvent(&wake);  // the device-lost wait recovers on the next message
            state = 1;
        } else if (state == 1 && m.Graph()->FramesShown() > shownAtLoss + 3) {
            shownAfter = m.Graph()->FramesShown();
            PushKeyPress(SDLK_ESCAPE);
            state = 2;
        }
    });
    EXPECT_EQ(kav::PlayMovie("movies/pattern.wmv"), 1);
    std::string log = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    EXPECT_NE(log.find("DeviceNotReset, attempting Reset"), std::string::npos) << log;
    EXPECT_GT(shownAfter, shownAtLoss);
}

// A decoder filter library beside the game is registered before the movie and unregistered
// after it.
TEST_F(Playback, FilterLibraryIsRegisteredAroundTheMovie) {
    {
        // A small C library with DllRegisterServer and DllUnregisterServer is built as movfilt.ax
        // in the working directory. Each entry point appends a line to movfilt.log. The inner
        // scope closes the stream, so the source is flushed to disk before cc compiles it.
        std::ofstream source("movfilt.c");
        source << "#include <stdio.h>\n"
                  "static void note(const char* s) { FILE* f = fopen(\"movfilt.log\", \"a\"); if (f) { fputs(s, f); fclose(f); } }\n"
                  "int DllRegisterServer(void) { note(\"register\\n\"); return 0; }\n"
                  "int DllUnregisterServer(void) { note(\"unregister\\n\"); return 0; }\n";
    }
    // A log left by an earlier run would spoil the expected contents.
    std::remove("movfilt.log");
    ASSERT_EQ(std::system("cc -shared -fPIC -o movfilt.ax movfilt.c"), 0);
    auto readLog = [] {
        std::ifstream in("movfilt.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::string duringMovie;
    // The log is read on every pass, so duringMovie holds its contents as of the last pass while
    // the movie still played.
    Observe([&](DkMovie&, int) {
        duringMovie = readLog();
        PushKeyPress(SDLK_ESCAPE);
    });
    EXPECT_EQ(kav::PlayMovie("movies/red.wmv"), 1);
    std::string after = readLog();
    std::remove("movfilt.ax");
    std::remove("movfilt.log");
    EXPECT_EQ(duringMovie, "register\n");
    EXPECT_EQ(after, "register\nunregister\n");
}

// A missing file gives two boxes, the locate message and then the error box, and the game's
// display mode stays unchanged.
TEST_F(Playback, MissingFileShowsTwoBoxesAndReturnsOne) {
    EXPECT_EQ(kav::PlayMovie("movies\\absent.wmv"), 1);
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Cannot locate file movies\\absent.wmv");
    EXPECT_EQ(boxes[1].caption, "Play movie Error");
    EXPECT_EQ(boxes[1].text, "Failed(0x80070002) .\\DkMovie line 127 ()!\r\n");
    EXPECT_EQ(boxes[1].buttons, platform::BoxButtons::Ok);
    EXPECT_FALSE(kav::Services().engine->MovieMode());
    EXPECT_EQ(kav::Services().engine->PresentParams().backBufferWidth, uint32_t(kWidth));
}

// Random bytes give one error box. Its text includes the full path under MovieFolder that the file
// was resolved to.
TEST_F(Playback, DamagedFileShowsTheRenderFailure) {
    EXPECT_EQ(kav::PlayMovie("movies/noise.wmv"), 1);
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Play movie Error");
    EXPECT_EQ(boxes[0].text, "Failed(0x8004022f) .\\DkMovie line 127 (" + MovieFolder() + "/noise.wmv)!\r\n");
}

// Error boxes may or may not appear for the cut file, but any that do must carry the movie error
// caption, and the screen must end black.
TEST_F(Playback, CutFileEndsWithoutCrashing) {
    EXPECT_EQ(kav::PlayMovie("movies/cut.wmv"), 1);
    for (const auto& box : platform::TakeRecordedBoxes()) EXPECT_EQ(box.caption, "Play movie Error");
    EXPECT_TRUE(NearRgb(PresentedPixel(), 0, 0, 0, 0));
}

// Failures of the graph's steps, provoked one at a time.
struct FailureCase {
    // The name of the graph step that movie::InjectFailure makes fail.
    const char* step;
    std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
};

class StepFailure : public Playback, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StepFailure, ShowsItsTextAndStillReturnsOne) {
    const FailureCase& c = GetParam();
    // Each case makes its one step fail, always with the same error code, which appears in the
    // expected texts.
    movie::InjectFailure(c.step, int32_t(0x80004005u));
    bool played = false;
    Observe([&](DkMovie& m, int) {
        played = true;
        PushKeyPress(SDLK_ESCAPE);
    });
    EXPECT_EQ(kav::PlayMovie("movies/red.wmv"), 1);
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        std::string text = c.boxes[i].second;
        // The word PATH in an expected text is replaced by the full path of red.wmv, which depends
        // on the working directory.
        size_t at = text.find("PATH");
        if (at != std::string::npos) text.replace(at, 4, MovieFolder() + "/red.wmv");
        EXPECT_EQ(boxes[i].caption, c.boxes[i].first);
        EXPECT_EQ(boxes[i].text, text);
    }
    // Message-drain and foreground failures are reported and the movie plays on.
    bool playsOn = std::string(c.step).find("Message") != std::string::npos ||
                   std::string(c.step) == "put_FullScreenMode" || std::string(c.step) == "SetWindowForeground";
    EXPECT_EQ(played, playsOn);
    // Movie mode must be left again, whichever step failed.
    EXPECT_FALSE(kav::Services().engine->MovieMode());
}

const char* const kTitle = "Play movie Error";

// The expected boxes for each step. Most report only the failing call, while IMediaControl and
// IBasicVideo add a second box that names the file.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepFailure,
    ::testing::Values(
        FailureCase{"IMediaControl",
                    {{kTitle, "FAILED(hr=0x80004005) in pGB->QueryInterface(IID_IMediaControl, (void **)&pMC)\n"},
                     {kTitle, "Failed(0x80004005) .\\DkMovie line 140 (PATH)!\r\n"}}},
        FailureCase{"IBasicVideo",
                    {{kTitle, "FAILED(hr=0x80004005) in pGB->QueryInterface(IID_IBasicVideo, (void **)&pBV)\n"},
                     {kTitle, "Failed(0x80004005) .\\DkMovie line 140 (PATH)!\r\n"}}},
        FailureCase{"put_Owner", {{"Error pVW->put_Owner - InitVideoWindow", "E_FAIL"}}},
        FailureCase{"put_MessageDrain",
                    {{kTitle, "FAILED(hr=0x80004005) in pVW->put_MessageDrain((OAHWND) g_hwndParent)\n"}}},
        FailureCase{"SetWindowForeground", {{kTitle, "FAILED(hr=0x80004005) in pVW->SetWindowForeground(0)\n"}}},
        FailureCase{"SetWindowPosition", {{kTitle, "Failed(80004005) to set fullscreen .\\DkMovie line 406!\r\n"}}},
        FailureCase{"Pause", {{kTitle, "Failed(80004005) to set pause .\\DkMovie line 414!\r\n"}}},
        FailureCase{"Run", {{kTitle, "Failed(80004005) to set run .\\DkMovie line 422!\r\n"}}}),
    [](const auto& info) { return std::string(info.param.step); });

class FullScreenPlayback : public MovieTest {
protected:
    void SetUp() override {
        MovieTest::SetUp();
        StartEngine(true);
    }
};

// The engine starts full screen at 320 x 240. During the movie the back buffer is 640 x 480 in
// movie mode, and afterwards the game's size, format and full-screen state must all be back.
TEST_F(FullScreenPlayback, PlaysAt640x480InMovieModeAndRestoresTheGameMode) {
    uint32_t width = 0, height = 0;
    bool movieMode = false, fullScreenMovie = false;
    std::vector<uint8_t> corner;
    Observe([&](DkMovie& m, int) {
        // Waits for two pictures so that the sample comes from the movie. The values are taken
        // again on each later pass until Escape ends the movie.
        if (m.Graph()->FramesShown() < 2) return;
        width = kav::Services().engine->PresentParams().backBufferWidth;
        height = kav::Services().engine->PresentParams().backBufferHeight;
        movieMode = kav::Services().engine->MovieMode();
        fullScreenMovie = m.FullScreenMovie();
        corner = PresentedPixel(0.02f, 0.02f);  // the picture fills the whole screen
        PushKeyPress(SDLK_ESCAPE);
    });
    EXPECT_EQ(kav::PlayMovie("movies/red.wmv"), 1);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_TRUE(movieMode);
    EXPECT_TRUE(fullScreenMovie);
    EXPECT_TRUE(NearRgb(corner, 255, 0, 0));
    const auto& pp = kav::Services().engine->PresentParams();
    EXPECT_EQ(pp.backBufferWidth, uint32_t(kWidth));
    EXPECT_EQ(pp.backBufferHeight, uint32_t(kHeight));
    EXPECT_EQ(pp.backBufferFormat, gfx::FMT_R5G6B5);
    EXPECT_FALSE(kav::Services().engine->IsWindowed());
}

// Starting from full screen, F5 puts the movie in a window. Afterwards the game stays windowed,
// with the window at its own 320 x 240 size.
TEST_F(FullScreenPlayback, F5LeavesTheGameWindowedAfterTheMovie) {
    int state = 0;
    bool windowedDuring = false;
    Observe([&](DkMovie& m, int) {
        if (state == 0 && m.Graph()->FramesShown() > 0) {
            PushKeyPress(SDLK_F5);
            state = 1;
        } else if (state == 1) {
            windowedDuring = kav::Services().engine->IsWindowed() && !m.FullScreenMovie();
            PushKeyPress(SDLK_ESCAPE);
            state = 2;
        }
    });
    EXPECT_EQ(kav::PlayMovie("movies/red.wmv"), 1);
    EXPECT_TRUE(windowedDuring);
    EXPECT_TRUE(kav::Services().engine->IsWindowed());
    int w = 0, h = 0;
    SDL_GetWindowSize(kav::Services().window, &w, &h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
}

}  // namespace
}  // namespace movietest
