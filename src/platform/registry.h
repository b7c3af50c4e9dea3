#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::platform {

// The value types of the registry, by their codes.
enum class RegistryType : std::uint32_t {
    None = 0,
    Sz = 1,
    ExpandSz = 2,
    Binary = 3,
    Dword = 4,
    DwordBigEndian = 5,
    Link = 6,
    MultiSz = 7,
    ResourceList = 8,
    FullResourceDescriptor = 9,
    ResourceRequirementsList = 10,
    Qword = 11,
};

// "REG_DWORD" and the like.
std::string_view registryTypeName(RegistryType type);
// The type of a stored code; nothing for a code outside the table.
std::optional<RegistryType> registryTypeFromCode(std::uint32_t code);

// One value of a key, as the registry keeps it: nothing is converted or interpreted.
struct RegistryValue {
    std::string name; // UTF-8; the key's default value has the empty name
    RegistryType type = RegistryType::None;
    std::vector<std::uint8_t> data;

    bool operator==(const RegistryValue &) const = default;
};

// Nothing on success, else the system's text of the failure.
using RegistryFailure = std::optional<std::string>;

// The keys of the local machine's registry, by their paths below the root ("SOFTWARE\\Microsoft\\Clipboard").
class Registry {
public:
    virtual ~Registry() = default;

    // Whether the key exists and opens for reading.
    virtual RegistryFailure openForReading(const std::string &path) = 0;
    // The key's values, in the order the registry keeps them.
    virtual RegistryFailure readValues(const std::string &path, std::vector<RegistryValue> &values) = 0;
    // The names of the key's direct subkeys.
    virtual RegistryFailure readSubkeys(const std::string &path, std::vector<std::string> &names) = 0;
    // Creates the key, and parents it lacks, with full access; `created` is false when it existed.
    virtual RegistryFailure createKey(const std::string &path, bool &created) = 0;
    // Writes a value into an existing key, replacing the value of the same name where there is one.
    virtual RegistryFailure setValue(const std::string &path, const RegistryValue &value) = 0;
    // Deletes the key with everything beneath it.
    virtual RegistryFailure deleteTree(const std::string &path) = 0;
};

// The stand-in of this platform: keys are folders under FOLDER, each key's values one file in its
// folder. Reading is open to anyone; writing only while MAY_WRITE answers true (the machine root
// needs administrator rights).
std::unique_ptr<Registry> createRegistry(std::filesystem::path folder, std::function<bool()> mayWrite);

} // namespace vellumine::platform
