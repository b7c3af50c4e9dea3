#include "platform/window_cover.h"

#include "platform/x11/x11_window_cover.h"

namespace vellumine::platform {

namespace {

// Without an X display nothing tells of covered windows: they count as shown.
class UntoldWindowCover : public WindowCoverWatcher {
public:
    void watch(std::uint64_t) override {}
    void unwatch(std::uint64_t) override {}
    void setListener(Listener) override {}
};

} // namespace

std::unique_ptr<WindowCoverWatcher> createWindowCoverWatcher()
{
    if (auto x11 = X11WindowCoverWatcher::connect())
        return x11;
    return std::make_unique<UntoldWindowCover>();
}

} // namespace vellumine::platform
