#pragma once

#include "i18n/json_reader.h"
#include "i18n/language_file.h"
#include "i18n/pages.h"
#include "i18n/record_reader.h"

#include <string>

namespace vellumine::i18n {

// One language, as one language file holds it; known everywhere by its `id`.
struct LanguageConfig {
    std::string id;
    std::string name;
    std::string uiLocale;
    Pages pages;

    static const RecordShape &shape();
    // Throws JsonError.
    static LanguageConfig deserialize(JsonReader &reader);
    // Compact JSON, members in member order.
    void serialize(std::string &out) const;
    // Records hold only values, so a copy is a deep one.
    LanguageConfig clone() const { return *this; }

    bool operator==(const LanguageConfig &) const = default;
};

// Reads the whole file as one LanguageConfig followed by nothing but blanks, and closes it.
// Throws JsonError: with its place, or the system's text alone when reading the file fails.
LanguageConfig read_language_config(LanguageFile file);

} // namespace vellumine::i18n
