/*
 * Checks the tar and tar.gz listers against archives that GNU tar and gzip make in a temporary
 * folder, or that the tests damage by hand. The fixture runs shell commands there, builds archives
 * with fixed order, owner and time so that expected entries can be written out, and turns a failed
 * listing into its message. Most tests compare entries with literal values. The last one compares
 * both listers with the output of tar itself on a large tree.
 */
#include "utils/compress_utils/tar_listing.h"

#include "host/services/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

// The archives are made with GNU tar and gzip, as users' archives are.

namespace vellumine::utils::compress_utils {
namespace {

using ::testing::StartsWith;

constexpr std::uint64_t kTime = 1700000000; // 2023-11-14 22:13:20 UTC

class TarListing : public ::testing::Test {
protected:
    // Runs COMMAND in the temporary folder.
    void sh(const std::string &command)
    {
        // With set -e the shell stops at the first failing command in a sequence. The assertion
        // leaves just this helper, so a test goes on after a failed command, though it is marked
        // as failed.
        ASSERT_EQ(std::system(("set -e; cd '" + folder.path() + "'; " + command).c_str()), 0) << command;
    }

    // A folder to archive: a directory with a file, a link and an empty folder.
    void makeTree()
    {
        sh("mkdir -p tree/empty && printf hello > tree/a.txt && ln -s a.txt tree/link");
    }

    std::string tar(const std::string &options, const std::string &members = "tree")
    {
        // Sorting by name and a fixed time make the result independent of the file system and the
        // clock. The archive is always out.tar, so a later call replaces an earlier one.
        sh("tar --sort=name --owner=0 --group=0 --mtime=@" + std::to_string(kTime) + " " + options +
           " -cf out.tar " + members);
        return folder / "out.tar";
    }

    // Takes the lister as a parameter so that both formats share it.
    std::string listingError(ArchiveEntries (*lister)(const std::string &), const std::string &path)
    {
        try {
            lister(path);
        } catch (const ListingError &error) {
            return error.what();
        }
        return "(listed)";
    }

    test::TempFolder folder;
};

TEST_F(TarListing, ListsEveryFormatInArchiveOrderWithHeaderFields)
{
    makeTree();
    // Directories end in a slash, as tar stores them. The link counts as a file of size 0, and its
    // target does not appear.
    const ArchiveEntries expected = {
        {"tree/", true, kTime, 0},
        {"tree/a.txt", false, kTime, 5},
        {"tree/empty/", true, kTime, 0},
        {"tree/link", false, kTime, 0},
    };
    for (const char *format : {"ustar", "gnu", "pax", "v7"})
        EXPECT_EQ(list_tar_entries(tar(std::string("--format=") + format)), expected) << format;
}

TEST_F(TarListing, ReadsLongNamesWithoutListingTheRecordsThatCarryThem)
{
    // The path has 220 bytes, more than the 100 of a header's name field, so the name needs extra
    // room. A single entry below shows that whatever carries it is not listed as a file.
    const std::string longName = "tree/" + std::string(120, 'n') + "/" + std::string(90, 'm') + ".txt";
    sh("mkdir -p \"$(dirname '" + longName + "')\" && printf 12 > '" + longName + "'");
    for (const char *format : {"gnu", "pax"}) {
        const auto entries = list_tar_entries(tar(std::string("--format=") + format, "'" + longName + "'"));
        ASSERT_EQ(entries.size(), 1u) << format;
        EXPECT_EQ(entries[0].path, longName) << format;
        EXPECT_EQ(entries[0].size, 2u) << format;
    }
}

TEST_F(TarListing, TakesWholeSecondsFromAFractionalPaxTimeAndSkipsTheGlobalHeader)
{
    sh("printf x > f.txt && touch -d @1700000000.75 f.txt");
    // Calls tar directly because the helper's fixed time would replace the fractional one. The
    // comment option makes tar write a global header, which must not become an entry.
    sh("tar --format=pax --pax-option=comment=global -cf out.tar f.txt");
    const auto entries = list_tar_entries(folder / "out.tar");
    EXPECT_EQ(entries, (ArchiveEntries{{"f.txt", false, kTime, 1}}));
}

TEST_F(TarListing, KeepsHardLinksBackslashesAndSparseFilesAsStored)
{
    sh("mkdir t && printf abc > t/one && ln t/one t/two && printf x > 't/back\\slash'");
    // One byte at 1 MiB in a 3 MiB file leaves holes on both sides, so the archive stores far less
    // than 3 MiB. The listing must give the file's full size.
    sh("truncate -s 3M t/sparse && printf x | dd of=t/sparse bs=1 seek=1048576 conv=notrunc status=none");
    const auto entries = list_tar_entries(tar("--format=gnu --sparse", "t"));
    // The second name of a hard link carries no data and so has size 0. Sorting puts t/one first,
    // which is why t/two is the link.
    EXPECT_EQ(entries, (ArchiveEntries{{"t/", true, kTime, 0},
                                       {"t/back\\slash", false, kTime, 1},
                                       {"t/one", false, kTime, 3},
                                       {"t/sparse", false, kTime, 3u << 20},
                                       {"t/two", false, kTime, 0}}));
}

TEST_F(TarListing, ShowsANameThatIsNotUtf8WithReplacementCharacters)
{
    // 中文.txt in GBK, as an archive made on a Chinese Windows stores it.
    sh("printf x > \"$(printf '\\326\\320\\316\\304.txt')\"");
    // The pattern reaches the shell unquoted and expands to the raw file name. Each of its four
    // bytes is invalid UTF-8 on its own, which gives four replacement characters.
    const auto entries = list_tar_entries(tar("--format=gnu", "*.txt"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, "\uFFFD\uFFFD\uFFFD\uFFFD.txt");
}

// Writes a binary (base-256) size into the first header and fixes its checksum.
void useBinarySize(std::string &archive, std::uint64_t size)
{
    // The size field is bytes 124 to 135, and the high bit of its first byte marks a binary number
    // instead of octal digits.
    archive[124] = char(0x80);
    // Fills the other 11 bytes from the end, lowest first, so a size of 5 puts 5 in byte 135 and
    // zeros before it. Shifting a 64-bit value by 64 or more is undefined, so the bytes past the
    // eighth are set to zero directly.
    for (int i = 0; i < 11; ++i)
        archive[135 - i] = char(i < 8 ? (size >> (8 * i)) & 0xFF : 0);
    // A tar checksum is taken with its own eight bytes counted as spaces, so they are blanked
    // before summing.
    std::fill(archive.begin() + 148, archive.begin() + 156, ' ');
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(archive[i]);
    std::snprintf(archive.data() + 148, 8, "%06o", sum);
}

TEST_F(TarListing, ReadsABinarySizeField)
{
    sh("printf 12345 > f.bin");
    tar("--format=gnu", "f.bin");
    std::string archive = folder.read("out.tar");
    // Five is also the real data length, so only the way the size is written changes.
    useBinarySize(archive, 5);
    const auto entries = list_tar_entries(folder.write("binary.tar", archive));
    EXPECT_EQ(entries, (ArchiveEntries{{"f.bin", false, kTime, 5}}));
}

// A file without bytes and one of zero blocks alone both count as empty archives, not as damaged
// ones.
TEST_F(TarListing, ListsNothingForAnEmptyFileOrAnArchiveThatStartsAtItsEnd)
{
    EXPECT_TRUE(list_tar_entries(folder.write("empty.tar", "")).empty());
    EXPECT_TRUE(list_tar_entries(folder.write("zeros.tar", std::string(10240, '\0'))).empty());
}

TEST_F(TarListing, FailsOnDamagedArchivesWithTheReadersText)
{
    sh("printf one > one && printf two > two");
    tar("--format=ustar", "one two");
    const std::string good = folder.read("out.tar");
    // Takes the bytes by value, so the good archive stays intact for the other cases. Flipping the
    // lowest bit turns an octal digit into its neighbour and leaves the field readable but wrong.
    auto damaged = [&](std::string bytes, std::size_t at) {
        bytes[at] ^= 0x01;
        return bytes;
    };
    // The layout is a header at 0, data at 512, a second header at 1024 and its data at 1536. Byte
    // 150 of a header lies in the checksum, 514 bytes keep two of the three data bytes, and 1224
    // bytes keep 200 of the second header.
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"a flipped checksum in the second header", damaged(good, 1024 + 150)},
        {"a flipped checksum in the first header", damaged(good, 150)},
        {"cut inside the data", good.substr(0, 512 + 2)},
        {"cut inside a header", good.substr(0, 1024 + 200)},
        {"not a tar at all", "plain text, and more of it\n"},
    };
    for (const auto &c : cases) {
        const std::string path = folder.write("damaged.tar", c.bytes);
        EXPECT_THAT(listingError(list_tar_entries, path), StartsWith("cannot read the tar archive: ")) << c.name;
    }
}

TEST_F(TarListing, ReadsGzipCompressedTarsAcrossAllMembers)
{
    makeTree();
    const ArchiveEntries plain = list_tar_entries(tar("--format=gnu"));
    sh("gzip -c out.tar > one.tar.gz");
    EXPECT_EQ(list_tar_gz_entries(folder / "one.tar.gz"), plain);
    // Two members, the cut inside the second header: the tar continues in the second member.
    sh("head -c 700 out.tar | gzip -c > two.tar.gz && tail -c +701 out.tar | gzip -c >> two.tar.gz");
    EXPECT_EQ(list_tar_gz_entries(folder / "two.tar.gz"), plain);
    // Valid gzip data that unpacks to nothing gives an empty list, unlike a file of zero bytes,
    // which is refused as not gzip.
    sh("printf '' | gzip -c > nothing.gz");
    EXPECT_TRUE(list_tar_gz_entries(folder / "nothing.gz").empty());
}

TEST_F(TarListing, GzipListingFailsForAnythingButIntactGzip)
{
    makeTree();
    tar("--format=gnu");
    sh("gzip -c out.tar > ok.gz");
    const std::string gz = folder.read("ok.gz");
    std::string corrupt = gz;
    // Changes a byte in the middle, well past the gzip header, so the file is still recognised as
    // gzip and fails later.
    corrupt[gz.size() / 2] ^= 0x55;
    const struct {
        const char *name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"an empty file", "", "cannot read the tar.gz archive: not gzip data"},
        {"a plain tar", folder.read("out.tar"), "cannot read the tar.gz archive: not gzip data"},
        {"corrupt compressed data", corrupt, "cannot read the tar.gz archive: "},
        {"cut short", gz.substr(0, gz.size() / 2), "cannot read the tar.gz archive: "},
    };
    // Matched by prefix, since two of the expected texts leave the reason open.
    for (const auto &c : cases)
        EXPECT_THAT(listingError(list_tar_gz_entries, folder.write("bad.gz", c.bytes)), StartsWith(c.error)) << c.name;
}

TEST_F(TarListing, AnswersTheSystemsTextForFilesItCannotOpen)
{
    EXPECT_EQ(listingError(list_tar_entries, folder / "missing.tar"),
              "cannot read the tar archive: No such file or directory");
    EXPECT_EQ(listingError(list_tar_gz_entries, folder.path()), "cannot read the tar.gz archive: Is a directory");
    EXPECT_EQ(listingError(list_tar_entries, folder / std::string("a\0b", 3)),
              "cannot read the tar archive: the path contains a NUL character");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so the
    // lister must refuse it without blocking.
    sh("mkfifo pipe");
    EXPECT_EQ(listingError(list_tar_entries, folder / "pipe"), "cannot read the tar archive: not a regular file");
}

// Names and sizes as `tar -tvf` prints them: "mode owner size date time name".
std::vector<std::pair<std::string, std::uint64_t>> tarVerboseListing(const std::string &command)
{
    std::vector<std::pair<std::string, std::uint64_t>> listed;
    FILE *pipe = ::popen(command.c_str(), "r");
    // An empty result is enough to signal failure, because the caller requires more than 100 rows.
    if (!pipe)
        return listed;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    ::pclose(pipe);
    // Captures the size and the name; sizes are padded with a varying number of spaces. The name
    // takes the rest of the row, spaces included, so a link's row would bring its arrow and target
    // along. Rows of another shape are skipped.
    const std::regex line(R"(^\S+ \S+ +(\d+) \S+ \S+ (.*)$)");
    std::istringstream lines(text);
    for (std::string row; std::getline(lines, row);) {
        std::smatch match;
        if (std::regex_match(row, match, line))
            listed.emplace_back(match[2], std::stoull(match[1]));
    }
    return listed;
}

TEST_F(TarListing, ListsTheRepositorysOwnTreeAsGnuTarDoes)
{
    // The source folder macro must be a string literal, because it is joined to its neighbours at
    // compile time.
    sh("tar -C '" VELLUMINE_SOURCE_DIR "' -czf repo.tar.gz src tests/native resources frontend/src");
    sh("gzip -dc repo.tar.gz > repo.tar");
    // Literal quoting keeps tar from escaping special characters in names, which would then differ
    // from the listed paths.
    const auto expected = tarVerboseListing("tar -tvf '" + (folder / "repo.tar") + "' --quoting-style=literal");
    // Without this, a failed command could leave two empty lists that compare equal.
    ASSERT_GT(expected.size(), 100u);
    for (const auto &entries : {list_tar_entries(folder / "repo.tar"), list_tar_gz_entries(folder / "repo.tar.gz")}) {
        std::vector<std::pair<std::string, std::uint64_t>> listed;
        for (const ArchiveEntry &entry : entries)
            listed.emplace_back(entry.path, entry.size);
        EXPECT_EQ(listed, expected);
    }
}

} // namespace
} // namespace vellumine::utils::compress_utils
