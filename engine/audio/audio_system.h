// The engine's two sound systems, made by Init and taken down by Quit; they are kept in the
// services registry.
#pragma once

class BSound;
class BSound3D;

namespace kav {

// Creates BSound and BSound3D and initialises both with `window`. A system whose device
// cannot be opened stays silent: its loads succeed without effect.
void CreateSoundSystems(void* window);
void DestroySoundSystems();
BSound* GetBSound();     // null before CreateSoundSystems
BSound3D* GetBSound3D();

}  // namespace kav
