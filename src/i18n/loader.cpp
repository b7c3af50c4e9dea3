#include "i18n/loader.h"

#include "i18n/loader_default.h"
#include "i18n/loader_plugins.h"
#include "i18n/output.h"

namespace vellumine::i18n {

void init_languages(const LoaderContext &app, I18nState &state)
{
    writeLog(LogLevel::Info, kLoaderTarget, "系统语言初始化...");
    printProgress("正在获取用户设置的语言\n");
    load_default_languages(app, state);

    const std::string current = state.current_locale();
    if (current.empty() || !state.language(current))
        state.set_current_locale(std::string(I18nState::kDefaultLocale));

    printProgress("加载用户自定义语言文件\n");
    printProgress("用户自定义语言文件加载完成\n");
    load_all_plugin_languages(app, state);
    writeLog(LogLevel::Info, kLoaderTarget, "语言初始化完成");
}

} // namespace vellumine::i18n
