#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumine::host {

// Takes the arguments of a command call; each failure throws CommandError with the bridge's text:
//   invalid args `KEY` for command `COMMAND`: REASON
class CommandArgs {
public:
    CommandArgs(const nlohmann::json &args, std::string_view command) : args_(args), command_(command) {}

    // A JSON string only; nothing else is converted. The type message expects textExpectation(key).
    std::string string(std::string_view key) const;
    // The same, for a string of a kind of its own ("a base64 string") that the type message names.
    std::string string(std::string_view key, std::string_view expectation) const;
    bool boolean(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    double number(std::string_view key) const;
    // A resource id handed out by an earlier call: an integer that fits 32 bits unsigned.
    std::uint32_t resourceId(std::string_view key = "rid") const;
    // Any JSON value, null included; only a missing key fails.
    const nlohmann::json &value(std::string_view key) const;

    std::optional<std::string> optionalString(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    // Absent or null give nothing.
    const nlohmann::json *optionalValue(std::string_view key) const;

    bool has(std::string_view key) const;
    const nlohmann::json &raw() const { return args_; }
    std::string_view command() const { return command_; }

    [[noreturn]] void fail(std::string_view key, const std::string &reason) const;

private:
    const nlohmann::json &required(std::string_view key) const;
    [[noreturn]] void wrongType(std::string_view key, const nlohmann::json &found, std::string_view expectation) const;

    const nlohmann::json &args_;
    std::string command_;
};

// How the JSON reader names a value in a type message: "integer `5`", "boolean `true`", "null", ...
std::string describeJsonValue(const nlohmann::json &value);

// What the type message of a text argument expects: "a borrowed string" for `windowName` and
// `pluginId`, which the command bodies take as borrowed texts, "a string" for every other key.
std::string_view textExpectation(std::string_view key);

} // namespace vellumine::host
