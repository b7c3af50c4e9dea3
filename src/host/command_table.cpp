/*
 * Keeps the commands in a map by exact name, which the registering methods fill and a call's
 * lookup reads.
 */
#include "host/command_table.h"

namespace vellumine::host {

void CommandTable::add(std::string name, RunOn runOn, CommandBody body, CommandLane lane)
{
    // Replaces whatever was already registered under this name.
    commands_[std::move(name)] = Command{runOn, std::move(body), lane, {}};
}

void CommandTable::addPathCommand(std::string name, CommandBody body, PathGrouping grouping)
{
    commands_[std::move(name)] = Command{RunOn::Task, std::move(body), CommandLane::Paths, std::move(grouping)};
}

void CommandTable::addDeferred(std::string name, DeferredBody body, CommandLane lane, RunOn startsOn)
{
    commands_[std::move(name)] = Command{startsOn, std::move(body), lane, {}};
}

const Command *CommandTable::find(std::string_view name) const
{
    const auto it = commands_.find(name);
    // Map nodes stay put, so the pointer survives later additions of other names.
    return it == commands_.end() ? nullptr : &it->second;
}

} // namespace vellumine::host
