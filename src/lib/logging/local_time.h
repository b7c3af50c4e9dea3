#pragma once

#include <functional>
#include <string>

namespace vellumine::lib::logging {

// A moment as the log shows it: local wall-clock time, milliseconds truncated.
struct LocalTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Injected so that tests decide the time of lines and of rotations.
using LocalClock = std::function<LocalTime()>;

// Now, in local time; in UTC when the local offset cannot be determined.
LocalTime currentLocalTime();

// "2025-03-07 14:05:09.123"
std::string formatLineTime(const LocalTime &time);
// "2025-03-07_14-05-09", the date text of a rotated file's name.
std::string formatFileTime(const LocalTime &time);

} // namespace vellumine::lib::logging
