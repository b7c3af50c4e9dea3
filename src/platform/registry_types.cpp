/*
 * Turns registry type codes into names and checks stored codes against the same table, whose size
 * sets the limit.
 */
#include "platform/registry.h"

#include <array>

namespace vellumine::platform {

namespace {

// Indexed by code, so the order must follow RegistryType: entry 4 is REG_DWORD.
constexpr std::array<std::string_view, 12> kTypeNames = {
    "REG_NONE",
    "REG_SZ",
    "REG_EXPAND_SZ",
    "REG_BINARY",
    "REG_DWORD",
    "REG_DWORD_BIG_ENDIAN",
    "REG_LINK",
    "REG_MULTI_SZ",
    "REG_RESOURCE_LIST",
    "REG_FULL_RESOURCE_DESCRIPTOR",
    "REG_RESOURCE_REQUIREMENTS_LIST",
    "REG_QWORD",
};

} // namespace

std::string_view registryTypeName(RegistryType type)
{
    // A value cast from a code above 11 makes at() throw std::out_of_range.
    return kTypeNames.at(static_cast<std::size_t>(type));
}

std::optional<RegistryType> registryTypeFromCode(std::uint32_t code)
{
    if (code >= kTypeNames.size())
        return std::nullopt;
    return static_cast<RegistryType>(code);
}

} // namespace vellumine::platform
