#pragma once

#include "platform/clipboard_backend.h"

#include <memory>

namespace vellumine::platform {

// The clipboard of this desktop (X11 here).
std::unique_ptr<ClipboardBackend> createClipboardBackend();
std::unique_ptr<ClipboardUpdateSource> createClipboardUpdateSource();

} // namespace vellumine::platform
