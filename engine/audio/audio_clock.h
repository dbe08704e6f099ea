// Milliseconds of the system clock, as the effects measure their nominal play time.
// Tests may replace the clock to step time by hand.
#pragma once
#include <cstdint>
#include <functional>

namespace audio {

uint32_t NowMilliseconds();
// An empty function restores the system clock.
void SetClockForTesting(std::function<uint32_t()> clock);

}  // namespace audio
