#pragma once

#include "host/command_table.h"

#include <nlohmann/json.hpp>

namespace vellumine::host::services {

// What "plugin:os|..." reports ({} -> value).
struct OsFacts {
    std::string platform;     // "linux"
    std::string version;      // the distribution's version, else the kernel's
    std::string arch;         // "x86_64", "aarch64", ...
    std::string family;       // "unix"
    std::string osType;       // "linux"
    nlohmann::json locale;    // BCP-47 text ("en-US"), or null when the system names none
    std::string exeExtension; // without its dot; "" here

    static OsFacts ofThisSystem();
};

void registerOsCommands(CommandTable &table, const OsFacts &facts = OsFacts::ofThisSystem());

} // namespace vellumine::host::services
