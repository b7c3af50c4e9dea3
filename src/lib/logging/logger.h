#pragma once

#include "host/log.h"
#include "lib/logging/local_time.h"
#include "lib/logging/rotating_log_file.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vellumine::lib::logging {

// One record as the web views receive it.
struct LogRecord {
    host::LogLevel level;
    std::string target;
    std::string message;
    std::string line; // the formatted line, without its line feed
};

// Called with every line that passes the level; must not wait for delivery.
using LogSink = std::function<void(const LogRecord &)>;

struct LoggerOptions {
    std::filesystem::path folder; // the log folder; created when missing
    LocalClock clock = currentLocalTime;
    std::FILE *standardOutput = stdout; // nullptr: no standard-output target
    std::FILE *standardError = stderr;  // where a failing target is reported
};

// The program's one log: standard output, then the web views' sinks, then `logs.log` in the log
// folder. Records below Info are dropped. Any thread may write; whole lines never interleave.
class Logger final : public host::LogBackend {
public:
    static constexpr host::LogLevel kLevel = host::LogLevel::Info;

    explicit Logger(LoggerOptions options);
    ~Logger() override;
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // Makes this the logger behind host::log; the destructor takes it out again.
    void install();

    int addSink(LogSink sink);
    void removeSink(int id);

    void write(host::LogLevel level, std::string_view target, std::string_view message) override;

private:
    void report(std::string_view targetName, std::string_view failure, std::string_view line);

    LoggerOptions options_;
    std::mutex mutex_;
    RotatingLogFile file_;
    std::vector<std::pair<int, LogSink>> sinks_;
    int nextSinkId_ = 1;
};

} // namespace vellumine::lib::logging
