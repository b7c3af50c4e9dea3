#pragma once

#include "lib/logging/local_time.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::lib::logging {

// The live file `logs.log` in the log folder, rotated into dated files `logs_<date>.log` once it
// would pass the size limit; the newest dated files are kept, set-aside `.bak` files are never touched.
// Not thread-safe: the logger serialises the writes.
class RotatingLogFile {
public:
    static constexpr std::uintmax_t kMaxFileSize = 1'024'000;
    static constexpr std::size_t kKeptFiles = 30;

    RotatingLogFile(std::filesystem::path folder, LocalClock clock);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile &) = delete;
    RotatingLogFile &operator=(const RotatingLogFile &) = delete;

    // Creates the folder, opens the live file, rotates it when it is already full and trims the
    // dated files. Answers what failed; the first write then tries again.
    std::optional<std::string> start();

    // Writes one whole line (with its line feed), rotating first when it would not fit. When the
    // live file was removed or replaced meanwhile (the logs were cleared), a new one is started.
    // Answers what failed; the next line tries again.
    std::optional<std::string> write(std::string_view line);

    const std::filesystem::path &livePath() const { return livePath_; }

private:
    void open();
    void close();
    // Whether the open file is still the one the live path names.
    bool stillLive() const;
    void rotate();
    // Deletes the oldest dated files until at most `keep` remain.
    void trimDatedFiles(std::size_t keep);

    std::filesystem::path folder_;
    std::filesystem::path livePath_;
    LocalClock clock_;
    std::FILE *file_ = nullptr;
    std::uintmax_t size_ = 0;
};

} // namespace vellumine::lib::logging
