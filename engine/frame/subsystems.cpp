#include "frame/subsystems.h"

#include <unistd.h>

#include "2d/dk_text.h"
#include "audio/audio_system.h"
#include "frame/kavorin_state.h"
#include "render/zuravave.h"
#include "resources/search_roots.h"

namespace kav {

static std::string CurrentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

void SetupSubsystemsBeforeDevice(ModuleState& m) {
    SetupSearchRoots(m.installFolder, CurrentDirectory(), GameName(), m.bootFromExe);
}

// Init step 13: the font manager, then the two sound systems; Quit takes them down around
// the engine.
void CreateSubsystemsAfterDevice(ModuleState& m) {
    CreateFontManager(m.engine ? m.engine->GetDevice() : nullptr);
    CreateSoundSystems(m.window);  // their initialisation results are not checked
}

void DestroySubsystemsBeforeEngine(ModuleState& m) {
    DestroyFontManager();
}
void DestroySubsystemsAfterEngine(ModuleState& m) { DestroySoundSystems(); }

}  // namespace kav
