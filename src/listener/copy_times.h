#pragma once

#include <atomic>
#include <cstdint>

namespace vellumine::listener {

// The copy times the program gives the changes it reads: the wall clock's time of the read, but
// always later than every copy time given before (and than the newest the history holds), so the
// newest copy sorts first and survives the count limit after the clock was set back. A time is
// never more than kMaxLeadMs past the clock: a clock set back further than that, or a stored time
// the program cannot have given (a year ahead, the year 9999), starts the times again from the clock.
class CopyTimes {
public:
    static constexpr std::int64_t kMaxLeadMs = 24 * 3'600'000;

    // A time for a copy read at WALLMS (ms since the epoch).
    std::int64_t stamp(std::int64_t wallMs);
    // Every later stamp is after MS, unless MS lies too far past WALLMS, the clock now.
    void notBefore(std::int64_t ms, std::int64_t wallMs);
    // The time a change an earlier run kept goes out with, WALLMS being the clock now: its own, or
    // the clock's where its own lies too far ahead. Every later stamp is after it.
    std::int64_t restored(std::int64_t ms, std::int64_t wallMs);

private:
    std::atomic<std::int64_t> last_{0};
};

// The program's one clock of copy times.
CopyTimes &copyTimes();

} // namespace vellumine::listener
