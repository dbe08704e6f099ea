/*
 * Most tests run a child through RunInChild that points TMPDIR at a scratch folder, switches
 * message boxes to headless mode with a fixed answer, installs the crash handler and then faults
 * on purpose. The parent then checks the signal that ended the child, the report saved as
 * <name>.dmp in that folder, and the box lines in the child's error text. Answering yes should
 * give a question box, a report and an information box; answering no should give only the
 * question.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "helpers.h"
#include "platform/message_box.h"
#include "platform/system.h"

using namespace systest;

namespace {

const std::string kQuestion =
    "CRASH CRASH CRASH\nSomething bad happened in your program, would you like to save a "
    "diagnostic file?";

// Faults provoked on purpose.
void WriteThroughNull() {
    // Both the pointer and what it points to are volatile, so the null store cannot be optimised
    // away.
    volatile int* volatile p = nullptr;
    *p = 42;
}
void DivideByZero() {
    // A volatile zero keeps the division from being folded or removed at compile time.
    volatile int zero = 0;
    volatile int r = 7 / zero;
    (void)r;
}
void Abort() { std::abort(); }
void Trap() { __builtin_trap(); }
// Reading a shared mapping of an empty file touches no file data, which raises SIGBUS;
// CrashInChild has already set TMPDIR when this runs.
void TouchBeyondMappedFile() {
    // An empty file in the test's temp folder, which the parent removes.
    std::string path = std::string(std::getenv("TMPDIR")) + "/empty";
    FILE* f = std::fopen(path.c_str(), "w+b");
    auto* p = static_cast<volatile char*>(
        ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(f), 0));
    (void)p[0];
}
// Recursion without end, through a pointer the compiler cannot see through.
int (*volatile g_recurse)(int);
// noinline, the volatile pointer and a 512-byte frame keep every call a real stack frame, so the
// stack runs out quickly.
__attribute__((noinline)) int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    return g_recurse(depth + 1) + frame[0];
}
void OverflowTheStack() {
    g_recurse = Recurse;
    Recurse(0);
}

struct Crash {
    const char* name;
    void (*provoke)();
    int signal;
};
const Crash kCrashes[] = {
    {"SIGSEGV", WriteThroughNull, SIGSEGV}, {"SIGFPE", DivideByZero, SIGFPE},
    {"SIGABRT", Abort, SIGABRT},            {"SIGILL", Trap, SIGILL},
    {"SIGBUS", TouchBeyondMappedFile, SIGBUS}, {"SIGSEGV", OverflowTheStack, SIGSEGV},
};

ChildResult CrashInChild(const std::string& tempFolder, const char* appName,
                         platform::BoxAnswer answer, void (*provoke)()) {
    return RunInChild([&] {
        ::setenv("TMPDIR", tempFolder.c_str(), 1);
        platform::SetHeadlessBoxes(true);
        platform::SetHeadlessAnswer(answer);
        platform::InstallCrashHandler(appName);
        provoke();
        return 0;
    });
}

// Zero when the child exited normally instead of being killed.
int KilledBy(const ChildResult& r) { return WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0; }

int BoxCount(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("[box "); at != std::string::npos; at = text.find("[box ", at + 1))
        ++n;
    return n;
}

// Only children install the handler, so in this process the name keeps its default.
TEST(CrashHandler, NameDefaultsToApplication) {
    EXPECT_EQ(platform::CrashApplicationName(), "Application");
}

TEST(CrashHandler, YesWritesAReportNamingTheSignal) {
    for (const Crash& c : kCrashes) {
        ScratchFolder temp;
        ChildResult r = CrashInChild(temp.Path(), "CrashTest", platform::BoxAnswer::Yes, c.provoke);
        EXPECT_EQ(KilledBy(r), c.signal) << c.name << "\n" << r.errorText;
        std::string path = temp.Path() + "/CrashTest.dmp";
        std::string report = ReadBytes(path);
        EXPECT_NE(report.find("Signal: " + std::to_string(c.signal) + " (" + c.name + ")"),
                  std::string::npos)
            << c.name << "\n" << report.substr(0, 400);
        for (const char* part : {"Fault address: 0x", "Registers:", "Backtrace:", "Memory map:"})
            EXPECT_NE(report.find(part), std::string::npos) << c.name << ": " << part;
        // The memory map lists the test program by its file name.
        EXPECT_NE(report.find("system_tests"), std::string::npos) << "the map names the program";
        // The two boxes, in order, with the application name as caption.
        std::string boxes = "[box question] CrashTest: " + kQuestion +
                            "\n[box information] CrashTest: Saved dump file to '" + path + "'\n";
        // Both boxes must appear back to back, question first, with the second giving the full
        // path of the report.
        EXPECT_NE(r.errorText.find(boxes), std::string::npos) << r.errorText;
        EXPECT_EQ(BoxCount(r.errorText), 2) << c.name;
    }
}

TEST(CrashHandler, NullWriteReportsAddressZero) {
    ScratchFolder temp;
    CrashInChild(temp.Path(), "CrashTest", platform::BoxAnswer::Yes, WriteThroughNull);
    // The address is printed as sixteen hex digits.
    EXPECT_NE(ReadBytes(temp.Path() + "/CrashTest.dmp").find("Fault address: 0x0000000000000000"),
              std::string::npos);
}

TEST(CrashHandler, NoWritesNothingAndShowsNoFurtherBox) {
    ScratchFolder temp;
    ChildResult r = CrashInChild(temp.Path(), "CrashTest", platform::BoxAnswer::No, WriteThroughNull);
    EXPECT_EQ(KilledBy(r), SIGSEGV);
    EXPECT_FALSE(Exists(temp.Path() + "/CrashTest.dmp"));
    EXPECT_NE(r.errorText.find("[box question] CrashTest: " + kQuestion), std::string::npos);
    EXPECT_EQ(BoxCount(r.errorText), 1) << r.errorText;
}

TEST(CrashHandler, MissingApplicationNameUsesApplication) {
    ScratchFolder temp;
    ChildResult r = CrashInChild(temp.Path(), nullptr, platform::BoxAnswer::Yes, Abort);
    EXPECT_EQ(KilledBy(r), SIGABRT);
    EXPECT_TRUE(Exists(temp.Path() + "/Application.dmp"));
    EXPECT_NE(r.errorText.find("[box question] Application: "), std::string::npos);
}

TEST(CrashHandler, FileThatCannotBeCreatedIsReported) {
    ScratchFolder temp;
    std::string folder = temp.Path() + "/absent";
    // The folder never exists, so the report cannot be created; error 2 is ENOENT.
    ChildResult r = CrashInChild(folder, "CrashTest", platform::BoxAnswer::Yes, WriteThroughNull);
    EXPECT_EQ(KilledBy(r), SIGSEGV);
    EXPECT_NE(r.errorText.find("CrashTest: Failed to create dump file '" + folder +
                               "/CrashTest.dmp' (error 2)\n"),
              std::string::npos)
        << r.errorText;
}

TEST(CrashHandler, FailedWriteIsReported) {
    ScratchFolder temp;
    std::string path = temp.Path() + "/CrashTest.dmp";
    // Opening /dev/full works but every write fails with ENOSPC, error 28, so the save step fails
    // rather than the create step.
    ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
    ChildResult r = CrashInChild(temp.Path(), "CrashTest", platform::BoxAnswer::Yes, WriteThroughNull);
    EXPECT_EQ(KilledBy(r), SIGSEGV);
    EXPECT_NE(r.errorText.find("CrashTest: Failed to save dump file to '" + path + "' (error 28)\n"),
              std::string::npos)
        << r.errorText;
}

TEST(CrashHandler, NextCrashReplacesTheReport) {
    ScratchFolder temp;
    std::string path = temp.Path() + "/CrashTest.dmp";
    // A 1 MiB file of Z bytes: writing the shorter report in place without truncating would leave
    // Z bytes behind.
    temp.Make("CrashTest.dmp", std::string(1 << 20, 'Z'));
    CrashInChild(temp.Path(), "CrashTest", platform::BoxAnswer::Yes, Abort);
    std::string first = ReadBytes(path);
    EXPECT_EQ(first.find('Z'), std::string::npos) << "the old file is replaced, not overwritten";
    CrashInChild(temp.Path(), "CrashTest", platform::BoxAnswer::Yes, WriteThroughNull);
    std::string second = ReadBytes(path);
    EXPECT_NE(second.find("(SIGSEGV)"), std::string::npos);
    // The second crash leaves no trace of the first report.
    EXPECT_EQ(second.find("(SIGABRT)"), std::string::npos);
}

}  // namespace
