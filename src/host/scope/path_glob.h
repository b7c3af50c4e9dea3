#pragma once

#include "host/app_folders.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host::scope {

// The folders that a pattern's leading $APPCONFIG, $APPDATA, $APPLOCALDATA or $RESOURCE stands for,
// resolved like the paths they are matched against (so a data folder reached through a link still matches).
struct ScopeFolders {
    std::string appConfig;
    std::string appData;
    std::string appLocalData;
    std::string resource;

    static ScopeFolders from(const AppFolders &folders);
};

// A glob over a whole path. "/" and "\" both separate components; "**" standing as a whole
// component matches any number of whole components (none included); inside a component "*" matches
// any run of characters and "?" one character. A leading base variable is replaced by its folder,
// taken literally: glob characters in a folder name are not wildcards.
class PathGlob {
public:
    PathGlob(std::string_view pattern, const ScopeFolders &folders);

    // PATH is matched as it stands; resolve it first (resolveForScope).
    bool matches(std::string_view path) const;

private:
    enum class Kind { Literal, Wildcard, AnyDepth };
    struct Part {
        Kind kind;
        std::string text;
    };

    std::vector<Part> parts_;
    // A variable whose folder is unknown: the pattern admits nothing.
    bool matchesNothing_ = false;
};

// The components of a path split at "/" and "\"; an absolute path starts with the empty root
// component, empty components elsewhere are dropped.
std::vector<std::string> pathComponents(std::string_view path);

// The absolute path with "..", "." and symbolic links resolved (missing tail components are kept
// lexically normalised); an empty path stays empty.
std::string resolveForScope(const std::string &path);

} // namespace vellumine::host::scope
