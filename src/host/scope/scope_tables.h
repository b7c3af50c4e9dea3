#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host::scope {

// What a granted command may touch: values such as {"path": "$APPDATA/*"} or {"url": "https://*"}.
struct ScopeRecord {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

using CommandScopeTable = std::map<std::uint64_t, ScopeRecord>;
using GlobalScopeTable = std::map<std::string, ScopeRecord, std::less<>>;

// Built once from constants on first use, read-only afterwards (safe to read from any thread).
const CommandScopeTable &commandScopes();
const GlobalScopeTable &globalScopes();

// The record a grant entry's scope number names; null for a number that names nothing (0, 11, ...).
const ScopeRecord *commandScope(std::uint64_t number);
// The plugin's global scope ("fs", "opener"); an empty record for a plugin without one.
const ScopeRecord &globalScope(std::string_view plugin);

} // namespace vellumine::host::scope
