/*
 * Converts a time to local calendar fields and packs them into one 32-bit number, clamping what
 * the 7-bit year cannot hold.
 */
#include "utils/compress_utils/dos_date_time.h"

namespace vellumine::utils::compress_utils {

namespace {

constexpr std::uint32_t pack(int years, int month, int day, int hours, int minutes, int seconds)
{
    // The fields are not masked, so each must fit its bits. 1980-01-01 00:00:00 gives 1 << 21 | 1
    // << 16 = 0x210000. Seconds 58 and 59 both become 29.
    return std::uint32_t(years) << 25 | std::uint32_t(month) << 21 | std::uint32_t(day) << 16 |
           std::uint32_t(hours) << 11 | std::uint32_t(minutes) << 5 | std::uint32_t(seconds / 2);
}

constexpr std::uint32_t kEarliest = pack(0, 1, 1, 0, 0, 0);
constexpr std::uint32_t kLatest = pack(127, 12, 31, 23, 59, 58);

} // namespace

std::uint32_t toDosDateTime(std::time_t time)
{
    std::tm local{};
    // Fails when the year does not fit in tm_year; the sign of the time then tells which end is
    // nearer.
    if (!localtime_r(&time, &local))
        return time < 0 ? kEarliest : kLatest;
    const int years = local.tm_year + 1900 - 1980;
    // tm_year 79 (1979) gives -1 and is clamped; 124 (2024) gives 44.
    if (years < 0)
        return kEarliest;
    if (years > 127)
        return kLatest;
    // A leap second (tm_sec 60) stays inside its minute.
    return pack(years, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
}

} // namespace vellumine::utils::compress_utils
