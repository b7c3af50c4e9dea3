#pragma once

#include <string_view>

namespace vellumine::platform {

// The extension of this system's executables, without its dot: none here, "exe" on Windows.
// The pages ask for it ("plugin:os|exe_extension") to name a plugin's executable, and the
// installer marks that same file executable.
inline constexpr std::string_view kExecutableExtension = "";

} // namespace vellumine::platform
