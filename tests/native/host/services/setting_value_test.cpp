/*
 * Holds settingValue to two JSON files in the frontend's source tree, so that native code and
 * pages read a stored setting alike. One test replays shared cases, the other compares each
 * default in the definitions table.
 */
#include "host/services/setting_value.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using nlohmann::json;

namespace {

json sourceFile(const std::string &relative)
{
    // A file that cannot be opened reads as empty text, which json::parse rejects by throwing, so
    // the test fails.
    std::ifstream in(std::string(VELLUMINE_SOURCE_DIR) + "/" + relative);
    return json::parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

} // namespace

// The cases the pages' own rule is tested by: the native side answers each one alike.
TEST(SettingValue, ReadsEverySettingAsThePagesDo)
{
    const json cases = sourceFile("frontend/tests/services/settingValueCases.json");
    // With an empty list the loop would pass without checking anything.
    ASSERT_GT(cases.size(), 0u);
    for (const json &entry : cases) {
        if (!entry.contains("key"))
            continue;
        const std::string key = entry["key"];
        // An absent "stored" means nothing was saved, which differs from a saved null.
        const std::optional<json> stored = entry.contains("stored") ? std::optional<json>(entry["stored"]) : std::nullopt;
        EXPECT_EQ(vellumine::host::settingValue(key, stored), entry["expected"]) << key << " holding " << entry.dump();
    }
}

TEST(SettingValue, EveryDefaultIsThePagesDefault)
{
    const json table = sourceFile("frontend/src/services/settings/settingDefinitions.json");
    for (const auto &[key, definition] : table.items()) {
        EXPECT_EQ(vellumine::host::settingValue(key, std::nullopt), definition["default"]) << key;
        const std::string fallback = definition["fallback"];
        EXPECT_TRUE(fallback == "missing" || fallback == "missingOrEmpty") << key << ": " << fallback;
    }
    // An unknown key throws even when a value is stored.
    EXPECT_THROW(vellumine::host::settingValue("noSuchSetting", json(1)), std::out_of_range);
}
