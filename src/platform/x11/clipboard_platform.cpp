/*
 * Binds the two clipboard factories to their X11 implementations; each call makes a new object
 * that the caller owns.
 */
#include "platform/clipboard_platform.h"

#include "platform/x11/x11_clipboard_backend.h"
#include "platform/x11/xfixes_update_source.h"

namespace vellumine::platform {

std::unique_ptr<ClipboardBackend> createClipboardBackend()
{
    return std::make_unique<X11ClipboardBackend>();
}

std::unique_ptr<ClipboardUpdateSource> createClipboardUpdateSource()
{
    return std::make_unique<XFixesUpdateSource>();
}

} // namespace vellumine::platform
