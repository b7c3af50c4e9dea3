#pragma once

#include <chrono>

namespace vellumine::listener {

// When to read a copy again whose owner did not answer: half a second after the silence, then a
// second later, then every two seconds, until a try ends 36 s or more after the first silence.
// Busy programs answer after a few seconds; one frozen for half a minute still gets its copy read,
// about two seconds after it wakes at the latest.
class ReadRetrySchedule {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirstDelay{500};
    static constexpr std::chrono::milliseconds kLongestDelay{2000};
    static constexpr std::chrono::seconds kSpan{36};

    explicit ReadRetrySchedule(Clock::time_point silentAt);

    bool due(Clock::time_point now) const { return now >= next_; }
    // After a try that found the owner silent again, at NOW: false when the time is up.
    bool again(Clock::time_point now);

private:
    Clock::time_point firstSilence_;
    Clock::duration delay_ = kFirstDelay;
    Clock::time_point next_;
};

} // namespace vellumine::listener
