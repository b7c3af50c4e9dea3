/*
 * Builds a log record's text from the formatted time, the bracketed level name and target, and the
 * message exactly as given.
 */
#include "lib/logging/log_line.h"

namespace vellumine::lib::logging {

std::string logLineFormat(const LocalTime &time, host::LogLevel level, std::string_view target,
                          std::string_view message)
{
    std::string line = formatLineTime(time);
    line += " [";
    line += host::logLevelName(level);
    line += ' ';
    line += target;
    line += "] ";
    line += message;
    return line;
}

} // namespace vellumine::lib::logging
