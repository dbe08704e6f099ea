// Operating-system services: folders, the install-folder setting, memory, the
// single-instance lock and the crash handler.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The user's documents folder (XDG "DOCUMENTS" directory, else ~/Documents, else $HOME);
// no trailing separator.
std::string DocumentsFolder();
// The system's temporary folder ($TMPDIR or /tmp), always ending with '/'.
std::string TempFolder();
// Full path of the running executable.
std::string ExecutablePath();
// The install folder of a game, kept as a setting in place of a registry key:
// $KAVORIN_INSTALL_DIR if set, else the "Path" line of
// $XDG_CONFIG_HOME/<company>/<game name>.conf ("Path=/some/folder"); empty when missing.
std::string InstallFolderSetting(const std::string& company, const std::string& gameName);
// Total physical memory in megabytes, as a fraction.
double PhysicalMemoryMB();
// Roots (ending with '/') of mounted volumes whose label equals `label`, ignoring case.
std::vector<std::string> MountedVolumesLabelled(const std::string& label);
// The same over a given udev by-label folder and mount table (tests use fakes).
std::vector<std::string> MountedVolumesLabelledIn(const std::string& label,
                                                  const std::string& byLabelFolder,
                                                  const std::string& mountsFile);

// Single instance: takes a lock named `name` that the OS frees when the process dies.
// Returns true when another process already holds it. `global` makes the name system-wide
// (all users); otherwise it is per user.
bool AnotherInstanceHolds(const std::string& name, bool global);
void ReleaseInstanceLock();

// Crash handler: signal handlers on an alternate stack. On a fatal signal it asks the
// Yes/No question of the engine and writes a crash report into the temp folder.
void InstallCrashHandler(const char* applicationName);
const std::string& CrashApplicationName();

}  // namespace platform
