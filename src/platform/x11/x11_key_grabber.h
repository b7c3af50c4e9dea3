#pragma once

#include "platform/key_grabber.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace vellumine::platform {

// Grabs combinations on the X root window through a connection of its own, so it also works under
// the offscreen platform. Each combination is grabbed with and without CapsLock and NumLock, since X
// matches modifiers exactly. Events arrive through a socket notifier on the GUI thread.
class X11KeyGrabber : public KeyGrabber {
public:
    // DISPLAY empty means $DISPLAY. Null when no X server answers.
    static std::unique_ptr<X11KeyGrabber> connect(const std::string &display = {});
    ~X11KeyGrabber() override;
    X11KeyGrabber(const X11KeyGrabber &) = delete;
    X11KeyGrabber &operator=(const X11KeyGrabber &) = delete;

    int grab(const KeyCombo &combo) override;
    void release(int grabId) override;
    void setListener(Listener listener) override;

private:
    struct Connection;
    struct Grab {
        std::uint16_t modifiers = 0;
        std::vector<std::uint8_t> keycodes;
    };

    explicit X11KeyGrabber(std::unique_ptr<Connection> connection);

    void ungrab(const Grab &grab);
    void readEvents();
    void onPress(std::uint8_t keycode, std::uint16_t state);
    void onRelease(std::uint8_t keycode);
    void readEventsSoon();

    std::unique_ptr<Connection> x_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<int, Grab> grabs_;
    int nextId_ = 1;
    Listener listener_;
    // The grab whose key is down, and that key: its repeated presses are not reported again.
    std::optional<int> held_;
    std::uint8_t heldKeycode_ = 0;
};

} // namespace vellumine::platform
