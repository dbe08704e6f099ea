/*
 * Keeps one process-wide set of search roots in a function-local static, filled by
 * SetupSearchRoots and read by the root accessors and ResolvePath. Until setup runs both roots are
 * empty strings, so a lookup tries the relative path as given. When booting from the executable,
 * the secondary root starts equal to the primary and is replaced by the first volume the disc
 * finder returns for the game name. Each lookup retries that search while the two roots are still
 * equal. ResolvePath tries the primary root, then the secondary, each first as joined and then by
 * a case-insensitive match on disk.
 */
#include "resources/search_roots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/message_box.h"
#include "platform/system.h"
#include "resources/paths.h"

namespace kav {
namespace {

struct SearchRoots {
    std::string primary;
    std::string secondary;
    std::string gameName;
    bool bootFromExe = false;
    DiscFinder discFinder = platform::MountedVolumesLabelled;
};

SearchRoots& Roots() {
    static SearchRoots roots;
    return roots;
}

// Ends every root with exactly one added '/' so that root + relative joins cleanly; if ToSlashes
// leaves the folder empty it becomes "/".
std::string AsRoot(std::string folder) {
    folder = ToSlashes(std::move(folder));
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// When getcwd fails, for example on a path longer than PATH_MAX, the relative root "." is used
// instead.
std::string CurrentDirectory() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string(".");
}

// Only the first matching volume is used; when none is found the secondary root keeps its current
// value.
void SearchDisc() {
    SearchRoots& r = Roots();
    std::vector<std::string> volumes = r.discFinder(r.gameName);
    if (!volumes.empty()) r.secondary = AsRoot(volumes.front());
}

// The candidate as given, else its match on disk ignoring case; none when neither opens.
std::optional<std::string> OpenableIn(const std::string& root, const std::string& relative) {
    std::string candidate = root + relative;
    if (CanOpenForReading(candidate)) return candidate;
    std::optional<std::string> onDisk = FindOnDisk(candidate);
    if (onDisk && CanOpenForReading(*onDisk)) return onDisk;
    return std::nullopt;
}

}  // namespace

void SetupSearchRoots(const std::string& installFolder, const std::string& currentDir,
                      const std::string& gameName, bool bootFromExe) {
    SearchRoots& r = Roots();
    // Precedence is the install folder, then currentDir, then the process's working directory.
    r.primary = AsRoot(!installFolder.empty() ? installFolder
                       : !currentDir.empty()  ? currentDir
                                              : CurrentDirectory());
    // Secondary equal to primary means no disc has been found yet; ResolvePath relies on this
    // equality to search again.
    r.secondary = r.primary;
    r.gameName = gameName;
    r.bootFromExe = bootFromExe;
    if (bootFromExe) SearchDisc();
}

const std::string& PrimaryRoot() { return Roots().primary; }
const std::string& SecondaryRoot() { return Roots().secondary; }

void SetDiscFinder(DiscFinder finder) {
    // An empty finder restores the default, so SearchDisc never calls an empty function.
    Roots().discFinder = finder ? std::move(finder) : DiscFinder(platform::MountedVolumesLabelled);
}

std::optional<std::string> ResolvePath(const std::string& relative, bool report) {
    SearchRoots& r = Roots();
    // The disc may have been inserted since the last lookup.
    if (r.bootFromExe && r.secondary == r.primary) SearchDisc();
    // An empty relative path skips both roots and goes straight to the report.
    if (!relative.empty()) {
        // The primary root wins even when the secondary also holds the file; when both roots are
        // equal the second lookup repeats the first.
        if (auto found = OpenableIn(r.primary, relative)) return found;
        if (auto found = OpenableIn(r.secondary, relative)) return found;
    }
    if (report)
        platform::ShowMessageBox(r.gameName, "Cannot locate file " + relative,
                                 platform::BoxIcon::Error);
    return std::nullopt;
}

std::string SearchFile(const std::string& path, bool report) {
    // A missing file yields an empty string, after the box when report is set.
    return ResolvePath(path, report).value_or(std::string());
}

void DeleteFile(const std::string& path) {
    std::string native = ToSlashes(path);
    struct stat st {};
    // lstat does not follow links, so a link to a directory is unlinked itself, while real
    // directories are left; every error is ignored.
    if (::lstat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(native.c_str());
}

}  // namespace kav
