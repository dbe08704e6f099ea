// File-system paths. Game data names use either separator and were made on a file system
// that ignores letter case, so a name is matched on disk component by component.
#pragma once
#include <optional>
#include <string>

namespace kav {

// Backslashes become '/'.
std::string ToSlashes(std::string path);

// The path as it exists on disk: `path` itself (with '/' separators) when it exists, else the
// first entry matching each missing component ignoring ASCII letter case. None when a
// component has no match.
std::optional<std::string> FindOnDisk(const std::string& path);

// The name to hand to the system for `path`: its match on disk, or `path` with '/' separators.
std::string NativePath(const std::string& path);

// True when `path` names something other than a folder that can be opened for reading.
bool CanOpenForReading(const std::string& path);

}  // namespace kav
