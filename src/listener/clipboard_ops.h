#pragma once

#include "platform/clipboard_backend.h"

#include <string>

namespace vellumine::listener {

// Writes an entry back: "text" as text, "image" as a one-file list of its path, "files" from the
// JSON array text of paths. Answers whether the clipboard was written.
bool writeToClipboard(platform::ClipboardBackend &clipboard, const std::string &content, const std::string &format);

} // namespace vellumine::listener
