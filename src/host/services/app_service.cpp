/*
 * Registers three commands that ignore their arguments and answer with text fixed at registration.
 */
#include "host/services/app_service.h"

namespace vellumine::host::services {

void registerAppCommands(CommandTable &table, const ApplicationContext &context)
{
    const auto constant = [&table](const char *name, std::string value) {
        // Each handler owns its copy of the text, so it needs neither the context nor this
        // function's locals later.
        table.add(std::string("plugin:app|") + name, RunOn::UiThread,
                  [value = std::move(value)](const nlohmann::json &, const CallContext &) { return nlohmann::json(value); });
    };
    constant("name", context.packageInformation.name);
    constant("version", context.packageInformation.version.toString());
    constant("identifier", context.configuration.identifier);
}

} // namespace vellumine::host::services
