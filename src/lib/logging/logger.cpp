/*
 * Formats a record that passes the level once, then sends it to standard output, the sinks and the
 * log file in that order, under one mutex. A target's failure is reported on standard error and
 * the later targets still get the line.
 */
#include "lib/logging/logger.h"

#include "lib/logging/log_line.h"

#include <cerrno>
#include <cstring>

namespace vellumine::lib::logging {

namespace {

// A sink that writes to the logger directly would otherwise wait for itself.
thread_local bool writingLine = false;

} // namespace

// options_ is declared before file_, so folder and clock come from the filled member, not from the
// moved-from parameter.
Logger::Logger(LoggerOptions options) : options_(std::move(options)), file_(options_.folder, options_.clock)
{
    if (const auto failure = file_.start())
        report("log file", *failure, {});
}

Logger::~Logger() { host::uninstallLogBackend(this); }

void Logger::install() { host::installLogBackend(this); }

int Logger::addSink(LogSink sink)
{
    const std::lock_guard lock(mutex_);
    const int id = nextSinkId_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

// write holds the same mutex while it calls the sinks, so once this returns the removed sink is no
// longer running. For the same reason a sink must not add or remove sinks itself.
void Logger::removeSink(int id)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const auto &entry) { return entry.first == id; });
}

void Logger::write(host::LogLevel level, std::string_view target, std::string_view message)
{
    if (level < kLevel)
        return;
    // Tested before the lock, because this thread already holds mutex_ here and locking it again
    // would hang.
    if (writingLine) {
        report("log", "record written while writing a line", logLineFormat(options_.clock(), level, target, message));
        return;
    }
    // The destructor clears the flag on every way out, an exception included.
    struct Writing {
        Writing() { writingLine = true; }
        ~Writing() { writingLine = false; }
    } writing;
    const std::lock_guard lock(mutex_);
    // Time read under the lock, so that the file's lines stay in time order.
    LogRecord record{level, std::string(target), std::string(message),
                     logLineFormat(options_.clock(), level, target, message)};
    const std::string line = record.line + '\n';

    if (std::FILE *out = options_.standardOutput) {
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fflush(out) != 0)
            report("standard output", std::strerror(errno), line);
    }
    for (const auto &[id, sink] : sinks_) {
        try {
            sink(record);
        } catch (const std::exception &failure) {
            report("web views", failure.what(), line);
        }
    }
    if (const auto failure = file_.write(line))
        report("log file", *failure, line);
}

void Logger::report(std::string_view targetName, std::string_view failure, std::string_view line)
{
    std::FILE *err = options_.standardError;
    if (!err)
        return;
    std::string text = "log target ";
    text += targetName;
    text += " failed: ";
    text += failure;
    if (!line.empty()) {
        text += "; line: ";
        text += line;
    }
    // Lines from write bring their own line feed; start failures and nested records do not.
    if (text.back() != '\n')
        text += '\n';
    std::fwrite(text.data(), 1, text.size(), err);
    std::fflush(err);
}

} // namespace vellumine::lib::logging
