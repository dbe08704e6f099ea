// The millisecond tick count the spray and snow time steps read. Injected, so tests can move
// time by hand; the default reads the platform's tick counter.
#pragma once
#include <cstdint>

namespace kav {

class ParticleClock {
public:
    virtual ~ParticleClock() = default;
    virtual uint32_t TickCount() = 0;  // milliseconds
};

// The platform's millisecond counter.
ParticleClock& SystemParticleClock();

// A clock that only moves when told to.
class ManualParticleClock : public ParticleClock {
public:
    uint32_t TickCount() override { return ticks; }
    void Advance(uint32_t ms) { ticks += ms; }
    uint32_t ticks = 0;
};

}  // namespace kav
