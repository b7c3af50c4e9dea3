/*
 * Turns page calls into operations on shared in-memory stores. Load opens a path with its options
 * and answers that path, which the pages then send with the other commands. Those look the store
 * up anew on each call and fail when it is not loaded, except get_store, which answers null.
 */
#include "host/services/store_commands.h"

#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/services/store_service.h"

#include <functional>

namespace vellumine::host {

namespace {

using nlohmann::json;

// Missing options, and members that are missing or null, leave the values StoreOptions starts
// with. For autoSave, true keeps the 100 ms default, false turns autosaving off and 250 means 250
// ms; 0 is accepted, while -1 and 1.5 are refused.
StoreOptions takeOptions(const CommandArgs &taken)
{
    StoreOptions options;
    const json *given = taken.optionalValue("options");
    if (!given)
        return options;
    if (!given->is_object())
        taken.fail("options", "invalid type: " + describeJsonValue(*given) + ", expected an object");
    if (const auto it = given->find("defaults"); it != given->end() && !it->is_null()) {
        if (!it->is_object())
            taken.fail("options", "invalid type: " + describeJsonValue(*it) + ", expected an object for defaults");
        options.defaults = *it;
    }
    if (const auto it = given->find("autoSave"); it != given->end() && !it->is_null()) {
        if (it->is_boolean()) {
            if (!it->get<bool>())
                options.autoSave.reset();
        } else if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
            options.autoSave = std::chrono::milliseconds(it->get<std::int64_t>());
        } else {
            taken.fail("options", "invalid type: " + describeJsonValue(*it) +
                                      ", expected a boolean or a delay in milliseconds for autoSave");
        }
    }
    return options;
}

// Only looks the store up: a path that is not loaded gives an error, not a new empty store.
std::shared_ptr<StoreFile> openStore(StoreService &service, const CommandArgs &taken)
{
    const std::string path = taken.string("path");
    if (auto store = service.find(path))
        return store;
    throw CommandError("store " + path + " is not loaded");
}

using StoreBody = std::function<json(StoreFile &, const CommandArgs &)>;

// Wraps body so that it receives a store already loaded. The service is captured by reference and
// must outlive the table's handlers; the command name and body are held by the lambda itself.
void addStoreCommand(CommandTable &table, StoreService &service, const std::string &name, RunOn runOn, StoreBody body)
{
    const std::string command = "plugin:store|" + name;
    table.add(command, runOn, [&service, command, body = std::move(body)](const json &args, const CallContext &) {
        const CommandArgs taken(args, command);
        // The temporary shared_ptr lives until this full expression ends, so the store outlasts
        // body even if the service drops it meanwhile.
        return body(*openStore(service, taken), taken);
    });
}

} // namespace

void registerStoreCommands(CommandTable &table, StoreService &service)
{
    // Reading or writing a file may wait on the disk, so those run as tasks; the rest only touch memory
    // and stay on the GUI thread, in the order the pages sent them.
    table.add("plugin:store|load", RunOn::Task, [&service](const json &args, const CallContext &) {
        const CommandArgs taken(args, "plugin:store|load");
        const std::string path = taken.string("path");
        const StoreOptions options = takeOptions(taken);
        service.open(path, options);
        return json(path);
    });
    table.add("plugin:store|get_store", RunOn::UiThread, [&service](const json &args, const CallContext &) {
        const CommandArgs taken(args, "plugin:store|get_store");
        const std::string path = taken.string("path");
        // Null instead of an error, so a page can ask whether a store is loaded.
        return service.find(path) ? json(path) : json();
    });

    addStoreCommand(table, service, "get", RunOn::UiThread, [](StoreFile &store, const CommandArgs &taken) {
        // [value, exists]: a stored null and a missing key differ.
        const auto value = store.get(taken.string("key"));
        return json::array({value ? *value : json(), value.has_value()});
    });
    addStoreCommand(table, service, "set", RunOn::UiThread, [](StoreFile &store, const CommandArgs &taken) {
        store.set(taken.string("key"), taken.value("value"));
        return json();
    });
    addStoreCommand(table, service, "has", RunOn::UiThread, [](StoreFile &store, const CommandArgs &taken) {
        return json(store.has(taken.string("key")));
    });
    addStoreCommand(table, service, "delete", RunOn::UiThread, [](StoreFile &store, const CommandArgs &taken) {
        return json(store.remove(taken.string("key")));
    });
    // nlohmann's default object sorts by key, so keys, values and entries list the members in the
    // same order.
    addStoreCommand(table, service, "keys", RunOn::UiThread,
                    [](StoreFile &store, const CommandArgs &) { return json(store.keys()); });
    addStoreCommand(table, service, "values", RunOn::UiThread,
                    [](StoreFile &store, const CommandArgs &) { return json(store.values()); });
    addStoreCommand(table, service, "entries", RunOn::UiThread, [](StoreFile &store, const CommandArgs &) {
        json result = json::array();
        // entries() returns copies, so moving each value out leaves the store as it was.
        for (auto &[key, value] : store.entries())
            result.push_back(json::array({key, std::move(value)}));
        return result;
    });
    addStoreCommand(table, service, "length", RunOn::UiThread,
                    [](StoreFile &store, const CommandArgs &) { return json(store.length()); });
    // Leaves the store empty even when it has defaults; reset goes back to those.
    addStoreCommand(table, service, "clear", RunOn::UiThread, [](StoreFile &store, const CommandArgs &) {
        store.clear();
        return json();
    });
    addStoreCommand(table, service, "reset", RunOn::UiThread, [](StoreFile &store, const CommandArgs &) {
        store.reset();
        return json();
    });
    // Replaces the data in memory, so changes not yet saved are lost.
    addStoreCommand(table, service, "reload", RunOn::Task, [](StoreFile &store, const CommandArgs &) {
        store.reload();
        return json();
    });
    // Fails when the file was left alone at load or would pass its bounds; the changes then stay
    // in memory.
    addStoreCommand(table, service, "save", RunOn::Task, [](StoreFile &store, const CommandArgs &) {
        store.save();
        return json();
    });
}

} // namespace vellumine::host
