#include "commands/web/web_commands.h"

#include "commands/web/page_title_fetch.h"
#include "host/command_args.h"

namespace vellumine::commands::web {

namespace {

constexpr const char *kFetchPageTitle = "fetch_page_title";

} // namespace

void registerWebCommands(host::CommandTable &table)
{
    // A page's other calls never wait for a slow site.
    table.add(kFetchPageTitle, host::RunOn::Task, [](const nlohmann::json &args, const host::CallContext &) {
        const host::CommandArgs taken(args, kFetchPageTitle);
        return nlohmann::json(fetchPageTitle(taken.string("url")));
    }, host::CommandLane::Beside);
}

} // namespace vellumine::commands::web
