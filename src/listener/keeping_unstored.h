#pragma once

#include <chrono>
#include <filesystem>

namespace vellumine::listener {

class ChangeDelivery;

// At the end of a run: while the list page still has changes it was sent to store, runs the event
// loop (the page answers through it) until it has stored them all or BOUND has passed; then closes
// DELIVERY and keeps what is left in JOURNAL for the next start, or removes JOURNAL when nothing is.
void keepUnstoredChanges(ChangeDelivery &delivery, const std::filesystem::path &journal, std::chrono::milliseconds bound);

} // namespace vellumine::listener
