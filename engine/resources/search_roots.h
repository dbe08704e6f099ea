// The two search roots of the game's data (the game folder, then the game disc) and the
// lookup of data paths in them.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kav {

// Sets the primary root (the install folder, or `currentDir` when that is empty) and the
// secondary root (the same, or the root of a mounted volume labelled `gameName` when booting
// from the executable). `gameName` is also the caption of the "Cannot locate file" box.
void SetupSearchRoots(const std::string& installFolder, const std::string& currentDir,
                      const std::string& gameName, bool bootFromExe);
const std::string& PrimaryRoot();
const std::string& SecondaryRoot();

// Finds the roots of mounted volumes by label; the default (also set by an empty finder)
// asks the system. Tests set another to stand for a game disc.
using DiscFinder = std::function<std::vector<std::string>(const std::string& label)>;
void SetDiscFinder(DiscFinder finder);

// The full path of the data file `relative` (either separator) in the primary root, else in
// the secondary one. Root and relative path are joined as given when that names the file;
// otherwise the result is the file's real name on disk, matched ignoring letter case. When
// the file is in neither root and `report` is set, the "Cannot locate file" box is shown.
std::optional<std::string> ResolvePath(const std::string& relative, bool report);

// The script functions: the full path or an empty string; and deleting exactly `path`
// (no lookup, failure is silent).
std::string SearchFile(const std::string& path, bool report = true);
void DeleteFile(const std::string& path);

}  // namespace kav
