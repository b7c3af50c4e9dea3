#include "utils/compress_utils/archive_listing.h"

#include <nlohmann/json.hpp>

namespace vellumine::utils::compress_utils {

void appendEntry(ArchiveEntries &entries, ArchiveEntry entry)
{
    if (entries.size() >= kMaxArchiveEntries)
        throw ListingError("the archive holds more than " + std::to_string(kMaxArchiveEntries) + " entries");
    entries.push_back(std::move(entry));
}

std::string encodeArchiveEntries(const ArchiveEntries &entries)
{
    // ordered_json keeps the members in the record's order; compact output has no white space.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ArchiveEntry &entry : entries)
        list.push_back({{"path", entry.path}, {"dir", entry.dir}, {"date", entry.date}, {"size", entry.size}});
    return list.dump();
}

} // namespace vellumine::utils::compress_utils
