#pragma once

#include <string_view>

namespace vellumine::host {

// The numbers are the ones the front end's log command sends.
enum class LogLevel { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view logLevelName(LogLevel level);

// Whatever writes the records; the application's logger installs itself here at start.
class LogBackend {
public:
    virtual ~LogBackend() = default;
    virtual void write(LogLevel level, std::string_view target, std::string_view message) = 0;
};

// Replaces the installed backend (nullptr removes it). Waits for records being written to the old one.
void installLogBackend(LogBackend *backend);
// Removes the backend only if it is still the installed one.
void uninstallLogBackend(LogBackend *backend);

// One record with the writing module's path as target ("vellumine_lib::listener::handler").
// Any thread may log. Without a backend, records of level Info and above go to standard error.
// Clipboard contents never go into a record: log their type and length instead.
void log(LogLevel level, std::string_view target, std::string_view message);

inline void logError(std::string_view target, std::string_view message) { log(LogLevel::Error, target, message); }
inline void logWarn(std::string_view target, std::string_view message) { log(LogLevel::Warn, target, message); }
inline void logInfo(std::string_view target, std::string_view message) { log(LogLevel::Info, target, message); }
inline void logDebug(std::string_view target, std::string_view message) { log(LogLevel::Debug, target, message); }
inline void logTrace(std::string_view target, std::string_view message) { log(LogLevel::Trace, target, message); }

} // namespace vellumine::host
