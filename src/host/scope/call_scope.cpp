/*
 * Joins the scope lists that apply to one call into a fresh record, leaving the shared tables
 * untouched, and draws the pattern texts out of such lists.
 */
#include "host/scope/call_scope.h"

namespace vellumine::host::scope {

namespace {

void append(std::vector<nlohmann::json> &to, const std::vector<nlohmann::json> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

ScopeRecord scopeForCall(std::span<const std::uint64_t> scopeNumbers, std::string_view plugin)
{
    ScopeRecord scope;
    // A number given twice appends its record twice, which changes no match.
    for (const auto number : scopeNumbers) {
        if (const auto *record = commandScope(number)) {
            append(scope.allow, record->allow);
            append(scope.deny, record->deny);
        }
    }
    const auto &global = globalScope(plugin);
    append(scope.allow, global.allow);
    append(scope.deny, global.deny);
    return scope;
}

std::vector<std::string> patternTexts(const std::vector<nlohmann::json> &values, std::string_view key)
{
    std::vector<std::string> texts;
    for (const auto &value : values) {
        if (value.is_string()) {
            texts.push_back(value.get<std::string>());
        } else if (value.is_object()) {
            // An object without KEY, or whose value there is no text, is skipped silently: a
            // {"url": ...} value adds nothing to a list of paths.
            const auto it = value.find(key);
            if (it != value.end() && it->is_string())
                texts.push_back(it->get<std::string>());
        }
    }
    return texts;
}

} // namespace vellumine::host::scope
