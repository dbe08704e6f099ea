#include "frame/subsystems.h"

#include <unistd.h>

#include "audio/audio_system.h"
#include "frame/kavorin_state.h"
#include "resources/search_roots.h"
#if __has_include("2d/dk_text.h")
#include "2d/dk_text.h"
#include "render/zuravave.h"
#define KAV_HAVE_2D 1
#endif

namespace kav {

static std::string CurrentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

void SetupSubsystemsBeforeDevice(ModuleState& m) {
    SetupSearchRoots(m.installFolder, CurrentDirectory(), GameName(), m.bootFromExe);
}

// The font manager and the two sound systems join here as their subsystems are built.
void CreateSubsystemsAfterDevice(ModuleState& m) {
#ifdef KAV_HAVE_2D
    CreateFontManager(m.engine ? m.engine->GetDevice() : nullptr);
#endif
    CreateSoundSystems(m.window);  // their initialisation results are not checked
}

void DestroySubsystemsBeforeEngine(ModuleState& m) {
#ifdef KAV_HAVE_2D
    DestroyFontManager();
#endif
}
void DestroySubsystemsAfterEngine(ModuleState& m) { DestroySoundSystems(); }

}  // namespace kav
