#include "host/services/fs_service.h"

#include "host/command_args.h"
#include "host/command_error.h"
#include "host/scope/path_scope.h"
#include "host/services/atomic_file.h"
#include "host/services/base_directory.h"
#include "host/services/file_handles.h"
#include "host/services/file_info.h"
#include "host/services/readable_file.h"
#include "host/services/shared_folders.h"
#include "host/utf8_decoder.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::host::services {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const json kNoOptions = json::object();

// A command's arguments with its `options` object beside them. Nothing here looks at the file
// system.
class FsArgs {
public:
    FsArgs(const json &raw, const std::string &command, const AppFolders &folders)
        : args_(raw, command), options_(optionsOf(args_), command), folders_(folders)
    {
    }

    const CommandArgs &args() const { return args_; }
    const CommandArgs &options() const { return options_; }

    // The path under PATH_KEY, joined below its base folder when the call names one.
    std::string joinedPath(std::string_view pathKey, std::string_view baseKey = "baseDir") const
    {
        auto path = args_.string(pathKey);
        auto base = options_.optionalInteger(baseKey);
        if (!base)
            base = args_.optionalInteger(baseKey);
        if (base)
            path = joinBelow(baseDirectoryPath(*base, folders_), path);
        return path;
    }

    bool flag(std::string_view key) const { return options_.optionalBoolean(key).value_or(false); }
    const AppFolders &folders() const { return folders_; }

private:
    static const json &optionsOf(const CommandArgs &args)
    {
        const json *options = args.optionalValue("options");
        if (!options)
            return kNoOptions;
        if (!options->is_object())
            args.fail("options", "invalid type: " + describeJsonValue(*options) + ", expected a map");
        return *options;
    }

    CommandArgs args_;
    CommandArgs options_;
    const AppFolders &folders_;
};

// A command's arguments with the scope of the page that made the call, which resolves its folders
// (and so may look at the file system).
class FsCall : public FsArgs {
public:
    FsCall(const json &raw, const std::string &command, const AppFolders &folders, const CallContext &call)
        : FsArgs(raw, command, folders), scope_(scope::PathScope::forCall(call.scopeNumbers, folders))
    {
    }

    // The path under PATH_KEY as joinedPath() finds it, admitted by the scope.
    std::string path(std::string_view pathKey, std::string_view baseKey = "baseDir") const
    {
        auto path = joinedPath(pathKey, baseKey);
        scope_.check(path);
        return path;
    }

private:
    scope::PathScope scope_;
};

[[noreturn]] void fail(const std::string &what, const std::string &path, const std::string &reason)
{
    throw CommandError("failed to " + what + " at path: " + path + " with error: " + reason);
}

[[noreturn]] void fail(const std::string &what, const std::string &path, const std::error_code &error)
{
    fail(what, path, error.message());
}

// Whether FILE (its links followed) lies in one of the program's own folders, whose files (the
// stores, customTheme.json) are always replaced whole.
bool isProgramsOwnFile(const fs::path &file, const AppFolders &folders)
{
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(linkTarget(file), error);
    if (error)
        return false;
    for (const std::string &own : {folders.data, folders.localData, folders.config}) {
        if (own.empty())
            continue;
        const fs::path folder = fs::weakly_canonical(own, error);
        if (error)
            continue;
        const auto [end, inside] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
        if (end == folder.end() && inside != resolved.end())
            return true;
    }
    return false;
}

QByteArray readWholeFile(const std::string &path, const AppFolders &folders)
{
    // One of the program's own files that a kill caught while written in place (customTheme.json
    // kept as a hard link) is finished first; what cannot be finished is read as it stands. Only
    // those: the writer keeps no copy beside a user's file, so one found there (from an archive, a
    // synced folder) is no rewrite of ours, and a read never writes a user's file.
    try {
        if (isProgramsOwnFile(path, folders))
            finishInterruptedRewrite(path);
    } catch (const AtomicWriteError &) {
    }
    // A named pipe would hold the reading task until some writer came, and a device may never end.
    const ReadableFile file(path);
    if (file.error())
        fail("open file", path, systemErrorText(file.error()));
    if (S_ISDIR(file.type()))
        fail("read file", path, systemErrorText(EISDIR));
    if (!file.isRegular())
        fail("read file", path, "it is a named pipe or a device, not a regular file");
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.fd(), buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("read file", path, systemErrorText(errno));
        }
        bytes.append(buffer, qsizetype(count));
    }
}

[[noreturn]] void failedWrite(const std::string &path, const AtomicWriteError &error)
{
    fail(error.step == AtomicWriteStep::Opening ? "open file" : "write file", path,
         error.reason.empty() ? systemErrorText(error.error) : error.reason);
}

// PATH opened at its end, created when missing, with the links that lead to it followed by the
// rules of shared folders (see writeFileAtomically). Throws AtomicWriteError.
std::FILE *openForAppending(const std::string &path)
{
    const fs::path target = linkTarget(path);
    const auto shared = sharedFolder(target.has_parent_path() ? target.parent_path() : ".");
    // Not blocking, as the whole writes: a named pipe without a reader fails at once, and one that
    // is full fails instead of holding the task (and the page's lane) until someone reads.
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0)
        throw AtomicWriteError(target, AtomicWriteStep::Opening, "opening", errno);
    struct stat info {};
    std::optional<std::string> refusal;
    if (::fstat(fd, &info) != 0)
        refusal = systemErrorText(errno);
    else if (shared)
        refusal = refusedFile(*shared, info);
    if (!refusal && S_ISREG(info.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (refusal) {
        ::close(fd);
        throw AtomicWriteError(target, AtomicWriteStep::Opening, EACCES, *refusal);
    }
    std::FILE *file = ::fdopen(fd, "ab");
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw AtomicWriteError(target, AtomicWriteStep::Opening, "opening", error);
    }
    return file;
}

void writeWholeFile(const std::string &path, const QByteArray &bytes, bool append, const AppFolders &folders)
{
    if (!append) {
        // Beside the old file and renamed over it: a kill or a full disk never leaves it cut short.
        // A user's file whose owner, mode or attributes the new one could not keep is written in place.
        try {
            writeFileAtomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                {.newFileMode = 0666,
                                 .createFolder = false,
                                 .inPlaceWhereRenameLoses = !isProgramsOwnFile(path, folders)});
        } catch (const AtomicWriteError &error) {
            failedWrite(path, error);
        }
        return;
    }
    std::FILE *file = nullptr;
    try {
        file = openForAppending(path);
    } catch (const AtomicWriteError &error) {
        failedWrite(path, error);
    }
    const bool written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file) == std::size_t(bytes.size());
    const int writeError = errno;
    // A failing close (full disk) is a failed write too.
    if (std::fclose(file) != 0 || !written)
        fail("write file", path, systemErrorText(written ? errno : writeError));
}

json exists(const FsCall &call)
{
    const auto path = call.path("path");
    std::error_code error;
    const bool found = fs::exists(path, error);
    if (error)
        fail("check existence", path, error);
    return found;
}

json readFile(const FsCall &call)
{
    const auto bytes = readWholeFile(call.path("path"), call.folders());
    return bytes.toBase64().toStdString();
}

json readTextFile(const FsCall &call)
{
    const auto bytes = readWholeFile(call.path("path"), call.folders());
    std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    // A byte-order mark at the start is no part of the text.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return replaceInvalidUtf8(text);
}

json writeFile(const FsCall &call)
{
    const auto path = call.path("path");
    // Decode before the file is opened: bad data must not truncate what is there.
    const auto data = call.args().string("data", "a base64 string");
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(data), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        call.args().fail("data", "invalid base64 data");
    writeWholeFile(path, *decoded, call.flag("append"), call.folders());
    return nullptr;
}

json writeTextFile(const FsCall &call)
{
    const auto path = call.path("path");
    const auto data = call.args().string("data");
    writeWholeFile(path, QByteArray::fromStdString(data), call.flag("append"), call.folders());
    return nullptr;
}

json stat(const FsCall &call)
{
    return fileInfo(call.path("path"), true);
}

json lstat(const FsCall &call)
{
    return fileInfo(call.path("path"), false);
}

json readDir(const FsCall &call)
{
    const auto path = call.path("path");
    std::error_code error;
    fs::directory_iterator it(path, error);
    if (error)
        fail("read directory", path, error);

    json entries = json::array();
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        std::error_code typeError;
        const auto type = it->symlink_status(typeError).type();
        entries.push_back({{"name", it->path().filename().string()},
                           {"isFile", type == fs::file_type::regular},
                           {"isDirectory", type == fs::file_type::directory},
                           {"isSymlink", type == fs::file_type::symlink}});
    }
    if (error)
        fail("read directory", path, error);
    std::sort(entries.begin(), entries.end(),
              [](const json &a, const json &b) { return a["name"].get_ref<const std::string &>() < b["name"].get_ref<const std::string &>(); });
    return entries;
}

json mkdir(const FsCall &call)
{
    const auto path = call.path("path");
    std::error_code error;
    if (call.flag("recursive")) {
        fs::create_directories(path, error);
        std::error_code ignored;
        if (!error && !fs::is_directory(path, ignored))
            error = std::make_error_code(std::errc::file_exists);
    } else if (!fs::create_directory(path, error) && !error) {
        // create_directory reports an existing folder as success; a plain mkdir fails there.
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error)
        fail("create directory", path, error);
    return nullptr;
}

json remove(const FsCall &call)
{
    const auto path = call.path("path");
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error || status.type() == fs::file_type::not_found)
        fail("remove", path, error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    // A link is removed itself, never what it points to.
    if (status.type() == fs::file_type::directory && call.flag("recursive"))
        fs::remove_all(path, error);
    else
        fs::remove(path, error);
    if (error)
        fail("remove", path, error);
    return nullptr;
}

json copyFile(const FsCall &call)
{
    const auto from = call.path("fromPath", "fromPathBaseDir");
    const auto to = call.path("toPath", "toPathBaseDir");
    std::error_code error;
    // Copying a file onto itself fails here instead of truncating it.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
        throw CommandError("failed to copy file from " + from + " to " + to + " with error: " + error.message());
    return nullptr;
}

json rename(const FsCall &call)
{
    const auto from = call.path("oldPath", "oldPathBaseDir");
    const auto to = call.path("newPath", "newPathBaseDir");
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw CommandError("failed to rename " + from + " to " + to + " with error: " + error.message());
    return nullptr;
}

// Only reading is offered: pages list archives and read media by parts, and write whole files.
json openFile(const FsCall &call, FileHandles &handles, const QString &owner)
{
    for (const char *mode : {"write", "append", "truncate", "create", "createNew"})
        if (call.flag(mode))
            call.options().fail(mode, "files open for reading only");
    return handles.open(call.path("path"), owner);
}

FileHandles::SeekFrom seekFrom(const CommandArgs &args)
{
    const auto whence = args.integer("whence");
    if (whence < 0 || whence > 2)
        args.fail("whence", "expected 0 (start), 1 (current) or 2 (end)");
    return FileHandles::SeekFrom(whence);
}

// The paths each command works on, under their keys with their base keys.
using PathKeys = std::vector<std::pair<std::string_view, std::string_view>>;
const PathKeys kOnePath = {{"path", "baseDir"}};

// Groups a command's calls by the paths they name, joined below their base folders. What is SHARED
// only looks.
PathGrouping groupedBy(std::string command, PathKeys keys, std::shared_ptr<const AppFolders> folders, bool shared,
                       PathEffect effect = PathEffect::Changes)
{
    return {.pathsOf = [command = std::move(command), keys = std::move(keys), folders](const json &args, const CallContext &) {
                const FsArgs fsArgs(args, command, *folders);
                std::vector<std::string> paths;
                for (const auto &[pathKey, baseKey] : keys)
                    paths.push_back(fsArgs.joinedPath(pathKey, baseKey));
                return paths;
            },
            .shared = shared,
            .effect = shared ? PathEffect::Looks : effect};
}

void registerHandleCommands(CommandTable &table, const AppFolders &folders, FileHandles &handles)
{
    auto sharedFolders = std::make_shared<const AppFolders>(folders);
    // Opens for reading only: the handle's reads that follow wait for its number anyway.
    table.addPathCommand("plugin:fs|open", [sharedFolders, &handles](const json &args, const CallContext &call) {
        return openFile(FsCall(args, "plugin:fs|open", *sharedFolders, call), handles, call.windowLabel);
    }, groupedBy("plugin:fs|open", kOnePath, sharedFolders, false, PathEffect::Looks));
    // A handle's calls go with its file's path: in the order the page made them, beside the page's
    // other calls, which a read stalled on a hung mount must not hold.
    table.addPathCommand("plugin:fs|seek", [&handles](const json &raw, const CallContext &call) {
        const CommandArgs args(raw, "plugin:fs|seek");
        return json(handles.seek(args.resourceId(), call.windowLabel, args.integer("offset"), seekFrom(args)));
    }, handles.grouping());
    table.addPathCommand("plugin:fs|read", [&handles](const json &raw, const CallContext &call) {
        const CommandArgs args(raw, "plugin:fs|read");
        const auto length = args.integer("len");
        if (length < 0)
            args.fail("len", "expected a length of 0 or more");
        const auto bytes = handles.read(args.resourceId(), call.windowLabel, std::size_t(length));
        return json(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString());
    }, handles.grouping());
}

} // namespace

void registerFsCommands(CommandTable &table, const AppFolders &folders, FileHandles &handles)
{
    registerHandleCommands(table, folders, handles);

    using Handler = json (*)(const FsCall &);
    // Every command runs beside the page's lane, where a hung mount cannot hold its other calls, in
    // the order of the work for its paths: what a page changes at a path, what it asks next there
    // sees. The same look at the same path, asked again while it waits on a hung mount, is made once.
    const PathKeys copyKeys = {{"fromPath", "fromPathBaseDir"}, {"toPath", "toPathBaseDir"}};
    const PathKeys renameKeys = {{"oldPath", "oldPathBaseDir"}, {"newPath", "newPathBaseDir"}};
    constexpr bool look = true;
    constexpr bool change = false;
    const std::tuple<const char *, Handler, PathKeys, bool> commands[] = {
        {"exists", exists, kOnePath, look},          {"read_file", readFile, kOnePath, look},
        {"read_text_file", readTextFile, kOnePath, look}, {"stat", stat, kOnePath, look},
        {"lstat", lstat, kOnePath, look},            {"read_dir", readDir, kOnePath, look},
        {"write_file", writeFile, kOnePath, change}, {"write_text_file", writeTextFile, kOnePath, change},
        {"mkdir", mkdir, kOnePath, change},          {"remove", remove, kOnePath, change},
        {"copy_file", copyFile, copyKeys, change},   {"rename", rename, renameKeys, change},
    };
    auto sharedFolders = std::make_shared<const AppFolders>(folders);
    for (const auto &[name, handler, keys, shared] : commands) {
        std::string key = std::string("plugin:fs|") + name;
        CommandBody body = [key, handler, sharedFolders](const json &args, const CallContext &call) {
            return handler(FsCall(args, key, *sharedFolders, call));
        };
        table.addPathCommand(key, std::move(body), groupedBy(key, keys, sharedFolders, shared));
    }
}

} // namespace vellumine::host::services
