/*
 * Supplies one shared ParticleClock whose ticks are SDL's millisecond counter since SDL was
 * initialised.
 */
#include "particle_clock.h"

#include <SDL.h>

namespace kav {

namespace {
class SdlClock : public ParticleClock {
public:
    uint32_t TickCount() override { return SDL_GetTicks(); }
};
}  // namespace

ParticleClock& SystemParticleClock() {
    static SdlClock clock;
    return clock;
}

}  // namespace kav
