/*
 * Compiles a path pattern into parts, one for each component, and matches them against the
 * components of a path. The constructor puts a leading variable's folder in as literal parts and
 * the rest as wildcards; matches then walks parts and components together, with labelMatches
 * working inside a component. Pattern and path go through the same pathComponents, so roots and
 * separators are treated alike on both sides.
 */
#include "host/scope/path_glob.h"

#include "host/permission_authority.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace vellumine::host::scope {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The leading base variable of a pattern, with the rest of the pattern after it.
std::optional<std::pair<std::string, std::string_view>> leadingVariable(std::string_view pattern,
                                                                        const ScopeFolders &folders)
{
    const std::pair<std::string_view, const std::string *> variables[] = {
        {"$APPCONFIG", &folders.appConfig},
        {"$APPDATA", &folders.appData},
        {"$APPLOCALDATA", &folders.appLocalData},
        {"$RESOURCE", &folders.resource},
    };
    for (const auto &[name, folder] : variables) {
        if (!pattern.starts_with(name))
            continue;
        const auto rest = pattern.substr(name.size());
        // The name must end the pattern or stand before a separator, so "$APPDATA2/x" names no
        // variable and stays an ordinary pattern.
        if (rest.empty() || isSeparator(rest.front()))
            return std::make_pair(*folder, rest);
    }
    return std::nullopt;
}

} // namespace

ScopeFolders ScopeFolders::from(const AppFolders &folders)
{
    return {resolveForScope(folders.config), resolveForScope(folders.data), resolveForScope(folders.localData),
            resolveForScope(folders.resource)};
}

std::vector<std::string> pathComponents(std::string_view path)
{
    std::vector<std::string> components;
    // The empty component keeps absolute and relative paths apart: "/a//b/" gives "", "a", "b",
    // while "a/b" gives "a", "b".
    if (!path.empty() && isSeparator(path.front()))
        components.emplace_back();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string resolveForScope(const std::string &path)
{
    if (path.empty())
        return path;
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    if (error) {
        // An unreadable component (or a link loop) stops resolving: fall back to the lexical form.
        std::error_code ignored;
        resolved = std::filesystem::absolute(std::filesystem::path(path), ignored).lexically_normal();
    }
    auto text = resolved.string();
    // A lone "/" is kept, since an empty text would lose the root component.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

PathGlob::PathGlob(std::string_view pattern, const ScopeFolders &folders)
{
    if (const auto variable = leadingVariable(pattern, folders)) {
        if (variable->first.empty()) {
            matchesNothing_ = true;
            return;
        }
        for (auto &component : pathComponents(variable->first))
            parts_.push_back({Kind::Literal, std::move(component)});
        // The rest continues below the folder: its leading separator starts no root.
        pattern = variable->second;
        while (!pattern.empty() && isSeparator(pattern.front()))
            pattern.remove_prefix(1);
    }
    for (auto &component : pathComponents(pattern)) {
        if (component == "**")
            parts_.push_back({Kind::AnyDepth, {}});
        else
            parts_.push_back({Kind::Wildcard, std::move(component)});
    }
}

bool PathGlob::matches(std::string_view path) const
{
    if (matchesNothing_)
        return false;
    const auto components = pathComponents(path);
    const auto partMatches = [&](const Part &part, const std::string &component) {
        return part.kind == Kind::Literal ? part.text == component : labelMatches(part.text, component);
    };

    // The same backtracking as inside a component, one level up: "**" plays the star.
    std::size_t p = 0, c = 0, anyP = std::string::npos, anyC = 0;
    while (c < components.size()) {
        if (p < parts_.size() && parts_[p].kind != Kind::AnyDepth && partMatches(parts_[p], components[c])) {
            ++p;
            ++c;
        } else if (p < parts_.size() && parts_[p].kind == Kind::AnyDepth) {
            anyP = p++;
            anyC = c;
        } else if (anyP != std::string::npos) {
            p = anyP + 1;
            c = ++anyC;
        } else {
            return false;
        }
    }
    while (p < parts_.size() && parts_[p].kind == Kind::AnyDepth)
        ++p;
    return p == parts_.size();
}

} // namespace vellumine::host::scope
