/*
 * Keeps the engine's two sound systems as shared pointers in the services registry. Creating first
 * destroys any existing pair, then makes and initialises the 2D system before the 3D one.
 * Destroying releases them in the reverse order.
 */
#include "audio/audio_system.h"

#include <memory>

#include "audio/bsound.h"
#include "core/services.h"

namespace kav {

void CreateSoundSystems(void* window) {
    // Calling this again replaces both systems rather than leaving old ones alongside the new.
    DestroySoundSystems();
    ServiceRegistry& services = Services();
    services.sound = std::make_shared<BSound>();
    services.sound->Init(window);
    services.sound3D = std::make_shared<BSound3D>();
    services.sound3D->Init(window);
}

void DestroySoundSystems() {
    ServiceRegistry& services = Services();
    services.sound3D.reset();
    services.sound.reset();
}

BSound* GetBSound() { return Services().sound.get(); }
BSound3D* GetBSound3D() { return Services().sound3D.get(); }

}  // namespace kav
