#include "lib/store_settings_access.h"

#include "host/services/store_service.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

using nlohmann::json;

// The language code reads settings.json as the pages do; a missing key stays missing, so that its
// own first-start line is written.
TEST(StoreSettingsAccess, ReadsTheLanguageAsThePagesDo)
{
    vellumine::test::TempFolder folder;
    folder.write("settings.json", R"({"languages": 5, "pluginPath": {"x": 1}, "empty": null})");
    vellumine::host::StoreService stores(folder.path());
    vellumine::lib::StoreSettingsAccess settings(stores);
    EXPECT_EQ(settings.get("languages"), json("zhCN"));
    EXPECT_EQ(settings.get("pluginPath"), json(""));
    stores.open("settings.json")->set("languages", nullptr);
    EXPECT_EQ(settings.get("languages"), std::nullopt);
    stores.open("settings.json")->remove("languages");
    EXPECT_EQ(settings.get("languages"), std::nullopt);
    settings.set("languages", "enUS");
    EXPECT_EQ(settings.get("languages"), json("enUS"));
    EXPECT_EQ(json::parse(folder.read("settings.json"))["languages"], "enUS");
}
