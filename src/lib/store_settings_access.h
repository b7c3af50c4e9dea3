#pragma once

#include "i18n/settings_access.h"

namespace vellumine::host {
class StoreService;
}

namespace vellumine::lib {

// settings.json through the store every window shares, for the language code: a missing key
// (absent or null) answers nothing, any other value is read as the pages read it.
class StoreSettingsAccess : public i18n::SettingsAccess {
public:
    explicit StoreSettingsAccess(host::StoreService &stores) : stores_(stores) {}

    std::optional<nlohmann::json> get(const std::string &key) override;
    void set(const std::string &key, const nlohmann::json &value) override;

private:
    host::StoreService &stores_;
};

} // namespace vellumine::lib
