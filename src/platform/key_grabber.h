#pragma once

#include "platform/key_combo.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vellumine::platform {

// Why the system refused a grab; the caller words the message.
class KeyGrabError : public std::runtime_error {
public:
    enum class Reason {
        TakenByOther,   // another program holds the combination
        AlreadyGrabbed, // this program holds it already (perhaps under another name)
        NoSuchKey,      // no key of the current keyboard map makes the main key
        Unavailable,    // no display to grab on, or its connection broke
    };

    KeyGrabError(Reason reason, const std::string &detail) : std::runtime_error(detail), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// System-wide key combinations: while grabbed, their presses reach this program whichever window
// has the focus. Used on the GUI thread only.
class KeyGrabber {
public:
    using Listener = std::function<void(int grabId, KeyState state)>;

    virtual ~KeyGrabber() = default;

    // Answers the grab's id (above 0). Throws KeyGrabError; a refused grab leaves the others as they were.
    virtual int grab(const KeyCombo &combo) = 0;
    // Unknown ids are ignored.
    virtual void release(int grabId) = 0;
    // Told of each press and release of a grabbed combination, on the GUI thread. A held key's
    // auto-repeat is not reported: one press, one release.
    virtual void setListener(Listener listener) = 0;
};

// The X11 grabber on $DISPLAY, or, without a reachable display, one that refuses every grab.
std::unique_ptr<KeyGrabber> createKeyGrabber();

} // namespace vellumine::platform
