#pragma once

#include <atomic>
#include <cstdint>

namespace vellumine::listener {

// The copy times the program gives the changes it reads: the wall clock's time of the read, but
// always later than every copy time given before (and than the newest the history holds), so the
// newest copy sorts first and survives the count limit after the clock was set back.
class CopyTimes {
public:
    // A time for a copy read at WALLMS (ms since the epoch).
    std::int64_t stamp(std::int64_t wallMs);
    // Every later stamp is after MS.
    void notBefore(std::int64_t ms);

private:
    std::atomic<std::int64_t> last_{0};
};

// The program's one clock of copy times.
CopyTimes &copyTimes();

} // namespace vellumine::listener
