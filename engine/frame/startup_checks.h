// Checks run once at start-up, and the operating-system version rule they share with the
// single-instance lock.
#pragma once
#include <string>

namespace kav {

enum class OsLine { Win9x, NT, Other };
struct OsVersion {
    OsLine line = OsLine::Other;
    unsigned major = 0, minor = 0;
    std::string servicePack;  // e.g. "Service Pack 2"
};

// The version of the running system in the terms of the checks. Linux counts as the
// current line of a modern system (NT line, version 10.0).
OsVersion CurrentOsVersion();

// True when `v` is at least the given version on its line.
bool OsVersionAtLeast(const OsVersion& v, unsigned major9x, unsigned minor9x, unsigned majorNT,
                      unsigned minorNT, unsigned servicePack);

// Memory rule: the fractional megabytes must reach 32.
bool EnoughMemory(double megabytes);

// Operating-system family and memory; on failure a user error box has been shown.
bool StartupChecks(const OsVersion& os, double physicalMegabytes);
bool StartupChecks();

// Single instance: true when another instance holds the game's name. With `global` and a
// system of the NT line 5.0 or later, the name is system-wide ("Global\" + name).
bool SingleInstanceTaken(const std::string& name, bool global);

}  // namespace kav
