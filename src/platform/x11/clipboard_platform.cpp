#include "platform/clipboard_platform.h"

#include "platform/x11/qt_clipboard_backend.h"
#include "platform/x11/xfixes_update_source.h"

namespace vellumine::platform {

std::unique_ptr<ClipboardBackend> createClipboardBackend()
{
    return std::make_unique<QtClipboardBackend>();
}

std::unique_ptr<ClipboardUpdateSource> createClipboardUpdateSource()
{
    return std::make_unique<XFixesUpdateSource>();
}

} // namespace vellumine::platform
