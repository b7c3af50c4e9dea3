/*
 * Presents the icon's linked-in pixel array as a span of 256 * 256 * 4 = 262144 bytes.
 */
#include "config/default_icon.h"

#include "config/app_identity.h"

extern "C" const std::uint8_t vellumine_default_icon_rgba[];

namespace vellumine::config {

std::span<const std::uint8_t> defaultIconRgba()
{
    return {vellumine_default_icon_rgba, std::size_t(kDefaultIconSize) * kDefaultIconSize * 4};
}

} // namespace vellumine::config
