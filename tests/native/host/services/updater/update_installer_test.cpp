/*
 * Installs update archives into a temporary folder that mimics an installed program and checks
 * what is on disk afterwards. tarOf builds the archives in memory with libarchive, including
 * entries that an installer must refuse. The fixture sets up the old installation and takes a
 * snapshot of it. A refused or failed install is then compared with that snapshot and must leave
 * nothing beside the folder, while a successful one must keep the old folder as
 * Vellumine.previous.
 */
#include "host/services/updater/update_installer.h"

#include "host/services/temp_folder.h"
#include "host/services/updater/minisign.h"
#include "host/services/updater/signing_tools.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

using namespace vellumine;
using host::updater::asBytes;
namespace fs = std::filesystem;

namespace {

// The defaults describe an ordinary file with mode 0644, so an entry names only what differs from
// that.
struct Entry {
    std::string name;
    std::string content;
    mode_t type = AE_IFREG;
    mode_t permissions = 0644;
    std::string link; // a symbolic link's target, or the file a hard link names
    bool hardLink = false;
};

// A tar archive in memory, gzip-compressed unless told otherwise.
std::string tarOf(const std::vector<Entry> &entries, bool gzip = true)
{
    archive *writer = archive_write_new();
    if (gzip)
        archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // libarchive writes into this fixed 8 MiB buffer, so the finished archive must fit and the
    // string must not be resized until the writer is closed.
    std::string bytes(8u << 20, '\0');
    std::size_t used = 0;
    archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
    for (const auto &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        if (e.hardLink) {
            archive_entry_set_hardlink(entry, e.link.c_str());
            // In a tar file a hard link is a regular entry with a link name and no data, which is
            // why the size and the data below also check hardLink.
            archive_entry_set_filetype(entry, AE_IFREG);
        } else {
            archive_entry_set_filetype(entry, e.type);
            if (e.type == AE_IFLNK)
                archive_entry_set_symlink(entry, e.link.c_str());
        }
        archive_entry_set_perm(entry, e.permissions);
        if (e.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        // The size goes into the header, so it must be set before the header is written and must
        // match the data that follows.
        archive_entry_set_size(entry, e.type == AE_IFREG && !e.hardLink ? la_int64_t(e.content.size()) : 0);
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && !e.hardLink)
            archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and completes USED, so the buffer is cut to size only after
    // this.
    archive_write_close(writer);
    archive_write_free(writer);
    bytes.resize(used);
    return bytes;
}

// Every path below FOLDER with its content ("<dir>" for folders), to compare before and after.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    // Sorted by name, so two snapshots compare equal whatever order the file system lists them in.
    // Permissions are not recorded and need a check of their own.
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        files[name] = entry.is_directory() ? "<dir>" : test::readFile(entry.path().string());
    }
    return files;
}

// Lists one level only, sorted because directory order is unspecified. Names that start with a dot
// are included, so leftover staging folders show up.
std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Cut inside a file's data: bytes that do not compress, so the cut falls inside them.
std::string truncatedArchive()
{
    std::string noise(200000, '\0');
    // A fixed seed gives the same bytes in every run, so the cut always falls in the same place.
    std::uint32_t state = 12345;
    for (char &c : noise) {
        state = state * 1103515245u + 12345u;
        // Takes the top byte, because the low bits of this kind of generator repeat after short
        // periods.
        c = char(state >> 24);
    }
    // The program and the marker come before the noise, so both lie ahead of the cut and the read
    // error is the only thing wrong with the archive.
    const std::string whole = tarOf({{"vellumine", "p", AE_IFREG, 0755}, {"vellumine.install", "m"}, {"noise", noise}});
    return whole.substr(0, whole.size() / 2);
}

const Entry kProgram{"vellumine", "new program", AE_IFREG, 0755};
const Entry kMarker{"vellumine.install", "Vellumine 0.4.0\n"};
const Entry kLocales{"resources/locales/enUS.json", "{}"};

// Each test gets its own old installation: an executable, the install marker and one locale file
// that the new archives do not contain.
class UpdateInstaller : public ::testing::Test {
protected:
    UpdateInstaller()
    {
        root.write("Vellumine/vellumine", "old program");
        ::chmod((root / "Vellumine/vellumine").c_str(), 0755);
        root.write("Vellumine/vellumine.install", "Vellumine 0.3.0\n");
        root.write("Vellumine/resources/locales/zhCN.json", "{\"old\":true}");
        // Taken last, once the old installation is complete. A test that changes the folder
        // afterwards has to take it again.
        before = snapshot(folder());
    }

    fs::path folder() const { return root / "Vellumine"; }
    host::updater::InstallTarget target() const { return {folder(), "vellumine"}; }

    // Answers "" on success and the message otherwise. An empty EXCHANGE leaves the swap to the
    // installer itself. The limits come last here but before the exchange in installUpdate.
    std::string installError(const std::string &archive, const host::updater::ExchangeFn &exchange = {},
                             const host::updater::InstallLimits &limits = {})
    {
        try {
            host::updater::installUpdate(asBytes(archive), target(), limits, exchange);
            return "";
        } catch (const std::exception &error) {
            return error.what();
        }
    }

    // Nothing changed: the old folder as it was, nothing left beside it.
    void expectUnchanged(const std::string &name)
    {
        EXPECT_EQ(snapshot(folder()), before) << name;
        EXPECT_EQ(namesIn(root.path()), std::vector<std::string>{"Vellumine"}) << name;
    }

    test::TempFolder root;
    std::map<std::string, std::string> before;
};

TEST_F(UpdateInstaller, SwapsTheNewFolderInAndKeepsTheOldOne)
{
    // Uses names with a leading "./" and folder entries. resources/locales has no entry of its
    // own, so it must be created on the way to enUS.json.
    ASSERT_EQ(installError(tarOf({{"./", "", AE_IFDIR, 0755}, {"./vellumine", "new program", AE_IFREG, 0755},
                                  {"./vellumine.install", "Vellumine 0.4.0\n"}, {"./resources/", "", AE_IFDIR, 0755},
                                  kLocales})),
              "");
    // The old zhCN.json is absent, which shows that the folder is replaced as a whole and not
    // merged with the new files.
    EXPECT_EQ((std::map<std::string, std::string>{{"vellumine", "new program"},
                                                  {"vellumine.install", "Vellumine 0.4.0\n"},
                                                  {"resources", "<dir>"},
                                                  {"resources/locales", "<dir>"},
                                                  {"resources/locales/enUS.json", "{}"}}),
              snapshot(folder()));
    // The snapshot does not hold permissions, and a program that lost its execute bits would not
    // start.
    EXPECT_TRUE(fs::status(folder() / "vellumine").permissions() == fs::perms(0755));
    EXPECT_EQ(snapshot(root / "Vellumine.previous"), before);
    EXPECT_EQ(namesIn(root.path()), (std::vector<std::string>{"Vellumine", "Vellumine.previous"}));

    // The next update replaces the kept folder with the one it replaces.
    const auto second = snapshot(folder());
    ASSERT_EQ(installError(tarOf({{"vellumine", "newer program", AE_IFREG, 0755}, kMarker})), "");
    EXPECT_EQ(test::readFile((folder() / "vellumine").string()), "newer program");
    // The kept folder is now the first update. The original installation is gone, so only one step
    // back is ever kept.
    EXPECT_EQ(snapshot(root / "Vellumine.previous"), second);
}

TEST_F(UpdateInstaller, RefusesArchivesThatReachOutsideOrLackTheProgram)
{
    // Outside the folder, so that an escape would show.
    const std::string outside = root / "escaped";
    struct Case {
        const char *name;
        std::string archive;
        std::string error;
    };
    // Most cases add one bad entry to an otherwise complete archive, so the refusal can only come
    // from that entry. From a staging folder beside Vellumine, both "../escaped" and
    // "resources/../../escaped" would end up at OUTSIDE.
    const std::vector<Case> cases = {
        {"climbing name", tarOf({kProgram, kMarker, {"../escaped", "x"}}), "outside its folder: ../escaped"},
        {"climbing inside", tarOf({kProgram, kMarker, {"resources/../../escaped", "x"}}), "outside its folder"},
        {"absolute name", tarOf({kProgram, kMarker, {outside, "x"}}), "outside its folder: /"},
        {"symbolic link", tarOf({kProgram, kMarker, {"resources", "", AE_IFLNK, 0777, root.path()}}), "holds a link"},
        {"hard link", tarOf({kProgram, kMarker, {"copy", "", AE_IFREG, 0644, outside, true}}), "holds a link"},
        {"device", tarOf({kProgram, kMarker, {"null", "", AE_IFCHR, 0666}}), "neither a file nor a folder"},
        {"fifo", tarOf({kProgram, kMarker, {"pipe", "", AE_IFIFO, 0666}}), "neither a file nor a folder"},
        {"no executable", tarOf({kMarker, kLocales}), "does not hold the program vellumine"},
        {"program not executable", tarOf({{"vellumine", "x", AE_IFREG, 0644}, kMarker}), "does not hold the program"},
        {"program is a folder", tarOf({{"vellumine/", "", AE_IFDIR, 0755}, kMarker}), "does not hold the program"},
        {"no marker", tarOf({kProgram, kLocales}), "does not hold the install marker"},
        {"repeated name", tarOf({kProgram, kMarker, kProgram}), "could not be unpacked: vellumine"},
        {"plain tar", tarOf({kProgram, kMarker}, false), "not a gzip-compressed tar"},
        {"not an archive", std::string("just some bytes"), "cannot be read"},
        {"truncated", truncatedArchive(), "cannot be read"},
    };
    for (const auto &c : cases) {
        const std::string error = installError(c.archive);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        // Also guards the next round: the cases share one folder, so each must find it as the
        // previous one did.
        expectUnchanged(c.name);
        EXPECT_FALSE(fs::exists(outside)) << c.name;
    }
}

TEST_F(UpdateInstaller, RefusesArchivesBeyondItsLimits)
{
    // 2 + 30 = 32 entries against a limit of 20. The size limit of 1 GiB is far away, so only the
    // count can fail.
    std::vector<Entry> many{kProgram, kMarker};
    for (int i = 0; i < 30; ++i)
        many.push_back({"resources/file" + std::to_string(i), "x"});
    EXPECT_NE(installError(tarOf(many), {}, {20, 1u << 30}).find("more than 20 entries"), std::string::npos);
    expectUnchanged("entries");
    // The 3 MiB of zeros compress to a small archive, so the 2 MiB limit has to count unpacked
    // bytes. Three entries stay well below the limit of 100.
    EXPECT_NE(installError(tarOf({kProgram, kMarker, {"bomb", std::string(3u << 20, '\0')}}), {}, {100, 2u << 20})
                  .find("unpacks to more than 2 MiB"),
              std::string::npos);
    expectUnchanged("size");
}

TEST_F(UpdateInstaller, AFailedSwapChangesNothing)
{
    // Reports an error without touching either folder, like a swap that the system refused.
    const auto failing = [](const fs::path &, const fs::path &) { return std::make_error_code(std::errc::invalid_argument); };
    const std::string error = installError(tarOf({kProgram, kMarker}), failing);
    EXPECT_NE(error.find("could not be swapped in"), std::string::npos) << error;
    // By then the archive has been accepted, so this also checks that the unpacked files are
    // removed after a failure.
    expectUnchanged("failed swap");
}

TEST_F(UpdateInstaller, RefusesAFolderThatWasNotInstalled)
{
    fs::remove(folder() / "vellumine.install");
    // Taken again because the fixture's snapshot still contains the marker that was just removed.
    before = snapshot(folder());
    const std::string error = installError(tarOf({kProgram, kMarker}));
    EXPECT_NE(error.find("was not installed from a release package"), std::string::npos) << error;
    expectUnchanged("build tree");
}

TEST_F(UpdateInstaller, RefusesAFolderItCannotWrite)
{
    // Someone who may read the folders but not write them: another user when the test runs as root.
    const std::string archive = tarOf({kProgram, kMarker});
    std::string error;
    if (::geteuid() == 0) {
        // Mode 0755 lets the other user enter and read both folders, so the only thing it lacks is
        // the right to write.
        fs::permissions(root.path(), fs::perms(0755));
        fs::permissions(folder(), fs::perms(0755));
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        // A process that gives up root cannot take it back, so the install runs in a child and its
        // message returns through the pipe. The child leaves through _exit, so it does not run the
        // destructor of root or the rest of the test.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            // The group has to change first, because after setuid the process may no longer change
            // it.
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            const std::string answer = dropped ? installError(archive) : "could not become another user";
            (void)!::write(channel[1], answer.data(), answer.size());
            ::_exit(0);
        }
        ::close(channel[1]);
        char buffer[1024];
        // Reads until end of file, which comes only when no write end is open. The parent
        // therefore closes its own before this loop.
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            error.append(buffer, std::size_t(got));
        ::close(channel[0]);
        ::waitpid(child, nullptr, 0);
    } else {
        // Removes the write permission from the parent folder, where the staging folder and the
        // kept one would be created.
        fs::permissions(root.path(), fs::perms::owner_read | fs::perms::owner_exec);
        error = installError(archive);
        // Restored before the checks, so that the temporary folder can still be removed when the
        // test ends.
        fs::permissions(root.path(), fs::perms::owner_all);
    }
    EXPECT_NE(error.find("is not writable"), std::string::npos) << error;
    expectUnchanged("read-only");
}

TEST_F(UpdateInstaller, ClearsStagingLeftByAnInterruptedInstall)
{
    // Has the shape of a staging folder from an install that stopped halfway: a hidden name beside
    // the installation with a partial program inside.
    root.write(".Vellumine.update-abc123/vellumine", "half");
    ASSERT_EQ(installError(tarOf({kProgram, kMarker})), "");
    EXPECT_EQ(namesIn(root.path()), (std::vector<std::string>{"Vellumine", "Vellumine.previous"}));
}

} // namespace
