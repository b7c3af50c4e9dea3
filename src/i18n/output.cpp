/*
 * Passes log lines to the host's log by level and writes progress text straight to standard
 * output, as two separate channels.
 */
#include "i18n/output.h"

#include "host/log.h"

#include <cstdio>

namespace vellumine::i18n {

void writeLog(LogLevel level, std::string_view target, std::string_view message)
{
    switch (level) {
    case LogLevel::Info:
        host::logInfo(target, message);
        break;
    case LogLevel::Warn:
        host::logWarn(target, message);
        break;
    case LogLevel::Error:
        host::logError(target, message);
        break;
    }
}

void printProgress(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Standard output may be fully buffered when it is not a terminal; flushing makes each line
    // show at once.
    std::fflush(stdout);
}

} // namespace vellumine::i18n
