#include "frame/diagnostics.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/services.h"
#include "platform/message_box.h"
#include "platform/system.h"

namespace kav {
namespace {

// Channel buffers are fixed, as the engine has always had them; longer texts are cut.
constexpr size_t kChannelBuffer = 2048;
constexpr size_t kTraceBuffer = 1024;

std::mutex g_mutex;
std::string g_lastError;
std::string g_logPath;           // the log being written, or empty
std::string g_logProblem;        // why the log is elsewhere or missing, or empty
FILE* g_log = nullptr;
bool g_lineStart = true;         // the next byte written to the log begins a line
long g_logLimit = 4L << 20;
unsigned long g_errorCount = 0;
bool g_capture = false;
std::string g_captured;

std::string Now(const char* format, bool milliseconds) {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    tm local{};
    ::localtime_r(&tv.tv_sec, &local);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, format, &local);
    if (milliseconds) std::snprintf(buf + n, sizeof buf - n, ".%03d", int(tv.tv_usec / 1000));
    return buf;
}

long FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

std::string Problem(const std::string& path, const char* doing, int error) {
    return path + " " + doing + ": " + std::strerror(error);
}

// Where the log goes when the documents folder cannot take it (read-only or full home).
std::string FallbackLogPath() {
    return platform::TempFolder() + "kavorin-" + std::to_string(::getuid()) + ".log";
}

// With g_mutex held.
FILE* OpenAppend(const std::string& path) {
    if (FileSize(path) > g_logLimit) std::rename(path.c_str(), (path + ".1").c_str());
    return std::fopen(path.c_str(), "a");
}

void WriteHeader(const std::string& what) {
    if (!what.empty())
        std::fprintf(g_log, "==== %s - %s ====\n", what.c_str(), Now("%Y-%m-%d %H:%M:%S %z", false).c_str());
    if (!g_logProblem.empty()) std::fprintf(g_log, "(%s)\n", g_logProblem.c_str());
    std::fflush(g_log);
    g_lineStart = true;
}

// With g_mutex held: the log at `wanted` fell through (`problem`); the temp folder's log
// takes over, or there is none and the problem says so.
void FallBack(const std::string& problem, const std::string& what) {
    g_logProblem = problem;
    g_log = nullptr;
    const std::string fallback = FallbackLogPath();
    if (g_logPath != fallback) g_log = OpenAppend(fallback);
    if (!g_log) {
        g_logPath.clear();
        return;
    }
    g_logPath = fallback;
    WriteHeader(what);
    if (std::ferror(g_log)) {
        std::fclose(g_log);
        g_log = nullptr;
        g_logPath.clear();
    }
}

// With g_mutex held. The log moves aside once it is past the limit, so it never grows without
// bound: the current run's lines and those of the run before are kept.
void OpenLog(const std::string& what) {
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
    if (g_logPath.empty()) return;
    g_log = OpenAppend(g_logPath);
    if (!g_log) return FallBack(Problem(g_logPath, "cannot be opened", errno), what);
    WriteHeader(what);
    if (std::ferror(g_log) || std::fflush(g_log) != 0) {
        int error = errno;
        std::fclose(g_log);
        FallBack(Problem(g_logPath, "cannot be written", error), what);
    }
}

// With g_mutex held: every line in the file starts with the time it was written. A write that
// fails (the disk is full) moves the log to the temp folder, with this text.
void WriteLog(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size()) {
        if (g_lineStart) std::fprintf(g_log, "[%s] ", Now("%H:%M:%S", true).c_str());
        size_t end = text.find('\n', begin);
        size_t stop = end == std::string::npos ? text.size() : end + 1;
        std::fwrite(text.data() + begin, 1, stop - begin, g_log);
        g_lineStart = end != std::string::npos;
        begin = stop;
    }
    if (std::fflush(g_log) != 0 || std::ferror(g_log)) {
        int error = errno;
        std::fclose(g_log);
        FallBack(Problem(g_logPath, "cannot be written", error), "log continued");
        if (g_log) WriteLog(text);
        return;
    }
    if (g_lineStart && std::ftell(g_log) > g_logLimit) OpenLog("log continued");
}

std::string Format(size_t limit, const char* fmt, va_list args) {
    std::string out(limit, '\0');
    int n = std::vsnprintf(out.data(), limit, fmt, args);
    out.resize(n < 0 ? 0 : std::min(size_t(n), limit - 1));
    return out;
}

}  // namespace

void SetDebugLogPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_logPath = path;
    g_logProblem.clear();
    OpenLog("");
}

void StartDebugLog(const std::string& path, const std::string& what) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_logPath = path;
    g_logProblem.clear();
    OpenLog(what);
}

std::string DebugLogPath() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_logPath;
}

std::string DebugLogProblem() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_logProblem;
}

void SetDebugLogLimit(long bytes) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_logLimit = bytes;
}

unsigned long ErrorCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_errorCount;
}

namespace {
// The debugger channel (what a test captures) keeps the engine's own line; stderr and the log,
// which people read, get `readable`, the same line without the render engine's class name.
void Emit(const std::string& channel, const std::string& readable) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::fputs(readable.c_str(), stderr);
    if (g_log) WriteLog(readable);
    if (g_capture) g_captured += channel;
}
}  // namespace

void DebugOutput(const std::string& text) { Emit(text, text); }

void ErrorMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(kChannelBuffer, fmt, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_lastError = text;
        ++g_errorCount;
    }
    Emit("ZuRavave: ERROR: " + text + "\n", "ERROR: " + text + "\n");
}

void WarningMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(kChannelBuffer, fmt, args);
    va_end(args);
    Emit("ZuRavave: WARNING: " + text + "\n", "WARNING: " + text + "\n");
}

void TraceMessage(const char* source, int line, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(kTraceBuffer, fmt, args);
    va_end(args);
    char head[kTraceBuffer];
    std::snprintf(head, sizeof head, "%s(%d): ", source, line);
    DebugOutput(head + text + "\n");
}

std::string LastErrorText() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastError;
}

void UserErrorBox(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(kTraceBuffer, fmt, args);
    va_end(args);
    platform::ShowMessageBox(Services().gameName, text, platform::BoxIcon::Error);
}

void CaptureDebugOutput(bool on) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_capture = on;
    g_captured.clear();
}

std::string TakeCapturedDebugOutput() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string out;
    out.swap(g_captured);
    return out;
}

}  // namespace kav

