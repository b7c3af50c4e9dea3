#pragma once

#include "host/services/sql_database.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vellumine::host {

// The databases the pages open by name ("sqlite:clipboard.db"): the name is a relative name inside
// the data folder (see fileInsideFolder). One connection per file, shared by every window. A name that was not loaded, or was
// closed, is opened on its next use, so one window closing it never breaks the others.
class SqlService {
public:
    explicit SqlService(std::filesystem::path dataFolder);

    // Opens the database if needed; answers the name it was given.
    std::string load(const std::string &name);
    SqlExecuteResult execute(const std::string &name, const std::string &query, const nlohmann::json &values);
    nlohmann::json select(const std::string &name, const std::string &query, const nlohmann::json &values);
    // Answers whether the database was open. Statements still running finish first.
    bool close(const std::string &name);

    // "sqlite:NAME" to the file; throws std::invalid_argument for any other form and for a name that
    // would lead out of the data folder.
    std::filesystem::path resolve(const std::string &name) const;

private:
    std::shared_ptr<SqlDatabase> database(const std::string &name);

    const std::filesystem::path dataFolder_;
    std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<SqlDatabase>> databases_;
};

} // namespace vellumine::host
