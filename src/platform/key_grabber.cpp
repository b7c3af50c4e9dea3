#include "platform/key_grabber.h"

#include "platform/x11/x11_key_grabber.h"

namespace vellumine::platform {

namespace {

// Without an X display (a Wayland-only session, a headless run) shortcuts cannot be grabbed.
class UnavailableKeyGrabber : public KeyGrabber {
public:
    int grab(const KeyCombo &) override
    {
        throw KeyGrabError(KeyGrabError::Reason::Unavailable, "no X display");
    }
    void release(int) override {}
    void setListener(Listener) override {}
};

} // namespace

std::unique_ptr<KeyGrabber> createKeyGrabber()
{
    if (auto x11 = X11KeyGrabber::connect())
        return x11;
    return std::make_unique<UnavailableKeyGrabber>();
}

} // namespace vellumine::platform
