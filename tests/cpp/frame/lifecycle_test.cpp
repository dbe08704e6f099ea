/*
 * Tests the kav frame module's lifecycle: module calls made before Init, Init and Quit through the
 * Lifecycle fixture, window events pushed into SDL's queue for Update to drain, failure boxes
 * recorded headlessly rather than shown, and the per-user single-instance lock. The lock tests
 * fork, and the child re-executes this binary with a gtest filter and an environment variable. The
 * variable is what lets one of the otherwise skipped SecondCopy tests run. Each fixture test must
 * set HOME and headless boxes before Init, and calls Quit afterwards so the next Init starts from
 * nothing.
 */
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "frame/diagnostics.h"
#include "frame/kavorin.h"
#include "input/input.h"
#include "platform/gfx/gfx_device.h"
#include "platform/message_box.h"
#include "render/zuravave.h"

namespace {

// Every test process gets its own home, so documents and settings stay out of the user's.
const std::string& TestHome() {
    // The lambda runs once per process because the static is initialised once, so every test
    // shares one temporary home. The environment variables are set before any kav call can read
    // them.
    static std::string home = [] {
        char pattern[] = "/tmp/kavhomeXXXXXX";
        std::string h = ::mkdtemp(pattern);
        ::setenv("HOME", h.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
        return h;
    }();
    return home;
}

class Lifecycle : public ::testing::Test {
protected:
    // TakeRecordedBoxes is called here to discard boxes left by an earlier test, so each test's
    // box count starts at zero.
    void SetUp() override {
        TestHome();
        platform::SetHeadlessBoxes(true);
        platform::TakeRecordedBoxes();
    }
    void TearDown() override { kav::Quit(); }
    static bool InitGame(const char* name = "Lifecycle Test", int w = 320, int h = 240) {
        // The name becomes the window title and w and h become the resolution, as
        // InitOpensTheWindowAndFramesRun checks.
        return kav::Init(false, name, false, "r1", w, h);
    }
};

// The event is addressed to the current kav window by its ID and is only queued; it takes effect
// at the next Update, which drains the queue.
void PushWindowEvent(Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.windowID = SDL_GetWindowID(kav::Services().window);
    SDL_PushEvent(&e);
}

}  // namespace

// Before Init the resolution reads 1024x768. The volume setter truncates the float, so 40.9 is
// stored as 40. It is set back to 63 afterwards because the value outlives this test.
TEST(ModuleFunctions, ResolutionBeforeInitAndVolumeTruncation) {
    EXPECT_EQ(kav::GetResX(), 1024);
    EXPECT_EQ(kav::GetResY(), 768);
    EXPECT_EQ(kav::GetGlobalVolumeSfx(), 63);
    kav::SetGlobalVolumeSfx(40.9f);
    EXPECT_EQ(kav::GetGlobalVolumeSfx(), 40);
    kav::SetGlobalVolumeSfx(63);
}

// This is not a fixture test, so it calls TestHome itself to keep the created directory under the
// temporary home.
TEST(ModuleFunctions, DocumentPathIsCreated) {
    TestHome();
    std::string path = kav::GetDocumentPath("Game");
    EXPECT_EQ(path.substr(path.size() - 5), "/Game");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// A pending error is formatted as "KAVORIN: <where>(<number>): <text>". Taking it clears it, so
// the second take returns an empty string.
TEST(ModuleFunctions, PendingErrorIsTakenOnce) {
    kav::SetPendingError("cLocation", 42, "bad view");
    EXPECT_EQ(kav::TakePendingError(), "KAVORIN: cLocation(42): bad view");
    EXPECT_EQ(kav::TakePendingError(), "");
}

TEST_F(Lifecycle, InitOpensTheWindowAndFramesRun) {
    ASSERT_TRUE(InitGame());
    ASSERT_NE(kav::Services().window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(kav::Services().window), "Lifecycle Test");
    EXPECT_EQ(kav::GetResX(), 320);
    EXPECT_EQ(kav::GetResY(), 240);
    EXPECT_FALSE(kav::IsFullScreen());
    ASSERT_NE(kav::Services().engine, nullptr);
    EXPECT_EQ(kav::Services().engine->PresentParams().backBufferWidth, 320u);
    kav::SetClearColor(0, 0, 255);
    EXPECT_TRUE(kav::Update());
    std::string thumb = kav::GetThumb();
    // The thumbnail is 64 x 48 pixels at 3 bytes each, 9216 bytes. After a clear to (0, 0, 255),
    // byte 0 is 255 and byte 2 is 0, which fixes the byte order.
    ASSERT_EQ(thumb.size(), size_t(64 * 48 * 3));
    EXPECT_EQ(uint8_t(thumb[0]), 255);  // blue first
    EXPECT_EQ(uint8_t(thumb[2]), 0);
}

TEST_F(Lifecycle, ClosingTheWindowMakesEveryLaterUpdateFalse) {
    ASSERT_TRUE(InitGame());
    EXPECT_TRUE(kav::Update());
    // After the close event, Update returns false, also when called with true, and it keeps
    // returning false. The window itself is not destroyed.
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(kav::Update());
    EXPECT_FALSE(kav::Update(true));
    EXPECT_FALSE(kav::Update());
    EXPECT_NE(SDL_GetWindowFromID(SDL_GetWindowID(kav::Services().window)), nullptr) << "the window stays";
}

TEST_F(Lifecycle, FocusChangesAlternatePauseAndRestore) {
    ASSERT_TRUE(InitGame());
    // The reset makes the notices start from "pause". The expected text reads pause, restore,
    // pause for lost, gained, gained, so the notices alternate without regard to which focus event
    // arrived.
    kav::ResetActivationNotices();
    kav::CaptureDebugOutput(true);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    kav::Update();
    std::string out = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    EXPECT_NE(out.find("ZuRavave: WARNING: Game pause\n\nZuRavave: WARNING: Game restore\n\n"
                       "ZuRavave: WARNING: Game pause\n\n"),
              std::string::npos)
        << out;
}

TEST_F(Lifecycle, DeviceFailureShowsTheBoxWithTheLastError) {
    // The injected failure makes device creation in Init fail. Exactly one error box must quote
    // the last error, and no engine may remain.
    gfx::InjectFailure("device", gfx::ERR_NOTAVAILABLE);
    EXPECT_FALSE(InitGame());
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
    EXPECT_EQ(boxes[0].text,
              "Cannot initialize zuRavave\nD3D8 initialization failure - Graphic card does not support "
              "hardware acceleration(D3DERR_NOTAVAILABLE)");
    EXPECT_EQ(kav::Services().engine, nullptr);
}

// A second copy started while the first runs is refused with the game's name. The second
// copy is this test binary run again with KAV_SECOND_COPY set.
TEST_F(Lifecycle, SecondInstanceIsRefused) {
    ASSERT_TRUE(InitGame());
    // The fork comes after Init so the parent holds the lock. The child's exit status is its gtest
    // result, so 0 means the refusal test passed. The value 3 is reached only if exec fails.
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("KAV_SECOND_COPY", "1", 1);
        ::execl("/proc/self/exe", "frame_tests", "--gtest_filter=SecondCopy.IsRefused", nullptr);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WIFEXITED rules out a child killed by a signal before its exit status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second copy was not refused";
}

// The lock is the user's: the same game started by another user on the machine runs. The other
// user is "nobody", so this needs root to start it.
TEST_F(Lifecycle, AnotherUserRunsTheSameGame) {
    if (::getuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
    ASSERT_TRUE(InitGame());
    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("KAV_OTHER_USER", "1", 1);
        // setgid has to come before setuid, because once the user ID is dropped the group can no
        // longer be changed. A failure exits with 4, which the parent reports as a refusal.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
        ::execl("/proc/self/exe", "frame_tests", "--gtest_filter=SecondCopy.AnotherUserRuns", nullptr);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's copy was refused";
}

// This copy gets its own temporary home and config directory and drops any inherited
// XDG_DOCUMENTS_DIR before Init, which must then succeed with no box.
TEST(SecondCopy, AnotherUserRuns) {
    if (!::getenv("KAV_OTHER_USER")) GTEST_SKIP() << "runs only as the other user's copy";
    char pattern[] = "/tmp/kavotherXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ::setenv("HOME", pattern, 1);
    ::setenv("XDG_CONFIG_HOME", (std::string(pattern) + "/.config").c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    platform::SetHeadlessBoxes(true);
    EXPECT_TRUE(kav::Init(false, "Lifecycle Test", false, "", 64, 64));
    EXPECT_TRUE(platform::TakeRecordedBoxes().empty());
    kav::Quit();
}

TEST(SecondCopy, IsRefused) {
    if (!::getenv("KAV_SECOND_COPY")) GTEST_SKIP() << "runs only as the second copy";
    platform::SetHeadlessBoxes(true);
    // Init must fail with exactly one box naming the game, and no window may have been created.
    EXPECT_FALSE(kav::Init(false, "Lifecycle Test", false, "", 64, 64));
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Lifecycle Test is already executing");
    EXPECT_EQ(kav::Services().window, nullptr) << "refused before any window exists";
}

// F5's switch that worked is said plainly, not on the error channel, so the last error text
// that a later failure box quotes is still the last real error.
TEST_F(Lifecycle, ASwitchThatWorkedIsNoError) {
    ASSERT_TRUE(InitGame());
    kav::ErrorMessage("an earlier real error");
    // The error count and last error text are captured before the two switches, so the test can
    // show that neither switch adds to them.
    const unsigned long errors = kav::ErrorCount();
    kav::CaptureDebugOutput(true);
    ASSERT_TRUE(kav::SwitchFullScreen());
    EXPECT_TRUE(kav::IsFullScreen());
    ASSERT_TRUE(kav::SwitchFullScreen());
    EXPECT_FALSE(kav::IsFullScreen());
    const std::string said = kav::TakeCapturedDebugOutput();
    kav::CaptureDebugOutput(false);
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
    EXPECT_NE(said.find("Switched the display to full screen\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Switched the display to a window\n"), std::string::npos) << said;
    EXPECT_EQ(kav::ErrorCount(), errors);
    EXPECT_EQ(kav::LastErrorText(), "an earlier real error");
}
