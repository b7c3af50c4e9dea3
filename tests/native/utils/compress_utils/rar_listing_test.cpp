/*
 * Runs the RAR lister over archives made by the test writer and checks order, names, sizes, dates
 * and error texts. The parameterised fixture repeats each of its tests for RAR 4 and RAR 5: the
 * test describes entries, writeArchive turns them into a file in the fixture's temporary folder,
 * and list_rar_entries reads that file back. Volume sets are written under names that the lister
 * must derive from the first one, and the last test checks that derivation alone on plain strings.
 */
#include "utils/compress_utils/rar_listing.h"
#include "utils/compress_utils/rar_volumes.h"

#include "host/services/temp_folder.h"
#include "utils/compress_utils/rar_writer.h"
#include "utils/compress_utils/time_zone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vellumine::utils::compress_utils {
namespace {

using test::RarEntry;
using test::RarVersion;
using test::VolumeCut;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::vector<std::string> pathsOf(const ArchiveEntries &entries)
{
    std::vector<std::string> paths;
    for (const ArchiveEntry &entry : entries)
        paths.push_back(entry.path);
    return paths;
}

// Turns the outcome into a string so that one comparison covers both cases: a listing that
// succeeds gives "(listed)", which matches no expected error. Exceptions of other types pass
// through and fail the test.
std::string listingError(const std::string &path)
{
    try {
        list_rar_entries(path);
    } catch (const ListingError &error) {
        return error.what();
    }
    return "(listed)";
}

// Every behaviour holds for both formats.
class RarListing : public ::testing::TestWithParam<RarVersion> {
protected:
    std::string write(const std::string &name, const std::string &bytes) { return folder.write(name, bytes); }
    // The file name is fixed, so a second call in one test replaces the first archive.
    std::string writeArchive(const std::vector<RarEntry> &entries, test::RarOptions options = {})
    {
        return write("a.rar", test::writeRar(GetParam(), entries, options));
    }

    test::TempFolder folder;
};

// The two seven-character names are in the reverse of alphabetical order, so a sort that broke
// ties by text would put 1234567 before abcdefg and fail.
TEST_P(RarListing, PutsShorterPathsFirstAndKeepsArchiveOrderAmongEqualLengths)
{
    const auto entries = list_rar_entries(writeArchive({{"abcdefg", "1"}, {"x", "2"}, {"1234567", "3"}}));
    EXPECT_EQ(pathsOf(entries), (std::vector<std::string>{"x", "abcdefg", "1234567"}));
}

TEST_P(RarListing, TurnsBackslashesIntoSlashesAndKeepsNonAsciiNames)
{
    RarEntry folderEntry{"docs\\报告"};
    folderEntry.directory = true;
    const auto entries = list_rar_entries(writeArchive({folderEntry, {"docs\\报告\\年度 😀.txt", "text"}}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, "docs/报告");
    EXPECT_TRUE(entries[0].dir);
    EXPECT_EQ(entries[1].path, "docs/报告/年度 😀.txt");
    EXPECT_FALSE(entries[1].dir);
    EXPECT_EQ(entries[1].size, 4u);
}

TEST_P(RarListing, ReadsTheFullSizeOfAnEntryBeyondFourGibibytes)
{
    RarEntry big{"big.iso", "data"};
    // The value needs more than 32 bits: its high word is 1 and its low word 1073741827, which is
    // the size a reader of the low word alone would report.
    big.claimedSize = (5ull << 30) + 3;
    const auto entries = list_rar_entries(writeArchive({big}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, (5ull << 30) + 3);
}

TEST_P(RarListing, DatesAreMsDosDateTimeNumbersOfTheLocalTime)
{
    // RAR 5 stores seconds in UTC, so the local number matches the constant below only when local
    // time is UTC.
    const test::ScopedTimeZone utc("UTC0");
    // The writer's default: 2023-11-05 09:50:10 (stored as that number in RAR 4, as seconds in RAR 5).
    const auto entries = list_rar_entries(writeArchive({{"a.txt", "a"}}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].date, 0x57654E45u);
    EXPECT_EQ(entries[0].date >> 25, 43u) << "years since 1980";
}

// Encrypted data leaves the headers readable, so the entry is listed like the others. It comes
// last because its name is the longest: 8, 9 and 10 characters.
TEST_P(RarListing, ListsEntriesWhoseDataIsEncrypted)
{
    RarEntry secret{"secret.txt", std::string(32, 'e')};
    secret.encrypted = true;
    const auto entries = list_rar_entries(writeArchive({{"open.txt", "o"}, secret, {"after.txt", "a"}}));
    EXPECT_EQ(pathsOf(entries), (std::vector<std::string>{"open.txt", "after.txt", "secret.txt"}));
}

// With encrypted headers not even the names can be read, so listing has to fail. Only the start of
// the message is compared.
TEST_P(RarListing, FailsWhenTheHeadersAreEncrypted)
{
    const std::string path = writeArchive({{"hidden.txt", "h"}}, {.encryptedHeaders = true});
    EXPECT_THAT(listingError(path), StartsWith("cannot read a RAR header: "));
}

// The numbering flag goes into the RAR 4 header and has to agree with the file names chosen here.
struct VolumeCase {
    const char *name;
    VolumeCut cut;
    bool newNumbering;
    std::vector<std::string> files; // the names the two volumes are written under
};

TEST_P(RarListing, ListsAWholeVolumeSetFromItsFirstVolume)
{
    const VolumeCase cases[] = {
        {"a file cut across .part1/.part2", VolumeCut::InsideEntry, true, {"set.part1.rar", "set.part2.rar"}},
        {"the cut between two files", VolumeCut::AfterEntry, true, {"set.part01.rar", "set.part02.rar"}},
        {"old numbering .rar/.r00", VolumeCut::InsideEntry, false, {"old.rar", "old.r00"}},
    };
    for (const auto &c : cases) {
        // A long first volume and a short last one, as real sets end.
        const std::vector<RarEntry> entries = {{"first.bin", std::string(3000, 'f')},
                                               {"middle.bin", std::string(2000, 'm')},
                                               {"end.txt", "z"}};
        // The split index 1 is middle.bin: it is either cut into two halves of 1000 bytes or ends
        // the first volume whole. Either way end.txt exists only in the second volume.
        const auto volumes = test::writeRarVolumes(GetParam(), entries, 1, c.cut, c.newNumbering);
        write(c.files[0], volumes[0]);
        write(c.files[1], volumes[1]);
        // Only the first volume's path is given; finding end.txt shows that the second was opened.
        const auto listed = list_rar_entries(folder / c.files[0]);
        ASSERT_EQ(pathsOf(listed), (std::vector<std::string>{"end.txt", "first.bin", "middle.bin"})) << c.name;
        // A file cut across volumes has a header in both, yet must be listed once and with its
        // full 2000 bytes.
        EXPECT_EQ(listed[2].size, 2000u) << c.name;
    }
}

TEST_P(RarListing, FailsWhenAnAnnouncedVolumeIsMissing)
{
    // The first volume's end block announces another one, but only the first is written to disk.
    const auto volumes = test::writeRarVolumes(GetParam(), {{"a.bin", std::string(100, 'a')}, {"b.txt", "b"}}, 0);
    const std::string first = write("set.part1.rar", volumes[0]);
    EXPECT_EQ(listingError(first), "cannot open the RAR archive: the volume set.part2.rar is missing");
}

TEST_P(RarListing, ListsAnEmptyArchiveAsNoEntries)
{
    EXPECT_TRUE(list_rar_entries(writeArchive({})).empty());
}

// The generator supplies readable test name suffixes in place of the index that googletest would
// use.
INSTANTIATE_TEST_SUITE_P(BothFormats, RarListing, ::testing::Values(RarVersion::Rar4, RarVersion::Rar5),
                         [](const auto &info) { return info.param == RarVersion::Rar4 ? "Rar4" : "Rar5"; });

TEST(RarListingErrors, NameWhatCouldNotBeOpened)
{
    test::TempFolder folder;
    // The NUL case extends this existing file's path, so a lister that stopped at the NUL would
    // open the file and report an unrecognised format instead. The explicit length of 5 keeps the
    // NUL in the string.
    const std::string text = folder.write("notes.rar", "just some text, no archive");
    const struct {
        const char *name;
        std::string path;
        std::string error;
    } cases[] = {
        {"missing", folder / "none.rar", "cannot open the RAR archive: No such file or directory"},
        {"a folder", folder.path(), "cannot open the RAR archive: Is a directory"},
        {"a NUL in the path", text + std::string("\0.rar", 5), "cannot open the RAR archive: the path contains a NUL character"},
        {"not a RAR archive", text, "cannot open the RAR archive: Unrecognized archive format"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listingError(c.path), c.error) << c.name;
}

// Digits after .part count up and widen when needed, as 99 to 100, and the letter case is kept.
// The old scheme goes from .rar to .r00 and carries from .r99 to .s00; nothing follows .z99. A
// .part without digits falls back to the old scheme, and a folder's name is not searched.
TEST(RarVolumeNames, NameTheVolumeThatFollows)
{
    const struct {
        const char *path;
        const char *next;
    } cases[] = {
        {"/d/a.part1.rar", "/d/a.part2.rar"},
        {"/d/a.part09.rar", "/d/a.part10.rar"},
        {"/d/a.PART99.RAR", "/d/a.PART100.RAR"},
        {"/d/a.rar", "/d/a.r00"},
        {"/d/A.RAR", "/d/A.R00"},
        {"/d/a.r00", "/d/a.r01"},
        {"/d/a.r99", "/d/a.s00"},
        {"/d/a.z99", ""},
        {"/d/my.part.rar", "/d/my.part.r00"},
        {"/d.part1/archive", ""},
        {"/d/a.zip", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(nextRarVolumePath(c.path), c.next) << c.path;
}

} // namespace
} // namespace vellumine::utils::compress_utils
