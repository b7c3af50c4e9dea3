#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>

namespace vellumine::test {

// A PNG stream that stops after its header and an empty IDAT: enough for a reader to learn the
// size it claims, far too little to decode.
inline QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height, std::uint8_t colourType)
{
    const auto crc32 = [](const QByteArray &bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= static_cast<std::uint8_t>(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto bigEndian = [](std::uint32_t value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray typed = QByteArray(type) + data;
        return bigEndian(std::uint32_t(data.size())) + typed + bigEndian(crc32(typed));
    };
    QByteArray header = bigEndian(width) + bigEndian(height);
    header += char(8);          // bit depth
    header += char(colourType); // 6: RGBA
    header += QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", {}) + chunk("IEND", {});
}

} // namespace vellumine::test
