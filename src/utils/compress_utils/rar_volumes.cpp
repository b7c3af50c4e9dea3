#include "utils/compress_utils/rar_volumes.h"

#include "utils/compress_utils/archive_listing.h"
#include "host/services/readable_file.h"
#include "host/services/descriptor_read.h"

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>


// Only the block headers that say how a volume set continues are read here; the entries
// themselves are listed by libarchive, one volume at a time.

namespace vellumine::utils::compress_utils {

namespace {

constexpr std::string_view kRar4Signature{"Rar!\x1A\x07\x00", 7};
constexpr std::string_view kRar5Signature{"Rar!\x1A\x07\x01\x00", 8};
// An end-of-archive block is at most 20 bytes long in either format.
constexpr std::size_t kTailBytes = 64;
// Blocks read at the start of a RAR 4 volume before giving up on finding its first file.
constexpr int kLeadingBlocks = 64;

enum class Format { Unknown, Rar4, Rar5 };

std::uint32_t byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

std::uint32_t le16(std::string_view bytes, std::size_t at)
{
    return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

std::uint32_t le32(std::string_view bytes, std::size_t at)
{
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

std::uint32_t crc32Of(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// RAR 5's variable-length integer at AT, which moves past it; nothing when it runs off the end.
std::optional<std::uint64_t> readVint(std::string_view bytes, std::size_t &at)
{
    std::uint64_t value = 0;
    for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
        const std::uint32_t byte = byteAt(bytes, at++);
        value |= std::uint64_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

// RAR 4: HEAD_CRC, HEAD_TYPE 0x7B, HEAD_FLAGS (0x0001: another volume follows), HEAD_SIZE.
bool rar4TailAnnouncesNext(std::string_view tail)
{
    for (std::size_t p = tail.size() >= 7 ? tail.size() - 7 + 1 : 0; p-- > 0;) {
        if (byteAt(tail, p + 2) != 0x7B)
            continue;
        const std::size_t size = le16(tail, p + 5);
        if (size < 7 || p + size != tail.size())
            continue;
        if ((crc32Of(tail.substr(p + 2, size - 2)) & 0xFFFF) == le16(tail, p))
            return le16(tail, p + 3) & 0x0001;
    }
    return false;
}

// RAR 5: CRC32, header size, type 5, header flags, [extra size], [data size], end flags (0x0001).
bool rar5TailAnnouncesNext(std::string_view tail)
{
    for (std::size_t p = tail.size() >= 4 ? tail.size() - 4 + 1 : 0; p-- > 0;) {
        std::size_t at = p + 4;
        const auto size = readVint(tail, at);
        if (!size || *size != tail.size() - at || crc32Of(tail.substr(p + 4)) != le32(tail, p))
            continue;
        const auto type = readVint(tail, at);
        const auto flags = readVint(tail, at);
        if (!type || *type != 5 || !flags)
            return false;
        if ((*flags & 0x0001) && !readVint(tail, at))
            return false;
        if ((*flags & 0x0002) && !readVint(tail, at))
            return false;
        const auto endFlags = readVint(tail, at);
        return endFlags && (*endFlags & 0x0001);
    }
    return false;
}

// RAR 4: walks the blocks after the signature to the first file header (type 0x74), whose flag
// 0x0001 says its data began in the volume before.
bool rar4FirstFileContinues(int in)
{
    std::uint64_t at = kRar4Signature.size();
    for (int block = 0; block < kLeadingBlocks; ++block) {
        const std::string header = host::readAt(in, at, 11);
        if (header.size() < 7)
            return false;
        const std::uint32_t type = byteAt(header, 2), flags = le16(header, 3), size = le16(header, 5);
        if (type == 0x74)
            return flags & 0x0001;
        if (size < 7 || type == 0x7B)
            return false;
        const std::uint64_t added = (flags & 0x8000) && header.size() == 11 ? le32(header, 7) : 0;
        at += size + added;
    }
    return false;
}

struct VolumeFacts {
    bool announcesNext = false;
    bool firstEntryContinues = false;
};

VolumeFacts readVolumeFacts(const std::string &path)
{
    // Opened without waiting: what is read is the regular file that was checked, never a pipe put
    // in its place.
    const host::ReadableFile file(path);
    if (!file.isRegular() || file.size() <= 0)
        return {};
    const int in = file.fd();
    const auto size = static_cast<std::uint64_t>(file.size());
    const std::string head = host::readAt(in, 0, kRar5Signature.size());
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailBytes));
    const std::string tail = host::readAt(in, size - tailSize, tailSize);
    if (head.starts_with(kRar5Signature))
        return {rar5TailAnnouncesNext(tail), false}; // libarchive skips RAR 5 continuations itself
    if (head.starts_with(kRar4Signature))
        return {rar4TailAnnouncesNext(tail), rar4FirstFileContinues(in)};
    return {};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "09" -> "10", "99" -> "100": the number plus one, at least as wide.
std::string incremented(std::string digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

} // namespace

std::string nextRarVolumePath(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return {};
    const std::string_view extension = std::string_view(path).substr(dot + 1);
    const std::string stem = path.substr(0, dot + 1);

    if (equalsIgnoringCase(extension, "rar")) {
        std::size_t digits = dot;
        while (digits > nameStart && std::isdigit(static_cast<unsigned char>(path[digits - 1])))
            --digits;
        constexpr std::string_view part = ".part";
        if (digits < dot && digits >= nameStart + part.size() &&
            equalsIgnoringCase(std::string_view(path).substr(digits - part.size(), part.size()), part))
            return path.substr(0, digits) + incremented(path.substr(digits, dot - digits)) + path.substr(dot);
        return stem + (extension[0] == 'R' ? "R00" : "r00");
    }

    const char letter = extension.empty() ? '\0' : extension[0];
    const bool oldVolume = extension.size() == 3 && std::tolower(static_cast<unsigned char>(letter)) >= 'r' &&
                           std::tolower(static_cast<unsigned char>(letter)) <= 'z' &&
                           std::isdigit(static_cast<unsigned char>(extension[1])) &&
                           std::isdigit(static_cast<unsigned char>(extension[2]));
    if (!oldVolume)
        return {};
    if (extension.substr(1) != "99")
        return stem + letter + incremented(std::string(extension.substr(1)));
    if (letter == 'z' || letter == 'Z')
        return {};
    return stem + char(letter + 1) + "00";
}

std::vector<RarVolume> rarVolumeSet(const std::string &path, const FailureText &failure)
{
    std::vector<RarVolume> volumes{{path}};
    for (;;) {
        const VolumeFacts facts = readVolumeFacts(volumes.back().path);
        volumes.back().firstEntryContinues = facts.firstEntryContinues;
        if (!facts.announcesNext)
            return volumes;
        const std::string next = nextRarVolumePath(volumes.back().path);
        std::error_code ignored;
        if (next.empty() || !std::filesystem::is_regular_file(next, ignored)) {
            const std::string &named = next.empty() ? volumes.back().path : next;
            const std::string name = named.substr(named.rfind('/') + 1);
            throw ListingError(failure(ReadStep::Open, next.empty() ? "the volume after " + name + " is missing"
                                                                    : "the volume " + name + " is missing"));
        }
        volumes.push_back({next});
    }
}

} // namespace vellumine::utils::compress_utils
