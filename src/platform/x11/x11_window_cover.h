#pragma once

#include "platform/window_cover.h"

#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
struct xcb_connection_t;

namespace vellumine::platform {

// Reads the stacking order of the screen's top-level windows through a connection of its own and
// hears every change of it (windows mapped, unmapped, moved, resized, raised) on the root window. A
// watched window counts as covered while one window above its top-level window (its frame, under a
// window manager) holds all of it. The server's own visibility events cannot tell: windows with an
// alpha channel, as the engine's are, and every window under a compositing manager never obscure
// what lies below. Events arrive through a socket notifier on the GUI thread.
class X11WindowCoverWatcher : public WindowCoverWatcher {
public:
    // DISPLAY empty means $DISPLAY. Null when no X server answers.
    static std::unique_ptr<X11WindowCoverWatcher> connect(const std::string &display = {});
    ~X11WindowCoverWatcher() override;
    X11WindowCoverWatcher(const X11WindowCoverWatcher &) = delete;
    X11WindowCoverWatcher &operator=(const X11WindowCoverWatcher &) = delete;

    void watch(std::uint64_t window) override;
    void setListener(Listener listener) override { listener_ = std::move(listener); }

private:
    X11WindowCoverWatcher(xcb_connection_t *connection, std::uint32_t root);
    void readEvents();
    void recount();

    xcb_connection_t *connection_;
    std::uint32_t root_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Listener listener_;
    // Watched windows and whether they were covered when last told.
    std::map<std::uint32_t, bool> watched_;
};

} // namespace vellumine::platform
