// The subsystems Init sets up around the display device (search roots before it; fonts and
// sound after it) and Quit takes down, kept in one place so Init reads as its steps. Each
// subsystem registers what it makes in the services registry.
#pragma once
#include <string>

namespace kav {
void SetupSubsystemsBeforeDevice(const std::string& installFolder, bool bootFromExe);
void CreateSubsystemsAfterDevice();
void DestroySubsystemsBeforeEngine();
void DestroySubsystemsAfterEngine();
}  // namespace kav
