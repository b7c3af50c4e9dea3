/*
 * Collects archive entries under a limit on their number and on the size of their JSON text, and
 * writes that text. Measuring and writing share appendEntryJson, so the bytes counted while
 * collecting are exactly those of the final answer.
 */
#include "utils/compress_utils/archive_listing.h"

#include "utils/json_string.h"

#include <charconv>

namespace vellumine::utils::compress_utils {

namespace {

void appendNumber(std::string &out, std::uint64_t value)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits, and to_chars adds no NUL.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendEntryJson(std::string &out, const ArchiveEntry &entry)
{
    out += "{\"path\":";
    utils::appendJsonString(out, entry.path);
    out += entry.dir ? ",\"dir\":true,\"date\":" : ",\"dir\":false,\"date\":";
    appendNumber(out, entry.date);
    out += ",\"size\":";
    appendNumber(out, entry.size);
    out += '}';
}

} // namespace

void ListingBuilder::append(ArchiveEntry entry)
{
    if (entries_.size() >= kMaxArchiveEntries)
        throw ListingError("the archive holds more than " + std::to_string(kMaxArchiveEntries) + " entries");
    scratch_.clear();
    appendEntryJson(scratch_, entry);
    const std::size_t bytes = scratch_.size() + (entries_.empty() ? 0 : 1); // the comma before it
    // answerBytes_ never passes the limit, so the subtraction cannot wrap. The header's sample
    // entry takes 42 bytes: as the first it brings the count from 2 to 44, and a second one, with
    // its comma, to 87.
    if (bytes > kMaxListingBytes - answerBytes_)
        throw ListingError("the archive's listing is larger than " + std::to_string(kMaxListingBytes >> 20) + " MiB");
    // Stored before it is counted, so a failed allocation leaves the count matching the list.
    entries_.push_back(std::move(entry));
    answerBytes_ += bytes;
}

std::string encodeArchiveEntries(const ArchiveEntries &entries)
{
    std::string out = "[";
    for (const ArchiveEntry &entry : entries) {
        // More than the opening bracket means an entry came before, which needs a comma after it.
        if (out.size() > 1)
            out += ',';
        appendEntryJson(out, entry);
    }
    out += ']';
    return out;
}

} // namespace vellumine::utils::compress_utils
