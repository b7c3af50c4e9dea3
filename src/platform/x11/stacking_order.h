#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vellumine::platform {

struct ScreenBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool holds(const ScreenBox &other) const
    {
        return left <= other.left && top <= other.top && right >= other.right && bottom >= other.bottom;
    }
    bool operator==(const ScreenBox &) const = default;
};

// The screen's top-level windows bottom to top, kept from the X server's events on the root window
// instead of read again at every change: a crowded desktop with one window moving sends an event for
// each move, and reading the whole tree for each would cost both the program and the server a lot.
//
// Every change carries the sequence number of the event that told it. What a window's own replies
// (its map state and its box, each read at its own sequence) already show is not undone by an older
// event that the connection still held.
class StackingOrder {
public:
    struct Window {
        std::uint32_t id = 0;
        bool mapped = false;
        // Whether it draws (an input-output window); unknown until asked.
        std::optional<bool> drawn;
        ScreenBox box;
        std::uint32_t mapSince = 0;
        std::uint32_t boxSince = 0;
    };

    // The tree as read at SEQUENCE, bottom to top; older events are ignored from then on.
    void reset(std::vector<Window> bottomToTop, std::uint32_t sequence);
    void clear();

    // A new child of the root, on top and unmapped; or one reparented to the root (its box then
    // still to be read).
    void created(std::uint32_t id, const ScreenBox &box, std::uint32_t sequence);
    // Destroyed, or reparented away from the root.
    void removed(std::uint32_t id, std::uint32_t sequence);
    void mapped(std::uint32_t id, bool mapped, std::uint32_t sequence);
    // Moved, resized or restacked: now right above ABOVE_SIBLING (0: at the bottom). False when the
    // order held here does not know the sibling: it no longer matches the server's.
    bool configured(std::uint32_t id, const ScreenBox &box, std::uint32_t aboveSibling, std::uint32_t sequence);
    void circulated(std::uint32_t id, bool onTop, std::uint32_t sequence);
    void moved(std::uint32_t id, int left, int top, std::uint32_t sequence);
    // What the replies read at MAP_SINCE (map state and kind) and BOX_SINCE tell of the window.
    void described(std::uint32_t id, bool mapped, bool drawn, std::uint32_t mapSince, const ScreenBox &box,
                   std::uint32_t boxSince);
    void setDrawn(std::uint32_t id, bool drawn);

    bool contains(std::uint32_t id) const { return index_.contains(id); }
    const Window *find(std::uint32_t id) const;
    // The mapped windows above TOP whose box holds all of TOP's, nearest first; empty when TOP is
    // unknown or unmapped.
    std::vector<const Window *> holdersAbove(std::uint32_t top) const;
    std::vector<std::uint32_t> bottomToTop() const;
    bool empty() const { return windows_.empty(); }

private:
    using Stack = std::list<Window>;
    // Whether an event at SEQUENCE tells something a reply read at SINCE does not show yet: a read-only
    // request makes no events, so one stamped with its own sequence came after it.
    static bool newer(std::uint32_t sequence, std::uint32_t since) { return std::int32_t(sequence - since) >= 0; }
    bool current(std::uint32_t sequence) const { return newer(sequence, resetAt_); }
    Stack::iterator at(std::uint32_t id);

    Stack windows_;
    std::unordered_map<std::uint32_t, Stack::iterator> index_;
    std::uint32_t resetAt_ = 0;
};

} // namespace vellumine::platform
