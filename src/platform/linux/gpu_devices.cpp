/*
 * Tells whether a graphics card is present from the names of device nodes alone; no node is
 * opened. DRM nodes in the dri folder are looked for first, then numbered NVIDIA nodes beside it.
 */
#include "platform/gpu_devices.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace vellumine::platform {

namespace {

namespace fs = std::filesystem;

bool anyEntry(const fs::path &folder, bool (*matches)(std::string_view name))
{
    // A missing or unreadable folder sets this error instead of throwing, and so counts as no
    // match.
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (matches(it->path().filename().native()))
            return true;
    return false;
}

bool isNumbered(std::string_view name, std::string_view prefix)
{
    // At least one digit must follow: card0 passes, card and card0-DP-1 do not.
    if (name.size() <= prefix.size() || !name.starts_with(prefix))
        return false;
    const std::string_view number = name.substr(prefix.size());
    return std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool isDrmNode(std::string_view name)
{
    return isNumbered(name, "renderD") || isNumbered(name, "card");
}

// nvidiactl and nvidia-modeset are there for every NVIDIA card; the numbered nodes are the cards.
bool isNvidiaCard(std::string_view name)
{
    return isNumbered(name, "nvidia");
}

} // namespace

bool hasGpuDevice(const fs::path &deviceFolder)
{
    return anyEntry(deviceFolder / "dri", isDrmNode) || anyEntry(deviceFolder, isNvidiaCard);
}

} // namespace vellumine::platform
