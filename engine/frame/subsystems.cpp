#include "frame/subsystems.h"

#include <unistd.h>

#include "2d/dk_text.h"
#include "3d/dk_object3d.h"
#include "audio/audio_system.h"
#include "core/services.h"
#include "render/zuravave.h"
#include "resources/search_roots.h"

namespace kav {

static std::string CurrentDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

void SetupSubsystemsBeforeDevice(const std::string& installFolder, bool bootFromExe) {
    SetupSearchRoots(installFolder, CurrentDirectory(), Services().gameName, bootFromExe);
}

// Init step 13: the font manager, then the two sound systems; Quit takes them down around
// the engine.
void CreateSubsystemsAfterDevice() {
    const ServiceRegistry& services = Services();
    CreateFontManager(services.engine ? services.engine->GetDevice() : nullptr);
    CreateSoundSystems(services.window);  // their initialisation results are not checked
    // Locations make their LOD models through the 3D subsystem, which they do not link.
    RegisterLocationLodFactory();
}

void DestroySubsystemsBeforeEngine() { DestroyFontManager(); }
void DestroySubsystemsAfterEngine() { DestroySoundSystems(); }

}  // namespace kav
