#pragma once

#include <QByteArray>

namespace vellumine::platform {

// Whether a PNG stream's header says grey (colour type 0 or 4).
bool pngIsGrey(const QByteArray &png);

} // namespace vellumine::platform
