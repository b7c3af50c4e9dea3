/*
 * Checks which title a window gets when the interface changes language. Two small language
 * configurations are parsed from JSON text in memory, and titleAfterSwitch is then asked about a
 * table of window labels and current titles. It answers a new title only when the current one
 * equals the old language's title for the section the label names; otherwise it answers an empty
 * optional.
 */
#include "i18n_fixture.h"

#include "i18n/byte_source.h"
#include "i18n/window_titles.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vellumine::i18n;
using i18n_test::languageText;
using i18n_test::PagesText;

namespace {

// The text, the source and the reader are named locals, so each one is still alive while
// deserialize draws on it.
LanguageConfig language(const std::string &id, const PagesText &pages)
{
    const std::string text = languageText(id, id, pages.text());
    TextByteSource source(text);
    JsonReader reader(source);
    return LanguageConfig::deserialize(reader);
}

} // namespace

TEST(WindowTitles, FollowTheLanguageWhereTheyAreTheirSectionsTitle)
{
    const LanguageConfig chinese = language("zhCN", PagesText()
                                                        .set("settings", R"({"title":"设置"})")
                                                        .set("list", R"({"title":"剪贴板列表"})")
                                                        .set("pluginView", R"({"title":"插件预览"})")
                                                        .set("tags", R"({"title":"标签管理"})")
                                                        .set("about", R"({"title":7})"));
    // Here tags has a name but no title, while about has a proper title but a number on the
    // Chinese side, so each of those two rows lacks a usable title in just one language.
    const LanguageConfig english = language("enUS", PagesText()
                                                        .set("settings", R"({"title":"Settings"})")
                                                        .set("list", R"({"title":"Clipboard"})")
                                                        .set("pluginView", R"({"title":"Plugin"})")
                                                        .set("tags", R"({"name":"Tags"})")
                                                        .set("about", R"({"title":"About"})"));
    struct Case {
        const char *name;
        std::string label;
        std::string title;
        std::optional<std::string> after;
    };
    // In the first row 设置 is the Chinese title of settings, so the answer is Settings. Vellumine
    // is not the Chinese list title, so that window keeps the title it has.
    const Case cases[] = {
        {"an opened window", "settings", "设置", "Settings"},
        {"a plugin window titled by its section", "pluginView", "插件预览", "Plugin"},
        {"the main window's own title", "list", "Vellumine", std::nullopt},
        {"a plugin's own title", "pluginView", "Sample tool", std::nullopt},
        {"no title in the new language", "tags", "标签管理", std::nullopt},
        {"a section title that is no text", "about", "7", std::nullopt},
        {"a label that names no section", "nowhere", "设置", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titleAfterSwitch(c.label, c.title, &chinese, &english), c.after) << c.name;
    EXPECT_EQ(titleAfterSwitch("settings", "设置", nullptr, &english), std::nullopt) << "the old language not loaded";
    EXPECT_EQ(titleAfterSwitch("settings", "设置", &chinese, nullptr), std::nullopt) << "the new language not loaded";
}
