#pragma once

#include <cstdint>
#include <ctime>

namespace vellumine::utils::compress_utils {

// TIME as the MS-DOS date-time number of the local time: from the top bit down, the year
// since 1980 (7 bits), month, day, hours, minutes and seconds / 2. Times outside 1980-2107
// take the nearest end of that range.
std::uint32_t toDosDateTime(std::time_t time);

} // namespace vellumine::utils::compress_utils
