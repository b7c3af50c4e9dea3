#pragma once

#include <QString>

namespace vellumine::platform {

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the session bus) to show PATH
// selected in its folder. False when there is no such service or it refused.
bool showItemOverFileManagerBus(const QString &path);

} // namespace vellumine::platform
