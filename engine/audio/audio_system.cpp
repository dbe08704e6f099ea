#include "audio/audio_system.h"

#include <memory>

#include "audio/bsound.h"

namespace kav {
namespace {
std::unique_ptr<BSound> g_sound;
std::unique_ptr<BSound3D> g_sound3D;
}  // namespace

void CreateSoundSystems(void* window) {
    DestroySoundSystems();
    g_sound = std::make_unique<BSound>();
    g_sound->Init(window);
    g_sound3D = std::make_unique<BSound3D>();
    g_sound3D->Init(window);
}

void DestroySoundSystems() {
    g_sound3D.reset();
    g_sound.reset();
}

BSound* GetBSound() { return g_sound.get(); }
BSound3D* GetBSound3D() { return g_sound3D.get(); }

}  // namespace kav
