#include "platform/sound/sound_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sound {
namespace {

// One lock and one condition for every event: there are only a handful of events and a
// shared condition makes waiting on several of them trivial.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
std::condition_variable& Changed() {
    static std::condition_variable c;
    return c;
}

}  // namespace

void Event::Set() {
    {
        std::lock_guard<std::mutex> lock(Lock());
        m_signalled = true;
    }
    Changed().notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(Lock());
    m_signalled = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(Lock());
    return m_signalled;
}

bool Event::Wait(uint32_t milliseconds) { return WaitAny({this}, milliseconds) == 0; }

int WaitAny(const std::vector<Event*>& events, uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(Lock());
    auto firstSignalled = [&]() -> int {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i]->m_signalled) {
                if (!events[i]->m_manualReset) events[i]->m_signalled = false;
                return int(i);
            }
        }
        return -1;
    };
    int index = -1;
    auto ready = [&] { return (index = firstSignalled()) >= 0; };
    if (milliseconds == kInfinite)
        Changed().wait(lock, ready);
    else
        Changed().wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    return index;
}

}  // namespace sound
