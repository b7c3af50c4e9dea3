/*
 * Registers the command through which web pages write to the log. The handler wraps the JSON
 * arguments, reads and checks them one by one, and passes level, target and message to host::log
 * last. It answers JSON null.
 */
#include "lib/logging/log_commands.h"

#include "host/command_args.h"
#include "host/log.h"

namespace vellumine::lib::logging {

namespace {

constexpr const char *kLogCommand = "plugin:log|log";

host::LogLevel levelFrom(const host::CommandArgs &args)
{
    // A static_cast checks nothing, so the range is tested first: 1 and 5 pass, 0 and 6 go to
    // fail.
    const std::int64_t number = args.integer("level");
    if (number < 1 || number > 5)
        args.fail("level", "invalid value: integer `" + std::to_string(number) + "`, expected a level from 1 to 5");
    return static_cast<host::LogLevel>(number);
}

} // namespace

// An empty but present location still counts as sent and gives "webview:" with nothing after the
// colon.
std::string webviewTarget(const std::optional<std::string> &location)
{
    return location ? "webview:" + *location : std::string("webview");
}

void registerLogCommands(host::CommandTable &table)
{
    // On the GUI thread, so that one page's lines keep their order.
    table.add(kLogCommand, host::RunOn::UiThread, [](const nlohmann::json &args, const host::CallContext &) {
        const host::CommandArgs taken(args, kLogCommand);
        const host::LogLevel level = levelFrom(taken);
        const std::string message = taken.string("message");
        const auto location = taken.optionalString("location");
        // Part of the call, but not of the line.
        taken.optionalString("file");
        taken.optionalInteger("line");
        // The keyValues argument may be absent, but a present one must be a JSON object; its
        // content is not logged.
        if (const auto *keyValues = taken.optionalValue("keyValues"); keyValues && !keyValues->is_object())
            taken.fail("keyValues", "invalid type: " + host::describeJsonValue(*keyValues) + ", expected a map");
        host::log(level, webviewTarget(location), message);
        return nlohmann::json();
    });
}

} // namespace vellumine::lib::logging
