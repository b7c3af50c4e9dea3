#pragma once

#include "platform/notifier.h"

#include <string>

namespace vellumine::i18n {
class I18nState;
}

namespace vellumine::windows {

// The desktop notice that a window's page kept ending and is left alone, naming the window by
// WINDOW_TITLE, in the current language (the built-in Chinese text when it is not loaded).
platform::Notification pageGivenUpNotice(const i18n::I18nState &languages, const std::string &windowTitle);

} // namespace vellumine::windows
