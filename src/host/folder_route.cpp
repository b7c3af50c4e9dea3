/*
 * Maps a request path of a name and a path below it to a regular file in the folder that goes by
 * that name. The path is cut into segments and these are checked before the folder is looked up or
 * the file system is asked. Folder and file are then both made canonical, so the containment check
 * compares real locations and not links.
 */
#include "host/folder_route.h"

#include "host/asset_request.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace vellumine::host {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitSegments(std::string_view encoded)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = encoded.find('/', start);
        // Decoded after the cut, so an encoded slash stays in its segment: "a%2Fb" gives the one
        // segment "a/b", which isPlainSegment turns down. "a//b" gives an empty middle segment,
        // and an empty input gives one empty segment.
        segments.push_back(percentDecodeUtf8(encoded.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos)
            return segments;
        start = end + 1;
    }
}

bool isPlainSegment(const std::string &segment)
{
    // The length 3 keeps the NUL in the set; a view made from the bare literal would end before
    // it.
    return segment != "." && segment != ".." &&
           segment.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// Whether INNER lies strictly below FOLDER; both are canonical.
bool liesInside(const fs::path &inner, const fs::path &folder)
{
    // Compares whole path components, so "/data/ab" does not count as inside "/data/a", as it
    // would by text prefix. The folder itself fails because nothing of INNER is left over.
    auto [folderEnd, innerAt] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
    return folderEnd == folder.end() && innerAt != inner.end();
}

// Scripts and style sheets by their extension in any case, so a module always has a script type;
// a kind the front end does not ship is plain bytes, never a page.
std::string contentTypeOf(const fs::path &requested)
{
    std::string name = requested.filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return knownTypeForExtension(name).value_or("application/octet-stream");
}

} // namespace

std::variant<FolderFile, FolderFileRefusal> resolveFolderFile(std::string_view encoded, const FolderForName &folderFor)
{
    const std::vector<std::string> segments = splitSegments(encoded);
    const auto empty = [](const std::string &segment) { return segment.empty(); };
    // Comes before the check for Outside, so a path with an empty segment is NotFound even when
    // another segment is "..".
    if (segments.size() < 2 || std::any_of(segments.begin(), segments.end(), empty) || !isPlainSegment(segments.front()))
        return FolderFileRefusal::NotFound;
    if (!std::all_of(segments.begin() + 1, segments.end(), isPlainSegment))
        return FolderFileRefusal::Outside;
    const std::optional<fs::path> folder = folderFor(segments.front());
    if (!folder)
        return FolderFileRefusal::NotFound;

    std::error_code failed;
    const fs::path root = fs::canonical(*folder, failed);
    if (failed)
        return FolderFileRefusal::NotFound;
    fs::path requested = *folder;
    for (auto segment = segments.begin() + 1; segment != segments.end(); ++segment)
        requested /= *segment;
    // Fails for a path that does not exist, so a missing file is NotFound before containment is
    // looked at.
    const fs::path resolved = fs::canonical(requested, failed);
    if (failed)
        return FolderFileRefusal::NotFound;
    if (!liesInside(resolved, root))
        return FolderFileRefusal::Outside;
    if (!fs::is_regular_file(resolved, failed))
        return FolderFileRefusal::NotFound;
    // The type follows the requested name, not the link's target: a link "app.js" to a file
    // "build-1" is typed by ".js".
    return FolderFile{resolved, contentTypeOf(requested)};
}

} // namespace vellumine::host
