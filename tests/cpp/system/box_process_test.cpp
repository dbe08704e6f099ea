// A game killed while its message box is open: the box goes with it and the single-instance
// lock is free for the next start. The box is SDL's own, shown by this test program started
// again as the "game"; the dialog program SDL runs for it is a stand-in that just waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/system.h"

namespace {

using namespace std::chrono_literals;

// The desktop's dialog program that SDL starts for a box, standing in for the real one: it
// waits, like a box nobody answers.
class FakeDialogProgram {
public:
    FakeDialogProgram() {
        char folder[] = "/tmp/kavbox-XXXXXX";
        if (!::mkdtemp(folder)) return;
        folder_ = folder;
        std::ofstream script(folder_ + "/zenity");
        script << "#!/bin/sh\nexec sleep 600\n";
        script.close();
        ::chmod((folder_ + "/zenity").c_str(), 0755);
    }
    ~FakeDialogProgram() {
        ::unlink((folder_ + "/zenity").c_str());
        ::rmdir(folder_.c_str());
    }
    std::string Folder() const { return folder_; }

private:
    std::string folder_;
};

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t pid;
    while (list >> pid) children.push_back(pid);
    return children;
}

bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The "game": takes the lock, says so on the descriptor it was given, and shows a box that
// nobody answers.
TEST(BoxProcessChild, DISABLED_HoldLockUnderBox) {
    const char* name = std::getenv("KAVTEST_LOCK_NAME");
    const char* fd = std::getenv("KAVTEST_READY_FD");
    ASSERT_TRUE(name && fd);
    const char took = platform::AnotherInstanceHolds(name, true) ? 'n' : 'y';
    if (::write(std::atoi(fd), &took, 1) != 1) ::_exit(1);
    platform::ShowMessageBox("Kavorin", "a box nobody answers", platform::BoxIcon::Error);
    ::_exit(0);
}

TEST(BoxProcess, KilledGameLeavesNeitherBoxNorLock) {
    FakeDialogProgram dialog;
    ASSERT_FALSE(dialog.Folder().empty());
    const std::string name = "Kavorin-box-" + std::to_string(::getpid());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t game = ::fork();
    ASSERT_GE(game, 0);
    if (game == 0) {
        ::close(ready[0]);
        ::setenv("KAVTEST_LOCK_NAME", name.c_str(), 1);
        ::setenv("KAVTEST_READY_FD", std::to_string(ready[1]).c_str(), 1);
        ::setenv("DISPLAY", ":0", 1);
        std::string path = dialog.Folder() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("KAVORIN_HEADLESS_BOXES", "0", 1);
        std::string exe = platform::ExecutablePath();
        ::execl(exe.c_str(), exe.c_str(), "--gtest_also_run_disabled_tests",
                "--gtest_filter=BoxProcessChild.DISABLED_HoldLockUnderBox", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char took = 0;
    ASSERT_EQ(::read(ready[0], &took, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(took, 'y');

    // The box is open once the game has a box process.
    std::vector<pid_t> box;
    for (int i = 0; i < 100 && box.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        box = ChildrenOf(game);
    }
    ASSERT_FALSE(box.empty()) << "the box process did not start";
    EXPECT_TRUE(platform::AnotherInstanceHolds(name, true)) << "the game holds the lock";

    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    bool free = false, boxGone = false;
    for (int i = 0; i < 60 && !(free && boxGone); ++i) {
        if (!free) free = !platform::AnotherInstanceHolds(name, true);
        boxGone = Gone(box[0]);
        if (!(free && boxGone)) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(free) << "a new start is refused: the lock outlived the game";
    EXPECT_TRUE(boxGone) << "the box outlived the game";
    if (!boxGone) ::kill(box[0], SIGKILL);
    platform::ReleaseInstanceLock();
}

}  // namespace
