#include "frame/diagnostics.h"

#include <cstdarg>
#include <cstdio>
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
bool g_capture = false;
std::string g_captured;

std::string Format(size_t limit, const char* fmt, va_list args) {
    std::string out(limit, '\0');
    int n = std::vsnprintf(out.data(), limit, fmt, args);
    out.resize(n < 0 ? 0 : std::min(size_t(n), limit - 1));
    return out;
}

}  // namespace

void SetDebugLogPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_log) std::fclose(g_log);
    g_log = nullptr;
    g_logPath = path;
    if (!path.empty()) g_log = std::fopen(path.c_str(), "a");
}

void DebugOutput(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::fputs(text.c_str(), stderr);
    if (g_log) {
        std::fputs(text.c_str(), g_log);
        std::fflush(g_log);
    }
    if (g_capture) g_captured += text;
}

void ErrorMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(kChannelBuffer, fmt, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_lastError = text;
    }
    DebugOutput("ZuRavave: ERROR: " + text + "\n");
}

void WarningMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = Format(kChannelBuffer, fmt, args);
    va_end(args);
    DebugOutput("ZuRavave: WARNING: " + text + "\n");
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

