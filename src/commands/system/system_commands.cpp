/*
 * Exposes three platform operations as commands and turns their outcomes into JSON or a thrown
 * CommandError. The handlers keep a reference to the system object, so it must outlive the table
 * that holds them.
 */
#include "commands/system/system_commands.h"

#include "host/command_args.h"
#include "host/command_error.h"

namespace vellumine::commands::system {

namespace {

constexpr const char *kCheckAdmin = "check_admin";
constexpr const char *kRestartComputer = "restart_computer";
constexpr const char *kOpenFolder = "open_folder";

} // namespace

void registerSystemCommands(host::CommandTable &table, platform::SystemControl &system)
{
    table.add(kCheckAdmin, host::RunOn::UiThread, [&system](const nlohmann::json &, const host::CallContext &) {
        return nlohmann::json(system.runsAsAdministrator());
    });
    // A refused restart is reported too: the user asked for it and would otherwise wait for nothing.
    table.add(kRestartComputer, host::RunOn::Task, [&system](const nlohmann::json &, const host::CallContext &) {
        // The optional holds a reason only when the restart was refused; an empty one is success
        // and answers null.
        if (const auto reason = system.restartComputer())
            throw host::CommandError("重启失败: " + *reason);
        return nlohmann::json(nullptr);
    }, host::CommandLane::Beside);
    table.add(kOpenFolder, host::RunOn::Task, [&system](const nlohmann::json &args, const host::CallContext &) {
        // The command name goes along with the arguments as well as into the table, hence the
        // shared constant.
        const host::CommandArgs taken(args, kOpenFolder);
        const auto opening = system.showInFileManager(taken.string("path"));
        switch (opening.outcome) {
        case platform::FolderOpening::Outcome::Shown:
            return nlohmann::json(nullptr);
        case platform::FolderOpening::Outcome::ExitedWithError:
            throw host::CommandError("Failed to run explorer");
        case platform::FolderOpening::Outcome::NotStarted:
            // Leaves the switch for the throw below it, which passes on the platform's own reason;
            // the other failure has a fixed text.
            break;
        }
        throw host::CommandError(opening.reason);
    }, host::CommandLane::Beside);
}

} // namespace vellumine::commands::system
