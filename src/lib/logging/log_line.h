#pragma once

#include "host/log.h"
#include "lib/logging/local_time.h"

#include <string>
#include <string_view>

namespace vellumine::lib::logging {

// One record as a log line, without its line feed: "2025-03-07 14:05:09.123 [INFO target] message".
std::string logLineFormat(const LocalTime &time, host::LogLevel level, std::string_view target,
                          std::string_view message);

} // namespace vellumine::lib::logging
