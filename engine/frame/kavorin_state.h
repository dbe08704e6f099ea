// The game name, known to the lowest layers: it captions error boxes and names the
// single-instance lock, the install-folder setting and the disc volume.
#pragma once
#include <string>

namespace kav {
const std::string& GameName();
void SetGameName(const std::string& name);
}  // namespace kav
