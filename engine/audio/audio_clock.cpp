/*
 * Returns steady-clock milliseconds cut to 32 bits, so the value wraps, unless a test has stored a
 * replacement function in the function-local static, which then answers every call.
 */
#include "audio/audio_clock.h"

#include <chrono>

namespace audio {
namespace {
std::function<uint32_t()>& Override() {
    static std::function<uint32_t()> clock;
    return clock;
}
}  // namespace

uint32_t NowMilliseconds() {
    // An empty std::function tests false, so clearing the override with SetClockForTesting falls
    // back to the steady clock below.
    if (Override()) return Override()();
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetClockForTesting(std::function<uint32_t()> clock) { Override() = std::move(clock); }

}  // namespace audio
