#pragma once

#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::lib {

// The process environment as the loader sees it; tests pass a table instead.
class Environment {
public:
    virtual ~Environment() = default;
    // The raw value, or nothing when the name is not set.
    virtual std::optional<std::string> get(const std::string &name) const = 0;
    // False when the environment cannot take the value.
    virtual bool set(const std::string &name, const std::string &value) = 0;
};

// The file ".env.production" in the parent folder of the working directory or of one of its
// parents, nearest first; nothing when none is found or a folder on the way cannot be queried.
std::optional<std::filesystem::path> findEnvironmentFile(const std::filesystem::path &workingDirectory);

// Applies the variables of an environment file, line by line, to `environment`. A variable that is
// already set keeps its value. The first malformed line, a line that is not UTF-8, a value longer
// than kMaxEnvironmentValueBytes or a read error stops the load; the lines before it stay applied.
// Answers why a line was refused (only a value too long is), else nothing.
std::optional<std::string> loadEnvironmentLines(std::istream &input, Environment &environment);

// Finds the file from `workingDirectory` and loads it when it may be read (see env_file_access.h).
// Answers one line for the log per refused file or line; every other failure is silent.
std::vector<std::string> loadEnvironmentFile(const std::filesystem::path &workingDirectory, Environment &environment);

// The entry point: from the current working directory into the process environment. Runs before
// any thread starts, since it sets process variables, and so before the log exists: the caller
// logs the lines it answers once the log is up.
std::vector<std::string> loadEnvironmentFile();

} // namespace vellumine::lib
