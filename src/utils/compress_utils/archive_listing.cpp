#include "utils/compress_utils/archive_listing.h"

#include "utils/json_string.h"

#include <charconv>

namespace vellumine::utils::compress_utils {

namespace {

void appendNumber(std::string &out, std::uint64_t value)
{
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

} // namespace

void appendEntry(ArchiveEntries &entries, ArchiveEntry entry)
{
    if (entries.size() >= kMaxArchiveEntries)
        throw ListingError("the archive holds more than " + std::to_string(kMaxArchiveEntries) + " entries");
    entries.push_back(std::move(entry));
}

std::string encodeArchiveEntries(const ArchiveEntries &entries)
{
    std::string out = "[";
    for (const ArchiveEntry &entry : entries) {
        if (out.size() > 1)
            out += ',';
        out += "{\"path\":";
        utils::appendJsonString(out, entry.path);
        out += entry.dir ? ",\"dir\":true,\"date\":" : ",\"dir\":false,\"date\":";
        appendNumber(out, entry.date);
        out += ",\"size\":";
        appendNumber(out, entry.size);
        out += '}';
    }
    out += ']';
    return out;
}

} // namespace vellumine::utils::compress_utils
