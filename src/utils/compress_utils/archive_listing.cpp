#include "utils/compress_utils/archive_listing.h"

#include <charconv>

namespace vellumine::utils::compress_utils {

namespace {

void appendNumber(std::string &out, std::uint64_t value)
{
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// A JSON string: the quotation mark, the backslash and control characters escaped, every other
// character (non-ASCII too) as its UTF-8 bytes.
void appendString(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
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
        appendString(out, entry.path);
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
