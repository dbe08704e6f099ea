/*
 * Tests the diagnostic channels, the startup checks and the debug log file through their public
 * calls. Messages are either captured in memory or written to logs in fresh mkdtemp folders, then
 * compared line by line; ReadAll, Lines and Timestamped parse the log. Capture, the log path,
 * TMPDIR and the log limit are process-wide, so the tests that change them set them back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/diagnostics.h"
#include "core/services.h"
#include "frame/startup_checks.h"
#include "platform/message_box.h"

TEST(Channels, PrefixesAndTheLastErrorText) {
    kav::CaptureDebugOutput(true);
    kav::ErrorMessage("bad %d", 7);
    kav::WarningMessage("careful");
    kav::TraceMessage("ZuRavave", 12, "trap %s", "hr");
    EXPECT_EQ(kav::TakeCapturedDebugOutput(),
              "ZuRavave: ERROR: bad 7\nZuRavave: WARNING: careful\nZuRavave(12): trap hr\n");
    // LastErrorText keeps the formatted message without the channel prefix.
    EXPECT_EQ(kav::LastErrorText(), "bad 7");
    kav::WarningMessage("warnings are not kept");
    EXPECT_EQ(kav::LastErrorText(), "bad 7");
    kav::CaptureDebugOutput(false);
}

TEST(Channels, OverlongTextIsCutNotOverrun) {
    std::string huge(5000, 'x');
    kav::ErrorMessage("%s", huge.c_str());
    // 5000 characters go in and 2047 are kept, so the text is cut at a fixed length.
    EXPECT_EQ(kav::LastErrorText().size(), 2047u);
}

TEST(StartupChecks, MemoryThresholdIsOnFractionalMegabytes) {
    platform::SetHeadlessBoxes(true);
    // Empties any boxes recorded earlier, so the size checks below count only this test's boxes.
    platform::TakeRecordedBoxes();
    kav::Services().gameName = "Checks";
    kav::OsVersion nt{kav::OsLine::NT, 5, 1, ""};
    // 31.5 is refused and 32.0 accepted, so the 32 MB threshold is compared on the fractional
    // value, not on a rounded one.
    EXPECT_FALSE(kav::StartupChecks(nt, 31.5));
    auto boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Checks");
    EXPECT_EQ(boxes[0].text, "You need at least 32mb of memory\nto run this program");
    EXPECT_TRUE(kav::StartupChecks(nt, 32.0));
    // With no arguments the real machine is checked, and the test expects it to pass.
    EXPECT_TRUE(kav::StartupChecks());  // this machine
    EXPECT_FALSE(kav::StartupChecks({kav::OsLine::Other, 3, 1, ""}, 512));
    boxes = platform::TakeRecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You need Windows'95 or later\nto run this program");
}

TEST(StartupChecks, OsVersionTest) {
    using kav::OsLine;
    const struct { kav::OsVersion v; bool expected; } cases[] = {
        {{OsLine::NT, 5, 0, ""}, true},
        {{OsLine::NT, 4, 0, "Service Pack 6"}, false},
        {{OsLine::NT, 5, 0, "Service Pack 2"}, true},
        {{OsLine::NT, 6, 0, ""}, true},
        {{OsLine::Win9x, 4, 10, ""}, false},  // no 9x version reaches major 9
        {{OsLine::Other, 10, 0, ""}, false},
    };
    // Judging by the cases, the first two limits apply to the Win9x line and the next two plus the
    // service pack to NT. Win9x 4.10 fails a 9.0 limit, and NT 4.0 fails 5.0 whatever its pack.
    for (const auto& c : cases) EXPECT_EQ(kav::OsVersionAtLeast(c.v, 9, 0, 5, 0, 0), c.expected) << c.v.major;
    EXPECT_TRUE(kav::OsVersionAtLeast({OsLine::NT, 5, 0, "Service Pack 3"}, 4, 0, 5, 0, 3));
    EXPECT_FALSE(kav::OsVersionAtLeast({OsLine::NT, 5, 0, "Service Pack 2"}, 4, 0, 5, 0, 3));
    // Only the spelled-out Service Pack form yields a pack number, so SP3 counts as below 3.
    EXPECT_FALSE(kav::OsVersionAtLeast({OsLine::NT, 5, 0, "SP3"}, 4, 0, 5, 0, 3));
    EXPECT_TRUE(kav::OsVersionAtLeast({OsLine::Win9x, 4, 10, ""}, 4, 10, 5, 0, 0));
}

namespace {

std::string ReadAll(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0, end;
    // A last line without a newline is dropped, so the counts include only completed lines.
    while ((end = text.find('\n', begin)) != std::string::npos) {
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

bool Timestamped(const std::string& line) {  // "[hh:mm:ss.mmm] "
    // Checks the fixed positions of the 15-character stamp and requires some text after it.
    return line.size() > 15 && line[0] == '[' && line[3] == ':' && line[6] == ':' && line[9] == '.' &&
           line[13] == ']' && line[14] == ' ';
}

}  // namespace

TEST(DebugLog, EachRunStartsWithAHeaderAndEveryLineHasItsTime) {
    char folder[] = "/tmp/kavlog-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/kavorin.log";
    kav::StartDebugLog(path, "Kavorin r42");
    kav::WarningMessage("first");
    // The test expects these two calls with no newline between them to end up on one stamped line.
    kav::DebugOutput("part of a line, ");
    kav::DebugOutput("its end\ntwo\nlines\n");
    // Restarting on the same path adds a new header, as the sixth line, instead of truncating the
    // file.
    kav::StartDebugLog(path, "Kavorin r43");  // the next run appends
    kav::ErrorMessage("second run");
    // An empty path ends logging, so the file is complete before it is read.
    kav::SetDebugLogPath("");
    const std::vector<std::string> lines = Lines(ReadAll(path));
    ASSERT_EQ(lines.size(), 7u) << ReadAll(path);
    EXPECT_EQ(lines[0].rfind("==== Kavorin r42 - 20", 0), 0u) << lines[0];
    EXPECT_EQ(lines[5].rfind("==== Kavorin r43 - 20", 0), 0u) << lines[5];
    // The log is read by people: the channel's line without the render engine's class name.
    const char* texts[] = {"", "WARNING: first", "part of a line, its end", "two", "lines", "",
                           "ERROR: second run"};
    // The two run headers are checked separately; every other line loses its 15-character stamp
    // before the comparison.
    for (size_t i : {1u, 2u, 3u, 4u, 6u}) {
        EXPECT_TRUE(Timestamped(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(15), texts[i]);
    }
    std::remove(path.c_str());
    ::rmdir(folder);
}

// A home folder that cannot take the log: the temp folder's log takes over (and says why),
// or, when that fails too, there is no log and the path says so by being empty.
TEST(DebugLog, FullOrUnopenableLogGoesToTheTempFolderOrNowhere) {
    char folder[] = "/tmp/kavlog-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string home = std::string(folder) + "/home", temp = std::string(folder) + "/temp";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    const std::string full = home + "/kavorin.log";
    // Opening this link succeeds, but writes go to /dev/full and fail with ENOSPC.
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    kav::StartDebugLog(full, "Kavorin r7");
    kav::DebugOutput("after the disk filled\n");
    // The fallback file lies in the redirected TMPDIR with a name starting kavorin-. It repeats
    // the header and the reason before the later output.
    const std::string fallback = kav::DebugLogPath();
    EXPECT_EQ(fallback.rfind(temp + "/kavorin-", 0), 0u) << fallback;
    EXPECT_EQ(kav::DebugLogProblem(), full + " cannot be written: No space left on device");
    const std::string written = ReadAll(fallback);
    EXPECT_NE(written.find("==== Kavorin r7"), std::string::npos) << written;
    EXPECT_NE(written.find("(" + full + " cannot be written"), std::string::npos) << written;
    EXPECT_NE(written.find("after the disk filled"), std::string::npos) << written;

    ::setenv("TMPDIR", (temp + "/missing").c_str(), 1);
    const std::string folderAsLog = home + "/log-folder";
    ASSERT_EQ(::mkdir(folderAsLog.c_str(), 0700), 0);
    // A folder cannot be opened as a file, so no log is kept: the path is empty and the problem
    // names the open failure.
    kav::StartDebugLog(folderAsLog, "Kavorin r8");
    kav::DebugOutput("goes to stderr only\n");
    EXPECT_EQ(kav::DebugLogPath(), "");
    EXPECT_EQ(kav::DebugLogProblem(), folderAsLog + " cannot be opened: Is a directory");

    kav::SetDebugLogPath("");
    // Ending the log also clears the recorded problem.
    EXPECT_EQ(kav::DebugLogProblem(), "");
    // TMPDIR is process-wide, so it is set back for later tests.
    if (oldTmp) ::setenv("TMPDIR", savedTmp.c_str(), 1); else ::unsetenv("TMPDIR");
    std::remove(fallback.c_str());
    std::remove(full.c_str());
    ::rmdir(folderAsLog.c_str());
    ::rmdir(home.c_str());
    ::rmdir(temp.c_str());
    ::rmdir(folder);
}

TEST(DebugLog, GrownLogIsMovedAsideNotKeptForEver) {
    char folder[] = "/tmp/kavlog-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/kavorin.log";
    // With a 2000-byte limit, 100 lines of 100 bytes plus a 15-byte stamp each write about 11 500
    // bytes, forcing several rotations.
    kav::SetDebugLogLimit(2000);
    kav::StartDebugLog(path, "Kavorin r1");
    const std::string line(99, 'x');
    for (int i = 0; i < 100; ++i) kav::DebugOutput(line + "\n");  // ~11 kB written
    kav::SetDebugLogPath("");
    // Only one older file, .1, is kept: it stays between 2000 and 2200 bytes though far more was
    // written. The current file restarts with a continuation header.
    const std::string current = ReadAll(path), older = ReadAll(path + ".1");
    EXPECT_LE(current.size(), 2200u);
    EXPECT_GT(older.size(), 2000u);
    EXPECT_LE(older.size(), 2200u);
    EXPECT_NE(current.find("==== log continued"), std::string::npos);
    // A new run with a log past the limit starts a fresh file.
    kav::SetDebugLogLimit(100);
    // The existing file is already past 100 bytes when the run starts, so this run's header lands
    // at offset 0 of a fresh file.
    kav::StartDebugLog(path, "Kavorin r2");
    kav::SetDebugLogPath("");
    EXPECT_EQ(ReadAll(path).rfind("==== Kavorin r2", 0), 0u);
    // 4L << 20 is 4 MiB, so later tests in this program do not rotate at 100 bytes.
    kav::SetDebugLogLimit(4L << 20);
    for (const char* name : {"/kavorin.log", "/kavorin.log.1"}) std::remove((std::string(folder) + name).c_str());
    ::rmdir(folder);
}

TEST(Channels, ErrorCountTellsWhetherAStepWroteAnError) {
    // The count is compared with its earlier value because earlier tests have already raised it.
    const unsigned long before = kav::ErrorCount();
    kav::WarningMessage("not an error");
    EXPECT_EQ(kav::ErrorCount(), before);
    kav::ErrorMessage("an error");
    EXPECT_EQ(kav::ErrorCount(), before + 1);
}
