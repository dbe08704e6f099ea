/*
 * Serves the engine's time from the clock set in the current service registry, and from a static
 * RealClock when none is set.
 */
#include "core/clock.h"

#include <chrono>

#include "core/services.h"

namespace kav {
namespace {
RealClock g_realClock;
}  // namespace

double RealClock::Now() const {
    using namespace std::chrono;
    // Returns seconds as a double, counted from steady_clock's epoch.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock& EngineClock() {
    Clock* clock = Services().clock;
    return clock ? *clock : g_realClock;
}
void SetEngineClock(Clock* clock) { Services().clock = clock; }
double NowSeconds() { return EngineClock().Now(); }

}  // namespace kav
