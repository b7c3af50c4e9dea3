/*
 * Works on path text alone, with one component walker beneath both normalize and resolve. The
 * walker drops the leading and closing "/", so its callers note beforehand what they need and put
 * it back. join ends in normalize, and extname builds on basename, so their edge cases follow from
 * those functions.
 */
#include "host/services/path_text.h"

namespace vellumine::host::services::path_text {

namespace {

// The components of PATH with "." and ".." resolved, joined with "/" (no leading or closing "/").
std::string normalizeComponents(std::string_view path, bool keepLeadingParents)
{
    // These views point into PATH, which must stay alive until they are joined below.
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const auto component = path.substr(start, end - start);
        if (component == "..") {
            // A ".." cancels the name before it, but never another kept "..". With
            // keepLeadingParents "a/../../b" gives "../b": the first ".." removes "a", the second
            // finds nothing and stays. Without it the second is dropped, giving "b".
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (keepLeadingParents)
                kept.push_back(component);
        } else if (!component.empty() && component != ".") {
            kept.push_back(component);
        }
        // Steps past the separator. After the last component this is size + 1, which ends the
        // loop; a start equal to size is still valid for substr and yields an empty component.
        start = end + 1;
    }
    std::string joined;
    for (const auto component : kept) {
        if (!joined.empty())
            joined += '/';
        joined += component;
    }
    return joined;
}

std::string_view withoutClosingSeparators(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

bool isAbsolute(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

std::string normalize(std::string_view path)
{
    if (path.empty())
        return ".";
    const bool absolute = isAbsolute(path);
    const bool closingSeparator = path.back() == '/';
    auto normalized = normalizeComponents(path, !absolute);
    // Everything cancelled out: "/.." gives "/", "a/.." gives "." and "a/../" gives "./".
    if (normalized.empty())
        return absolute ? "/" : (closingSeparator ? "./" : ".");
    if (closingSeparator)
        normalized += '/';
    return absolute ? "/" + normalized : normalized;
}

std::string join(const std::vector<std::string> &segments)
{
    std::string joined;
    for (const auto &segment : segments) {
        if (segment.empty())
            continue;
        if (!joined.empty())
            joined += '/';
        joined += segment;
    }
    return joined.empty() ? "." : normalize(joined);
}

std::string resolve(const std::vector<std::string> &segments, std::string_view currentFolder)
{
    std::string resolved;
    bool absolute = false;
    // Runs from the right and stops at the first absolute segment. For {"a", "/b", "../c"} the
    // text grows from "../c" to "/b/../c", "a" is never read, and the result is "/c".
    for (auto it = segments.rbegin(); it != segments.rend() && !absolute; ++it) {
        if (it->empty())
            continue;
        resolved = resolved.empty() ? *it : *it + "/" + resolved;
        absolute = isAbsolute(*it);
    }
    if (!absolute)
        resolved = resolved.empty() ? std::string(currentFolder) : std::string(currentFolder) + "/" + resolved;
    // The walker returns no leading "/", so it is added here; an empty result thus becomes the
    // root.
    return "/" + normalizeComponents(resolved, false);
}

std::string dirname(std::string_view path)
{
    if (path.empty())
        return ".";
    path = withoutClosingSeparators(path);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // Trimmed again because separators may be doubled: "a//b" is cut to "a/" and then to "a". For
    // "/a" nothing is left before the slash, which means the root.
    auto parent = withoutClosingSeparators(path.substr(0, slash));
    if (parent.empty() || parent == "/")
        return "/";
    return std::string(parent);
}

std::string basename(std::string_view path, std::string_view suffix)
{
    path = withoutClosingSeparators(path);
    if (path == "/")
        return {};
    const auto slash = path.rfind('/');
    auto base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The strict size comparison keeps a name that equals the suffix: ".txt" with suffix ".txt"
    // stays ".txt".
    if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix))
        base.remove_suffix(suffix.size());
    return std::string(base);
}

std::string extname(std::string_view path)
{
    const auto base = basename(path);
    const auto dot = base.rfind('.');
    // "archive.tar.gz" gives "gz". A closing dot, as in "a.", passes this test and yields an empty
    // text from substr.
    if (dot == std::string::npos || dot == 0)
        return {};
    return base.substr(dot + 1);
}

} // namespace vellumine::host::services::path_text
