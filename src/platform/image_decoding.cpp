/*
 * Reads the picture's size from its header first and decodes the pixels only when they fit the
 * limit, so a small file that claims a huge picture costs no memory.
 */
#include "platform/image_decoding.h"

#include "platform/png_header.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>

namespace vellumine::platform {

DecodedImage decodeImage(const QByteArray &data, std::size_t limit)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);

    DecodedImage decoded;
    const QSize size = reader.size();
    if (size.isValid()) {
        decoded.width = size.width();
        decoded.height = size.height();
        const QImage::Format format = reader.imageFormat();
        // A pixel format the reader cannot tell yet is counted as 32 bits.
        const int bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
        // Multiplied in 64 bits because int would overflow: 40000 by 10000 at 32 bits needs
        // 1,600,000,000 bytes, above the default limit of 1,073,741,824.
        const std::uint64_t needed = std::uint64_t(size.width()) * std::uint64_t(size.height()) * bitsPerPixel / 8;
        if (needed > limit) {
            decoded.tooLarge = true;
            return decoded;
        }
    }
    // Qt's own limit (in MiB) would refuse large pictures long before ours.
    reader.setAllocationLimit(static_cast<int>(limit >> 20) + 1);
    const QImage image = reader.read();
    // The header's width and height, if any, stay in the answer.
    if (image.isNull())
        return decoded;
    decoded.width = image.width();
    decoded.height = image.height();
    const bool grey = reader.format() == "png" ? pngIsGrey(data) : image.isGrayscale() && !image.hasAlphaChannel();
    decoded.image = ClipboardImage{image, grey};
    return decoded;
}

} // namespace vellumine::platform
