/*
 * Shared helpers for the logging tests: a temporary folder that deletes itself, a clock set by
 * hand, and functions that read back what a logger wrote to files and streams.
 */
#pragma once

#include "lib/logging/local_time.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace vellumine::lib::logging::testing {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellumine-log-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }

    std::filesystem::path path;
};

// A clock the test sets by hand.
struct ManualClock {
    LocalTime now{2025, 3, 7, 14, 5, 9, 123};
    LocalClock clock()
    {
        // The function reads now on each call through this object, so the clock must outlive any
        // logger that uses it.
        return [this] { return now; };
    }
};

inline std::string readFile(const std::filesystem::path &path)
{
    // A file that cannot be opened reads as empty text, the same as an empty file.
    std::ifstream input(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::set<std::string> fileNames(const std::filesystem::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Everything written to a temporary stream so far.
inline std::string contentsOf(std::FILE *stream)
{
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, stream))
        text.append(buffer, n);
    // Returns to the end, so that later writes append and do not overwrite what is there.
    std::fseek(stream, 0, SEEK_END);
    return text;
}

} // namespace vellumine::lib::logging::testing
