#pragma once

#include "platform/registry.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vellumine::commands::regedit {

// A whole key in memory: its values in order and its subkeys at every level.
struct KeySnapshot {
    std::vector<platform::RegistryValue> values;
    std::vector<std::pair<std::string, KeySnapshot>> subkeys;

    bool operator==(const KeySnapshot &) const = default;
};

// Reads the key at PATH with everything beneath it.
platform::RegistryFailure readKeyTree(platform::Registry &registry, const std::string &path, KeySnapshot &snapshot);

// Called before and after each value is written, with the key path it goes to.
struct ValueWriteObserver {
    std::function<void(const platform::RegistryValue &)> before;
    std::function<void(const platform::RegistryValue &)> after;
};

// Writes SNAPSHOT into the existing key at PATH: its values in order, then each subkey, created at the
// same relative path, the same way.
platform::RegistryFailure writeKeyTree(platform::Registry &registry, const std::string &path, const KeySnapshot &snapshot,
                                       const ValueWriteObserver &observer = {});

} // namespace vellumine::commands::regedit
