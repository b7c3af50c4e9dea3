#pragma once

#include "host/scope/scope_tables.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host::scope {

// The scope one call works under: the allow (and deny) lists of the records that the admitting
// grant entries' scope numbers name, in entry order, followed by the plugin's global scope.
// Numbers that name no record add nothing.
ScopeRecord scopeForCall(std::span<const std::uint64_t> scopeNumbers, std::string_view plugin);

// The pattern texts under KEY ("path", "url") of scope values; a bare text counts as a pattern too.
std::vector<std::string> patternTexts(const std::vector<nlohmann::json> &values, std::string_view key);

} // namespace vellumine::host::scope
