#pragma once

#include "platform/window_cover.h"
#include "platform/x11/stacking_order.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace vellumine::platform {

// Follows the stacking order of the screen's top-level windows through a connection of its own: read
// once, then kept from the changes the root window tells of (windows created, destroyed, mapped,
// unmapped, moved, resized, restacked, reparented). A watched window counts as covered while one
// drawn window above its top-level window (its frame, under a window manager) holds all of it. The
// server's own visibility events cannot tell: windows with an alpha channel, as the engine's are,
// and every window under a compositing manager never obscure what lies below. While no watched
// window is shown it hears nothing and holds nothing. Events arrive through a socket notifier on
// the GUI thread.
class X11WindowCoverWatcher : public WindowCoverWatcher {
public:
    // DISPLAY empty means $DISPLAY. Null when no X server answers.
    static std::unique_ptr<X11WindowCoverWatcher> connect(const std::string &display = {});
    ~X11WindowCoverWatcher() override;
    X11WindowCoverWatcher(const X11WindowCoverWatcher &) = delete;
    X11WindowCoverWatcher &operator=(const X11WindowCoverWatcher &) = delete;

    void watch(std::uint64_t window) override;
    void unwatch(std::uint64_t window) override;
    void setListener(Listener listener) override { listener_ = std::move(listener); }

    // What it holds now: the top-level windows bottom to top, and whether it hears the root's changes.
    std::vector<std::uint32_t> stackingOrder() const { return order_.bottomToTop(); }
    bool following() const { return following_; }
    // Hears everything the server told before now (tests: after a round trip of their own, so that
    // all they asked for is told).
    void catchUp();

private:
    struct Watched {
        std::uint32_t top = 0; // 0 while not known
        bool covered = false;  // as last told
    };

    X11WindowCoverWatcher(xcb_connection_t *connection, std::uint32_t root);
    void readEvents();
    void follow();
    void stopFollowing();
    void readTree();
    // Applies EVENT (an xcb_generic_event_t) to the order; false when the order no longer matches
    // the server's.
    bool apply(const void *event);
    // Reads the map state, kind and box of a window that has just come to the root.
    void describe(std::uint32_t window);
    std::uint32_t topLevelOf(std::uint32_t window);
    bool drawn(const StackingOrder::Window &window);
    void recount();

    xcb_connection_t *connection_;
    std::uint32_t root_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Listener listener_;
    std::map<std::uint32_t, Watched> watched_;
    StackingOrder order_;
    bool following_ = false;
    // A request of ours was answered: events read with it wait in the connection, unseen by the socket.
    bool asked_ = false;
    bool topsStale_ = false;
};

} // namespace vellumine::platform
