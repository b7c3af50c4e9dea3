#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host {

// A version after Semantic Versioning 2.0.0.
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> preRelease;
    std::vector<std::string> build;

    static std::optional<SemanticVersion> parse(std::string_view text);
    std::string toString() const;

    // Precedence: build metadata takes no part; a pre-release orders before its release.
    std::strong_ordering operator<=>(const SemanticVersion &other) const;
    bool operator==(const SemanticVersion &other) const { return (*this <=> other) == 0; }
};

} // namespace vellumine::host
