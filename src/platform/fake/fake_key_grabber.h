#pragma once

#include "platform/key_grabber.h"

#include <map>
#include <set>

namespace vellumine::platform {

// A key grabber without a system: tests say which combinations other programs hold and press keys.
class FakeKeyGrabber : public KeyGrabber {
public:
    int grab(const KeyCombo &combo) override;
    void release(int grabId) override;
    void setListener(Listener listener) override { listener_ = std::move(listener); }

    void holdByOtherProgram(const KeyCombo &combo) { heldByOthers_.insert(combo); }
    bool isGrabbed(const KeyCombo &combo) const;
    // Reports a press or release when the combination is grabbed; answers whether it was.
    bool send(const KeyCombo &combo, KeyState state);

private:
    std::map<int, KeyCombo> grabs_;
    std::set<KeyCombo> heldByOthers_;
    int nextId_ = 1;
    Listener listener_;
};

} // namespace vellumine::platform
