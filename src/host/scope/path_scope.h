#pragma once

#include "host/app_folders.h"
#include "host/scope/path_glob.h"
#include "host/scope/scope_tables.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vellumine::host::scope {

// Which paths a file-system call may reach: refused when a deny pattern matches, else admitted
// when an allow pattern matches. Paths are resolved ("..", links) before they are matched.
class PathScope {
public:
    PathScope(const ScopeRecord &record, const ScopeFolders &folders);

    // The call's command scopes followed by the global scope "fs".
    static PathScope forCall(std::span<const std::uint64_t> scopeNumbers, const AppFolders &folders);

    bool admits(const std::string &path) const;
    // Throws CommandError "forbidden path: " + PATH when the path is refused.
    void check(const std::string &path) const;

private:
    std::vector<PathGlob> allow_;
    std::vector<PathGlob> deny_;
};

} // namespace vellumine::host::scope
