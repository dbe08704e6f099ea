/*
 * Resolves user folders from environment variables and XDG config files, reads the install-folder
 * setting, reports physical memory, finds mounted volumes by label, and keeps the single-instance
 * lock. Volume lookup goes from udev by-label links to device nodes, then through the mount table
 * to mount points. Each instance lock is an abstract Unix socket bound to a name, whose descriptor
 * stays in g_lockFds until ReleaseInstanceLock. A fork handler, registered on the first lock
 * attempt, closes those descriptors in any child.
 */
#include "platform/system.h"

#include <dirent.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>

namespace platform {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Stops at one character so that "/" stays the root instead of becoming empty.
std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Order: $HOME, then the password entry of the current user, then "/" when neither gives a folder.
std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return StripTrailingSlashes(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string ConfigHome() {
    std::string config = Env("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of ~/.config.
    if (config.empty() || config[0] != '/') config = HomeFolder() + "/.config";
    return StripTrailingSlashes(config);
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs: a quoted path, absolute or starting with
// "$HOME", with shell escapes for '"', '\\', '$' and '`'.
std::string XdgDocumentsDir() {
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        static const char kKey[] = "XDG_DOCUMENTS_DIR=";
        // sizeof counts the terminating NUL, hence the -1 so only the key text is compared.
        if (line.compare(0, sizeof(kKey) - 1, kKey) != 0) continue;
        std::string value = line.substr(sizeof(kKey) - 1);
        if (value.size() < 2 || value.front() != '"') continue;
        // The last quote closes the value; a line with only the opening quote gives close == 0 and
        // is skipped.
        size_t close = value.find_last_of('"');
        if (close == 0) continue;
        value = value.substr(1, close - 1);
        std::string path;
        size_t i = 0;
        // Example: "$HOME/Papers" becomes HomeFolder() + "/Papers"; any other value must already
        // be absolute.
        if (value.compare(0, 5, "$HOME") == 0) {
            path = HomeFolder();
            i = 5;
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        for (; i < value.size(); ++i) {
            // A backslash is dropped and the following character kept as is; a lone trailing
            // backslash is kept.
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            path += value[i];
        }
        return StripTrailingSlashes(path);
    }
    return {};
}

// udev writes unsafe characters of labels as "\xNN"; /proc/mounts writes blanks as octal "\040".
std::string DecodeEscapes(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(uint8_t(s[i + 2])) &&
            std::isxdigit(uint8_t(s[i + 3]))) {
            // Example: "\x41" decodes to 'A' and the loop skips the three consumed characters.
            out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
                   s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first, so strncasecmp over a.size() checks the whole of both strings.
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    // Empty when the path cannot be resolved, for example when it does not exist.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Instance locks: one bound socket per name, kept open for the life of the process.
std::mutex g_lockMutex;
// Descriptors of the names this process holds; guarded by g_lockMutex.
std::vector<int> g_lockFds;

// A child process never holds its parent's lock. Close-on-exec covers programs it starts;
// a child that only forks (the desktop's message box runs in one) would otherwise keep the
// name bound after the game is gone, and every later start would be refused.
void LockBeforeFork() { g_lockMutex.lock(); }
// The mutex is held across fork, so the child never copies g_lockFds halfway through a change.
void UnlockAfterFork() { g_lockMutex.unlock(); }
void DropLocksInChild() {
    for (int fd : g_lockFds) ::close(fd);
    g_lockFds.clear();
    g_lockMutex.unlock();
}
void WatchForks() {
    static std::once_flag once;
    // pthread_atfork handlers add up on each call, so they are registered once per process.
    std::call_once(once, [] { ::pthread_atfork(LockBeforeFork, UnlockAfterFork, DropLocksInChild); });
}

std::string LockAddress(const std::string& name, bool global) {
    // Per-user names carry the uid, so users never collide with each other or with global names.
    std::string address = global ? "kavorin/global/" : "kavorin/user/" + std::to_string(::getuid()) + "/";
    address += name;
    constexpr size_t kMax = sizeof(sockaddr_un::sun_path) - 1;  // one byte for the leading NUL
    if (address.size() > kMax) {
        std::string digest = std::to_string(std::hash<std::string>{}(address));
        // Keeps a prefix and appends "#" and the hash of the full name, making the result exactly
        // kMax bytes long.
        address = address.substr(0, kMax - digest.size() - 1) + "#" + digest;
    }
    return address;
}

}  // namespace

std::string DocumentsFolder() {
    std::string xdg = XdgDocumentsDir();
    if (!xdg.empty()) return xdg;
    std::string home = HomeFolder();
    // A home of "/" would otherwise give "//Documents".
    std::string documents = (home == "/" ? "" : home) + "/Documents";
    return IsDirectory(documents) ? documents : home;
}

std::string TempFolder() {
    std::string folder = Env("TMPDIR");
    if (folder.empty()) folder = "/tmp";
    // The folder is non-empty here, so back() is valid.
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink writes no terminator; the returned length bounds the string, and failure gives an
    // empty path.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string InstallFolderSetting(const std::string& company, const std::string& gameName) {
    std::string fromEnv = Env("KAVORIN_INSTALL_DIR");
    if (!fromEnv.empty()) return fromEnv;
    std::ifstream in(ConfigHome() + "/" + company + "/" + gameName + ".conf");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // The first "Path=" line wins, with blanks around the value trimmed.
        if (line.compare(0, 5, "Path=") == 0) return Trim(line.substr(5));
    }
    return {};
}

double PhysicalMemoryMB() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // A failed sysconf reports 0 rather than a negative size.
    if (pages <= 0 || pageSize <= 0) return 0.0;
    return double(pages) * double(pageSize) / 1048576.0;
}

std::vector<std::string> MountedVolumesLabelledIn(const std::string& label,
                                                  const std::string& byLabelFolder,
                                                  const std::string& mountsFile) {
    // Devices carrying the label.
    std::vector<std::string> devices;
    if (DIR* dir = ::opendir(byLabelFolder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // udev escapes characters in link names, so the decoded name is compared with the
            // label.
            if (!EqualsIgnoringCase(DecodeEscapes(name), label)) continue;
            // Resolving the link gives the device node, such as a /dev entry, to match against the
            // mount table.
            std::string device = RealPath(byLabelFolder + "/" + name);
            if (!device.empty()) devices.push_back(device);
        }
        ::closedir(dir);
    }
    // Their mount points, in the order of the mount table.
    std::vector<std::string> roots;
    if (devices.empty()) return roots;
    std::ifstream in(mountsFile);
    std::string line;
    while (std::getline(in, line)) {
        // Mount table fields are separated by spaces, with blanks inside fields escaped; only the
        // first two are used.
        size_t sp1 = line.find(' ');
        if (sp1 == std::string::npos) continue;
        size_t sp2 = line.find(' ', sp1 + 1);
        if (sp2 == std::string::npos) continue;
        std::string device = DecodeEscapes(line.substr(0, sp1));
        std::string mountPoint = DecodeEscapes(line.substr(sp1 + 1, sp2 - sp1 - 1));
        // The device is matched both as written and resolved, since the table may name it through
        // another link.
        std::string realDevice = RealPath(device);
        for (const std::string& d : devices) {
            if (d == device || d == realDevice) {
                if (mountPoint.back() != '/') mountPoint += '/';
                roots.push_back(mountPoint);
                // Each mount line adds at most one root; a volume mounted twice yields two roots
                // in table order.
                break;
            }
        }
    }
    return roots;
}

std::vector<std::string> MountedVolumesLabelled(const std::string& label) {
    return MountedVolumesLabelledIn(label, "/dev/disk/by-label", "/proc/mounts");
}

bool AnotherInstanceHolds(const std::string& name, bool global) {
    // An abstract socket name is released by the kernel when its last descriptor closes, so
    // a crashed instance never leaves a stale lock behind.
    WatchForks();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;  // no guard, as when the mutex cannot be created
    std::string address = LockAddress(name, global);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // sa is zero-filled, so sun_path[0] stays NUL and the name is abstract, with no file on disk.
    std::memcpy(sa.sun_path + 1, address.data(), address.size());
    // The length covers only the used bytes of the name; an abstract name has no terminator.
    socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + address.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), len) != 0) {
        int err = errno;
        ::close(fd);
        // Only EADDRINUSE means another holder; any other failure leaves the process unguarded.
        return err == EADDRINUSE;
    }
    // Keeping the descriptor open holds the name; a second call with the same name in this process
    // finds it in use and returns true.
    std::lock_guard<std::mutex> lock(g_lockMutex);
    g_lockFds.push_back(fd);
    return false;
}

void ReleaseInstanceLock() {
    std::lock_guard<std::mutex> lock(g_lockMutex);
    for (int fd : g_lockFds) ::close(fd);
    g_lockFds.clear();
}

}  // namespace platform
