/*
 * Turns the encoded path of a URL into an absolute local path, or into nothing when it is empty or
 * has a ".." part.
 */
#include "host/asset_path.h"

#include "host/asset_request.h"

namespace vellumine::host {

namespace {

// Compares whole parts between slashes of either kind, so "a/../b" climbs and "a/..b" does not.
bool climbs(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::optional<std::string> assetPathFromUrlPath(std::string_view encodedUrlPath)
{
    // Pages encode the whole path, slashes included, after the origin's own "/".
    if (!encodedUrlPath.empty() && encodedUrlPath.front() == '/')
        encodedUrlPath.remove_prefix(1);
    // Decoding comes before the check, so that "%2E%2E%2Fa" is seen as "../a" and refused.
    std::string path = percentDecodeUtf8(encodedUrlPath);
    if (path.empty() || climbs(path))
        return std::nullopt;
    if (path.front() != '/')
        path.insert(path.begin(), '/');
    return path;
}

} // namespace vellumine::host
