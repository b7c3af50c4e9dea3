#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vellumine::platform {

// Tells when a window of the program becomes fully covered by another window above it and when it
// no longer is. Without a display that can say, nothing is told. GUI thread only.
class WindowCoverWatcher {
public:
    // WINDOW is the native window id; COVERED is true while a window above it hides all of it.
    using Listener = std::function<void(std::uint64_t window, bool covered)>;

    virtual ~WindowCoverWatcher() = default;
    // Starts or goes on watching WINDOW, which is shown; safe to call again for the same window.
    virtual void watch(std::uint64_t window) = 0;
    // WINDOW is hidden or gone: no longer watched, and told uncovered if it was covered. With no
    // window watched, nothing is followed.
    virtual void unwatch(std::uint64_t window) = 0;
    virtual void setListener(Listener listener) = 0;
};

std::unique_ptr<WindowCoverWatcher> createWindowCoverWatcher();

} // namespace vellumine::platform
