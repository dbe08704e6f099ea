// Win32-style events for the sound layer: position notifications signal them from the
// layer's service thread, stream workers wait on several at once.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace sound {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Event {
public:
    explicit Event(bool manualReset) : m_manualReset(manualReset) {}
    void Set();
    void Reset();
    bool IsSet() const;
    // true when signalled within `milliseconds`; an automatic-reset event is consumed.
    bool Wait(uint32_t milliseconds);

private:
    friend int WaitAny(const std::vector<Event*>& events, uint32_t milliseconds);
    bool m_manualReset;
    bool m_signalled = false;  // guarded by the process-wide event lock
};

using EventPtr = std::shared_ptr<Event>;

// Index of the first signalled event (consuming it when automatic), or -1 on time-out.
int WaitAny(const std::vector<Event*>& events, uint32_t milliseconds);

}  // namespace sound
