#pragma once

#include "host/scope/scope_tables.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host::scope {

// A request-URL pattern "scheme://host[:port][/path]". Scheme and host must match as written (the
// host without regard to case, "*" standing for any run of characters); without a port only the
// scheme's default port matches; a pattern that names only an origin admits every path, query and
// fragment on it, otherwise the path is a glob with "*".
class UrlPattern {
public:
    explicit UrlPattern(std::string_view pattern);

    // URL must be an absolute URL in strict form; anything that does not parse matches nothing.
    bool matches(std::string_view url) const;

private:
    bool valid_ = false;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
};

// Which URLs "plugin:http|fetch" may request: its command scopes, then the HTTP plugin's global
// scope (none in this program). Refused when a deny pattern matches, else admitted when an allow
// pattern matches.
class UrlScope {
public:
    explicit UrlScope(const ScopeRecord &record);

    static UrlScope forCall(std::span<const std::uint64_t> scopeNumbers);

    bool admits(std::string_view url) const;
    // Throws CommandError "url not allowed on the configured scope: " + URL when the URL is refused.
    void check(std::string_view url) const;

private:
    std::vector<UrlPattern> allow_;
    std::vector<UrlPattern> deny_;
};

} // namespace vellumine::host::scope
