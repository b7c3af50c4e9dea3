#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vellumine::lib {

// A file above the working folder may lie in a folder that others can write to, and what it sets
// reaches every process the program starts (LD_PRELOAD, a debugging port). So a file is read only
// when it is a regular file of this user or of root that others cannot write, and no larger than this.
inline constexpr std::size_t kMaxEnvironmentFileBytes = 1024 * 1024;
// Longer values keep the web engine's helper processes from starting at all.
inline constexpr std::size_t kMaxEnvironmentValueBytes = 32 * 1024;

struct EnvironmentFileContent {
    std::optional<std::string> text;
    // Why the file is not read ("it is owned by user 1001"); both empty when it cannot be opened.
    std::optional<std::string> refusal;
};

// Opens FILE (following links) and checks what was opened, then reads it.
EnvironmentFileContent readEnvironmentFile(const std::filesystem::path &file);

} // namespace vellumine::lib
