#include "frame/diagnostics.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/services.h"
#include "platform/message_box.h"

namespace kav {
namespace {

// Channel buffers are fixed, as the engine has always had them; longer texts are cut.
constexpr size_t kChannelBuffer = 2048;
constexpr size_t kTraceBuffer = 1024;

std::mutex g_mutex;
std::string g_lastError;
std::string g_logPath;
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

// With g_mutex held. The log moves aside once it is past the limit, so it never grows without
// bound: the current run's lines and those of the run before are kept.
void OpenLog(const std::string& what) {
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
    if (g_logPath.empty()) return;
    if (FileSize(g_logPath) > g_logLimit) std::rename(g_logPath.c_str(), (g_logPath + ".1").c_str());
    g_log = std::fopen(g_logPath.c_str(), "a");
    if (!g_log) return;
    if (!what.empty())
        std::fprintf(g_log, "==== %s - %s ====\n", what.c_str(), Now("%Y-%m-%d %H:%M:%S %z", false).c_str());
    std::fflush(g_log);
    g_lineStart = true;
}

// With g_mutex held: every line in the file starts with the time it was written.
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
    std::fflush(g_log);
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
    OpenLog("");
}

void StartDebugLog(const std::string& path, const std::string& what) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_logPath = path;
    OpenLog(what);
}

std::string DebugLogPath() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_logPath;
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

