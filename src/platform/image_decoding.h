#pragma once

#include "platform/clipboard_backend.h"

#include <QByteArray>

#include <cstddef>
#include <optional>

namespace vellumine::platform {

// The most memory one decoded clipboard picture may take: room for very large photos and
// screenshots, while a corrupt or hostile header cannot ask for more.
constexpr std::size_t kMaxDecodedImageBytes = std::size_t(1) << 30;

struct DecodedImage {
    std::optional<ClipboardImage> image; // nothing when the data is not a picture Qt reads
    bool tooLarge = false;               // refused before decoding; width and height say why
    int width = 0;
    int height = 0;
};

// Decodes picture data of any format Qt reads (told by its content), refusing one whose decoded
// pixels would take more than LIMIT bytes.
DecodedImage decodeImage(const QByteArray &data, std::size_t limit = kMaxDecodedImageBytes);

} // namespace vellumine::platform
