// Draws the program's icon: a light slate rounded square bearing an indigo clipboard mark.
// Usage: draw_icon SIZE OUT   (OUT ending in ".png" writes a PNG, anything else raw RGBA rows)
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

namespace {

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    // Inset by two units so the rounded corners stay fully transparent.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF1, 0xF5, 0xF9));
    painter.drawRoundedRect(QRectF(2, 2, 252, 252), 56, 56);

    // Clipboard board.
    painter.setBrush(QColor(0x4F, 0x46, 0xE5));
    painter.drawRoundedRect(QRectF(60, 52, 136, 164), 22, 22);
    // Sheet.
    painter.setBrush(QColor(0xF1, 0xF5, 0xF9));
    painter.drawRoundedRect(QRectF(78, 78, 100, 120), 10, 10);
    // Clip.
    painter.setBrush(QColor(0x63, 0x66, 0xF1));
    painter.drawRoundedRect(QRectF(96, 38, 64, 30), 12, 12);
    // History lines on the sheet.
    painter.setBrush(QColor(0x81, 0x8C, 0xF8));
    painter.drawRoundedRect(QRectF(94, 100, 68, 12), 6, 6);
    painter.drawRoundedRect(QRectF(94, 126, 52, 12), 6, 6);
    painter.drawRoundedRect(QRectF(94, 152, 60, 12), 6, 6);
    painter.end();
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_icon SIZE OUT\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size <= 0) {
        std::fprintf(stderr, "draw_icon: bad size %s\n", argv[1]);
        return 2;
    }
    const QImage image = drawIcon(size);
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (out.endsWith(QStringLiteral(".png")))
        return image.save(out, "PNG") ? 0 : 1;

    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (int row = 0; row < image.height(); ++row) {
        const auto *line = reinterpret_cast<const char *>(image.constScanLine(row));
        if (file.write(line, qint64(image.width()) * 4) != qint64(image.width()) * 4)
            return 1;
    }
    return 0;
}
