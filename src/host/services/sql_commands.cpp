/*
 * Turns the pages' SQL calls into calls of SqlService, reading arguments by name and answering in
 * JSON. Statements carry their caller's window and an optional key, and give_up_statements later
 * names the same pair to stop them. The handlers hold the service by reference, so it must outlive
 * their use in the table.
 */
#include "host/services/sql_commands.h"

#include "host/command_args.h"
#include "host/command_table.h"
#include "host/services/sql_service.h"

namespace vellumine::host {

namespace {

using nlohmann::json;

// Absent or null: no values.
json takeValues(const CommandArgs &taken)
{
    const json *values = taken.optionalValue("values");
    if (!values)
        return json::array();
    // Parameters take their values by position, $1 being element 0, so an object or a single value
    // cannot serve.
    if (!values->is_array())
        taken.fail("values", "invalid type: " + describeJsonValue(*values) + ", expected a sequence");
    return *values;
}

// Keys are kept for a while after they are given up: each is short.
constexpr std::size_t kMostKeyBytes = 256;

std::string takeKey(const CommandArgs &taken, std::string_view name, bool optional)
{
    std::string key = optional ? taken.optionalString(name).value_or("") : taken.string(name);
    // The limit counts bytes, not characters: 256 pass and 257 do not, so a key of two-byte
    // letters may have 128 of them.
    if (key.size() > kMostKeyBytes)
        taken.fail(name, "a key of more than " + std::to_string(kMostKeyBytes) + " bytes");
    return key;
}

SqlCall callOf(const CommandArgs &taken, const CallContext &context)
{
    // The window comes from the call's context, not its arguments, so a page cannot pass for
    // another window. The pageLeft flag is shared, not read here: a page may go while its
    // statement still waits or runs.
    return {{context.windowLabel.toStdString(), context.pageLeft}, takeKey(taken, "giveUpKey", true)};
}

} // namespace

void registerSqlCommands(CommandTable &table, SqlService &service)
{
    table.add("plugin:sql|load", RunOn::Task, [&service](const json &args, const CallContext &) {
        const CommandArgs taken(args, "plugin:sql|load");
        return json(service.load(taken.string("db")));
    });
    table.add("plugin:sql|execute", RunOn::Task, [&service](const json &args, const CallContext &context) {
        const CommandArgs taken(args, "plugin:sql|execute");
        // Taken in separate statements because C++ leaves the order of a call's arguments open;
        // this way db is looked at before query.
        const std::string db = taken.string("db");
        const std::string query = taken.string("query");
        const auto result = service.execute(db, query, takeValues(taken), callOf(taken, context));
        return json{{"rowsAffected", result.rowsAffected}, {"lastInsertId", result.lastInsertId}};
    });
    table.add("plugin:sql|select", RunOn::Task, [&service](const json &args, const CallContext &context) {
        const CommandArgs taken(args, "plugin:sql|select");
        const std::string db = taken.string("db");
        const std::string query = taken.string("query");
        return service.select(db, query, takeValues(taken), callOf(taken, context));
    });
    table.add("plugin:sql|close", RunOn::Task, [&service](const json &args, const CallContext &) {
        const CommandArgs taken(args, "plugin:sql|close");
        return json(service.close(taken.string("db")));
    });
    table.add("give_up_statements", RunOn::UiThread, [&service](const json &args, const CallContext &context) {
        const CommandArgs taken(args, "give_up_statements");
        // The label is found as in callOf, which the match depends on; the same key used in two
        // windows stays two separate keys.
        service.giveUp(context.windowLabel.toStdString(), takeKey(taken, "key", false));
        // The answer is null and does not tell whether a statement had the key.
        return json();
    }, CommandLane::Ahead);
}

} // namespace vellumine::host
