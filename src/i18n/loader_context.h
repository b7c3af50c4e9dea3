#pragma once

#include <string>

namespace vellumine::i18n {

class SettingsAccess;

// What the language loaders need of the application.
struct LoaderContext {
    // The resource folder; its locales/ holds the language files. Empty when it is not known.
    std::string resourceDir;
    // The local-data folder; its plugins/ is the plugin root while `pluginPath` is not set.
    // Empty when it is not known.
    std::string localDataDir;
    // settings.json; null when the store cannot be opened.
    SettingsAccess *settings = nullptr;
};

} // namespace vellumine::i18n
