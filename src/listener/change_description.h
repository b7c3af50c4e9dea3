#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace vellumine::listener {

// The bytes of a change payload's text or paths: what it costs to keep.
std::size_t changeBytes(const nlohmann::json &payload);

// What a log line may say of a change payload, never its content: "type text, 12 bytes". A picture
// is named by its file, the program's own, whose size the payload does not carry: those read in
// this run are described by their reader (see ClipboardChangeHandler), with the picture's size.
std::string describeChange(const nlohmann::json &payload);

} // namespace vellumine::listener
