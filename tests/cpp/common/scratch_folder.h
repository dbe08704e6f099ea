// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once
#include <string>
#include <vector>

namespace kavtest {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + relative holding `content`, creating the folders on the way.
    std::string Make(const std::string& relative, const std::string& content) const;
    std::string MakeFolder(const std::string& relative) const;
    std::vector<std::string> Names() const;  // entries of the folder itself, sorted

private:
    std::string path_;
};

// The whole content of a file (empty when it cannot be read).
std::string ReadBytes(const std::string& path);
// True when something (a file, folder or link) exists at `path`.
bool Exists(const std::string& path);

}  // namespace kavtest
