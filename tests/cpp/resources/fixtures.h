// Test fixtures made at run time: scratch folders, gzip data and zip archives.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources/file.h"
#include "scratch_folder.h"  // ScratchFolder: a fresh folder per test

namespace kavtest {

// Points TMPDIR at a folder for the test's lifetime.
class TempDirOverride {
public:
    explicit TempDirOverride(const std::string& folder);
    ~TempDirOverride();

private:
    std::optional<std::string> old_;
};

void WriteBytes(const std::string& path, const std::string& bytes);

std::string Gzip(const std::string& content);

struct ZipEntry {
    std::string name;
    std::string content;
    bool stored = false;  // no compression
};
std::string MakeZip(const std::vector<ZipEntry>& entries);  // the archive's bytes

// Everything `file` yields, read in pieces of `piece` bytes; none when a read fails.
std::optional<std::string> ReadAll(kav::File& file, int piece = 4096);

// Some bytes that deflate does not shrink to nothing.
std::string SampleText(size_t size);

}  // namespace kavtest
