#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace vellumine::host {

// Who runs a statement: the calling window's label (empty for native callers) and whether the page
// that made the call has gone (set by the bridge; null for native callers).
struct SqlCaller {
    std::string window;
    std::shared_ptr<const std::atomic_bool> pageLeft;

    bool left() const { return pageLeft && pageLeft->load(std::memory_order_relaxed); }
};

} // namespace vellumine::host
