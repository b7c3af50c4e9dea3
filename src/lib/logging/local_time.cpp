/*
 * Reads the clock once, splits it into local calendar fields with milliseconds, and formats those
 * fields for log lines or file names. Because both formatters take the same LocalTime, one reading
 * can serve both without the texts disagreeing.
 */
#include "lib/logging/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vellumine::lib::logging {

LocalTime currentLocalTime()
{
    const auto now = std::chrono::system_clock::now();
    // Rounding down keeps the millisecond field within 0 to 999 even before the epoch: at -1 ms
    // the second is -1, and -1 + 1000 gives 999.
    const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch());
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::system_clock::time_point(std::chrono::floor<std::chrono::seconds>(sinceEpoch)));
    std::tm parts{};
    // If the local conversion fails, the fields hold UTC.
    if (!::localtime_r(&seconds, &parts))
        ::gmtime_r(&seconds, &parts);
    LocalTime time;
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    time.millisecond = int(sinceEpoch.count() - std::chrono::floor<std::chrono::seconds>(sinceEpoch).count() * 1000);
    return time;
}

std::string formatLineTime(const LocalTime &time)
{
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.year, time.month,
                                     time.day, time.hour, time.minute, time.second, time.millisecond);
    return std::string(text, std::size_t(length));
}

std::string formatFileTime(const LocalTime &time)
{
    char text[64];
    // Without colons or blanks the text suits a file name. Milliseconds are left out, so two times
    // within one second give the same text.
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", time.year, time.month,
                                     time.day, time.hour, time.minute, time.second);
    return std::string(text, std::size_t(length));
}

} // namespace vellumine::lib::logging
