/*
 * Turns a database name into a file inside the data folder and keeps one shared database object
 * per resolved path, opened on first use. Statements pass through run, which registers the call's
 * key, finds the database and hands both to the caller's lambda. The mutex guards the map and is
 * let go before a statement runs.
 */
#include "host/services/sql_service.h"

#include "host/services/data_file_name.h"

#include <stdexcept>

namespace vellumine::host {

namespace {
constexpr std::string_view kScheme = "sqlite:";
}

SqlService::SqlService(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}

std::filesystem::path SqlService::resolve(const std::string &name) const
{
    // The bare scheme, "sqlite:" with nothing after it, is refused too.
    if (!name.starts_with(kScheme) || name.size() == kScheme.size())
        throw std::invalid_argument("invalid connection url: " + name);
    return fileInsideFolder(dataFolder_, name.substr(kScheme.size()), "a database name");
}

std::shared_ptr<SqlDatabase> SqlService::database(const std::string &name)
{
    const auto file = resolve(name);
    // Held while the file opens, so two first uses cannot build two pools for it; calls for other
    // databases wait meanwhile.
    const std::lock_guard lock(mutex_);
    auto &slot = databases_[file];
    if (!slot) {
        try {
            slot = std::make_shared<SqlDatabase>(file);
        } catch (...) {
            // The lookup has already added an empty slot. Left there, it would make close answer
            // true for a database that never opened.
            databases_.erase(file);
            throw;
        }
    }
    return slot;
}

std::string SqlService::load(const std::string &name)
{
    database(name);
    return name;
}

template <typename Run> auto SqlService::run(const std::string &name, const SqlCall &call, Run run)
{
    // Registered before the database is looked for, so that giving the key up meanwhile counts.
    const auto running = call.giveUpKey.empty()
                             ? nullptr
                             : giveUps_.start(call.caller.window, call.giveUpKey, call.caller.pageLeft);
    // This shared pointer keeps the database alive until the statement ends, even if close drops
    // it from the map meanwhile.
    const auto db = database(name);
    return run(*db, running ? &running->signal() : nullptr);
}

SqlExecuteResult SqlService::execute(const std::string &name, const std::string &query, const nlohmann::json &values,
                                     const SqlCall &call)
{
    return run(name, call, [&](SqlDatabase &db, const GiveUpSignal *signal) {
        return db.execute(query, values, call.caller, signal);
    });
}

nlohmann::json SqlService::select(const std::string &name, const std::string &query, const nlohmann::json &values,
                                  const SqlCall &call)
{
    return run(name, call, [&](SqlDatabase &db, const GiveUpSignal *signal) {
        return db.select(query, values, call.caller, signal);
    });
}

bool SqlService::close(const std::string &name)
{
    const auto file = resolve(name);
    const std::lock_guard lock(mutex_);
    // Only the map's share goes here; the connections close once the last call holding the
    // database returns.
    return databases_.erase(file) > 0;
}

void SqlService::giveUp(const std::string &window, const std::string &key)
{
    giveUps_.giveUp(window, key);
}

bool SqlService::running(const std::string &window, const std::string &key) const
{
    return giveUps_.running(window, key);
}

} // namespace vellumine::host
