/*
 * Feeds pictures encoded in memory, a bare PNG header and plain text to the decoder, and compares
 * the image, the claimed size and the two flags it returns.
 */
#include "platform/image_decoding.h"
#include "platform/png_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace {

using namespace vellumine;

// The buffer writes straight into bytes; if Qt cannot encode the image, the result stays empty.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int width, int height, QImage::Format format, QColor colour)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

TEST(ImageDecoding, DecodesLargePicturesAndRefusesOnlyThoseBeyondTheBound)
{
    const struct {
        const char *name;
        QByteArray data;
        bool decoded;
        bool tooLarge;
        int width, height;
        bool grey;
    } cases[] = {
        // 144 MB decoded: more than Qt allows by default.
        {"a 6000 x 6000 photo", encoded(filled(6000, 6000, QImage::Format_ARGB32, Qt::darkCyan), "PNG"), true, false, 6000, 6000, false},
        {"a header claiming 20000 x 20000 RGBA", test::pngHeaderOnly(20000, 20000, 6), false, true, 20000, 20000, false},
        {"a grey PNG", encoded(filled(3, 2, QImage::Format_Grayscale8, Qt::gray), "PNG"), true, false, 3, 2, true},
        {"a bitmap", encoded(filled(3, 2, QImage::Format_RGB32, Qt::red), "BMP"), true, false, 3, 2, false},
        {"not a picture", QByteArray("hello, world"), false, false, 0, 0, false},
    };
    // "Not decoded" has two forms. The 20000 x 20000 header would need 1.6 GB at four bytes a
    // pixel, so it is refused as too large but still reports its size; the text reports 0 x 0 and
    // is not too large.
    for (const auto &c : cases) {
        const platform::DecodedImage decoded = platform::decodeImage(c.data);
        EXPECT_EQ(decoded.image.has_value(), c.decoded) << c.name;
        EXPECT_EQ(decoded.tooLarge, c.tooLarge) << c.name;
        EXPECT_EQ(decoded.width, c.width) << c.name;
        EXPECT_EQ(decoded.height, c.height) << c.name;
        // A missing image was already reported above, and reading the optional then would be
        // undefined.
        if (decoded.image) {
            EXPECT_EQ(decoded.image->image.size(), QSize(c.width, c.height)) << c.name;
            EXPECT_EQ(decoded.image->grey, c.grey) << c.name;
        }
    }
}

} // namespace
