#pragma once

#include "host/services/sql_database.h"
#include "host/services/sql_give_ups.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vellumine::host {

// How a call's statements may be given up: KEY, the page's own tag (empty: never), and the caller.
struct SqlCall {
    SqlCaller caller;
    std::string giveUpKey;
};

// The databases the pages open by name ("sqlite:clipboard.db"): the name is a relative name inside
// the data folder (see fileInsideFolder). One pool per file, shared by every window. A name that was
// not loaded, or was closed, is opened on its next use, so one window closing it never breaks the
// others.
class SqlService {
public:
    explicit SqlService(std::filesystem::path dataFolder);

    // Opens the database if needed; answers the name it was given.
    std::string load(const std::string &name);
    SqlExecuteResult execute(const std::string &name, const std::string &query, const nlohmann::json &values,
                             const SqlCall &call = {});
    nlohmann::json select(const std::string &name, const std::string &query, const nlohmann::json &values,
                          const SqlCall &call = {});
    // Answers whether the database was open. Statements still running finish first.
    bool close(const std::string &name);

    // WINDOW no longer waits for its statements tagged KEY: those running stop and those to come
    // answer at once, each with SqlGivenUp.
    void giveUp(const std::string &window, const std::string &key);
    // Whether a statement WINDOW tagged KEY runs now.
    bool running(const std::string &window, const std::string &key) const;

    // "sqlite:NAME" to the file; throws std::invalid_argument for any other form and for a name that
    // would lead out of the data folder.
    std::filesystem::path resolve(const std::string &name) const;

private:
    std::shared_ptr<SqlDatabase> database(const std::string &name);
    template <typename Run> auto run(const std::string &name, const SqlCall &call, Run run);

    const std::filesystem::path dataFolder_;
    std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<SqlDatabase>> databases_;
    StatementGiveUps giveUps_;
};

} // namespace vellumine::host
