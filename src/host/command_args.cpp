/*
 * Reads a command's arguments out of its JSON by key and turns whatever does not fit into a
 * CommandError that names the command and the key. The required readers go through required(),
 * which throws when the key is absent; the optional ones go through optionalValue(), which gives
 * null instead. Both kinds then check the JSON type before converting, so a value of the wrong
 * type throws even where the argument may be left out.
 */
#include "host/command_args.h"

#include "host/command_error.h"

namespace vellumine::host {

// Names the value as it stands in an error text: true gives boolean `true`, -3 gives integer `-3`,
// and arrays and objects are named by kind only, without their contents.
std::string describeJsonValue(const nlohmann::json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
        // dump() writes 1.5 as 1.5, where std::to_string would give 1.500000.
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        // dump() adds the quotes and escapes line breaks, so the text stays on one line.
        return "string " + value.dump();
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    case nlohmann::json::value_t::binary:
        return "byte array";
    case nlohmann::json::value_t::discarded:
        break;
    }
    return "unknown value";
}

// Changes only the wording of the error; both kinds of key accept the same strings.
std::string_view textExpectation(std::string_view key)
{
    return key == "windowName" || key == "pluginId" ? "a borrowed string" : "a string";
}

// Never returns. The readers rely on this: they convert right after a failed check, with no return
// of their own.
void CommandArgs::fail(std::string_view key, const std::string &reason) const
{
    throw CommandError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + reason);
}

// For the number 5 under a key read by string(), the reason becomes: invalid type: integer `5`,
// expected a string.
void CommandArgs::wrongType(std::string_view key, const nlohmann::json &found, std::string_view expectation) const
{
    fail(key, "invalid type: " + describeJsonValue(found) + ", expected " + std::string(expectation));
}

// True for a key that holds null as well, unlike optionalValue().
bool CommandArgs::has(std::string_view key) const
{
    return args_.is_object() && args_.contains(key);
}

const nlohmann::json &CommandArgs::required(std::string_view key) const
{
    // Tested first, because a binary payload is no object either and would otherwise be reported
    // as a missing key.
    if (args_.is_binary())
        fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
    if (!args_.is_object() || !args_.contains(key))
        fail(key, "command " + command_ + " missing required key " + std::string(key));
    // The reference points into args_ and holds only as long as that does. A null value counts as
    // present here; the typed readers then refuse it by its type.
    return args_.at(std::string(key));
}

std::string CommandArgs::string(std::string_view key) const
{
    return string(key, textExpectation(key));
}

std::string CommandArgs::string(std::string_view key, std::string_view expectation) const
{
    const auto &value = required(key);
    if (!value.is_string())
        wrongType(key, value, expectation);
    return value.get<std::string>();
}

bool CommandArgs::boolean(std::string_view key) const
{
    const auto &value = required(key);
    if (!value.is_boolean())
        wrongType(key, value, "a boolean");
    return value.get<bool>();
}

std::int64_t CommandArgs::integer(std::string_view key) const
{
    const auto &value = required(key);
    // Goes by how the number is stored, so 3 passes while 3.0, a float, is refused.
    if (!value.is_number_integer())
        wrongType(key, value, "i64");
    return value.get<std::int64_t>();
}

std::uint32_t CommandArgs::resourceId(std::string_view key) const
{
    const std::int64_t rid = integer(key);
    // Both ends are checked before the cast, which would turn -1 into 4294967295 and 4294967296
    // into 0. The error names the number instead of the key.
    if (rid < 0 || rid > std::int64_t(UINT32_MAX))
        throw CommandError("resource id " + std::to_string(rid) + " is invalid");
    return std::uint32_t(rid);
}

double CommandArgs::number(std::string_view key) const
{
    const auto &value = required(key);
    // Integers pass too: 3 is read as 3.0.
    if (!value.is_number())
        wrongType(key, value, "f64");
    return value.get<double>();
}

const nlohmann::json &CommandArgs::value(std::string_view key) const
{
    return required(key);
}

// An absent key, a null value and arguments that are no object all give a null pointer, so callers
// cannot tell them apart.
const nlohmann::json *CommandArgs::optionalValue(std::string_view key) const
{
    if (!has(key))
        return nullptr;
    const auto &value = args_.at(std::string(key));
    return value.is_null() ? nullptr : &value;
}

std::optional<std::string> CommandArgs::optionalString(std::string_view key) const
{
    const auto *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    // Only absent or null counts as not given; a number here throws rather than giving nullopt.
    if (!value->is_string())
        wrongType(key, *value, textExpectation(key));
    return value->get<std::string>();
}

std::optional<bool> CommandArgs::optionalBoolean(std::string_view key) const
{
    const auto *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongType(key, *value, "a boolean");
    return value->get<bool>();
}

std::optional<std::int64_t> CommandArgs::optionalInteger(std::string_view key) const
{
    const auto *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        wrongType(key, *value, "i64");
    return value->get<std::int64_t>();
}

std::optional<double> CommandArgs::optionalNumber(std::string_view key) const
{
    const auto *value = optionalValue(key);
    if (!value)
        return std::nullopt;
    // As in number(), an integer is accepted and widened to a double.
    if (!value->is_number())
        wrongType(key, *value, "f64");
    return value->get<double>();
}

} // namespace vellumine::host
