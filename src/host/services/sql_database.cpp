/*
 * Sends each statement to one of two places: a pooled reader when it looks like a lone read,
 * otherwise the single writer. Both public calls meet in run, which checks the values, tries a
 * reader and falls back to the writer.
 */
#include "host/services/sql_database.h"

#include "host/services/sql_read_check.h"

#include <stdexcept>

namespace vellumine::host {

namespace {
// Readers kept open between reads: more than the windows that usually read at once.
constexpr int kReadersKept = 6;
}

SqlDatabase::SqlDatabase(const std::filesystem::path &file) : writer_(file)
{
    if (writer_.writeAhead())
        readers_ = std::make_unique<SqlReaders>(file, kReadersKept);
}

SqlExecuteResult SqlDatabase::execute(const std::string &query, const nlohmann::json &values, const SqlCaller &caller,
                                      const GiveUpSignal *signal)
{
    return run(query, values, nullptr, caller, signal);
}

nlohmann::json SqlDatabase::select(const std::string &query, const nlohmann::json &values, const SqlCaller &caller,
                                   const GiveUpSignal *signal)
{
    nlohmann::json rows = nlohmann::json::array();
    run(query, values, &rows, caller, signal);
    return rows;
}

SqlExecuteResult SqlDatabase::run(const std::string &query, const nlohmann::json &values, nlohmann::json *rows,
                                  const SqlCaller &caller, const GiveUpSignal *signal)
{
    // Static, because bound may refer to it for the whole call.
    static const nlohmann::json noValues = nlohmann::json::array();
    const nlohmann::json &bound = values.is_null() ? noValues : values;
    if (!bound.is_array())
        throw std::runtime_error("the values must be an array");

    // A window with an open transaction stays on the writer, since a reader would not see its
    // uncommitted writes.
    if (readers_ && mayOnlyRead(query) && !writer_.holdsTransaction(caller.window)) {
        const SqlReaders::Lease reader = readers_->acquire();
        if (reader.get())
            if (auto result = reader.get()->runRead(query, bound, rows, signal))
                return *result;
    }
    // Also reached when runRead answers nothing: it has run nothing then, so the query still runs
    // only once.
    return writer_.run(query, bound, rows, caller, signal);
}

} // namespace vellumine::host
