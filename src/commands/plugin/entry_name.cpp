/*
 * Turns an entry name into path components or a verdict, by string checks alone and without
 * touching the file system.
 */
#include "commands/plugin/entry_name.h"

namespace vellumine::commands::plugin {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool startsWithDrive(std::string_view name)
{
    const bool letter = !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return letter && name.size() >= 2 && name[1] == ':';
}

} // namespace

EntryPlace placeEntry(std::string_view name)
{
    EntryPlace place;
    // This must precede the leading separator check, which would refuse a bare "/" instead of
    // skipping it.
    if (name.empty() || name == "/" || name == "\\") {
        place.verdict = EntryPlace::Verdict::Skip;
        return place;
    }
    if (isSeparator(name.front()) || startsWithDrive(name)) {
        place.verdict = EntryPlace::Verdict::Refuse;
        return place;
    }
    std::size_t start = 0;
    // With <=, "a/" gets a last pass at start 2, whose empty part is dropped; start never passes
    // name.size() inside the loop, so substr cannot throw. "a//b/./c" gives a, b, c.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            place.verdict = EntryPlace::Verdict::Refuse;
            place.components.clear();
            return place;
        }
        if (!part.empty() && part != ".")
            place.components.emplace_back(part);
        start = end + 1;
    }
    if (place.components.empty())
        place.verdict = EntryPlace::Verdict::Skip; // "./" and the like name the folder itself
    return place;
}

} // namespace vellumine::commands::plugin
