// Opening the game's data files: the one way every loader gets its reader.
#pragma once
#include <string>

#include "resources/reader.h"

namespace kav {

enum class GameFileStatus { Ok, Missing, Unreadable };

// The data file `path` (either separator), looked up in the search roots and opened through
// gzip (files that are not compressed read as they are). A file in neither root shows the
// "Cannot locate file" box. The reader keeps the file open; it is empty when the file is
// missing or cannot be opened, and `status` says which.
Reader OpenGameFile(const std::string& path, GameFileStatus* status = nullptr);

}  // namespace kav
