#include "platform/png_header.h"

namespace vellumine::platform {

bool pngIsGrey(const QByteArray &png)
{
    // Signature (8), IHDR length and type (8), width and height (8), bit depth (1), colour type (1).
    constexpr int kColourTypeOffset = 25;
    if (png.size() <= kColourTypeOffset || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR")
        return false;
    const int colourType = static_cast<unsigned char>(png[kColourTypeOffset]);
    return colourType == 0 || colourType == 4;
}

} // namespace vellumine::platform
