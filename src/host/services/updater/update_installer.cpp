/*
 * Replaces the installed program folder with the contents of a gzip-compressed tar archive.
 * installUpdate checks the installed folder, unpacks into a new staging folder beside it, checks
 * the result and then exchanges the two folders, so the files in use are not written to while
 * unpacking. Until the exchange, a failure throws and StagingFolder removes what was unpacked.
 * After it, the staging name holds the old version, which is kept under the ".previous" name, and
 * trouble with that is logged and no longer thrown.
 */
#include "host/services/updater/update_installer.h"

#include "host/command_error.h"
#include "host/log.h"
#include "platform/folder_exchange.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellumine::host::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "vellumine::updater";

// Call it straight after the failed call, before another one can change errno.
std::string systemError()
{
    return std::strerror(errno);
}

bool isRegularFile(const fs::path &path)
{
    // The status of the path itself: a link to a regular file does not count, and neither does a
    // missing path.
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() == fs::file_type::regular;
}

bool isWritableFolder(const fs::path &path)
{
    // Creating, renaming or removing entries in a folder takes both the write and the search
    // permission.
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string stagingPrefix(const fs::path &folder)
{
    // A folder named "app" gives ".app.update-", the start that clearStaleStaging looks for; a
    // change here would leave older leftovers unfound.
    return "." + folder.filename().string() + ".update-";
}

// Left by an install that was cut short; made by us, under a name of our own.
void clearStaleStaging(const fs::path &parent, const std::string &prefix)
{
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        // Looks at the entry itself, so a link that bears such a name is left alone.
        if (name.starts_with(prefix) && entry.symlink_status(error).type() == fs::file_type::directory)
            fs::remove_all(entry.path(), error);
    }
}

// Removes the staging folder unless it was handed on.
class StagingFolder {
public:
    StagingFolder(const fs::path &parent, const std::string &prefix)
    {
        // mkdtemp writes the name it chose over the six X's, so the pattern has to be a string of
        // our own, and it holds the real path afterwards.
        std::string pattern = (parent / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw CommandError("the update could not be unpacked beside " + parent.string() + ": " + systemError());
        path_ = pattern;
    }
    ~StagingFolder()
    {
        if (!path_.empty()) {
            // This may run while another exception is on its way, so a failed removal must not
            // throw.
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    const fs::path &path() const { return path_; }
    // Forgets the path, which leaves the destructor nothing to remove; the folder on disk stays.
    void release() { path_.clear(); }

private:
    fs::path path_;
};

// The entry's place inside the folder; empty for the folder itself ("./"); none when it would leave it.
std::optional<fs::path> relativePathOf(std::string_view name)
{
    if (name.starts_with('/'))
        return std::nullopt;
    fs::path relative;
    while (!name.empty()) {
        const auto slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        // Any ".." is refused, even in "a/../b", which would stay inside. Empty parts and "." are
        // dropped, so "./bin//app" becomes "bin/app".
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            relative /= std::string(part);
        if (slash == std::string_view::npos)
            break;
        name.remove_prefix(slash + 1);
    }
    return relative;
}

// Closes the descriptor when writeFile is left by an exception.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

CommandError archiveError(archive *reader)
{
    // libarchive gives null when it has no text for the error.
    const char *text = archive_error_string(reader);
    return CommandError(std::string("the update archive cannot be read: ") + (text ? text : "unknown error"));
}

// Meant for one archive: unpackedBytes_ adds up over its entries, so the size limit holds for the
// whole and not per file.
class Unpacker {
public:
    Unpacker(const fs::path &root, const InstallLimits &limits) : root_(root), limits_(limits) {}

    void unpack(std::span<const std::uint8_t> bytes)
    {
        ArchivePtr reader(archive_read_new(), archive_read_free);
        if (!reader)
            throw CommandError("the update archive cannot be read: out of memory");
        // With just gzip and tar enabled, libarchive does not try its other formats on the bytes.
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
        if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
            throw archiveError(reader.get());

        for (std::size_t entries = 0;; ++entries) {
            archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                break;
            // A warning still comes with a usable entry; the codes below ARCHIVE_WARN do not.
            if (status < ARCHIVE_WARN)
                throw archiveError(reader.get());
            // libarchive also reads a tar that is not compressed at all, so enabling gzip alone
            // does not rule one out. An archive without entries ends before this check and fails
            // later, in checkUnpackedFolder.
            if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
                throw CommandError("the update is not a gzip-compressed tar archive");
            // Folders count as well. With a limit of 3, entries 0, 1 and 2 are placed and the
            // fourth header throws.
            if (entries >= limits_.maxEntries)
                throw CommandError("the update holds more than " + std::to_string(limits_.maxEntries) + " entries");
            place(reader.get(), entry);
        }
    }

private:
    void place(archive *reader, archive_entry *entry)
    {
        const char *rawName = archive_entry_pathname(entry);
        // A missing name becomes an empty one, which stands for the folder itself: accepted for a
        // folder, refused for a file.
        const std::string name = rawName ? rawName : "";
        const auto relative = relativePathOf(name);
        if (!relative)
            throw CommandError("the update holds an entry outside its folder: " + name);
        // The name check alone would not be enough with links: a later entry could go through one
        // and be written outside the folder.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            throw CommandError("the update holds a link: " + name);
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) {
            makeFolders(root_ / *relative);
        } else if (type == AE_IFREG && !relative->empty()) {
            // An archive may list a file without listing its folders first.
            makeFolders(root_ / relative->parent_path());
            writeFile(reader, root_ / *relative, archive_entry_perm(entry), name);
        } else {
            throw CommandError("the update holds an entry that is neither a file nor a folder: " + name);
        }
    }

    static void makeFolders(const fs::path &path)
    {
        std::error_code error;
        fs::create_directories(path, error);
        // The second look makes sure that a real folder, not a link to one, stands at the path; it
        // reuses error, so a failed look ends here too.
        if (error || fs::symlink_status(path, error).type() != fs::file_type::directory)
            throw CommandError("the update could not be unpacked: " + path.string() + ": " +
                               (error ? error.message() : "not a folder"));
    }

    void writeFile(archive *reader, const fs::path &path, mode_t permissions, const std::string &name)
    {
        // Nothing but what we make lives in the staging folder, so O_EXCL also refuses a repeated name.
        const mode_t mode = (permissions & 0755) | 0600;
        // The mode keeps reading and writing for the owner and drops writing for others and the
        // set-id bits: 0444 becomes 0644, and 04777 becomes 0755.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            throw CommandError("the update could not be unpacked: " + name + ": " + systemError());
        OpenFile file{fd};
        std::array<char, 1 << 16> buffer{};
        for (;;) {
            const la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
            if (read < 0)
                throw archiveError(reader);
            if (read == 0)
                break;
            // Counts the bytes that really come out, not the size an entry states, and does so
            // before writing, so the piece that goes over the limit never reaches the disk.
            unpackedBytes_ += std::uint64_t(read);
            if (unpackedBytes_ > limits_.maxUnpackedBytes)
                throw CommandError("the update unpacks to more than " + std::to_string(limits_.maxUnpackedBytes >> 20) +
                                   " MiB");
            // A write may take less than it was given: if 40000 of 65536 bytes go out, the next
            // round offers the other 25536.
            for (la_ssize_t written = 0; written < read;) {
                const ssize_t n = ::write(fd, buffer.data() + written, std::size_t(read - written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw CommandError("the update could not be unpacked: " + name + ": " + systemError());
                written += n;
            }
        }
        ::fchmod(fd, mode); // the umask may have narrowed it
        // Closing can bring up a write error that was held back, so its result counts. The
        // descriptor is released first, or OpenFile would close it a second time.
        if (::close(file.release()) != 0)
            throw CommandError("the update could not be unpacked: " + name + ": " + systemError());
    }

    fs::path root_;
    InstallLimits limits_;
    std::uint64_t unpackedBytes_ = 0;
};

void checkUnpackedFolder(const fs::path &staging, const InstallTarget &target)
{
    const fs::path executable = staging / target.executableName;
    struct stat info {};
    // lstat does not follow a link, so the program has to be a regular file in the folder itself,
    // and its owner must be able to run it.
    if (::lstat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR))
        throw CommandError("the update does not hold the program " + target.executableName);
    // installUpdate demands this marker of the installed folder, so a version without it could not
    // be updated again.
    if (!isRegularFile(staging / kInstallMarker))
        throw CommandError("the update does not hold the install marker " + std::string(kInstallMarker));
}

} // namespace

fs::path previousFolderOf(const fs::path &folder)
{
    return fs::path(folder.string() + ".previous");
}

void installUpdate(std::span<const std::uint8_t> archive, const InstallTarget &target, const InstallLimits &limits,
                   const ExchangeFn &exchange)
{
    std::error_code error;
    // Links are resolved first, so that the exchange works on the real folder and the staging
    // folder is made beside it, not beside a link to it.
    const fs::path folder = fs::canonical(target.folder, error);
    if (error)
        throw CommandError("the program folder " + target.folder.string() + " cannot be found: " + error.message());
    if (!isRegularFile(folder / kInstallMarker))
        throw CommandError("the program in " + folder.string() + " was not installed from a release package (" +
                           std::string(kInstallMarker) + " is missing), so it cannot update itself");
    const fs::path parent = folder.parent_path();
    if (!isWritableFolder(folder) || !isWritableFolder(parent))
        throw CommandError("the program folder " + folder.string() + " is not writable");

    const std::string prefix = stagingPrefix(folder);
    clearStaleStaging(parent, prefix);
    // mkdtemp gives the folder mode 0700. It is about to become the program folder, so it is
    // opened to other users before unpacking.
    StagingFolder staging(parent, prefix);
    ::chmod(staging.path().c_str(), 0755);
    Unpacker(staging.path(), limits).unpack(archive);
    checkUnpackedFolder(staging.path(), target);

    // A given exchange function stands in for the platform's; either one has to leave the old
    // folder under the staging name, as the steps below expect.
    const std::error_code swapped = exchange ? exchange(staging.path(), folder) : platform::exchangePaths(staging.path(), folder);
    if (swapped)
        throw CommandError("the new program folder could not be swapped in: " + swapped.message());

    // The staging name now holds the old folder: keep it as the previous version.
    const fs::path previous = previousFolderOf(folder);
    // A rename cannot replace a folder that has contents, so the version kept by the last update
    // goes first. If that fails, the rename fails as well and sets error anew.
    fs::remove_all(previous, error);
    fs::rename(staging.path(), previous, error);
    if (error)
        logWarn(kLogTarget, "the old program folder stays at " + staging.path().string() + ": " + error.message());
    // After a failed rename this path still holds the old program, which the destructor would
    // delete. It then stays until the next install clears it as a leftover.
    staging.release();
    logInfo(kLogTarget, "update installed in " + folder.string());
}

} // namespace vellumine::host::updater
