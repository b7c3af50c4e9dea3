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
    if (!name.starts_with(kScheme) || name.size() == kScheme.size())
        throw std::invalid_argument("invalid connection url: " + name);
    return fileInsideFolder(dataFolder_, name.substr(kScheme.size()), "a database name");
}

std::shared_ptr<SqlDatabase> SqlService::database(const std::string &name)
{
    const auto file = resolve(name);
    const std::lock_guard lock(mutex_);
    auto &slot = databases_[file];
    if (!slot) {
        try {
            slot = std::make_shared<SqlDatabase>(file);
        } catch (...) {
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

SqlExecuteResult SqlService::execute(const std::string &name, const std::string &query, const nlohmann::json &values)
{
    return database(name)->execute(query, values);
}

nlohmann::json SqlService::select(const std::string &name, const std::string &query, const nlohmann::json &values)
{
    return database(name)->select(query, values);
}

bool SqlService::close(const std::string &name)
{
    const auto file = resolve(name);
    const std::lock_guard lock(mutex_);
    return databases_.erase(file) > 0;
}

} // namespace vellumine::host
