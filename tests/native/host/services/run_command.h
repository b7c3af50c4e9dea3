#pragma once

#include "host/call_context.h"
#include "host/command_table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vellumine::test {

// What a command answered: its value, or its error text.
struct Answer {
    bool ok = false;
    nlohmann::json value;
    std::string error;
};

// Runs a registered command body on this thread, as the dispatcher would after admitting the call.
inline Answer runCommand(const host::CommandTable &table, const std::string &name, const nlohmann::json &args,
                         std::vector<std::uint64_t> scopeNumbers = {})
{
    const auto *command = table.find(name);
    if (!command)
        return {false, nullptr, "no command " + name};
    host::CallContext call;
    call.windowLabel = "list";
    call.scopeNumbers = std::move(scopeNumbers);
    try {
        return {true, std::get<host::CommandBody>(command->body)(args, call), {}};
    } catch (const std::exception &error) {
        return {false, nullptr, error.what()};
    }
}

} // namespace vellumine::test
