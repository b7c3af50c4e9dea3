#include "host/services/setting_value.h"

#include "config/setting_definitions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vellumine::host {

namespace {

using nlohmann::json;

const json &definitions()
{
    static const json table = json::parse(config::settingDefinitionsJson());
    return table;
}

// The kinds a page's `typeof` tells apart among the defaults.
enum class Kind { Text, Number, Boolean, Other };

Kind kindOf(const json &value)
{
    if (value.is_string())
        return Kind::Text;
    if (value.is_number())
        return Kind::Number;
    if (value.is_boolean())
        return Kind::Boolean;
    return Kind::Other;
}

bool isEmpty(const json &value)
{
    return (value.is_boolean() && !value.get<bool>()) || (value.is_number() && value.get<double>() == 0) ||
           (value.is_string() && value.get_ref<const std::string &>().empty());
}

// The number TEXT holds when it is a number as JSON writes it, blanks around it allowed; else null,
// which reads as missing. The pages read numbers written as text by the same rule.
json numberInText(const std::string &text)
{
    json parsed = json::parse(text, nullptr, false);
    return parsed.is_number() && std::isfinite(parsed.get<double>()) ? parsed : json(nullptr);
}

// As a page's Math.round, then Math.min and Math.max: halves go up.
json heldToBounds(double value, const json &bounds)
{
    const double whole = std::floor(value + 0.5);
    const double held = std::clamp(whole, bounds.at("min").get<double>(), bounds.at("max").get<double>());
    return json(static_cast<std::int64_t>(held));
}

} // namespace

bool settingMissing(const std::optional<json> &stored)
{
    return !stored || stored->is_null();
}

json settingValue(std::string_view key, const std::optional<json> &stored)
{
    const json &table = definitions();
    const auto entry = table.find(std::string(key));
    if (entry == table.end())
        throw std::out_of_range("settings.json has no setting named " + std::string(key));
    const json &fallback = entry->at("default");
    const std::optional<json> value = fallback.is_number() && stored && stored->is_string()
                                          ? std::optional(numberInText(stored->get_ref<const std::string &>()))
                                          : stored;
    if (settingMissing(value) || kindOf(*value) != kindOf(fallback))
        return fallback;
    if (entry->at("fallback") == "missingOrEmpty" && isEmpty(*value))
        return fallback;
    if (const auto bounds = entry->find("bounds"); bounds != entry->end() && value->is_number())
        return heldToBounds(value->get<double>(), *bounds);
    return *value;
}

} // namespace vellumine::host
