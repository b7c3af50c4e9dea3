#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellumine::host {

// Up to COUNT bytes of the open file FD from OFFSET: fewer at its end, or where a read fails, with
// that failure's error number in *ERROR (0 when none failed). An interrupted read is taken again.
std::string readAt(int fd, std::uint64_t offset, std::size_t count, int *error = nullptr);

} // namespace vellumine::host
