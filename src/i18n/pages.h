#pragma once

#include "i18n/json_reader.h"
#include "i18n/record_reader.h"
#include "i18n/tray.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::i18n {

class JsonObjectWriter;

// The label texts of one language: one section per window, the plugins' labels, the tray labels.
// Sections are free JSON values, held as read; nothing here looks inside them.
struct Pages {
    nlohmann::json settings;
    nlohmann::json themeEditor;
    nlohmann::json list;
    nlohmann::json itemEditor;
    nlohmann::json itemSearch;
    nlohmann::json tags;
    nlohmann::json about;
    nlohmann::json updater;
    nlohmann::json preview;
    nlohmann::json pluginStore;
    nlohmann::json pluginView;
    nlohmann::json plugins;
    Tray tray;

    static constexpr std::size_t kSectionCount = 12;
    static constexpr std::size_t kTrayIndex = 12;

    static const RecordShape &shape();
    static std::string_view expecting();
    // Index 0 to 12 in member order, or nothing for a key to skip.
    static std::optional<std::size_t> visit_field(std::string_view key);
    // The section of that name (one of the twelve, exact case), or null; `tray` is no section.
    const nlohmann::json *section(std::string_view name) const;

    // Throws JsonError.
    static Pages deserialize(JsonReader &reader);
    // The thirteenth element of the array form, read as a Tray.
    static Tray next_tray(JsonReader &reader);

    void serialize(std::string &out) const;
    void serialize_tray(JsonObjectWriter &object) const;

    bool operator==(const Pages &) const = default;
};

} // namespace vellumine::i18n
