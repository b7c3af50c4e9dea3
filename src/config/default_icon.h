#pragma once

#include <cstdint>
#include <span>

namespace vellumine::config {

// The default window icon: 256 by 256 RGBA pixels in read-only data.
std::span<const std::uint8_t> defaultIconRgba();

} // namespace vellumine::config
