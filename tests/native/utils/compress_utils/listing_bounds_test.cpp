#include "utils/compress_utils/rar_listing.h"
#include "utils/compress_utils/tar_listing.h"

#include "host/services/child_run.h"
#include "host/services/temp_folder.h"
#include "utils/compress_utils/rar_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

// Archives of a few hundred kilobytes that name gigabytes: the listing must fail at its bound
// with little memory, and give back what it took.

namespace vellumine::utils::compress_utils {
namespace {

// A 512-byte GNU tar header of TYPE for NAME (cut to 99 bytes) with SIZE bytes of data.
std::string tarHeader(std::string_view name, char type, std::size_t size)
{
    std::string header(512, '\0');
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 99), header.begin());
    std::snprintf(&header[100], 8, "%07o", 0644u);
    std::snprintf(&header[108], 8, "%07o", 0u);
    std::snprintf(&header[116], 8, "%07o", 0u);
    std::snprintf(&header[124], 12, "%011zo", size);
    std::snprintf(&header[136], 12, "%011o", 1700000000u);
    header[156] = type;
    std::copy_n("ustar  ", 8, &header[257]);
    std::fill(&header[148], &header[156], ' ');
    unsigned sum = 0;
    for (const unsigned char c : header)
        sum += c;
    std::snprintf(&header[148], 8, "%06o", sum);
    return header;
}

// COUNT empty files, each named by a GNU long-name record of NAME_BYTES, compressed as written.
void writeLongNameTarGz(const std::string &path, int count, std::size_t nameBytes)
{
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::string name(nameBytes, 'n');
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        std::copy(number.begin(), number.end(), name.end() - std::ptrdiff_t(number.size()));
        std::string record = tarHeader("././@LongLink", 'L', nameBytes + 1) + name + '\0';
        record.resize((record.size() + 511) / 512 * 512, '\0');
        record += tarHeader(name, '0', 0);
        ASSERT_EQ(gzwrite(out, record.data(), unsigned(record.size())), int(record.size()));
    }
    const std::string end(1024, '\0');
    gzwrite(out, end.data(), unsigned(end.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
}

// COUNT empty RAR 4 files, each with a name of NAME_BYTES (a header holds at most 64 KiB).
void writeLongNameRar(const std::string &path, int count, std::size_t nameBytes)
{
    std::vector<test::RarEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({std::to_string(i) + std::string(nameBytes - std::to_string(i).size(), 'n')});
    std::ofstream(path, std::ios::binary) << test::writeRar(test::RarVersion::Rar4, entries);
}

struct ChildListing {
    std::string error;
    long peakKiB = 0;      // the child's highest resident size
    long long leftBytes = 0; // still allocated after the listing, beyond what was before it
};

using Lister = ArchiveEntries (*)(const std::string &path);

// Lists PATH in a child process of its own, so that its peak memory is the listing's and not the
// tests'.
ChildListing listInChild(Lister lister, const std::string &path)
{
    const test::ChildRun run = test::runInChild([&] {
        const auto allocated = [] {
            const struct mallinfo2 info = ::mallinfo2();
            return static_cast<long long>(info.uordblks + info.hblkhd);
        };
        std::string error;
        error.reserve(512);
        const long long before = allocated();
        try {
            lister(path);
            error = "(listed)";
        } catch (const ListingError &failure) {
            error = failure.what();
        }
        const long long left = allocated() - before;
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        return std::to_string(usage.ru_maxrss) + " " + std::to_string(left) + " " + error;
    });
    ChildListing result;
    std::istringstream fields(run.output);
    fields >> result.peakKiB >> result.leftBytes;
    fields.get();
    std::getline(fields, result.error, '\0');
    return result;
}

TEST(ListingBounds, AHostileArchiveFailsAtTheAnswersBoundWithLittleMemoryAndKeepsNothing)
{
    test::TempFolder folder;
    const struct {
        const char *name;
        Lister lister;
        void (*write)(const std::string &, int, std::size_t);
        int count;
        std::size_t nameBytes;
        const char *error;
    } cases[] = {
        {"tar.gz: 400 GNU long names of 1 MB", list_tar_gz_entries, writeLongNameTarGz, 400, 1'000'000,
         "the archive's listing is larger than 64 MiB"},
        {"RAR 4: 1,100 names of 65,000 bytes", list_rar_entries, writeLongNameRar, 1100, 65'000,
         "the archive's listing is larger than 64 MiB"},
    };
    for (const auto &c : cases) {
        const std::string path = folder / "hostile";
        c.write(path, c.count, c.nameBytes);
        const ChildListing listed = listInChild(c.lister, path);
        EXPECT_EQ(listed.error, c.error) << c.name;
        EXPECT_GT(listed.peakKiB, 0) << c.name;
        EXPECT_LT(listed.peakKiB * 1024, 200'000'000) << c.name << ": peak " << listed.peakKiB << " KiB";
        EXPECT_LT(listed.leftBytes, 1 << 20) << c.name << ": " << listed.leftBytes << " bytes left allocated";
    }
}

} // namespace
} // namespace vellumine::utils::compress_utils
