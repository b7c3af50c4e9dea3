#include "windows/plugin_commands.h"

#include "host/command_args.h"
#include "host/command_table.h"
#include "windows/plugin_runner.h"

namespace vellumine::windows {

namespace {

constexpr const char *kInvokeExternalPlugin = "invoke_external_plugin";

} // namespace

void registerPluginCommands(host::CommandTable &table, PluginRunner &runner)
{
    // Deferred: the body only starts the call's own thread, which answers when the plugin has ended;
    // the page's other calls do not wait for it.
    table.addDeferred(kInvokeExternalPlugin, [&runner](const nlohmann::json &args, const host::CallContext &,
                                                       host::AnswerFn answer) {
        const host::CommandArgs taken(args, kInvokeExternalPlugin);
        runner.invoke({taken.string("pluginId"), taken.string("pluginName"), taken.string("cmd"), taken.value("payload")},
                      std::move(answer));
    }, host::CommandLane::Beside);
}

} // namespace vellumine::windows
