/*
 * Compiles the "path" patterns of a scope record into allow and deny globs and tests paths against
 * them. Variables in the patterns are replaced while the scope is built, so later changes to the
 * folders do not reach an existing scope. A refusal is a plain false from admits and a
 * CommandError from check.
 */
#include "host/scope/path_scope.h"

#include "host/command_error.h"
#include "host/scope/call_scope.h"

#include <algorithm>

namespace vellumine::host::scope {

namespace {

std::vector<PathGlob> compile(const std::vector<nlohmann::json> &values, const ScopeFolders &folders)
{
    std::vector<PathGlob> globs;
    for (const auto &pattern : patternTexts(values, "path"))
        globs.emplace_back(pattern, folders);
    return globs;
}

bool anyMatches(const std::vector<PathGlob> &globs, const std::string &path)
{
    return std::any_of(globs.begin(), globs.end(), [&](const PathGlob &glob) { return glob.matches(path); });
}

} // namespace

PathScope::PathScope(const ScopeRecord &record, const ScopeFolders &folders)
    : allow_(compile(record.allow, folders)), deny_(compile(record.deny, folders))
{
}

PathScope PathScope::forCall(std::span<const std::uint64_t> scopeNumbers, const AppFolders &folders)
{
    return PathScope(scopeForCall(scopeNumbers, "fs"), ScopeFolders::from(folders));
}

bool PathScope::admits(const std::string &path) const
{
    // Both lists see this one resolved text, so a link inside an allowed folder is judged by where
    // it leads.
    const auto resolved = resolveForScope(path);
    return !anyMatches(deny_, resolved) && anyMatches(allow_, resolved);
}

void PathScope::check(const std::string &path) const
{
    // The message names the path as the caller gave it, not its resolved form.
    if (!admits(path))
        throw CommandError("forbidden path: " + path);
}

} // namespace vellumine::host::scope
