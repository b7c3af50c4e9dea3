/*
 * Finds the plugin root and merges the plugins' language files into the shared I18nState.
 * load_all_plugin_languages walks the entries of the root, load_plugin_language picks one by its
 * id, and both go through load_plugin_locale_dir, which hands the entries of locales/ to
 * loadPluginLanguageFile. Problems end in a warning or are passed over, so a file that cannot be
 * parsed costs only its own labels.
 */
#include "i18n/loader_plugins.h"

#include "i18n/output.h"
#include "i18n/quoted.h"
#include "i18n/settings_access.h"
#include "utils/plugin_folder.h"

#include <exception>
#include <system_error>

namespace vellumine::i18n {

namespace fs = std::filesystem;

namespace {

void warn(const std::string &message)
{
    writeLog(LogLevel::Warn, kLoaderPluginsTarget, message);
}

// Gives nothing for a path that ends in a slash or in "..": "/p/foo" gives "foo", while "/p/foo/"
// has an empty filename and gives nothing.
std::optional<std::string> lastComponent(const fs::path &path)
{
    const fs::path name = path.filename();
    if (name.empty() || name == "..")
        return std::nullopt;
    return name.string();
}

void loadPluginLanguageFile(I18nState &state, const fs::path &path, const std::optional<std::string> &pluginName)
{
    std::error_code kindError;
    if (!fs::is_regular_file(path, kindError))
        return;
    const std::string name = path.filename().string();
    // The ending is matched in exact case: "de.json" passes, "de.JSON" is skipped without a line.
    if (name.size() < 5 || !name.ends_with(".json"))
        return;
    printProgress("正在加载插件语言文件: " + quotedForm(path.string()) + "\n");

    std::string openError;
    auto file = LanguageFile::open(path.string(), openError);
    if (!file) {
        warn("无法打开插件语言文件: " + quotedOptionalName(pluginName) + ", " + quotedForm(name));
        return;
    }
    try {
        // Reading and merging share one try, so a failure in either becomes a warning about this
        // file and the caller's walk goes on.
        state.add_plugin_language(read_plugin_language(std::move(*file)));
    } catch (const std::exception &failure) {
        warn("解析插件语言文件失败: " + quotedForm(name) + ", 错误: " + failure.what());
    }
}

// The plugin root; REPORT: says in the log why it is not the one stored.
std::optional<std::string> pluginRoot(const LoaderContext &app, bool report)
{
    if (app.settings) {
        std::optional<nlohmann::json> stored;
        try {
            stored = app.settings->get("pluginPath");
        } catch (const std::exception &) {
            // A store that cannot be opened falls back without a word.
        }
        if (stored) {
            if (stored->is_string())
                return stored->get<std::string>(); // as stored: it names the plugins folder itself
            // The warning does not end the search: the local-data folder is still tried below.
            if (report)
                warn("插件路径获取失败");
        }
    }
    if (app.localDataDir.empty()) {
        if (report)
            warn("获取不到语言文件: the local data folder is not known");
        return std::nullopt;
    }
    return (fs::path(app.localDataDir) / "plugins").string();
}

} // namespace

std::optional<std::string> plugin_base_dir(const LoaderContext &app)
{
    return pluginRoot(app, true);
}

std::optional<std::string> plugin_labels_folder(const LoaderContext &app, const std::string &pluginId)
{
    const auto root = pluginRoot(app, false);
    // With root "/data/plugins", id "clock" leads to "/data/plugins/clock"; a missing root is
    // passed on as nothing by this same return.
    if (!root || !utils::isPlainFolderName(pluginId))
        return root;
    return (fs::path(*root) / pluginId).string();
}

void load_plugin_locale_dir(I18nState &state, const fs::path &pluginDir)
{
    std::error_code failure;
    // load_all_plugin_languages passes in each entry of the root, so loose files arrive here too
    // and are left without a line.
    if (!fs::is_directory(pluginDir, failure))
        return;
    const fs::path localesDir = pluginDir / "locales";
    if (!fs::exists(localesDir, failure)) {
        printProgress("插件语言目录不存在: " + quotedOptionalName(lastComponent(pluginDir)) + "\n");
        return;
    }
    printProgress("插件语言文件位置: " + quotedForm(localesDir.string()) + "\n");

    fs::directory_iterator entry(localesDir, failure);
    if (failure) {
        warn("无法读取插件语言目录: " + failure.message());
        return;
    }
    const auto pluginName = lastComponent(pluginDir);
    for (const fs::directory_iterator end; entry != end;) {
        loadPluginLanguageFile(state, entry->path(), pluginName);
        // A failed step is reported through failure instead of thrown; the rest of this plugin's
        // files are left out, but the walk over the other plugins goes on.
        entry.increment(failure);
        if (failure) {
            warn("无效的插件语言目录: " + failure.message());
            break;
        }
    }
}

void load_all_plugin_languages(const LoaderContext &app, I18nState &state)
{
    printProgress("加载插件语言\n");
    if (const auto root = plugin_base_dir(app)) {
        printProgress("插件文件所在目录: " + quotedForm(*root) + "\n");
        std::error_code failure;
        // A root that does not exist is no cause for a warning: nothing is loaded and the closing
        // line still follows.
        if (fs::exists(*root, failure)) {
            fs::directory_iterator entry(*root, failure);
            if (failure) {
                warn("无法读取插件目录: " + failure.message());
            } else {
                for (const fs::directory_iterator end; entry != end;) {
                    const fs::path pluginDir = entry->path();
                    printProgress("正在加载的插件目录: " + quotedForm(pluginDir.string()) + "\n");
                    load_plugin_locale_dir(state, pluginDir);
                    entry.increment(failure);
                    if (failure) {
                        warn("无效的插件目录: " + failure.message());
                        break;
                    }
                }
            }
        }
    }
    printProgress("插件语言加载完成\n");
}

void load_plugin_language(const LoaderContext &app, I18nState &state, const std::string &pluginId)
{
    printProgress("加载 " + pluginId + " 插件语言\n");
    if (const auto root = plugin_base_dir(app)) {
        printProgress("插件文件所在目录: " + quotedForm(*root) + "\n");
        std::error_code failure;
        // The id is joined to the root only once it is accepted as a plain folder name; otherwise
        // nothing is loaded, and the closing line is printed all the same.
        if (fs::exists(*root, failure) && utils::isPlainFolderName(pluginId))
            load_plugin_locale_dir(state, fs::path(*root) / pluginId);
    }
    printProgress(pluginId + " 插件语言加载完成\n");
}

} // namespace vellumine::i18n
