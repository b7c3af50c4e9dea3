#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumine::listener {

// The bytes of a change payload's text or paths: what it costs to keep.
std::size_t changeBytes(const nlohmann::json &payload);

// What a log line may say of a change payload, never its content: "type text, 12 bytes". A picture
// is named by its file, the program's own, whose size the payload does not carry: those read in
// this run are described by their reader (see ClipboardChangeHandler), with the picture's size.
std::string describeChange(const nlohmann::json &payload);

// The warning for a change a bound on what is kept for the next start lets go, the oldest first;
// the change's description follows.
inline constexpr std::string_view kOldestLetGo = "未存储的剪贴板变化过多，不再为下次启动保留最早的: ";

} // namespace vellumine::listener
