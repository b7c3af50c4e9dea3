/*
 * Feeds stored settings through the program's own setting lookup into mainWindowOptions and checks
 * the window options that come out. Each row gives the settings and the values which depend on
 * them; the label, visibility, transparency and size limits are the same for all rows.
 */
#include "windows/builder.h"

#include "host/services/setting_value.h"

#include <gtest/gtest.h>

using namespace vellumine;
using nlohmann::json;

TEST(MainWindowOptions, SettingsAsTheSettingsWindowShowsThem)
{
    // Auto hide forces the window on top even where alwaysOnTop is stored as false. Sizes are
    // rounded and limited: 500.5 gives 501, and 5000 by 5000 gives 800 by 1000, while a width of 0
    // falls back to 350. An unreadable store differs from an empty one by also skipping the
    // taskbar.
    const struct {
        const char *name;
        json settings; // null: the store cannot be opened
        bool skipTaskbar, alwaysOnTop;
        double width, height;
    } cases[] = {
        {"first start: on top as the settings show it", json::object(), false, true, 350, 550},
        {"auto hide", {{"autoHideWindow", true}, {"alwaysOnTop", false}}, true, true, 350, 550},
        {"on top only", {{"autoHideWindow", false}, {"alwaysOnTop", true}}, false, true, 350, 550},
        {"on top off", {{"autoHideWindow", false}, {"alwaysOnTop", false}}, false, false, 350, 550},
        // A value of another type reads as a missing one.
        {"text is not a boolean", {{"autoHideWindow", "true"}, {"alwaysOnTop", "false"}}, false, true, 350, 550},
        {"number is not a boolean", {{"autoHideWindow", 1}, {"alwaysOnTop", 0}}, false, true, 350, 550},
        {"stored size", {{"windowWidth", 500}, {"windowHeight", 700}}, false, true, 500, 700},
        {"fractional width", {{"windowWidth", 500.5}}, false, true, 501, 550},
        // A number written as text reads as that number, as the settings window reads it.
        {"number as text", {{"windowWidth", "500"}, {"windowHeight", " 7e2 "}}, false, true, 500, 700},
        {"text that is no number", {{"windowWidth", "wide"}, {"windowHeight", "500px"}}, false, true, 350, 550},
        {"zero width", {{"windowWidth", 0}}, false, true, 350, 550},
        {"too large", {{"windowWidth", 5000}, {"windowHeight", 5000}}, false, true, 800, 1000},
        {"store unreadable", nullptr, true, true, 350, 550},
    };
    for (const auto &c : cases) {
        const auto options = windows::mainWindowOptions([&](const std::string &key) {
            if (c.settings.is_null())
                throw std::runtime_error("unreadable");
            // The settings are const here, and operator[] on a const json needs an existing key,
            // so contains is asked first.
            return host::settingValue(key, c.settings.contains(key) ? std::optional<json>(c.settings[key]) : std::nullopt);
        });
        EXPECT_EQ(options.skipTaskbar, c.skipTaskbar) << c.name;
        EXPECT_EQ(options.alwaysOnTop, c.alwaysOnTop) << c.name;
        EXPECT_EQ(options.width, c.width) << c.name;
        EXPECT_EQ(options.height, c.height) << c.name;
        EXPECT_EQ(options.label, QStringLiteral("list"));
        EXPECT_FALSE(options.visible);
        EXPECT_TRUE(options.transparent);
        EXPECT_EQ(options.minWidth, 350);
        EXPECT_EQ(options.maxHeight, 1000);
    }
}
