#pragma once

#include "host/scope/scope_tables.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host::scope {

// An opener pattern over the whole URL text: a trailing "*" stands for any rest, anything else
// must be equal ("mailto:*", "https://*").
bool openerPatternMatches(std::string_view pattern, std::string_view url);

// Which URLs "plugin:opener|open_url" may open: its command scopes (none here), then the global
// scope "opener".
class OpenerScope {
public:
    explicit OpenerScope(const ScopeRecord &record);

    static OpenerScope forCall(std::span<const std::uint64_t> scopeNumbers);

    bool admits(std::string_view url) const;
    // Throws CommandError "Not allowed to open url " + URL when the URL is refused.
    void check(std::string_view url) const;

private:
    std::vector<std::string> allow_;
    std::vector<std::string> deny_;
};

} // namespace vellumine::host::scope
