/*
 * The constructor makes a unique folder with mkdtemp. The helpers write files and folders beneath
 * it by joining paths, and the destructor deletes the whole tree.
 */
#include "scratch_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kavtest {

ScratchFolder::ScratchFolder() {
    char pattern[] = "/tmp/kavtestXXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the created path. A failure
    // throws before the object exists, so there is nothing to remove.
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::string ScratchFolder::Make(const std::string& relative, const std::string& content) const {
    std::string full = path_ + "/" + relative;
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    if (!out) throw std::runtime_error("cannot write " + full);
    return full;
}

std::string ScratchFolder::MakeFolder(const std::string& relative) const {
    std::string full = path_ + "/" + relative;
    fs::create_directories(full);
    return full;
}

std::vector<std::string> ScratchFolder::Names() const {
    std::vector<std::string> names;
    // Only file names are collected, and they are sorted so comparisons do not depend on directory
    // order.
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace kavtest
