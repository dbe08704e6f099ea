// The engine's clock: monotonic seconds that every time-based rule reads, so tests can drive
// time themselves. The real clock runs unless a test sets another one.
#pragma once

namespace kav {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start; never goes backwards.
    virtual double Now() const = 0;
};

// The system's monotonic clock.
class RealClock final : public Clock {
public:
    double Now() const override;
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    double Now() const override { return now_; }
    void Set(double seconds) { now_ = seconds; }
    void Advance(double seconds) { now_ += seconds; }

private:
    double now_;
};

// The clock the engine reads (kept in the services registry); SetEngineClock(nullptr) goes
// back to the real one. A clock that is set must outlive its use.
Clock& EngineClock();
void SetEngineClock(Clock* clock);
// EngineClock().Now().
double NowSeconds();

}  // namespace kav
