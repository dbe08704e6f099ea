#include "frame/subsystems.h"

#include <unistd.h>

#include "frame/kavorin_state.h"
#include "resources/search_roots.h"

namespace kav {

static std::string CurrentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

void SetupSubsystemsBeforeDevice(ModuleState& m) {
    SetupSearchRoots(m.installFolder, CurrentDirectory(), GameName(), m.bootFromExe);
}

// The font manager and the two sound systems join here as their subsystems are built.
void CreateSubsystemsAfterDevice(ModuleState& m) {}
void DestroySubsystemsBeforeEngine(ModuleState& m) {}
void DestroySubsystemsAfterEngine(ModuleState& m) {}

}  // namespace kav
