#include "commands/file/path_existence.h"

#include "host/command_args.h"

#include <filesystem>
#include <system_error>

namespace vellumine::commands::file {

namespace {

constexpr const char *kCheckPathsExist = "check_paths_exist";

} // namespace

nlohmann::json pathsExist(const nlohmann::json &paths)
{
    nlohmann::json found = nlohmann::json::array();
    for (const auto &path : paths) {
        if (!path.is_string() || path.get_ref<const std::string &>().empty()) {
            found.push_back(nullptr);
            continue;
        }
        std::error_code error;
        const bool exists = std::filesystem::exists(path.get_ref<const std::string &>(), error);
        if (error)
            found.push_back(nullptr);
        else
            found.push_back(exists);
    }
    return found;
}

void registerPathExistenceCommands(host::CommandTable &table)
{
    // A file row may name a file on a hung mount: the list's other calls never wait for it.
    table.add(kCheckPathsExist, host::RunOn::Task, [](const nlohmann::json &args, const host::CallContext &) {
        const host::CommandArgs taken(args, kCheckPathsExist);
        const nlohmann::json &paths = taken.value("paths");
        if (!paths.is_array())
            taken.fail("paths", "invalid type: " + host::describeJsonValue(paths) + ", expected a sequence");
        return pathsExist(paths);
    }, host::CommandLane::Paths);
}

} // namespace vellumine::commands::file
