/*
 * Decides which grant entries admit a command call, and holds the glob matcher that window labels,
 * path components and URL parts share. A call must come from local content, its key must equal a
 * row's key, and a window pattern must fit the caller's label. The rows are viewed and not copied,
 * so their storage must outlive the authority, and they must be sorted by key for the binary
 * search.
 */
#include "host/permission_authority.h"

#include <algorithm>

namespace vellumine::host {

namespace {
const std::string kEveryWindow = "*";
}

bool labelMatches(std::string_view pattern, std::string_view label)
{
    // Iterative matcher with one backtrack point: linear enough for labels.
    std::size_t p = 0, l = 0, starP = std::string_view::npos, starL = 0;
    while (l < label.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starL = l;
        } else if (starP != std::string_view::npos) {
            // Only the last star is retried, taking one character more each time: for "a*c" and
            // "abbc" it takes "", "b", then "bb" before the "c" fits.
            p = starP + 1;
            l = ++starL;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

PermissionAuthority::PermissionAuthority(std::span<const config::GrantRow> rows) : rows_(rows) {}

std::size_t PermissionAuthority::entryCount() const
{
    std::size_t total = 0;
    for (const auto &row : rows_)
        total += row.entries;
    return total;
}

std::vector<GrantEntry> PermissionAuthority::admit(std::string_view key, const Caller &caller) const
{
    // Every entry of this program admits local content only.
    if (!caller.localContent)
        return {};
    // This finds the first row not below the key, which may be another key's row, hence the
    // equality test after it.
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), key,
                                     [](const config::GrantRow &row, std::string_view k) { return row.key < k; });
    if (it == rows_.end() || it->key != key)
        return {};

    std::vector<GrantEntry> admitted;
    for (std::uint8_t i = 0; i < it->entries; ++i) {
        GrantEntry entry{std::nullopt, {kEveryWindow}};
        // Only the last entry carries the row's scope, and 0 means none: with 2 entries and scope
        // 7, the first has no scope and the second has 7.
        if (it->scope != 0 && i + 1 == it->entries)
            entry.scope = it->scope;
        const bool windowAdmitted = std::any_of(entry.windowPatterns.begin(), entry.windowPatterns.end(),
                                                [&](const std::string &p) { return labelMatches(p, caller.windowLabel); });
        if (windowAdmitted)
            admitted.push_back(std::move(entry));
    }
    return admitted;
}

} // namespace vellumine::host
