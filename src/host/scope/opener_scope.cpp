/*
 * Reads the "url" patterns of a scope record into allow and deny lists and compares URLs with them
 * as plain text, without parsing or normalising.
 */
#include "host/scope/opener_scope.h"

#include "host/command_error.h"
#include "host/scope/call_scope.h"

#include <algorithm>

namespace vellumine::host::scope {

namespace {

bool anyMatches(const std::vector<std::string> &patterns, std::string_view url)
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string &pattern) { return openerPatternMatches(pattern, url); });
}

} // namespace

bool openerPatternMatches(std::string_view pattern, std::string_view url)
{
    // A star counts only at the end: "tel:*" asks for the prefix "tel:", and a star elsewhere is
    // an ordinary character.
    if (pattern.ends_with('*'))
        return url.starts_with(pattern.substr(0, pattern.size() - 1));
    return url == pattern;
}

OpenerScope::OpenerScope(const ScopeRecord &record)
    : allow_(patternTexts(record.allow, "url")), deny_(patternTexts(record.deny, "url"))
{
}

OpenerScope OpenerScope::forCall(std::span<const std::uint64_t> scopeNumbers)
{
    return OpenerScope(scopeForCall(scopeNumbers, "opener"));
}

bool OpenerScope::admits(std::string_view url) const
{
    // A deny match wins over any allow match, and an empty allow list admits nothing.
    return !anyMatches(deny_, url) && anyMatches(allow_, url);
}

void OpenerScope::check(std::string_view url) const
{
    if (!admits(url))
        throw CommandError("Not allowed to open url " + std::string(url));
}

} // namespace vellumine::host::scope
