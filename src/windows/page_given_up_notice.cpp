/*
 * Composes the notice in two steps: noticeText picks the translated or built-in wording, then
 * pageGivenUpNotice puts the window title into it.
 */
#include "windows/page_given_up_notice.h"

#include "config/app_identity.h"
#include "i18n/section_text.h"
#include "i18n/state.h"

#include <string_view>

namespace vellumine::windows {

namespace {

constexpr std::string_view kSection = "list";
constexpr std::string_view kKey = "pageEndedRepeatedlyHint";
constexpr std::string_view kPlaceholder = "{window}";
// As the Chinese language file has it.
constexpr std::string_view kBuiltInText = "“{window}”窗口反复停止运行，已不再重新加载。再次打开该窗口即可重新加载；如果仍然如此，请重启程序";

std::string noticeText(const i18n::I18nState &languages)
{
    const auto language = languages.language(languages.current_locale());
    // A null language and a missing key both end at the built-in text. The pointer refers to a
    // local, so it must not be kept past this function.
    return i18n::sectionText(language ? &*language : nullptr, kSection, kKey).value_or(std::string(kBuiltInText));
}

} // namespace

platform::Notification pageGivenUpNotice(const i18n::I18nState &languages, const std::string &windowTitle)
{
    // Wording without the placeholder is shown unchanged, and a title that itself contains
    // "{window}" is not expanded again.
    std::string body = noticeText(languages);
    // Filled once, where it stands first, as the pages fill theirs.
    if (const auto at = body.find(kPlaceholder); at != std::string::npos)
        body.replace(at, kPlaceholder.size(), windowTitle);
    return {std::string(config::kProductName), std::move(body), {}};
}

} // namespace vellumine::windows
