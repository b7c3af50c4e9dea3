#pragma once

namespace vellumine::host {

class CommandTable;
class StoreService;

// plugin:store|load, get_store, get, set, has, delete, keys, values, entries, length, clear, reset,
// reload, save. A store is named by its path on the wire (the one given to `load`); see
// frontend/src/host/store.ts for the argument keys and answers.
void registerStoreCommands(CommandTable &table, StoreService &service);

} // namespace vellumine::host
