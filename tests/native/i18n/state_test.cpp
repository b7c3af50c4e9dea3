/*
 * Checks I18nState by itself, with records parsed from generated text instead of files.
 * put_language stores a record under a key, set_current_locale chooses the key whose labels
 * tray_labels returns, and add_plugin_language merges texts into a stored record. When the current
 * locale has no record, the tray labels come from a built-in set.
 */
#include "i18n_fixture.h"

#include "i18n/byte_source.h"
#include "i18n/state.h"

#include <gtest/gtest.h>

using namespace vellumine::i18n;
using i18n_test::languageText;
using i18n_test::PagesText;
using nlohmann::json;

namespace {

// The plugins argument is raw JSON, so a test can also give that section a value that is no
// object.
LanguageConfig language(const std::string &id, const std::string &plugins = "{}", const std::string &trayLabel = "Settings")
{
    const std::string text =
        languageText(id, id + " name", PagesText().set("plugins", plugins).set("tray", PagesText::trayText(trayLabel)).text());
    TextByteSource source(text);
    JsonReader reader(source);
    return LanguageConfig::deserialize(reader);
}

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t countOf(const std::string &haystack, const std::string &needle)
{
    std::size_t count = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

const Tray kBuiltIn{"设置", "检查更新", "关于", "重启", "退出", "剪贴板监听"};

} // namespace

TEST(I18nState, StartsWithZhCNAndTheBuiltInTrayLabels)
{
    I18nState state;
    EXPECT_EQ(state.current_locale(), "zhCN");
    EXPECT_TRUE(state.all_languages().empty());
    EXPECT_FALSE(state.language("zhCN"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(state.tray_labels(), kBuiltIn);
    EXPECT_EQ(state.tray_labels(), kBuiltIn);
    const std::string log = testing::internal::GetCapturedStderr();
    // Two calls give two lines, so the fallback is logged on every call.
    EXPECT_EQ(countOf(log, "[INFO vellumine_lib::i18n::state] 使用默认托盘语言配置\n"), 2u);
}

TEST(I18nState, StoresLanguagesByExactKeyAndHandsOutCopies)
{
    I18nState state;
    state.put_language("enUS", language("enUS", "{}", "First"));
    state.put_language("enUS", language("enUS", "{}", "Second"));
    ASSERT_EQ(state.all_languages().size(), 1u);
    EXPECT_EQ(state.language("enUS")->pages.tray.settings, "Second");
    EXPECT_FALSE(state.language("enus"));
    EXPECT_FALSE(state.language(""));

    // Changes to this copy must not reach the stored record.
    auto copy = *state.language("enUS");
    copy.pages.plugins["mine"] = "changed";
    auto all = state.all_languages();
    // Merged after the snapshot was taken, so the snapshot must still show an empty plugins
    // object.
    state.add_plugin_language({"enUS", "later", "merged"});
    EXPECT_EQ(state.language("enUS")->pages.plugins, json({{"later", "merged"}}));
    EXPECT_EQ(all.at("enUS").pages.plugins, json::object());
}

TEST(I18nState, FollowsTheCurrentLocaleForTrayLabels)
{
    I18nState state;
    state.put_language("zhCN", language("zhCN", "{}", "设置!"));
    state.put_language("enUS", language("enUS", "{}", "Settings!"));
    state.set_current_locale("enUS");
    EXPECT_EQ(state.tray_labels().settings, "Settings!");
    state.set_current_locale("zhCN");
    EXPECT_EQ(state.tray_labels().settings, "设置!");

    testing::internal::CaptureStderr();
    // The state accepts a locale that is not loaded and reports it back; only the labels fall
    // back.
    for (const char *unloaded : {"frFR", ""}) {
        state.set_current_locale(unloaded);
        EXPECT_EQ(state.current_locale(), unloaded);
        EXPECT_EQ(state.tray_labels(), kBuiltIn);
    }
    testing::internal::GetCapturedStderr();
}

// The target is found by its key in the state, not by the id in the record: "copy" also has the id
// zhCN but stays untouched.
TEST(I18nState, MergesPluginLabelsIntoTheLanguageTheyName)
{
    I18nState state;
    state.put_language("zhCN", language("zhCN", R"({"m":{"old":"x"}})"));
    state.put_language("enUS", language("enUS"));
    // A second record with the id "zhCN" under another key, whose plugins section is no object.
    state.put_language("copy", language("zhCN", "null"));

    testing::internal::CaptureStderr();
    state.add_plugin_language({"zhCN", "z", {{"label", "一"}}});
    state.add_plugin_language({"zhCN", "a", "text"});
    state.add_plugin_language({"zhCN", "m", json::array({1, 2})});
    // Replaces the first value stored for z.
    state.add_plugin_language({"zhCN", "z", {{"label", "二"}}});
    // Neither this id nor the one in other case is loaded; both are dropped silently and create no
    // record.
    state.add_plugin_language({"frFR", "z", {{"label", "x"}}});
    state.add_plugin_language({"ZHCN", "z", nullptr});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const auto zh = *state.language("zhCN");
    // The old object under m is replaced as a whole by the array. The library's default object
    // type sorts its keys, so the order of the calls does not show.
    EXPECT_EQ(zh.pages.plugins.dump(), R"({"a":"text","m":[1,2],"z":{"label":"二"}})");
    EXPECT_EQ(state.language("copy")->pages.plugins, nullptr);
    EXPECT_EQ(state.language("enUS")->pages.plugins, json::object());
    EXPECT_EQ(state.all_languages().size(), 3u);
}
