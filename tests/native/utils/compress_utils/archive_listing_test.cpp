/*
 * Checks the building blocks shared by the archive listings: the JSON text of a list of entries,
 * the limits on how many entries and how many bytes a listing may hold, and the packing of a time
 * into an MS-DOS number. The encoder is compared with literal text first, and its output size then
 * serves as the measure for the byte limit. ListingBuilder is filled up to a limit, must throw
 * ListingError on the next entry, and must still hold what it had before. The date cases depend on
 * the process time zone, so they set it themselves.
 */
#include "utils/compress_utils/archive_listing.h"
#include "utils/compress_utils/dos_date_time.h"
#include "utils/compress_utils/time_zone.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellumine::utils::compress_utils {
namespace {

TEST(ArchiveEntriesJson, WritesTheExactTextThePagesParse)
{
    const struct {
        const char *name;
        ArchiveEntries entries;
        std::string json;
    } cases[] = {
        {"no entries", {}, "[]"},
        {"members in record order, no white space", {{"a/", true, 0, 0}},
         R"([{"path":"a/","dir":true,"date":0,"size":0}])"},
        {"entries separated by single commas", {{"a", false, 1, 2}, {"b", false, 3, 4}},
         R"([{"path":"a","dir":false,"date":1,"size":2},{"path":"b","dir":false,"date":3,"size":4}])"},
        {"the largest unsigned values as bare digits",
         {{"x", false, std::numeric_limits<std::uint64_t>::max(), 5368709123ull}},
         R"([{"path":"x","dir":false,"date":18446744073709551615,"size":5368709123}])"},
        {"quotation mark, backslash and control characters escaped",
         {{"q\"b\\s/\b\t\n\f\r\x01\x1f\x7f", false, 0, 0}},
         R"([{"path":"q\"b\\s/\b\t\n\f\r\u0001\u001f)" "\x7f" R"(","dir":false,"date":0,"size":0}])"},
        {"a NUL inside a name", {{std::string("a\0b", 3), false, 0, 0}},
         R"([{"path":"a\u0000b","dir":false,"date":0,"size":0}])"},
        {"non-ASCII written as itself", {{"报告/é 😀", false, 0, 0}},
         R"([{"path":"报告/é 😀","dir":false,"date":0,"size":0}])"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(encodeArchiveEntries(c.entries), c.json) << c.name;
}

TEST(ListingBuilder, RefusesAnEntryPastTheEntryBound)
{
    ListingBuilder listing;
    // Empty names keep the byte limit out of the way: 41 bytes of JSON and a comma for each of
    // 1000000 entries make about 42 MB, below 64 MiB, so the count is what stops the next entry.
    for (std::size_t i = 0; i < kMaxArchiveEntries; ++i)
        listing.append({"", false, 0, 0});
    try {
        listing.append({"one too many", false, 0, 0});
        ADD_FAILURE() << "appended past the bound";
    } catch (const ListingError &error) {
        EXPECT_STREQ(error.what(), "the archive holds more than 1000000 entries");
    }
    EXPECT_EQ(listing.entries().size(), kMaxArchiveEntries);
}

TEST(ListingBuilder, CountsTheAnswerByteForByteUpToItsBound)
{
    // The answer's bytes for one entry besides its name's: braces, members, date and size.
    const std::size_t overhead = encodeArchiveEntries({{"", false, 0, 0}}).size() - 2;
    const struct {
        const char *name;
        char character;
        std::size_t written; // bytes in the answer per character of the name
    } cases[] = {
        {"plain names", 'n', 1},
        {"quotation marks", '"', 2},
        {"control characters", '\x01', 6},
    };
    for (const auto &c : cases) {
        ListingBuilder listing;
        std::size_t answer = 2; // "[]"
        // Names of about 1 MiB of answer each, then one that ends the answer exactly at the bound.
        const std::size_t piece = (std::size_t(1) << 20) / c.written;
        // Stopping while more than one full step is left keeps the subtraction below from wrapping
        // and leaves the last name a positive length.
        while (kMaxListingBytes - answer > 2 * (overhead + 1 + piece * c.written)) {
            const std::string name(piece, c.character);
            listing.append({name, false, 0, 0});
            // The first entry has no comma before it; an answer still at 2 bytes marks that case.
            answer += (answer > 2 ? 1 : 0) + overhead + piece * c.written;
        }
        const std::size_t room = kMaxListingBytes - answer - 1 - overhead;
        // The remainder is filled with plain one-byte characters to hit the limit exactly. With
        // six bytes a character and a room of 20, three control characters take 18 and two n take
        // 2.
        listing.append({std::string(room / c.written, c.character) + std::string(room % c.written, 'n'), false, 0, 0});
        // Confirms the arithmetic above against the real encoder; if it were off, the refusal
        // below would prove nothing about the exact limit.
        ASSERT_EQ(encodeArchiveEntries(listing.entries()).size(), kMaxListingBytes) << c.name;

        const std::size_t kept = listing.entries().size();
        try {
            listing.append({"", true, 0, 0});
            ADD_FAILURE() << c.name << ": appended past the bound";
        } catch (const ListingError &error) {
            EXPECT_STREQ(error.what(), "the archive's listing is larger than 64 MiB") << c.name;
        }
        // A refused entry must leave the list as it was.
        EXPECT_EQ(listing.entries().size(), kept) << c.name;
    }
}

TEST(DosDateTime, PacksTheLocalTime)
{
    const test::ScopedTimeZone utc("UTC0");
    // Seven bits of year since 1980, four of month, five of day, five of hour, six of minute and
    // five of half seconds. Seconds 10 and 11 both store 5, and the year field ends at 127, which
    // is 2107.
    const auto packed = [](int years, int month, int day, int hours, int minutes, int seconds) {
        return std::uint32_t(years) << 25 | std::uint32_t(month) << 21 | std::uint32_t(day) << 16 |
               std::uint32_t(hours) << 11 | std::uint32_t(minutes) << 5 | std::uint32_t(seconds / 2);
    };
    const struct {
        const char *name;
        std::time_t time;
        std::uint32_t dos;
    } cases[] = {
        {"2023-11-05 08:30:10: year field 43", 1699173010, packed(43, 11, 5, 8, 30, 10)},
        {"an odd second rounds down", 1699173011, packed(43, 11, 5, 8, 30, 10)},
        {"the first moment of 1980", 315532800, packed(0, 1, 1, 0, 0, 0)},
        {"before 1980 takes the earliest", 0, packed(0, 1, 1, 0, 0, 0)},
        {"the last even second of 2107", 4354819198, packed(127, 12, 31, 23, 59, 58)},
        {"after 2107 takes the latest", 4354819200, packed(127, 12, 31, 23, 59, 58)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toDosDateTime(c.time), c.dos) << c.name;

    // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC and 08:30:10 becomes
    // 17:30:10.
    const test::ScopedTimeZone tokyo("JST-9");
    EXPECT_EQ(toDosDateTime(1699173010), packed(43, 11, 5, 17, 30, 10)) << "local time, not UTC";
}

} // namespace
} // namespace vellumine::utils::compress_utils
