/*
 * Installs a package in a fixed order: claim the id, prepare staging, unpack, check the manifest,
 * swap the folders. Each step reports trouble by throwing, and two guard objects release the claim
 * and the staging folder on the way out, so the steps need little cleanup of their own. The
 * installed folder is touched only by the swap, after the checks have passed, so that step must
 * stay last. Claims live in one locked set shared by the whole process.
 */
#include "commands/plugin/package_install.h"

#include "commands/plugin/entry_name.h"
#include "host/command_error.h"
#include "utils/plugin_folder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

namespace vellumine::commands::plugin {

namespace fs = std::filesystem;

namespace {

// No plugin id can name it (ids hold no ":"), so it never clashes with an installed plugin.
constexpr const char *kStagingFolder = ":staging";

[[noreturn]] void refuse(const std::string &text)
{
    throw host::CommandError(text);
}

// Ids being installed in this process: a second install of the same id is refused, not queued.
class InstallClaim {
public:
    explicit InstallClaim(const std::string &id) : id_(id)
    {
        const std::lock_guard lock(mutex());
        // A throw here leaves the object unbuilt, so its destructor does not run and the claim of
        // the install under way stays in the set.
        if (!claimed().insert(id_).second)
            refuse("Plugin " + utils::quotedName(id_) + " is being installed already");
    }
    ~InstallClaim()
    {
        const std::lock_guard lock(mutex());
        claimed().erase(id_);
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::set<std::string> &claimed()
    {
        static std::set<std::string> instance;
        return instance;
    }
    std::string id_;
};

// Our staging folder and everything in it goes, however the install ends.
class Staging {
public:
    explicit Staging(fs::path folder) : folder_(std::move(folder))
    {
        std::error_code failure;
        fs::remove_all(folder_, failure); // left by an install that did not finish
        if (failure)
            refuse("The staging folder " + folder_.string() + " cannot be cleared: " + failure.message());
        // Only "new" is made; "old" stays absent until swapIn renames the replaced folder to it.
        fs::create_directories(folder_ / "new", failure);
        if (failure)
            refuse("The staging folder " + folder_.string() + " cannot be created: " + failure.message());
    }
    ~Staging()
    {
        // A destructor must not throw, so failures are dropped; the next install of this id clears
        // what is left.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        // The parent is shared by all ids, and fs::remove does not delete a folder that still
        // holds another id's staging.
        fs::remove(folder_.parent_path(), ignored); // only when empty
    }

    fs::path unpacked() const { return folder_ / "new"; }
    fs::path previous() const { return folder_ / "old"; }

private:
    fs::path folder_;
};

// Writes the entries beneath one folder while keeping running totals of entries and bytes, so one
// object serves one package.
class Unpacker {
public:
    Unpacker(const fs::path &into, const std::string &pluginId, const PackageLimits &limits)
        : into_(into), runnerFile_(utils::pluginExecutableName(pluginId)), limits_(limits)
    {
    }

    void unpack(ZipReader &reader)
    {
        ZipEntry entry;
        while (reader.next(entry)) {
            // Skipped entries count too: with a limit of 10000, the 10001st header is refused
            // whatever it names.
            if (++entries_ > limits_.maxEntries)
                refuse("The package holds more than " + std::to_string(limits_.maxEntries) + " entries");
            const EntryPlace place = placeEntry(entry.name);
            if (place.verdict == EntryPlace::Verdict::Skip)
                continue;
            if (place.verdict == EntryPlace::Verdict::Refuse)
                refuse("Refused package entry " + utils::quotedName(entry.name) + ": it leads outside the plugin folder");
            // The components hold no separator and no "..", so the joined path stays beneath
            // into_.
            fs::path target = into_;
            for (const std::string &component : place.components)
                target /= component;

            switch (entry.kind) {
            case ZipEntry::Kind::Folder:
                makeFolder(target);
                break;
            case ZipEntry::Kind::File:
                // An archive may list a file before its folder, or not list the folder at all.
                makeFolder(target.parent_path());
                // The runner file is made executable even when the archive does not mark it so.
                writeFile(reader, entry, target, isRunnerFile(place) || entry.executable);
                break;
            case ZipEntry::Kind::Link:
                refuse("Refused package entry " + utils::quotedName(entry.name) + ": links are not installed");
            case ZipEntry::Kind::Other:
                refuse("Refused package entry " + utils::quotedName(entry.name) + ": devices and other special files are not installed");
            }
        }
    }

private:
    // Matches at one exact depth: "rust/" plus the runner name has two components, while the same
    // pair under another folder has three and does not match.
    bool isRunnerFile(const EntryPlace &place) const
    {
        return place.components.size() == 2 && place.components[0] == "rust" && place.components[1] == runnerFile_;
    }

    static void makeFolder(const fs::path &folder)
    {
        std::error_code failure;
        fs::create_directories(folder, failure);
        if (failure)
            refuse("The folder " + folder.string() + " cannot be created: " + failure.message());
    }

    [[noreturn]] void tooLarge() const
    {
        refuse("The package unpacks to more than " + std::to_string(limits_.maxBytes / (1024 * 1024)) + " MiB");
    }

    void writeFile(ZipReader &reader, const ZipEntry &entry, const fs::path &target, bool executable)
    {
        // Refuses early, before the file is created. bytes_ never exceeds maxBytes, so the
        // subtraction cannot wrap: with 250 of 256 MiB used, a declared 7 MiB is over the 6 left.
        // An undeclared size is -1 and passes on to the check on the data.
        if (entry.declaredSize > 0 && std::uint64_t(entry.declaredSize) > limits_.maxBytes - bytes_)
            tooLarge();
        // The staging folder is ours and fresh, and links are never made in it; O_NOFOLLOW all the same.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                              executable ? 0755 : 0644);
        if (fd < 0)
            refuse("The file " + target.string() + " cannot be written: " + std::system_category().message(errno));
        try {
            reader.readData([&](std::string_view piece) {
                // The declared size may be missing or too small, so the real bytes are counted as
                // well, before they are written.
                if (piece.size() > limits_.maxBytes - bytes_)
                    tooLarge();
                bytes_ += piece.size();
                // write may take only part of a piece: if 40 of 64 KiB go out, done moves on and
                // the next call sends the other 24. An interrupted call is repeated with done
                // unchanged.
                for (std::size_t done = 0; done < piece.size();) {
                    const ssize_t count = ::write(fd, piece.data() + done, piece.size() - done);
                    if (count < 0 && errno == EINTR)
                        continue;
                    if (count <= 0)
                        refuse("The file " + target.string() + " cannot be written: " + std::system_category().message(errno));
                    done += std::size_t(count);
                }
            });
        } catch (...) {
            ::close(fd);
            throw;
        }
        // Some file systems report a failed write only at close, so its result counts as well.
        if (::close(fd) != 0)
            refuse("The file " + target.string() + " cannot be written: " + std::system_category().message(errno));
    }

    fs::path into_;
    std::string runnerFile_;
    PackageLimits limits_;
    std::size_t entries_ = 0;
    std::uint64_t bytes_ = 0;
};

void checkRootManifest(const fs::path &folder)
{
    const fs::path manifest = folder / "manifest.json";
    std::error_code failure;
    // symlink_status does not follow a link, and a missing file gives a status that is not
    // regular, so both end in the refusal.
    if (!fs::is_regular_file(fs::symlink_status(manifest, failure)))
        refuse("The package has no manifest.json at its root");
    std::ifstream in(manifest, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        // Only the syntax matters here; the parsed value is dropped, and its fields are not
        // checked.
        [[maybe_unused]] const auto parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &error) {
        refuse(std::string("manifest.json at the package root is not JSON: ") + error.what());
    }
}

void swapIn(const Staging &staging, const fs::path &target)
{
    std::error_code failure;
    // Looks at the name itself, so even a dangling link there is moved aside.
    const bool hadPrevious = fs::exists(fs::symlink_status(target, failure));
    if (hadPrevious) {
        // The old folder has to go first, because a rename cannot replace a folder that is not
        // empty.
        fs::rename(target, staging.previous(), failure);
        if (failure)
            refuse("The installed folder " + target.string() + " cannot be moved aside: " + failure.message());
    }
    fs::rename(staging.unpacked(), target, failure);
    if (failure) {
        std::error_code ignored;
        if (hadPrevious)
            fs::rename(staging.previous(), target, ignored);
        refuse("The new folder cannot be put in place at " + target.string() + ": " + failure.message());
    }
    // The replaced folder lies in the staging folder now and goes with it.
}

} // namespace

void installPluginPackage(const fs::path &root, const std::string &pluginId, const OpenPackage &open,
                          const PackageLimits &limits)
{
    // The id becomes a folder name under root and under staging, so it is checked before either
    // path is built.
    if (!utils::isPlainFolderName(pluginId))
        refuse("Invalid plugin id: " + utils::quotedName(pluginId));
    // Declared before staging and therefore destroyed after it: the id stays claimed until its
    // staging folder has been removed.
    const InstallClaim claim(pluginId);
    std::error_code failure;
    fs::create_directories(root, failure);
    if (failure)
        refuse("The plugin folder " + root.string() + " cannot be created: " + failure.message());

    const Staging staging(root / kStagingFolder / pluginId);
    try {
        const std::unique_ptr<ZipReader> reader = open();
        Unpacker(staging.unpacked(), pluginId, limits).unpack(*reader);
    } catch (const host::CommandError &) {
        // Refusals already carry their full text; only the other exceptions get the prefix below.
        throw;
    } catch (const std::exception &error) {
        refuse(std::string("The package cannot be read: ") + error.what());
    }
    checkRootManifest(staging.unpacked());
    swapIn(staging, root / pluginId);
}

} // namespace vellumine::commands::plugin
