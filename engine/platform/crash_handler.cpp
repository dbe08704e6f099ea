// The crash handler. A fatal signal asks the player whether to save a diagnostic file and,
// on Yes, writes a crash report (signal, registers, backtrace, memory map) to the temp folder
// under the application name; then the process ends with the signal's default action.
//
// The report is written with plain system calls and no allocation, because the heap may be
// what broke. The two boxes are the exception: they need the message-box layer.
#include "platform/system.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/message_box.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr const char* kQuestion =
    "CRASH CRASH CRASH\nSomething bad happened in your program, would you like to save a "
    "diagnostic file?";

std::string g_appName = "Application";
char g_reportPath[4096];
bool g_installed = false;
std::atomic<pid_t> g_handlingThread{0};

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
    }
    return "signal";
}

// Appends text to the report file and remembers the first write error.
class ReportWriter {
public:
    explicit ReportWriter(int fd) : fd_(fd) {}
    int Error() const { return error_; }

    void Text(const char* s) { Bytes(s, std::strlen(s)); }
    void Bytes(const char* s, size_t n) {
        while (n > 0 && error_ == 0) {
            ssize_t w = ::write(fd_, s, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error_ = w < 0 ? errno : EIO;
                return;
            }
            s += w;
            n -= size_t(w);
        }
    }
    void Hex(uint64_t v) {
        char buf[19] = "0x";
        for (int i = 0; i < 16; ++i) buf[2 + i] = "0123456789abcdef"[(v >> (60 - 4 * i)) & 0xf];
        Bytes(buf, 18);
    }
    void Dec(long long v) {
        char buf[24];
        int i = sizeof(buf);
        bool negative = v < 0;
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : v;
        do {
            buf[--i] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) buf[--i] = '-';
        Bytes(buf + i, sizeof(buf) - size_t(i));
    }
    // Copies a whole file (the memory map) into the report.
    void FileContents(const char* path) {
        int in = ::open(path, O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            Text("(unavailable)\n");
            return;
        }
        char buf[4096];
        ssize_t n;
        while ((n = ::read(in, buf, sizeof(buf))) > 0) Bytes(buf, size_t(n));
        ::close(in);
    }

private:
    int fd_;
    int error_ = 0;
};

void WriteRegisters(ReportWriter& w, const void* context) {
    w.Text("Registers:\n");
#if defined(__x86_64__)
    static constexpr struct { const char* name; int index; } kRegs[] = {
        {"RIP", REG_RIP}, {"RSP", REG_RSP}, {"RBP", REG_RBP}, {"RAX", REG_RAX},
        {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
        {"RDI", REG_RDI}, {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10},
        {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14},
        {"R15", REG_R15}, {"EFL", REG_EFL}, {"ERR", REG_ERR}, {"TRAPNO", REG_TRAPNO}};
    const auto* uc = static_cast<const ucontext_t*>(context);
    for (const auto& r : kRegs) {
        w.Text("  ");
        w.Text(r.name);
        w.Text(" = ");
        w.Hex(uint64_t(uc->uc_mcontext.gregs[r.index]));
        w.Text("\n");
    }
#elif defined(__aarch64__)
    const auto* uc = static_cast<const ucontext_t*>(context);
    for (int i = 0; i < 31; ++i) {
        w.Text("  X");
        w.Dec(i);
        w.Text(" = ");
        w.Hex(uc->uc_mcontext.regs[i]);
        w.Text("\n");
    }
    w.Text("  SP = ");
    w.Hex(uc->uc_mcontext.sp);
    w.Text("\n  PC = ");
    w.Hex(uc->uc_mcontext.pc);
    w.Text("\n");
#else
    (void)context;
    w.Text("  (not recorded on this architecture)\n");
#endif
}

// Returns 0 when the whole report was written, else the error number.
int WriteReport(int fd, int sig, const siginfo_t* info, const void* context) {
    ReportWriter w(fd);
    w.Text("Crash report of ");
    w.Text(g_appName.c_str());
    w.Text("\nProcess: ");
    w.Dec(::getpid());
    w.Text("\nThread: ");
    w.Dec(::syscall(SYS_gettid));
    w.Text("\nSignal: ");
    w.Dec(sig);
    w.Text(" (");
    w.Text(SignalName(sig));
    w.Text("), code ");
    w.Dec(info ? info->si_code : 0);
    w.Text("\nFault address: ");
    w.Hex(info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0);
    w.Text("\n\n");
    if (context) WriteRegisters(w, context);
    w.Text("\nBacktrace:\n");
    if (w.Error() == 0) {
        void* frames[64];
        int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
    }
    w.Text("\nMemory map:\n");
    w.FileContents("/proc/self/maps");
    if (w.Error() != 0) return w.Error();
    return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

// Steps of the crash flow after the question was answered Yes; gives the result text.
void SaveReport(int sig, const siginfo_t* info, const void* context, char* result, size_t size) {
    int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::snprintf(result, size, "Failed to create dump file '%s' (error %d)", g_reportPath,
                      errno);
        return;
    }
    int error = WriteReport(fd, sig, info, context);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0)
        std::snprintf(result, size, "Saved dump file to '%s'", g_reportPath);
    else
        std::snprintf(result, size, "Failed to save dump file to '%s' (error %d)", g_reportPath,
                      error);
}

[[noreturn]] void EndWithDefaultAction(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    pid_t self = pid_t(::syscall(SYS_gettid));
    pid_t expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) EndWithDefaultAction(sig);  // the handler itself faulted
        for (;;) ::pause();  // another thread is reporting and will end the process
    }
    BoxAnswer answer =
        ShowMessageBox(g_appName, kQuestion, BoxIcon::Question, BoxButtons::YesNo);
    if (answer == BoxAnswer::Yes) {
        char result[sizeof(g_reportPath) + 128];
        SaveReport(sig, info, context, result, sizeof(result));
        bool saved = std::strncmp(result, "Saved", 5) == 0;
        ShowMessageBox(g_appName, result, saved ? BoxIcon::Information : BoxIcon::Error);
    }
    EndWithDefaultAction(sig);
}

void InstallAlternateStack() {
    // Large enough for the message-box code, which runs on it too.
    static constexpr size_t kSize = 256 * 1024;
    static char* stackMemory = new char[kSize];
    stack_t ss{};
    ss.ss_sp = stackMemory;
    ss.ss_size = kSize;
    ss.ss_flags = 0;
    ::sigaltstack(&ss, nullptr);
}

}  // namespace

void InstallCrashHandler(const char* applicationName) {
    g_appName = applicationName && *applicationName ? applicationName : "Application";
    std::snprintf(g_reportPath, sizeof(g_reportPath), "%s%s.dmp", TempFolder().c_str(),
                  g_appName.c_str());
    if (g_installed) return;
    g_installed = true;
    // The first backtrace() loads the unwinder; do it now rather than inside the handler.
    void* frame[1];
    ::backtrace(frame, 1);
    InstallAlternateStack();
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

const std::string& CrashApplicationName() { return g_appName; }

}  // namespace platform
