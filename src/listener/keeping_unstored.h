#pragma once

#include <chrono>

namespace vellumine::listener {

class ChangeDelivery;

// At the end of a run: while the list page still has changes it was sent to store, runs the event
// loop (the page answers through it) until it has stored them all or BOUND has passed; then closes
// DELIVERY, whose journal keeps what is left for the next start.
void keepUnstoredChanges(ChangeDelivery &delivery, std::chrono::milliseconds bound);

} // namespace vellumine::listener
