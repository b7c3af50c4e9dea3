/*
 * Exposes the lexical path functions and the base directory lookup as commands. Each table entry
 * pairs a short name with a body that reads its arguments and returns JSON; one loop then wraps
 * every body in a handler that builds the argument reader. Only resolve_directory needs the
 * application folders, and only resolve asks for the process's current folder.
 */
#include "host/services/path_service.h"

#include "host/command_args.h"
#include "host/services/base_directory.h"
#include "host/services/path_text.h"

#include <filesystem>
#include <memory>

namespace vellumine::host::services {

using nlohmann::json;

namespace {

// Reads KEY as a list of strings. One item of another type fails the whole call, so ["a", 1] is
// refused rather than shortened to ["a"].
std::vector<std::string> textList(const CommandArgs &args, std::string_view key)
{
    const auto &value = args.value(key);
    if (!value.is_array())
        args.fail(key, "invalid type: " + describeJsonValue(value) + ", expected a sequence");
    std::vector<std::string> texts;
    for (const auto &item : value) {
        if (!item.is_string())
            args.fail(key, "invalid type: " + describeJsonValue(item) + ", expected a string");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

std::string currentFolder()
{
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    // The current folder may have been deleted or be unreadable; "/" then keeps resolve working
    // with an absolute base.
    return error ? std::string("/") : folder.string();
}

} // namespace

void registerPathCommands(CommandTable &table, const AppFolders &folders)
{
    using Body = std::function<json(const CommandArgs &)>;
    // A copy of FOLDERS owned by the handler, so the caller's object may go away after
    // registration; copying the std::function shares it instead of duplicating it.
    auto shared = std::make_shared<const AppFolders>(folders);
    const std::pair<const char *, Body> commands[] = {
        {"resolve_directory",
         [shared](const CommandArgs &args) -> json {
             const auto folder = baseDirectoryPath(args.integer("directory"), *shared);
             const auto path = args.optionalString("path");
             return path ? joinBelow(folder, *path) : folder;
         }},
        {"join", [](const CommandArgs &args) -> json { return path_text::join(textList(args, "paths")); }},
        {"resolve",
         [](const CommandArgs &args) -> json { return path_text::resolve(textList(args, "paths"), currentFolder()); }},
        {"normalize", [](const CommandArgs &args) -> json { return path_text::normalize(args.string("path")); }},
        {"dirname", [](const CommandArgs &args) -> json { return path_text::dirname(args.string("path")); }},
        {"basename",
         [](const CommandArgs &args) -> json {
             // With path "/a/b.txt" and ext ".txt" this answers "b"; without ext the empty suffix
             // cuts nothing.
             return path_text::basename(args.string("path"), args.optionalString("ext").value_or(""));
         }},
        {"extname", [](const CommandArgs &args) -> json { return path_text::extname(args.string("path")); }},
        {"is_absolute", [](const CommandArgs &args) -> json { return path_text::isAbsolute(args.string("path")); }},
    };
    for (const auto &[name, body] : commands) {
        std::string key = std::string("plugin:path|") + name;
        // Key and body are captured by value because both are locals of this function, while the
        // handler runs later. The full key also goes to the argument reader, as in the other
        // commands.
        table.add(key, RunOn::UiThread,
                  [key, body](const json &args, const CallContext &) { return body(CommandArgs(args, key)); });
    }
}

} // namespace vellumine::host::services
