/*
 * Keeps the windows in a linked list from bottom to top, with a map from window id to list
 * position, so that a window is found and restacked without a search. reset() loads a whole order,
 * and the event methods then change it one window at a time, ignoring events older than that load.
 * splice() leaves list iterators valid, so the map needs no update when a window changes place.
 * described() stores what was read about one window, and its two sequence numbers decide which
 * events may still change the map state or the box.
 */
#include "platform/x11/stacking_order.h"

namespace vellumine::platform {

void StackingOrder::reset(std::vector<Window> bottomToTop, std::uint32_t sequence)
{
    clear();
    resetAt_ = sequence;
    for (Window &window : bottomToTop) {
        const std::uint32_t id = window.id;
        // An id listed twice keeps its first, lowest place, so the list and the map hold the same
        // windows one to one.
        if (index_.contains(id))
            continue;
        index_[id] = windows_.insert(windows_.end(), std::move(window));
    }
}

void StackingOrder::clear()
{
    windows_.clear();
    index_.clear();
}

StackingOrder::Stack::iterator StackingOrder::at(std::uint32_t id)
{
    const auto found = index_.find(id);
    return found == index_.end() ? windows_.end() : found->second;
}

const StackingOrder::Window *StackingOrder::find(std::uint32_t id) const
{
    const auto found = index_.find(id);
    return found == index_.end() ? nullptr : &*found->second;
}

void StackingOrder::created(std::uint32_t id, const ScreenBox &box, std::uint32_t sequence)
{
    if (!current(sequence))
        return;
    // A new child goes on top of its siblings; one the order already holds was in the tree read.
    if (index_.contains(id))
        return;
    index_[id] = windows_.insert(windows_.end(), Window{id, false, std::nullopt, box, sequence, sequence});
}

void StackingOrder::removed(std::uint32_t id, std::uint32_t sequence)
{
    if (!current(sequence))
        return;
    const auto found = at(id);
    if (found == windows_.end())
        return;
    windows_.erase(found);
    index_.erase(id);
}

void StackingOrder::mapped(std::uint32_t id, bool mapped, std::uint32_t sequence)
{
    const auto found = at(id);
    if (found != windows_.end() && current(sequence) && newer(sequence, found->mapSince))
        found->mapped = mapped;
}

bool StackingOrder::configured(std::uint32_t id, const ScreenBox &box, std::uint32_t aboveSibling, std::uint32_t sequence)
{
    // An event from before the reset counts as handled: false would tell the caller that the order
    // no longer matches.
    if (!current(sequence))
        return true;
    const auto found = at(id);
    if (found == windows_.end())
        return false;
    // Box and order age separately. An event at 40 with boxSince at 45 leaves the box alone but
    // still restacks the window, since a reply about the box says nothing of the order.
    if (newer(sequence, found->boxSince))
        found->box = box;
    if (aboveSibling == 0) {
        windows_.splice(windows_.begin(), windows_, found);
        return true;
    }
    const auto below = at(aboveSibling);
    if (below == windows_.end())
        return false;
    if (below != found)
        windows_.splice(std::next(below), windows_, found);
    return true;
}

void StackingOrder::circulated(std::uint32_t id, bool onTop, std::uint32_t sequence)
{
    const auto found = at(id);
    if (found == windows_.end() || !current(sequence))
        return;
    windows_.splice(onTop ? windows_.end() : windows_.begin(), windows_, found);
}

void StackingOrder::moved(std::uint32_t id, int left, int top, std::uint32_t sequence)
{
    const auto found = at(id);
    if (found == windows_.end() || !current(sequence) || !newer(sequence, found->boxSince))
        return;
    ScreenBox &box = found->box;
    // Only the corner is given, so the size is carried over: a box of 10, 10, 110, 60 moved to 30,
    // 40 becomes 30, 40, 130, 90.
    box = {left, top, left + (box.right - box.left), top + (box.bottom - box.top)};
}

void StackingOrder::described(std::uint32_t id, bool mapped, bool drawn, std::uint32_t mapSince, const ScreenBox &box,
                               std::uint32_t boxSince)
{
    const auto found = at(id);
    if (found == windows_.end())
        return;
    found->mapped = mapped;
    found->drawn = drawn;
    found->mapSince = mapSince;
    found->box = box;
    found->boxSince = boxSince;
}

void StackingOrder::setDrawn(std::uint32_t id, bool drawn)
{
    const auto found = at(id);
    if (found != windows_.end())
        found->drawn = drawn;
}

std::vector<const StackingOrder::Window *> StackingOrder::holdersAbove(std::uint32_t top) const
{
    std::vector<const Window *> holders;
    const auto found = index_.find(top);
    if (found == index_.end() || !found->second->mapped)
        return holders;
    const ScreenBox &box = found->second->box;
    // An unknown drawn is not equal to false, so a window whose kind has not been asked yet counts
    // as a holder; only one known not to draw is left out.
    for (auto above = std::next(found->second); above != windows_.end(); ++above)
        if (above->mapped && above->drawn != false && above->box.holds(box))
            holders.push_back(&*above);
    return holders;
}

std::vector<std::uint32_t> StackingOrder::bottomToTop() const
{
    std::vector<std::uint32_t> ids;
    ids.reserve(windows_.size());
    for (const Window &window : windows_)
        ids.push_back(window.id);
    return ids;
}

} // namespace vellumine::platform
