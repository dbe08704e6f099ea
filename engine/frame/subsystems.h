// The subsystems Init sets up around the display device (search roots before it; fonts and
// sound after it) and Quit takes down, kept in one place so Init reads as its steps.
#pragma once
#include "frame/kavorin.h"

namespace kav {
void SetupSubsystemsBeforeDevice(ModuleState& m);
void CreateSubsystemsAfterDevice(ModuleState& m);
void DestroySubsystemsBeforeEngine(ModuleState& m);
void DestroySubsystemsAfterEngine(ModuleState& m);
}  // namespace kav
