/*
 * Hands out grabs under increasing ids and passes sent keys to the listener with the id of the
 * matching grab. grab refuses a combination already held, so a combination has at most one id.
 */
#include "platform/fake/fake_key_grabber.h"

namespace vellumine::platform {

int FakeKeyGrabber::grab(const KeyCombo &combo)
{
    if (heldByOthers_.contains(combo))
        throw KeyGrabError(KeyGrabError::Reason::TakenByOther, "held by another program");
    if (isGrabbed(combo))
        throw KeyGrabError(KeyGrabError::Reason::AlreadyGrabbed, "grabbed already");
    // Ids start at 1 and are not used again after a release.
    const int id = nextId_++;
    grabs_.emplace(id, combo);
    return id;
}

void FakeKeyGrabber::release(int grabId)
{
    grabs_.erase(grabId);
}

bool FakeKeyGrabber::isGrabbed(const KeyCombo &combo) const
{
    for (const auto &[id, grabbed] : grabs_)
        if (grabbed == combo)
            return true;
    return false;
}

bool FakeKeyGrabber::send(const KeyCombo &combo, KeyState state)
{
    for (const auto &[id, grabbed] : grabs_)
        if (grabbed == combo) {
            if (listener_)
                listener_(id, state);
            // Returning at once means the loop does not go on over a map the listener may have
            // changed.
            return true;
        }
    return false;
}

} // namespace vellumine::platform
