#pragma once

#include "platform/registry.h"

namespace vellumine::platform {

// The registry as folders: the key "A\B" is the folder ROOT/A/B, and its values, in order, the JSON
// file ROOT/A/B/.values ([{"name", "type" (the code), "data" (hex)}]), replaced whole on each write.
// Key names starting with "." are refused, so the values file never passes for a key.
class FileRegistry : public Registry {
public:
    FileRegistry(std::filesystem::path root, std::function<bool()> mayWrite);

    RegistryFailure openForReading(const std::string &path) override;
    RegistryFailure readValues(const std::string &path, std::vector<RegistryValue> &values) override;
    RegistryFailure readSubkeys(const std::string &path, std::vector<std::string> &names) override;
    RegistryFailure createKey(const std::string &path, bool &created) override;
    RegistryFailure setValue(const std::string &path, const RegistryValue &value) override;
    RegistryFailure deleteTree(const std::string &path) override;

private:
    // The folder of an existing key, else the failure.
    RegistryFailure existingKey(const std::string &path, std::filesystem::path &folder) const;
    RegistryFailure writable() const;

    std::filesystem::path root_;
    std::function<bool()> mayWrite_;
};

} // namespace vellumine::platform
