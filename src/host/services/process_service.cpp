/*
 * Ends or relaunches the program on behalf of two page commands. Both paths finish in requestExit;
 * a restart first runs the hook and starts the new process. The handlers refer to the service, and
 * the service to the process control, so both must outlive the table's use.
 */
#include "host/services/process_service.h"

#include "host/command_args.h"

#include <QtGlobal>

#include <exception>
#include <limits>

namespace vellumine::host::services {

ProcessService::ProcessService(platform::ProcessControl &process, std::function<void()> beforeRelaunch)
    : process_(process), beforeRelaunch_(std::move(beforeRelaunch))
{
}

void ProcessService::exit(int code)
{
    process_.requestExit(code);
}

void ProcessService::restart()
{
    // The hook is optional, and a std::exception from it is only logged, so the relaunch goes on.
    // It has to run before startDetached, while no second process exists yet.
    if (beforeRelaunch_) {
        try {
            beforeRelaunch_();
        } catch (const std::exception &error) {
            qWarning("releasing the single-instance lock failed: %s", error.what());
        }
    }
    const auto program = process_.executable();
    if (!process_.startDetached(program, process_.arguments()))
        qWarning("failed to start %s again", program.c_str());
    process_.requestExit(0);
}

void registerProcessCommands(CommandTable &table, ProcessService &service)
{
    table.add("plugin:process|exit", RunOn::UiThread, [&service](const nlohmann::json &raw, const CallContext &) {
        const CommandArgs args(raw, "plugin:process|exit");
        const auto code = args.optionalInteger("code").value_or(0);
        // Checked while the value is still wide: with a 32-bit int, 4294967296 would turn into 0
        // in the cast below and report success.
        if (code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
            args.fail("code", "invalid value: integer `" + std::to_string(code) + "`, expected i32");
        service.exit(int(code));
        return nlohmann::json(nullptr);
    });
    table.add("plugin:process|restart", RunOn::UiThread, [&service](const nlohmann::json &, const CallContext &) {
        service.restart();
        return nlohmann::json(nullptr);
    });
}

} // namespace vellumine::host::services
