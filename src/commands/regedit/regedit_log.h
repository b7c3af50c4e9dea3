#pragma once

#include "host/log.h"

#include <string_view>

namespace vellumine::commands::regedit {

// Every line of the registry commands, failures included, is written at level Info.
inline void logLine(std::string_view message)
{
    host::logInfo("vellumine_lib::commands::regedit", message);
}

} // namespace vellumine::commands::regedit
