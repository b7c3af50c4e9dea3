#pragma once

#include "platform/clipboard_backend.h"

#include <cstdint>

struct xcb_connection_t;

namespace vellumine::platform {

// Clipboard updates as XFixes selection-owner notices for CLIPBOARD (never PRIMARY), on a
// connection of the watching thread's own.
class XFixesUpdateSource : public ClipboardUpdateSource {
public:
    XFixesUpdateSource() = default;
    ~XFixesUpdateSource() override;
    XFixesUpdateSource(const XFixesUpdateSource &) = delete;
    XFixesUpdateSource &operator=(const XFixesUpdateSource &) = delete;

    bool open() override;
    Poll poll() override;
    void waitForUpdate(std::chrono::milliseconds timeout) override;

private:
    xcb_connection_t *connection_ = nullptr;
    std::uint8_t firstEvent_ = 0;
    std::uint32_t clipboardAtom_ = 0;
};

} // namespace vellumine::platform
