#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vellumine::i18n {

// The few keys of settings.json that the language code reads and writes, through the store that
// the rest of the program shares.
class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;

    // The value under KEY as the pages read it, or nothing when the key is absent or null. Throws (any std::exception) when the
    // store cannot be opened or read.
    virtual std::optional<nlohmann::json> get(const std::string &key) = 0;
    // Stores VALUE under KEY and saves the file at once. Throws with the store's error text when
    // saving fails; the value then stays set in memory.
    virtual void set(const std::string &key, const nlohmann::json &value) = 0;
};

} // namespace vellumine::i18n
