#pragma once

#include "platform/clipboard_backend.h"

namespace vellumine::platform {

// The X11 CLIPBOARD selection through QClipboard; calls from other threads run on the GUI thread.
class QtClipboardBackend : public ClipboardBackend {
public:
    std::optional<std::vector<std::string>> readFileList() override;
    std::optional<std::string> readText() override;
    std::optional<ClipboardImage> readImage() override;
    bool writeText(const std::string &text) override;
    bool writeFileList(const std::vector<std::string> &paths) override;
};

} // namespace vellumine::platform
