#pragma once

#include "i18n/json_reader.h"
#include "i18n/record_reader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::i18n {

// The six labels of the tray menu in one language.
struct Tray {
    std::string settings;
    std::string checkUpdate;
    std::string about;
    std::string restart;
    std::string exit;
    std::string clipboardMonitor;

    static const RecordShape &shape();
    static std::optional<std::size_t> visit_field(std::string_view key);
    // Object form or array form of six texts. Throws JsonError.
    static Tray deserialize(JsonReader &reader);
    void serialize(std::string &out) const;

    bool operator==(const Tray &) const = default;
};

// The built-in Chinese labels, used while no language is loaded under the current id.
extern const std::string_view kBuiltInTrayLabels;

// One Tray from a whole text; only blanks may follow it. Throws JsonError.
Tray parse_tray_labels(std::string_view text);

} // namespace vellumine::i18n
