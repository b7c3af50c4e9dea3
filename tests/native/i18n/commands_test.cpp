/*
 * Calls the locale commands through the command table and checks their answers, their printed and
 * logged lines and the tray callback. Languages are put into the state from JSON text, while
 * plugin labels are read from files in a temporary folder. The state starts with zhCN as its
 * current language even when that language is not loaded, and several tests build on this.
 */
#include "i18n_fixture.h"

#include "host/call_context.h"
#include "host/command_table.h"
#include "i18n/byte_source.h"
#include "i18n/commands.h"

#include <gtest/gtest.h>

using namespace vellumine::i18n;
using i18n_test::languageText;
using i18n_test::PagesText;
using nlohmann::json;

namespace {

// When ok is false, value holds the text of the exception.
struct Answer {
    bool ok = true;
    json value;
};

class I18nCommands : public testing::Test {
protected:
    I18nCommands()
    {
        app.resourceDir = (dir.path() / "res").string();
        app.localDataDir = (dir.path() / "local").string();
        app.settings = &settings;
        // Stands in for the rebuilding of the tray: it counts the calls and keeps the id of the
        // language that was left.
        registerLocaleCommands(table, state, app, [this](const std::string &previous) {
            ++trayBuilds;
            switchedFrom = previous;
        });
    }

    void addLanguage(const std::string &id, const std::string &name, PagesText pages = {})
    {
        // The name is escaped by dump, then loses its outer quotes because languageText adds its
        // own: Eng"lish becomes "Eng\"lish" and then Eng\"lish.
        const std::string quotedName = json(name).dump();
        const std::string text = languageText(id, quotedName.substr(1, quotedName.size() - 2), pages.text(), id + "-ui");
        TextByteSource source(text);
        JsonReader reader(source);
        state.put_language(id, LanguageConfig::deserialize(reader));
    }

    // Calls the command as the dispatcher does, and keeps what was printed and logged.
    Answer call(const std::string &name, const json &args = json::object())
    {
        const auto *command = table.find(name);
        // An ASSERT macro returns without a value and cannot be used in a function that returns an
        // Answer, so the null case is left by hand below.
        EXPECT_NE(command, nullptr) << name;
        if (!command)
            return {false, "not registered"};
        vellumine::host::CallContext context;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Answer answer;
        // The exception is caught here so that both captures are ended on either path; GoogleTest
        // allows one running capture per stream.
        try {
            answer.value = std::get<vellumine::host::CommandBody>(command->body)(args, context);
        } catch (const std::exception &error) {
            answer = {false, error.what()};
        }
        printed = testing::internal::GetCapturedStdout();
        logged = testing::internal::GetCapturedStderr();
        return answer;
    }

    // The commands are registered with the state and the context, so these are declared before the
    // table and outlive it.
    i18n_test::TempDir dir;
    i18n_test::FakeSettings settings;
    LoaderContext app;
    I18nState state;
    vellumine::host::CommandTable table;
    int trayBuilds = 0;
    std::string switchedFrom;
    std::string printed;
    std::string logged;
};

} // namespace

TEST_F(I18nCommands, ListsTheLoadedLanguages)
{
    Answer answer = call("get_locales");
    // The answer is a JSON text inside a string, not an array, so the list has to be parsed again
    // below.
    EXPECT_EQ(answer.value, "[]");

    addLanguage("zhCN", "简体中文");
    addLanguage("enUS", "Eng\"lish\\\t\n");
    answer = call("get_locales");
    ASSERT_TRUE(answer.ok);
    ASSERT_TRUE(answer.value.is_string());
    const json list = json::parse(answer.value.get<std::string>());
    ASSERT_EQ(list.size(), 2u);
    // Collected in a map so that the order of the languages does not matter.
    std::map<std::string, std::string> names;
    for (const auto &entry : list) {
        EXPECT_EQ(entry.size(), 2u);
        names[entry.at("id")] = entry.at("name");
    }
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"zhCN", "简体中文"}, {"enUS", "Eng\"lish\\\t\n"}}));
    // Neither name contains a space, so one found here would come from formatting.
    EXPECT_EQ(answer.value.get<std::string>().find(' '), std::string::npos);
}

TEST_F(I18nCommands, AnswersOneSectionOfTheCurrentLanguage)
{
    addLanguage("zhCN", "中文",
                PagesText()
                    .set("list", R"({"title":"剪贴板","contextMenu":{"edit":"编辑"},"B":1})")
                    .set("tags", "null")
                    .set("about", R"("just text")"));
    Answer answer = call("get_page_locale", {{"page", "list"}});
    ASSERT_TRUE(answer.ok) << answer.value;
    // The keys come back sorted by bytes, capitals first: B, contextMenu, title.
    EXPECT_EQ(answer.value, R"({"B":1,"contextMenu":{"edit":"编辑"},"title":"剪贴板"})");
    EXPECT_NE(logged.find("[INFO vellumine_lib::i18n::commands] 获取 list 页面语言\n"), std::string::npos);

    // A section that is null is present and answers the text "null"; it is not treated as a
    // missing page.
    EXPECT_EQ(call("get_page_locale", {{"page", "tags"}}).value, "null");
    EXPECT_EQ(call("get_page_locale", {{"page", "about"}}).value, "\"just text\"");

    // The tray section exists in the language but is not offered as a page, and page names are
    // case-sensitive.
    for (const char *page : {"tray", "Settings", "nope", ""}) {
        answer = call("get_page_locale", {{"page", page}});
        EXPECT_FALSE(answer.ok) << page;
        EXPECT_EQ(answer.value, "页面 '" + std::string(page) + "' 不存在");
    }
}

TEST_F(I18nCommands, RefusesPagesWhileTheCurrentLanguageIsNotLoaded)
{
    addLanguage("enUS", "English");
    // The language is looked up before the page, so an existing and an unknown page fail alike.
    // The log line is written even though the call fails.
    for (const char *page : {"settings", "nope"}) {
        const Answer answer = call("get_page_locale", {{"page", page}});
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "语言配置不存在");
        EXPECT_NE(logged.find("获取 " + std::string(page) + " 页面语言"), std::string::npos);
    }
    EXPECT_EQ(call("get_current_locale").value, "语言配置不存在");
    EXPECT_EQ(call("get_ui_locale").value, "zhCN");

    const Answer missing = call("get_page_locale", json::object());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value,
              "invalid args `page` for command `get_page_locale`: command get_page_locale missing required key page");
}

TEST_F(I18nCommands, SwitchesTheLanguageAndRebuildsTheTray)
{
    addLanguage("zhCN", "中文");
    addLanguage("enUS", "English");
    EXPECT_EQ(call("get_ui_locale").value, "zhCN-ui");

    Answer answer = call("update_current_locale", {{"locale", "enUS"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_EQ(printed, "重新加载托盘菜单\n");
    EXPECT_EQ(trayBuilds, 1);
    // The callback gets the language before the switch, while the state already holds the new one
    // once the command returns.
    EXPECT_EQ(switchedFrom, "zhCN");
    EXPECT_EQ(state.current_locale(), "enUS");
    EXPECT_EQ(call("get_ui_locale").value, "enUS-ui");

    // Any id is taken, loaded or not.
    answer = call("update_current_locale", {{"locale", "frFR"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(trayBuilds, 2);
    EXPECT_EQ(switchedFrom, "enUS");
    // With no language loaded for frFR the answer is the fixed zhCN, not the id that was asked
    // for.
    EXPECT_EQ(call("get_ui_locale").value, "zhCN");
    EXPECT_EQ(call("get_page_locale", {{"page", "list"}}).value, "语言配置不存在");
}

TEST_F(I18nCommands, AnswersTheCurrentLanguageAsAnObject)
{
    addLanguage("zhCN", "中文", PagesText().set("list", R"({"b":1,"a":2})"));
    const std::string text = get_current_locale(state);
    // Finding the text at position 0 means the answer starts with it. The sections keep their
    // fixed order, whereas the keys inside a section are sorted, so b and a change places.
    EXPECT_EQ(text.rfind(R"({"id":"zhCN","name":"中文","uiLocale":"zhCN-ui","pages":{"settings":{},"themeEditor":{},"list":{"a":2,"b":1},)", 0),
              0u);
    const Answer answer = call("get_current_locale");
    ASSERT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_object());
    // The command gives the parsed object where the function gives text; comparing parsed values
    // leaves key order out.
    EXPECT_EQ(answer.value, json::parse(text));
}

TEST_F(I18nCommands, LoadsAPluginsLabelsOnRequest)
{
    addLanguage("zhCN", "中文");
    // The language id inside the file, zhCN, ties the labels to the loaded language; the file
    // itself is named zh.json.
    i18n_test::writeFile(dir.path() / "local" / "plugins" / "alpha" / "locales" / "zh.json",
                         R"({"id":"zhCN","pluginId":"alpha","locale":{"title":"阿尔法"}})");
    Answer answer = call("load_plugin_locales", {{"pluginId", "alpha"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
    // Only the start is compared, as more lines may follow.
    EXPECT_EQ(printed.rfind("加载插件语言: alpha\n加载 alpha 插件语言\n", 0), 0u);
    EXPECT_EQ(call("get_page_locale", {{"page", "plugins"}}).value, R"({"alpha":{"title":"阿尔法"}})");

    // An id that names no plugin folder is no error to the caller: the command answers null just
    // as after a load.
    answer = call("load_plugin_locales", {{"pluginId", "../alpha"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
}

// The files lie in the user's plugin folder, maybe on a mount that stops answering: the read runs
// off the GUI thread, on the lane of calls that read a user's path, as a look at the plugin's folder
// (the plugin folder itself for an id that names none), which waits with the other work for its
// mount.
TEST_F(I18nCommands, ReadsAPluginsLabelsOffTheGuiThread)
{
    const auto *command = table.find("load_plugin_locales");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->runOn, vellumine::host::RunOn::Task);
    EXPECT_EQ(command->lane, vellumine::host::CommandLane::Paths);
    EXPECT_EQ(command->paths.effect, vellumine::host::PathEffect::Looks);
    ASSERT_TRUE(command->paths.pathsOf);
    const std::string plugins = (dir.path() / "local" / "plugins").string();
    using Paths = std::vector<std::string>;
    EXPECT_EQ(command->paths.pathsOf({{"pluginId", "alpha"}}, {}), Paths{plugins + "/alpha"});
    EXPECT_EQ(command->paths.pathsOf({{"pluginId", "../alpha"}}, {}), Paths{plugins});
    // Set after the commands were registered, so the folder must be worked out at each call and
    // not kept from the start.
    settings.values["pluginPath"] = "/mnt/share/plugins";
    EXPECT_EQ(command->paths.pathsOf({{"pluginId", "alpha"}}, {}), Paths{"/mnt/share/plugins/alpha"});
}
