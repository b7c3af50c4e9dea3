/*
 * Passes each record to the installed backend or, without one, writes it to standard error from
 * level Info up. Threads that log share the backend lock, while a change of backend takes it alone
 * and so waits for records under way. A flag for each thread catches records made while another is
 * being written.
 */
#include "host/log.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace vellumine::host {

namespace {

std::shared_mutex backendMutex;
LogBackend *installedBackend = nullptr;

// A backend whose own targets log (a sink that writes a record) would otherwise lock itself.
thread_local bool insideLog = false;

void writeToStandardError(LogLevel level, std::string_view target, std::string_view message)
{
    // Built whole and written with one call, so lines from different threads do not mix.
    std::string line = "[";
    line += logLevelName(level);
    line += ' ';
    line += target;
    line += "] ";
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

std::string_view logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return "TRACE";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    // Reached only by a value outside the enum, such as a number cast to LogLevel.
    return "INFO";
}

// The backend is not owned: it has to live until it is replaced or uninstalled. Must not be called
// from inside a backend's write, whose thread already holds the lock shared.
void installLogBackend(LogBackend *backend)
{
    const std::unique_lock lock(backendMutex);
    installedBackend = backend;
}

void uninstallLogBackend(LogBackend *backend)
{
    const std::unique_lock lock(backendMutex);
    if (installedBackend == backend)
        installedBackend = nullptr;
}

void log(LogLevel level, std::string_view target, std::string_view message)
{
    // Tested before the lock, since a thread must not lock a shared_mutex it already holds.
    if (insideLog) {
        if (level >= LogLevel::Info)
            writeToStandardError(level, target, message);
        return;
    }
    // The destructor clears the flag even when the backend throws.
    struct Entered {
        Entered() { insideLog = true; }
        ~Entered() { insideLog = false; }
    } entered;
    const std::shared_lock lock(backendMutex);
    if (installedBackend)
        installedBackend->write(level, target, message);
    else if (level >= LogLevel::Info)
        writeToStandardError(level, target, message);
}

} // namespace vellumine::host
