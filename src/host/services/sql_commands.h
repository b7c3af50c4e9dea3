#pragma once

namespace vellumine::host {

class CommandTable;
class SqlService;

// plugin:sql|load {db}, execute {db, query, values}, select {db, query, values}, close {db}; all run
// as tasks, so a slow statement never holds up the GUI. See frontend/src/host/sql.ts.
void registerSqlCommands(CommandTable &table, SqlService &service);

} // namespace vellumine::host
