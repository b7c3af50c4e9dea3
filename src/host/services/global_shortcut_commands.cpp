/*
 * Checks the JSON arguments of the page's shortcut calls and hands the accelerator texts to the
 * shared service on the GUI thread. Only registration passes on the calling window's label, since
 * that window receives the presses. The handlers hold the service by reference, so it must outlive
 * every call made through the table.
 */
#include "host/services/global_shortcut_commands.h"

#include "host/command_args.h"
#include "host/command_table.h"
#include "host/services/global_shortcut_service.h"

namespace vellumine::host {

namespace {

using nlohmann::json;

// {shortcuts: [text, ...]} or a single {shortcut: text}.
std::vector<std::string> acceleratorsOf(const CommandArgs &taken)
{
    // The list wins when both keys are given; the single form counts only when the list is absent.
    if (!taken.has("shortcuts") && taken.has("shortcut"))
        return {taken.string("shortcut")};
    const json &list = taken.value("shortcuts");
    if (!list.is_array())
        taken.fail("shortcuts", "invalid type: " + describeJsonValue(list) + ", expected a sequence");
    std::vector<std::string> accelerators;
    // One item that is not a string fails the whole call before the service has been asked for
    // anything.
    for (const json &item : list) {
        if (!item.is_string())
            taken.fail("shortcuts", "invalid type: " + describeJsonValue(item) + ", expected a string");
        accelerators.push_back(item.get<std::string>());
    }
    return accelerators;
}

} // namespace

void registerGlobalShortcutCommands(CommandTable &table, GlobalShortcutService &service)
{
    table.add("plugin:global-shortcut|register", RunOn::UiThread, [&service](const json &args, const CallContext &call) {
        service.registerShortcuts(acceleratorsOf(CommandArgs(args, "plugin:global-shortcut|register")),
                                  call.windowLabel);
        return json();
    });
    table.add("plugin:global-shortcut|unregister", RunOn::UiThread, [&service](const json &args, const CallContext &) {
        service.unregisterShortcuts(acceleratorsOf(CommandArgs(args, "plugin:global-shortcut|unregister")));
        return json();
    });
    table.add("plugin:global-shortcut|is_registered", RunOn::UiThread,
              [&service](const json &args, const CallContext &) {
                  return json(service.isRegistered(CommandArgs(args, "plugin:global-shortcut|is_registered").string("shortcut")));
              });
}

} // namespace vellumine::host
