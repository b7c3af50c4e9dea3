/*
 * Sets the current language from the stored setting, then loads the language files of the resource
 * folder. load_default_languages settles the id first and then walks locales/, handing each entry
 * to loadLanguageFile, which puts the parsed record into the shared I18nState. Failures are dealt
 * with where they happen, so one damaged file does not keep the others from loading.
 */
#include "i18n/loader_default.h"

#include "i18n/output.h"
#include "i18n/quoted.h"
#include "i18n/settings_access.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace vellumine::i18n {

namespace fs = std::filesystem;

namespace {

constexpr const char *kLanguagesKey = "languages";

void error(const std::string &message)
{
    writeLog(LogLevel::Error, kLoaderDefaultTarget, message);
}

// Leaves the current locale untouched when no setting can be had; otherwise sets it without
// checking that such a language is loaded, since the files are read afterwards.
void applyLanguageSetting(const LoaderContext &app, I18nState &state)
{
    std::optional<nlohmann::json> stored;
    bool readable = app.settings != nullptr;
    if (readable) {
        try {
            stored = app.settings->get(kLanguagesKey);
        } catch (const std::exception &) {
            readable = false; // the store's own error is not reported here
        }
    }
    if (!readable || !stored) {
        printProgress("未获取到用户设置语言，使用系统默认语言\n");
        return;
    }

    // A value that is no text counts as the oldest setting, "chinese".
    std::string id = stored->is_string() ? stored->get<std::string>() : std::string("chinese");
    // "chinese" becomes "zhCN" and "english" becomes "enUS"; an id such as "frFR" gives null here
    // and is used as stored.
    const char *rewritten = id == "chinese" ? "zhCN" : id == "english" ? "enUS" : nullptr;
    if (rewritten) {
        id = rewritten;
        try {
            // A failed write is only logged; the rewritten id still becomes current below.
            app.settings->set(kLanguagesKey, id);
        } catch (const std::exception &failure) {
            error(std::string("语言更新失败: ") + failure.what());
        }
    }
    printProgress("用户语言配置: " + id + "\n");
    state.set_current_locale(std::move(id));
}

void loadLanguageFile(const fs::path &path, I18nState &state)
{
    std::error_code kindError;
    if (!fs::is_regular_file(path, kindError))
        return; // folders and entries of unknown kind are passed over without a line
    printProgress("加载语言文件: " + quotedForm(path.string()) + "\n");

    std::string openError;
    auto file = LanguageFile::open(path.string(), openError);
    if (!file) {
        error("打开语言文件失败: " + openError);
        return;
    }
    try {
        LanguageConfig config = read_language_config(std::move(*file));
        // Copied out before the call, because config itself is moved away in it.
        std::string id = config.id; // the file's name plays no part
        state.put_language(std::move(id), std::move(config));
    } catch (const std::exception &failure) {
        error(std::string("读取语言文件失败: ") + failure.what());
    }
}

} // namespace

void load_default_languages(const LoaderContext &app, I18nState &state)
{
    applyLanguageSetting(app, state);

    printProgress("正在加载默认语言文件...\n");
    if (app.resourceDir.empty()) {
        error("获取不到语言文件: the resource folder is not known");
        return;
    }
    const fs::path folder = fs::path(app.resourceDir) / "locales";
    printProgress("语言文件目录: " + quotedForm(folder.string()) + "\n");

    std::error_code failure;
    // exists gives false on an error too, so a folder that cannot be examined ends here as well.
    if (!fs::exists(folder, failure)) {
        writeLog(LogLevel::Warn, kLoaderDefaultTarget, "语言文件目录不存在: " + quotedForm(folder.string()));
        return;
    }
    fs::directory_iterator entry(folder, failure);
    if (failure) {
        error("读取语言文件目录失败: " + failure.message());
    } else {
        for (const fs::directory_iterator end; entry != end;) {
            loadLanguageFile(entry->path(), state);
            // This form reports a failed step through failure instead of throwing; the walk ends
            // there and the languages already stored stay.
            entry.increment(failure);
            if (failure) {
                error("Invalid entry: " + failure.message());
                break;
            }
        }
    }
    printProgress("默认语言文件加载完成\n");
}

} // namespace vellumine::i18n
