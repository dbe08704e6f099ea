/*
 * Tests the single-instance lock behind AnotherInstanceHolds. A call that finds the name free
 * returns false and takes the name; calls from other processes then return true until
 * ReleaseInstanceLock is called or the holder dies. Other processes are made in two ways: by
 * re-running this test binary filtered to one disabled test that reports its answer through its
 * exit code, or by plain forks that signal back through a pipe.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "helpers.h"
#include "platform/system.h"

using namespace systest;

namespace {

// These exit codes differ from gtest's failure code 1 and from the exec failure code 127, so
// neither failure is taken for an answer.
constexpr int kRefused = 3, kGranted = 4;

std::string UniqueName(const char* stem) {
    // The process id keeps names apart between test runs on the same machine.
    return std::string(stem) + "-" + std::to_string(::getpid());
}

// Another program image asking for the lock: this test program started again, running only
// the hidden test below.
int TryLockInNewProgram(const std::string& name, bool global) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KAVTEST_LOCK_NAME", name.c_str(), 1);
        ::setenv("KAVTEST_LOCK_GLOBAL", global ? "1" : "0", 1);
        std::string exe = platform::ExecutablePath();
        ::execl(exe.c_str(), exe.c_str(), "--gtest_also_run_disabled_tests",
                "--gtest_filter=SingleInstanceChild.DISABLED_TryLock", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal yields -1, which matches neither answer.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Skipped in normal runs. _exit hands back the answer directly instead of gtest's own result.
TEST(SingleInstanceChild, DISABLED_TryLock) {
    const char* name = std::getenv("KAVTEST_LOCK_NAME");
    const char* global = std::getenv("KAVTEST_LOCK_GLOBAL");
    ASSERT_TRUE(name && global);
    ::_exit(platform::AnotherInstanceHolds(name, global[0] == '1') ? kRefused : kGranted);
}

TEST(SingleInstance, SecondProcessIsRefusedWhileTheFirstHoldsTheName) {
    for (bool global : {true, false}) {
        std::string name = UniqueName(global ? "Kavorin-g" : "Kavorin-u");
        ASSERT_FALSE(platform::AnotherInstanceHolds(name, global));
        EXPECT_EQ(TryLockInNewProgram(name, global), kRefused) << global;
        EXPECT_EQ(TryLockInNewProgram(name + "x", global), kGranted) << global;
        EXPECT_TRUE(platform::AnotherInstanceHolds(name, global)) << "the holder itself asks again";
        platform::ReleaseInstanceLock();
        // After the release, a new program obtains the same name.
        EXPECT_EQ(TryLockInNewProgram(name, global), kGranted) << global;
    }
}

TEST(SingleInstance, GlobalAndPerUserNamesAreApart) {
    std::string name = UniqueName("Kavorin-scope");
    ASSERT_FALSE(platform::AnotherInstanceHolds(name, true));
    // With only the global name held, the per-user lock on the same name is still granted, while
    // the global one is refused.
    EXPECT_EQ(TryLockInNewProgram(name, false), kGranted);
    EXPECT_EQ(TryLockInNewProgram(name, true), kRefused);
    platform::ReleaseInstanceLock();
}

TEST(SingleInstance, LockIsFreedWhenTheHolderDies) {
    std::string name = UniqueName("Kavorin-dies");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        // The holder reports through the pipe whether it took the name, so the parent checks only
        // once the lock exists.
        char took = platform::AnotherInstanceHolds(name, true) ? 'n' : 'y';
        if (::write(ready[1], &took, 1) != 1) ::_exit(1);
        for (;;) ::pause();  // killed by the parent, without any clean-up
    }
    ::close(ready[1]);
    char took = 0;
    ASSERT_EQ(::read(ready[0], &took, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(took, 'y');
    EXPECT_TRUE(platform::AnotherInstanceHolds(name, true));
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
    // After SIGKILL and reaping, the name is free without any release call. This call takes it,
    // hence the release below.
    EXPECT_FALSE(platform::AnotherInstanceHolds(name, true));
    platform::ReleaseInstanceLock();
}

// A child that only forks (no new program, so close-on-exec does not apply) lives on after
// the holder is killed; the name must be free all the same.
TEST(SingleInstance, ForkedChildDoesNotKeepTheLock) {
    std::string name = UniqueName("Kavorin-fork");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(ready[0]);
        if (platform::AnotherInstanceHolds(name, true)) ::_exit(1);
        // The grandchild writes its own pid, so the parent knows the fork has finished before it
        // kills the holder.
        if (::fork() == 0) {
            // Running here means the fork is complete in this child: it says so itself.
            pid_t self = ::getpid();
            if (::write(ready[1], &self, sizeof self) != sizeof self) ::_exit(1);
            for (;;) ::pause();
        }
        for (;;) ::pause();
    }
    ::close(ready[1]);
    pid_t child = 0;
    ASSERT_EQ(::read(ready[0], &child, sizeof child), ssize_t(sizeof child));
    ::close(ready[0]);
    EXPECT_TRUE(platform::AnotherInstanceHolds(name, true));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(::kill(child, 0), 0) << "the forked child still runs";
    // Once the holder is gone the parent gets the name, even though the forked grandchild is still
    // running.
    EXPECT_FALSE(platform::AnotherInstanceHolds(name, true));
    ::kill(child, SIGKILL);
    platform::ReleaseInstanceLock();
}

}  // namespace
