#pragma once

#include "i18n/json_reader.h"
#include "i18n/language_file.h"
#include "i18n/record_reader.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vellumine::i18n {

// One plugin language file: a plugin's label texts for one language.
struct PluginLanguage {
    std::string id;       // the language these labels belong to
    std::string pluginId; // where they go in that language's `plugins` section
    nlohmann::json locale; // any JSON value, null included

    static const RecordShape &shape();
    // Throws JsonError.
    static PluginLanguage deserialize(JsonReader &reader);
};

// Reads the whole file as one PluginLanguage followed by nothing but blanks, and closes it.
// Throws JsonError.
PluginLanguage read_plugin_language(LanguageFile file);

} // namespace vellumine::i18n
