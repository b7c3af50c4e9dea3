#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vellumine::config {

// One granted command key: how many grant entries admit it, and the command-scope number that its
// last entry carries (0: none). Every entry admits any window label ("*"), from local content only.
struct GrantRow {
    std::string_view key;
    std::uint8_t entries;
    std::uint8_t scope;
};

// Sorted by key bytes (generated from command_grants.txt).
std::span<const GrantRow> commandGrantRows();

} // namespace vellumine::config
