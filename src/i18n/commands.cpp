/*
 * Answers the locale commands from the shared I18nState and registers them in the command table.
 * The answers are plain functions; the registered lambdas take the arguments out of the call and
 * wrap the result as JSON. Five commands run on the UI thread, while loading a plugin's languages
 * is a path command. The lambdas hold the state by reference and their own copies of the loader
 * context.
 */
#include "i18n/commands.h"

#include "host/call_context.h"
#include "host/command_args.h"
#include "host/command_error.h"
#include "i18n/json_writer.h"
#include "i18n/loader_plugins.h"
#include "i18n/output.h"

namespace vellumine::i18n {

namespace {

constexpr const char *kMissingLanguage = "语言配置不存在";

// Gives the caller its own LanguageConfig, or throws when the current locale names a language that
// is not loaded.
LanguageConfig currentLanguage(const I18nState &state)
{
    auto config = state.language(state.current_locale());
    if (!config)
        throw host::CommandError(kMissingLanguage);
    return std::move(*config);
}

} // namespace

std::string get_locales(const I18nState &state)
{
    std::string text;
    serialize_locale_list(collect_locale_list(state.all_languages()), text);
    return text;
}

// Does not go through currentLanguage(), because a language that is not loaded must give the
// default locale here and not an error.
std::string get_ui_locale(const I18nState &state)
{
    const auto config = state.language(state.current_locale());
    return config ? config->uiLocale : std::string(I18nState::kDefaultLocale);
}

std::string get_page_locale(const I18nState &state, const std::string &page)
{
    writeLog(LogLevel::Info, kCommandsTarget, "获取 " + page + " 页面语言");
    // Looked up before the page, so with no language loaded the page hears of that and not of an
    // unknown section. The config stays in a local because the section pointer below is obtained
    // from it.
    const LanguageConfig config = currentLanguage(state);
    const nlohmann::json *section = config.pages.section(page);
    if (!section)
        throw host::CommandError("页面 '" + page + "' 不存在");
    std::string text;
    writeJsonValue(text, *section);
    return text;
}

std::string get_current_locale(const I18nState &state)
{
    std::string text;
    currentLanguage(state).serialize(text);
    return text;
}

void load_plugin_locales(const LoaderContext &app, I18nState &state, const std::string &pluginId)
{
    printProgress("加载插件语言: " + pluginId + "\n");
    load_plugin_language(app, state, pluginId);
}

void update_current_locale(I18nState &state, const std::string &locale, const LanguageSwitched &switched)
{
    // Copied before the switch, as the callback needs the locale that was current until now.
    // Nothing here compares the two, so choosing the same locale again still calls back.
    const std::string previous = state.current_locale();
    state.set_current_locale(locale);
    printProgress("重新加载托盘菜单\n");
    if (switched)
        switched(previous);
}

void registerLocaleCommands(host::CommandTable &table, I18nState &state, LoaderContext app,
                            LanguageSwitched switched)
{
    using host::CommandArgs;
    using host::RunOn;
    using nlohmann::json;

    // A std::string wrapped in json becomes a JSON string, so the page receives text that it has
    // to parse itself.
    table.add("get_locales", RunOn::UiThread, [&state](const json &, const host::CallContext &) { return json(get_locales(state)); });
    table.add("get_ui_locale", RunOn::UiThread,
              [&state](const json &, const host::CallContext &) { return json(get_ui_locale(state)); });
    table.add("get_page_locale", RunOn::UiThread, [&state](const json &args, const host::CallContext &) {
        return json(get_page_locale(state, CommandArgs(args, "get_page_locale").string("page")));
    });
    // The object itself, not a text holding it.
    table.add("get_current_locale", RunOn::UiThread,
              [&state](const json &, const host::CallContext &) { return json::parse(get_current_locale(state)); });
    // The files lie in the user's plugin folder, which may be on a mount that stops answering: read
    // off the GUI thread with the other work for that folder's mount, and the page's other calls
    // never wait for them.
    table.addPathCommand("load_plugin_locales", [&state, app](const json &args, const host::CallContext &) {
        load_plugin_locales(app, state, CommandArgs(args, "load_plugin_locales").string("pluginId"));
        return json();
    }, {.pathsOf = [app](const json &args, const host::CallContext &) {
            // Names the folder the call will touch, worked out from the same pluginId as the load
            // itself; a plugin without a folder gives an empty list.
            const auto folder = plugin_labels_folder(app, CommandArgs(args, "load_plugin_locales").string("pluginId"));
            return folder ? std::vector<std::string>{*folder} : std::vector<std::string>{};
        },
        .effect = host::PathEffect::Looks});
    // The callback is moved into this lambda, so it must not be used further down in this
    // function.
    table.add("update_current_locale", RunOn::UiThread,
              [&state, switched = std::move(switched)](const json &args, const host::CallContext &) {
                  update_current_locale(state, CommandArgs(args, "update_current_locale").string("locale"),
                                        switched);
                  return json();
              });
}

} // namespace vellumine::i18n
