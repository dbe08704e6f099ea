/*
 * Maps game data names, written with either separator and any letter case, onto real paths.
 * FindOnDisk tries the name as given, otherwise rebuilds it one component at a time and asks
 * MatchInFolder for a case-insensitive match wherever the exact spelling is absent. NativePath
 * falls back to the slash-converted name, so callers always get a name to open.
 */
#include "resources/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kav {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling symbolic link still counts as existing instead of being searched for.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder stands for the current directory, so the bare name comes back unchanged.
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The entry of `folder` equal to `name` ignoring case; the lowest in byte order when several
// match, so the choice does not depend on the directory's order.
std::optional<std::string> MatchInFolder(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (!best || std::strcmp(e->d_name, best->c_str()) < 0) best = e->d_name;
    }
    ::closedir(dir);
    return best;
}

}  // namespace

std::string ToSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::optional<std::string> FindOnDisk(const std::string& path) {
    std::string wanted = ToSlashes(path);
    if (wanted.empty()) return std::nullopt;
    if (Exists(wanted)) return wanted;

    // An absolute path keeps its leading '/', so "/data/Maps" starts from "/" and Join gives
    // "/data" without a doubled slash; a relative path starts from the current folder.
    std::string found = wanted[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos <= wanted.size()) {
        size_t next = wanted.find('/', pos);
        if (next == std::string::npos) next = wanted.size();
        std::string component = wanted.substr(pos, next - pos);
        pos = next + 1;
        // Empty components from doubled or trailing slashes are skipped; "." and ".." are kept as
        // they are, without a directory lookup.
        if (component.empty()) continue;
        std::string candidate = Join(found, component);
        if (component == "." || component == ".." || Exists(candidate)) {
            found = candidate;
            continue;
        }
        std::optional<std::string> match = MatchInFolder(found, component);
        if (!match) return std::nullopt;
        found = Join(found, *match);
    }
    return found;
}

std::string NativePath(const std::string& path) {
    std::optional<std::string> found = FindOnDisk(path);
    return found ? *found : ToSlashes(path);
}

bool CanOpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

}  // namespace kav
