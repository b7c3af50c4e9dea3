#pragma once

#include <string_view>

namespace vellumine::tray {

// A trace line on standard output, never in the log.
void printTrace(std::string_view line);
// A failure line on standard error.
void printFailure(std::string_view line);

} // namespace vellumine::tray
