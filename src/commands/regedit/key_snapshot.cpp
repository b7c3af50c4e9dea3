/*
 * Copies a registry key tree into memory and writes one back, both by recursion, parent before
 * children. An empty failure means success; the first real one ends the whole walk and is passed
 * up.
 */
#include "commands/regedit/key_snapshot.h"

namespace vellumine::commands::regedit {

platform::RegistryFailure readKeyTree(platform::Registry &registry, const std::string &path, KeySnapshot &snapshot)
{
    if (auto failure = registry.readValues(path, snapshot.values))
        return failure;
    std::vector<std::string> names;
    if (auto failure = registry.readSubkeys(path, names))
        return failure;
    // A subkey is added only once it has been read whole, but after a failure the snapshot still
    // holds what came earlier.
    for (const auto &name : names) {
        KeySnapshot subkey;
        if (auto failure = readKeyTree(registry, path + "\\" + name, subkey))
            return failure;
        snapshot.subkeys.emplace_back(name, std::move(subkey));
    }
    return std::nullopt;
}

platform::RegistryFailure writeKeyTree(platform::Registry &registry, const std::string &path, const KeySnapshot &snapshot,
                                       const ValueWriteObserver &observer)
{
    for (const auto &value : snapshot.values) {
        if (observer.before)
            observer.before(value);
        // On failure the after callback is not called for this value, and values already written
        // stay.
        if (auto failure = registry.setValue(path, value))
            return failure;
        if (observer.after)
            observer.after(value);
    }
    for (const auto &[name, subkey] : snapshot.subkeys) {
        const std::string subkeyPath = path + "\\" + name;
        bool created = false;
        // The recursive call needs an existing key, so creation comes first. The created flag is
        // not used.
        if (auto failure = registry.createKey(subkeyPath, created))
            return failure;
        if (auto failure = writeKeyTree(registry, subkeyPath, subkey, observer))
            return failure;
    }
    return std::nullopt;
}

} // namespace vellumine::commands::regedit
