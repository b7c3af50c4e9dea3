#pragma once

namespace vellumine::host {

class CommandTable;
class SqlService;

// plugin:sql|load {db}, execute {db, query, values, giveUpKey?}, select {the same}, close {db}; all
// run as tasks, so a slow statement never holds up the GUI. give_up_statements {key} gives up the
// calling window's statements tagged `giveUpKey` KEY: it runs at once, ahead of the calls the page
// has waiting (among them, often, the statement it gives up), and those answer "the statement was
// given up". See frontend/src/host/sql.ts.
void registerSqlCommands(CommandTable &table, SqlService &service);

} // namespace vellumine::host
