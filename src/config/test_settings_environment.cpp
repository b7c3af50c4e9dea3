/*
 * Reads test overrides from environment variables, either whole or split into words.
 */
#include "config/test_settings.h"

#include <cstdlib>
#include <sstream>

// Linked into the testing executable and the native tests only.
namespace vellumine::config {

std::optional<std::string> testSetting(const TestSetting &setting)
{
    // Copied into a string first, since getenv needs a terminating null that a string_view does
    // not promise.
    const char *value = std::getenv(std::string(setting.environmentName).c_str());
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::vector<std::string>> testSettingList(const TestSetting &setting)
{
    const auto value = testSetting(setting);
    if (!value)
        return std::nullopt;
    // A variable holding only blanks gives an empty list, not "none".
    std::vector<std::string> items;
    std::istringstream words(*value);
    for (std::string word; words >> word;)
        items.push_back(word);
    return items;
}

} // namespace vellumine::config
