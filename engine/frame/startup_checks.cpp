#include "frame/startup_checks.h"

#include <cstdio>

#include "frame/diagnostics.h"
#include "platform/system.h"

namespace kav {

// Shared by the memory test and the error text, so the message always names the limit that was
// applied.
static constexpr int kMinimumMemoryMB = 32;

OsVersion CurrentOsVersion() { return {OsLine::NT, 10, 0, ""}; }

// Reads the number from text such as "Service Pack 2", giving 2. Empty text, other wording or a
// number of 0 or below all give 0.
static unsigned ServicePackNumber(const std::string& text) {
    int n = 0;
    return std::sscanf(text.c_str(), "Service Pack %d", &n) == 1 && n > 0 ? unsigned(n) : 0;
}

bool OsVersionAtLeast(const OsVersion& v, unsigned major9x, unsigned minor9x, unsigned majorNT,
                      unsigned minorNT, unsigned servicePack) {
    switch (v.line) {
        case OsLine::Win9x:
            return v.major > major9x || (v.major == major9x && v.minor >= minor9x);
        case OsLine::NT:
            // The first field that differs decides. For example, 10.0 against a required 5.0
            // returns true from the major test alone, and the service pack is never read.
            if (v.major != majorNT) return v.major > majorNT;
            if (v.minor != minorNT) return v.minor > minorNT;
            return ServicePackNumber(v.servicePack) >= servicePack;
        case OsLine::Other:
            return false;
    }
    return false;
}

// The comparison is on fractional megabytes, so 31.9 fails and 32.0 passes.
bool EnoughMemory(double megabytes) { return megabytes >= kMinimumMemoryMB; }

bool StartupChecks(const OsVersion& os, double physicalMegabytes) {
    if (os.line == OsLine::Other) {
        UserErrorBox("You need Windows'95 or later\nto run this program");
        return false;
    }
    if (!EnoughMemory(physicalMegabytes)) {
        UserErrorBox("You need at least %dmb of memory\nto run this program", kMinimumMemoryMB);
        return false;
    }
    return true;
}

bool StartupChecks() { return StartupChecks(CurrentOsVersion(), platform::PhysicalMemoryMB()); }

bool SingleInstanceTaken(const std::string& name, bool global) {
    // CurrentOsVersion is NT 10.0, which is at least NT 5.0, so systemWide equals `global` here.
    bool systemWide = global && OsVersionAtLeast(CurrentOsVersion(), 9, 0, 5, 0, 0);
    return platform::AnotherInstanceHolds(name, systemWide);
}

}  // namespace kav
