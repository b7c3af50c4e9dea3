#include "host/services/opener_service.h"

#include "host/command_args.h"
#include "host/command_error.h"
#include "host/scope/opener_scope.h"

#include <filesystem>

namespace vellumine::host::services {

void registerOpenerCommands(CommandTable &table, platform::DesktopOpener &opener)
{
    // The handler's answer takes a moment (it fails where no browser is installed): off the GUI
    // thread, and the page's other calls do not wait for it.
    table.add("plugin:opener|open_url", RunOn::Task, [&opener](const nlohmann::json &raw, const CallContext &call) {
        const CommandArgs args(raw, "plugin:opener|open_url");
        const auto url = args.string("url");
        scope::OpenerScope::forCall(call.scopeNumbers).check(url);
        if (opener.openUrlAnswered(url))
            throw CommandError("Failed to open url " + url);
        return nlohmann::json(nullptr);
    }, CommandLane::Beside);
    // The file manager may take a while to answer over the bus: off the GUI thread, and the page's
    // other calls do not wait for it.
    table.add("plugin:opener|reveal_item_in_dir", RunOn::Task, [&opener](const nlohmann::json &raw, const CallContext &) {
        const CommandArgs args(raw, "plugin:opener|reveal_item_in_dir");
        const auto path = args.string("path");
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            throw CommandError("path does not exist: " + path);
        if (const auto failure = opener.revealItem(path))
            throw CommandError(*failure);
        return nlohmann::json(nullptr);
    }, CommandLane::Beside);
}

} // namespace vellumine::host::services
