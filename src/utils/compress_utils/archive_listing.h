#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumine::utils::compress_utils {

// One entry of an archive, members in the order of its JSON form.
struct ArchiveEntry {
    std::string path; // UTF-8
    bool dir = false;
    std::uint64_t date = 0; // tar: seconds since 1970; RAR: an MS-DOS date-time number
    std::uint64_t size = 0; // bytes of content, unpacked

    bool operator==(const ArchiveEntry &) const = default;
};

using ArchiveEntries = std::vector<ArchiveEntry>;

// A listing that cannot be made; the message says what failed, for the user.
class ListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A listing longer than this fails instead of holding an unbounded list in memory.
inline constexpr std::size_t kMaxArchiveEntries = 1'000'000;

// Nor may its answer grow past this: a few kilobytes of archive can hold gigabytes of names, and
// the bridge and the page each copy the answer again.
inline constexpr std::size_t kMaxListingBytes = std::size_t(64) << 20;

// Collects the entries of one listing within both bounds, counting the bytes of the answer as
// the entries come, so that a hostile archive fails before its names fill the memory.
class ListingBuilder {
public:
    // Throws ListingError, the entries kept so far unchanged, when ENTRY would pass a bound.
    void append(ArchiveEntry entry);
    ArchiveEntries &entries() { return entries_; }

private:
    ArchiveEntries entries_;
    std::size_t answerBytes_ = 2; // "[]"
    std::string scratch_;         // the entry's own text, measured
};

// The list as the pages parse it: [{"path":"a","dir":false,"date":1,"size":2}], no white space.
std::string encodeArchiveEntries(const ArchiveEntries &entries);

} // namespace vellumine::utils::compress_utils
