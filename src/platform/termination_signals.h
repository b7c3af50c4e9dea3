#pragma once

#include <functional>
#include <memory>

namespace vellumine::platform {

// While it lives, a request from outside to end the program (a logout, a closed terminal, Ctrl+C,
// kill) is handed to the GUI thread instead of ending the process on the spot, so the program can
// end as it does by itself: stores saved, the instance lock let go, copies kept. Later requests are
// handed over too: an end that a second signal cut short would lose what the first one keeps. Once
// it is gone the program is ending: from then on until the process has exited such a request
// changes nothing (the end is bounded), while a program started later still ends on it.
class TerminationSignals {
public:
    virtual ~TerminationSignals() = default;
};

// Calls ON_REQUEST on the GUI thread's event loop with the signal's number. Made once, on the GUI
// thread, after the application object.
std::unique_ptr<TerminationSignals> watchTerminationSignals(std::function<void(int signal)> onRequest);

} // namespace vellumine::platform
