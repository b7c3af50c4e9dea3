/*
 * Drives the language loader against a temporary directory tree and a fake settings store, then
 * checks the resulting I18nState together with the text written to standard output and standard
 * error. A test writes language and plugin files below the fixture's folder, sets a value in the
 * settings and runs the loader inside capture. Table tests give every row its own store and state,
 * so one row cannot influence the next. Plugin texts are merged only into languages the state
 * already holds, so the default languages are loaded before any plugin.
 */
#include "i18n_fixture.h"

#include "i18n/loader.h"
#include "i18n/loader_default.h"
#include "i18n/loader_plugins.h"

#include <gtest/gtest.h>

using namespace vellumine::i18n;
using i18n_test::languageText;
using i18n_test::PagesText;
using i18n_test::writeFile;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Standard output and standard error of one call.
struct Output {
    // Progress lines, such as the folder and file being loaded.
    std::string out;
    // Lines that start with a level such as [INFO, [WARN or [ERROR. They are kept apart from the
    // progress text so that a test can demand silence here while progress is still printed.
    std::string log;
};

// Redirects both streams, runs the call and returns what it wrote. Googletest allows one open
// capture per stream, so calls to this helper must not be nested, and the call has to return
// normally because the two Get lines are what ends the captures.
template <class Call> Output capture(Call &&call)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Output output;
    output.out = testing::internal::GetCapturedStdout();
    output.log = testing::internal::GetCapturedStderr();
    return output;
}

// Puts the path in double quotes, the way the loader's messages show paths; nothing inside the
// path is escaped.
std::string q(const fs::path &path)
{
    return "\"" + path.string() + "\"";
}

// Googletest builds a new fixture object for each test, so each one gets its own folder, settings
// and state.
class I18nLoader : public testing::Test {
protected:
    // Sets the two base paths but creates neither folder, so a test that adds no files runs with
    // them missing.
    I18nLoader()
    {
        app.resourceDir = (dir.path() / "res").string();
        app.localDataDir = (dir.path() / "local").string();
        // The context holds a pointer to the member, so values a test puts into settings later are
        // seen by the next load.
        app.settings = &settings;
    }

    // Where the loader must look for language files, given resourceDir.
    fs::path locales() const { return dir.path() / "res" / "locales"; }
    // The plugin root the loader must derive from localDataDir when no pluginPath setting is
    // stored.
    fs::path pluginRoot() const { return dir.path() / "local" / "plugins"; }

    // File name and id are separate because the id inside the file decides where the language is
    // stored. The name follows from the id: enUS becomes "enUS name".
    void addLanguage(const std::string &file, const std::string &id)
    {
        writeFile(locales() / file, languageText(id, id + " name"));
    }
    // The bytes are written as given, so a test can plant malformed JSON or a file that is no JSON
    // at all.
    void addPluginFile(const std::string &plugin, const std::string &file, const std::string &bytes)
    {
        writeFile(pluginRoot() / plugin / "locales" / file, bytes);
    }

    // The lookup result is dereferenced without a check, so the language must already be loaded.
    json pluginsOf(const std::string &id) const { return state.language(id)->pages.plugins; }

    i18n_test::TempDir dir;
    i18n_test::FakeSettings settings;
    // Table tests copy this context and swap only the settings pointer, which keeps the folders
    // the same for each row.
    LoaderContext app;
    I18nState state;
};

// The object form of a plugin file: locale is stored under the key pluginId in the plugins section
// of the language id.
const std::string kZhPlugin = R"({"id":"zhCN","pluginId":"alpha","locale":{"menu":"菜单"}})";

} // namespace

// The exact texts "chinese" and "english" are translated and saved back, other texts are taken as
// they stand, and values that are no text become zhCN and are saved. "Chinese" stays current
// although nothing of that name is loaded, because load_default_languages does not apply the
// fallback to a loaded language that init_languages shows in later tests.
TEST_F(I18nLoader, SettlesTheLanguageSettingAndRewritesLegacyValues)
{
    const struct {
        const char *name;
        // Dereferenced for every row, so a row must always give a value here.
        std::optional<json> stored;
        std::string current;
        // No value means that the store must not be written at all.
        std::optional<json> written;
    } cases[] = {
        {"chinese", json("chinese"), "zhCN", json("zhCN")},
        {"english", json("english"), "enUS", json("enUS")},
        {"other case", json("Chinese"), "Chinese", std::nullopt},
        {"plain id", json("enUS"), "enUS", std::nullopt},
        {"number", json(1), "zhCN", json("zhCN")},
        {"boolean", json(true), "zhCN", json("zhCN")},
        {"null", json(nullptr), "zhCN", json("zhCN")},
        {"array", json::array(), "zhCN", json("zhCN")},
        {"object", json::object(), "zhCN", json("zhCN")},
    };
    for (const auto &testCase : cases) {
        i18n_test::FakeSettings store;
        store.values["languages"] = *testCase.stored;
        I18nState fresh;
        LoaderContext context = app;
        context.settings = &store;
        const Output output = capture([&] { load_default_languages(context, fresh); });
        EXPECT_EQ(fresh.current_locale(), testCase.current) << testCase.name;
        EXPECT_NE(output.out.find("用户语言配置: " + testCase.current + "\n"), std::string::npos) << testCase.name;
        if (testCase.written) {
            // Stops the test before writes[0] is read from an empty list.
            ASSERT_EQ(store.writes.size(), 1u) << testCase.name;
            EXPECT_EQ(store.writes[0], std::make_pair(std::string("languages"), *testCase.written)) << testCase.name;
        } else {
            EXPECT_TRUE(store.writes.empty()) << testCase.name;
        }
    }
}

// A failed save is logged but does not undo the translation: the state works with enUS while the
// store could not be updated.
TEST_F(I18nLoader, KeepsTheRewrittenIdWhenSavingFails)
{
    settings.values["languages"] = "english";
    // Makes the save fail with this text, which has to reappear at the end of the logged line.
    settings.saveError = "disk full";
    const Output output = capture([&] { load_default_languages(app, state); });
    EXPECT_EQ(state.current_locale(), "enUS");
    EXPECT_NE(output.log.find("[ERROR vellumine_lib::i18n::loader_default] 语言更新失败: disk full\n"), std::string::npos);
}

// Pins the order of a whole start: setting, default languages, custom languages, then plugins.
TEST_F(I18nLoader, PrintsEachStepOfAStartWithoutPlugins)
{
    settings.values["languages"] = "enUS";
    addLanguage("english.json", "enUS");
    const Output output = capture([&] { init_languages(app, state); });
    // The complete text is compared, so a missing, extra or reordered line fails. With a single
    // language file the result does not depend on the order in which a folder is listed.
    EXPECT_EQ(output.out, "正在获取用户设置的语言\n"
                          "用户语言配置: enUS\n"
                          "正在加载默认语言文件...\n"
                          "语言文件目录: " + q(locales()) + "\n"
                          "加载语言文件: " + q(locales() / "english.json") + "\n"
                          "默认语言文件加载完成\n"
                          "加载用户自定义语言文件\n"
                          "用户自定义语言文件加载完成\n"
                          "加载插件语言\n"
                          "插件文件所在目录: " + q(pluginRoot()) + "\n"
                          "插件语言加载完成\n");
    EXPECT_NE(output.log.find("[INFO vellumine_lib::i18n::loader] 系统语言初始化...\n"), std::string::npos);
    EXPECT_NE(output.log.find("[INFO vellumine_lib::i18n::loader] 语言初始化完成\n"), std::string::npos);
    EXPECT_EQ(state.current_locale(), "enUS");
}

TEST_F(I18nLoader, StoresLanguagesByTheirOwnIdAndSkipsWhatIsNoLanguage)
{
    addLanguage("first.txt", "zhCN");
    addLanguage("second", "enUS");
    writeFile(locales() / "notes.json", "not json");
    // The byte order mark in front of the opening brace makes the text unreadable, so frFR is not
    // stored.
    writeFile(locales() / "bom.json", "\xEF\xBB\xBF" + languageText("frFR"));
    // One missing section is enough to refuse the whole language; no partial record is kept.
    writeFile(locales() / "no-tray.json", languageText("deDE", "Deutsch", PagesText().remove("tray").text()));
    // A folder named like a language file must be passed over before the loading line is printed,
    // which the search for its name below relies on.
    fs::create_directories(locales() / "folder.json");

    const Output output = capture([&] { load_default_languages(app, state); });
    const auto all = state.all_languages();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(state.language("zhCN")->name, "zhCN name");
    EXPECT_EQ(state.language("enUS")->name, "enUS name");

    EXPECT_NE(output.log.find("[ERROR vellumine_lib::i18n::loader_default] 读取语言文件失败: expected value at line 1 column 1\n"),
              std::string::npos);
    // The column is left open because it depends on the length of the generated text.
    EXPECT_NE(output.log.find("读取语言文件失败: missing field `tray` at line 1 column "), std::string::npos);
    // A file that fails to read is still announced, so the progress text names the file that the
    // error line leaves out.
    EXPECT_NE(output.out.find("加载语言文件: " + q(locales() / "notes.json")), std::string::npos);
    EXPECT_EQ(output.out.find("folder.json"), std::string::npos);
    EXPECT_NE(output.out.find("默认语言文件加载完成\n"), std::string::npos);
}

// Both files carry the same id and the same name, so this checks the count alone and does not
// settle which file wins.
TEST_F(I18nLoader, KeepsOneRecordPerId)
{
    addLanguage("a.json", "enUS");
    addLanguage("b.json", "enUS");
    capture([&] { load_default_languages(app, state); });
    EXPECT_EQ(state.all_languages().size(), 1u);
}

// A missing language folder gives a warning and ends only the default language step; the plugin
// step and the closing log line still follow.
TEST_F(I18nLoader, GoesOnWithPluginsWhenTheLanguageFolderIsMissing)
{
    const Output output = capture([&] { init_languages(app, state); });
    EXPECT_NE(output.log.find("[WARN vellumine_lib::i18n::loader_default] 语言文件目录不存在: " + q(locales())),
              std::string::npos);
    EXPECT_EQ(output.out.find("默认语言文件加载完成"), std::string::npos);
    EXPECT_NE(output.out.find("插件语言加载完成\n"), std::string::npos);
    EXPECT_NE(output.log.find("语言初始化完成"), std::string::npos);
    EXPECT_TRUE(state.all_languages().empty());
}

// When the settings store cannot be opened, the start goes on with zhCN and the language files are
// loaded as usual.
TEST_F(I18nLoader, ReportsAnUnreadableSettingsStoreAndStillLoads)
{
    settings.failOpen = true;
    addLanguage("zh.json", "zhCN");
    const Output output = capture([&] { init_languages(app, state); });
    EXPECT_NE(output.out.find("未获取到用户设置语言，使用系统默认语言\n"), std::string::npos);
    EXPECT_EQ(state.current_locale(), "zhCN");
    EXPECT_TRUE(state.language("zhCN"));
}

// The current language falls back to zhCN when the setting names nothing that was loaded, so the
// interface is never blank; the setting itself stays as the user left it.
TEST_F(I18nLoader, FallsBackToZhCNWhenTheSettingNamesNoLoadedLanguage)
{
    addLanguage("zh.json", "zhCN");
    addLanguage("en.json", "enUS");
    // These include an id with no file and one that differs from enUS only in case; ids are
    // compared exactly, so neither finds a language.
    for (const char *stored : {"", "frFR", "enus"}) {
        i18n_test::FakeSettings store;
        store.values["languages"] = stored;
        I18nState fresh;
        LoaderContext context = app;
        context.settings = &store;
        const Output output = capture([&] { init_languages(context, fresh); });
        EXPECT_EQ(fresh.current_locale(), "zhCN") << stored;
        EXPECT_NE(output.out.find("用户语言配置: " + std::string(stored) + "\n"), std::string::npos) << stored;
        // The fallback changes only the state. This differs from the legacy values "chinese" and
        // "english", which are rewritten in the store.
        EXPECT_TRUE(store.writes.empty()) << stored;
        EXPECT_EQ(store.values["languages"], stored);
    }

    // Nothing loaded at all: zhCN too, with the built-in tray labels.
    fs::remove_all(locales());
    settings.values["languages"] = "enUS";
    capture([&] { init_languages(app, state); });
    EXPECT_EQ(state.current_locale(), "zhCN");
}

// A damaged default language file must not leave the pages without a language: the first language
// that loaded, in name order, takes its place; a loaded choice of the user's stays.
TEST_F(I18nLoader, FallsBackToALanguageThatLoadedWhenZhCNIsDamaged)
{
    // Keeping the first 40 characters cuts the record off before its closing brace, so reading it
    // must fail.
    writeFile(locales() / "zhCN.json", languageText("zhCN", "zhCN name").substr(0, 40));
    addLanguage("frFR.json", "frFR");
    addLanguage("enUS.json", "enUS");
    // enUS and frFR are the languages that load. The first three rows end up at the missing zhCN,
    // so enUS is taken because it sorts before frFR, although frFR.json was written first; in the
    // last row frFR is loaded and therefore kept.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"zhCN", "enUS"},
        {std::nullopt, "enUS"},
        {"chinese", "enUS"},
        {"frFR", "frFR"},
    };
    for (const auto &[stored, expected] : cases) {
        const std::string name = stored.value_or("(missing)");
        i18n_test::FakeSettings store;
        if (stored)
            store.values["languages"] = *stored;
        I18nState fresh;
        LoaderContext context = app;
        context.settings = &store;
        const Output output = capture([&] { init_languages(context, fresh); });
        EXPECT_NE(output.log.find("读取语言文件失败: "), std::string::npos) << name;
        EXPECT_FALSE(fresh.language("zhCN")) << name;
        EXPECT_EQ(fresh.current_locale(), expected) << name;
        EXPECT_EQ(fresh.language(fresh.current_locale())->id, expected) << name;
    }
}

// A stored pluginPath comes first, then the plugins folder below localDataDir, and with neither
// there is no root.
TEST_F(I18nLoader, FindsThePluginRoot)
{
    // Runs plugin_base_dir for one combination of setting, store failure and data folder. The text
    // goes out through the pointer because the return value is the root, where no value means that
    // none was found.
    const auto rootWith = [&](std::optional<json> pluginPath, bool failOpen, std::string localData, Output *output) {
        i18n_test::FakeSettings store;
        if (pluginPath)
            store.values["pluginPath"] = *pluginPath;
        store.failOpen = failOpen;
        LoaderContext context{app.resourceDir, std::move(localData), &store};
        std::optional<std::string> root;
        *output = capture([&] { root = plugin_base_dir(context); });
        return root;
    };
    Output output;
    // A stored text wins over localDataDir and comes back unchanged.
    EXPECT_EQ(rootWith(json("/opt/my plugins"), false, app.localDataDir, &output), "/opt/my plugins");
    EXPECT_EQ(rootWith(json(""), false, app.localDataDir, &output), "");
    EXPECT_EQ(rootWith(std::nullopt, false, app.localDataDir, &output), pluginRoot().string());
    // The store holds a path but cannot be opened, so the default root is used.
    EXPECT_EQ(rootWith(json("/x"), true, app.localDataDir, &output), pluginRoot().string());
    // Each call overwrites output, so this looks at the failed open alone: it is silent, whereas
    // the stored null below also leads to the default root but logs a warning.
    EXPECT_EQ(output.log, "");
    EXPECT_EQ(rootWith(json(nullptr), false, app.localDataDir, &output), pluginRoot().string());
    EXPECT_NE(output.log.find("[WARN vellumine_lib::i18n::loader_plugins] 插件路径获取失败\n"), std::string::npos);
    EXPECT_EQ(rootWith(std::nullopt, false, "", &output), std::nullopt);
    EXPECT_NE(output.log.find("[WARN vellumine_lib::i18n::loader_plugins] 获取不到语言文件: "), std::string::npos);
}

// Covers both file forms, the choice of files by their ending and the entries that must be passed
// over without stopping the rest.
TEST_F(I18nLoader, MergesThePluginFilesOfEveryPluginAtStart)
{
    addLanguage("zh.json", "zhCN");
    addLanguage("en.json", "enUS");
    addPluginFile("alpha", "zh.json", kZhPlugin);
    // The array form lists language id, plugin id and texts. The key comes from the file and not
    // from the folder, so these texts land under alpha-from-file instead of alpha.
    addPluginFile("alpha", "en.json", R"(["enUS","alpha-from-file",{"menu":"Menu"}])");
    // A name that is nothing but the ending still counts. The extension() of std::filesystem is
    // empty for such a name, so a check built on it would miss this file.
    addPluginFile("alpha", ".json", R"({"id":"enUS","pluginId":"dot","locale":null})");
    addPluginFile("alpha", "bad.json", R"({"id":"enUS","id":"enUS"})");
    // The ending is compared with case, so this valid record must not be merged.
    addPluginFile("alpha", "upper.JSON", R"({"id":"enUS","pluginId":"upper","locale":1})");
    addPluginFile("alpha", "notes.txt", "plain text");
    // The record itself is fine but frFR is not loaded; it is dropped without a log line, as the
    // last check confirms.
    addPluginFile("alpha", "no-language.json", R"({"id":"frFR","pluginId":"alpha","locale":{}})");
    fs::create_directories(pluginRoot() / "alpha" / "locales" / "folder.json");
    fs::create_directories(pluginRoot() / "beta");
    // A plain file in the root is announced like a plugin folder and then adds nothing.
    writeFile(pluginRoot() / "loose-file", "x");

    const Output output = capture([&] { init_languages(app, state); });
    EXPECT_EQ(pluginsOf("zhCN"), json({{"alpha", {{"menu", "菜单"}}}}));
    EXPECT_EQ(pluginsOf("enUS"), json({{"alpha-from-file", {{"menu", "Menu"}}}, {"dot", nullptr}}));

    const fs::path alphaLocales = pluginRoot() / "alpha" / "locales";
    // Each line is searched for by itself because the order in which a folder is listed is not
    // fixed.
    for (const std::string line : {"正在加载的插件目录: " + q(pluginRoot() / "alpha") + "\n",
                                   "插件语言文件位置: " + q(alphaLocales) + "\n",
                                   "正在加载插件语言文件: " + q(alphaLocales / "zh.json") + "\n",
                                   "正在加载插件语言文件: " + q(alphaLocales / ".json") + "\n",
                                   "正在加载的插件目录: " + q(pluginRoot() / "beta") + "\n",
                                   std::string("插件语言目录不存在: Some(\"beta\")\n"),
                                   "正在加载的插件目录: " + q(pluginRoot() / "loose-file") + "\n"})
        EXPECT_NE(output.out.find(line), std::string::npos) << line;
    for (const char *skipped : {"upper.JSON", "notes.txt", "folder.json"})
        EXPECT_EQ(output.out.find(skipped), std::string::npos) << skipped;
    // In bad.json the second id key fills columns 14 to 17, so the error is placed at column 18,
    // the colon after it.
    EXPECT_NE(output.log.find("[WARN vellumine_lib::i18n::loader_plugins] 解析插件语言文件失败: \"bad.json\", 错误: "
                              "duplicate field `id` at line 1 column 18\n"),
              std::string::npos);
    EXPECT_EQ(output.log.find("no-language.json"), std::string::npos);
}

TEST_F(I18nLoader, ReportsPluginFoldersThatCannotBeListed)
{
    addLanguage("zh.json", "zhCN");
    // With a file where the folder should be, listing fails with the system's own message.
    writeFile(pluginRoot() / "alpha" / "locales", "a file, not a folder");
    Output output = capture([&] { init_languages(app, state); });
    EXPECT_NE(output.log.find("[WARN vellumine_lib::i18n::loader_plugins] 无法读取插件语言目录: Not a directory\n"),
              std::string::npos);

    fs::remove_all(pluginRoot());
    writeFile(pluginRoot(), "the root is a file");
    output = capture([&] { load_all_plugin_languages(app, state); });
    EXPECT_NE(output.log.find("[WARN vellumine_lib::i18n::loader_plugins] 无法读取插件目录: Not a directory\n"),
              std::string::npos);
    // Loading a single plugin below the same broken root stays silent, while loading all plugins
    // warns, because only the latter has to list the root.
    output = capture([&] { load_plugin_language(app, state, "alpha"); });
    EXPECT_EQ(output.log, "");
    EXPECT_EQ(pluginsOf("zhCN"), json::object());
}

// Follows one plugin through a first load, a repeated load, a changed file and an id that has no
// folder.
TEST_F(I18nLoader, LoadsOnePluginById)
{
    addLanguage("zh.json", "zhCN");
    capture([&] { load_default_languages(app, state); });
    addPluginFile("alpha", "zh.json", kZhPlugin);

    const Output first = capture([&] { load_plugin_language(app, state, "alpha"); });
    const fs::path alphaLocales = pluginRoot() / "alpha" / "locales";
    EXPECT_EQ(first.out, "加载 alpha 插件语言\n"
                         "插件文件所在目录: " + q(pluginRoot()) + "\n"
                         "插件语言文件位置: " + q(alphaLocales) + "\n"
                         "正在加载插件语言文件: " + q(alphaLocales / "zh.json") + "\n"
                         "alpha 插件语言加载完成\n");
    // Loading again must leave the section equal to this copy, so a repeated load adds no
    // duplicates.
    const json once = pluginsOf("zhCN");
    capture([&] { load_plugin_language(app, state, "alpha"); });
    EXPECT_EQ(pluginsOf("zhCN"), once);
    EXPECT_EQ(once, json({{"alpha", {{"menu", "菜单"}}}}));

    // A changed file replaces the plugin's texts.
    addPluginFile("alpha", "zh.json", R"({"id":"zhCN","pluginId":"alpha","locale":{"menu":"新"}})");
    capture([&] { load_plugin_language(app, state, "alpha"); });
    EXPECT_EQ(pluginsOf("zhCN"), json({{"alpha", {{"menu", "新"}}}}));

    // An id without a folder is no error: the start, root and end lines appear, but no line about
    // a language folder.
    const Output missing = capture([&] { load_plugin_language(app, state, "gamma"); });
    EXPECT_EQ(missing.out, "加载 gamma 插件语言\n插件文件所在目录: " + q(pluginRoot()) + "\ngamma 插件语言加载完成\n");
}

// The id becomes part of a path, so it must name a direct child of the plugin root. Bait files
// carry the plugin id "evil", and any that is read would show up in the plugins section.
TEST_F(I18nLoader, RefusesPluginIdsThatReachOutsideThePluginRoot)
{
    addLanguage("zh.json", "zhCN");
    capture([&] { load_default_languages(app, state); });
    // Makes "inside/.." a path that really resolves, so it is the id check that has to stop it.
    fs::create_directories(pluginRoot() / "inside");
    // Language files that a path leaving the root would find: in the root's parent and beside it.
    writeFile(dir.path() / "local" / "locales" / "evil.json", R"({"id":"zhCN","pluginId":"evil","locale":"parent"})");
    writeFile(dir.path() / "local" / "outside" / "locales" / "evil.json",
              R"({"id":"zhCN","pluginId":"evil","locale":"outside"})");
    writeFile(pluginRoot() / "inside" / "locales" / "x.json", R"({"id":"zhCN","pluginId":"evil","locale":"inside"})");

    // ".." would reach the bait in the root's parent, "../outside" the one beside the root. The
    // length 4 keeps the zero byte and the x after it, which a plain literal would lose. The last
    // id is an absolute path, which replaces the root when joined to it with the path operator.
    for (const std::string id : {std::string(".."), std::string("."), std::string("../outside"), std::string("inside/.."),
                                 std::string("..\\outside"), std::string("c:"), std::string(""),
                                 std::string("..\0x", 4), std::string("/") + (dir.path() / "local" / "outside").string()}) {
        const Output output = capture([&] { load_plugin_language(app, state, id); });
        EXPECT_EQ(pluginsOf("zhCN"), json::object()) << id;
        // The missing location line shows that the id is refused before a folder is looked up.
        EXPECT_EQ(output.out.find("插件语言文件位置"), std::string::npos) << id;
    }
}
