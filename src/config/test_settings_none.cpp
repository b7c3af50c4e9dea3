#include "config/test_settings.h"

// Linked into the shipped executable: nothing can be overridden, whatever the environment holds.
namespace vellumine::config {

std::optional<std::string> testSetting(const TestSetting &)
{
    return std::nullopt;
}

std::optional<std::vector<std::string>> testSettingList(const TestSetting &)
{
    return std::nullopt;
}

} // namespace vellumine::config
