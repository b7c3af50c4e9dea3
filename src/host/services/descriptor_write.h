#pragma once

#include <cstdint>
#include <string_view>

namespace vellumine::host {

// The whole of BYTES through the open file FD, however the system splits the write; an interrupted
// write is taken again. Answers 0, or the error number of the write that failed (EIO for one that
// wrote nothing, which would else be tried for ever).
int writeAll(int fd, std::string_view bytes);

// As writeAll, from OFFSET of the file rather than where FD stands.
int writeAllAt(int fd, std::uint64_t offset, std::string_view bytes);

// The whole of BYTES through FD, then on the disk; FD is closed either way. Answers 0, or the first
// failure's error number.
int writeSyncAndClose(int fd, std::string_view bytes);

} // namespace vellumine::host
