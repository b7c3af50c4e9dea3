#pragma once

#include <chrono>

namespace vellumine::listener {

class ChangeDelivery;

// What the journal is given at least, at the end, to write what it was last handed.
inline constexpr std::chrono::milliseconds kJournalEndsWithin{200};

// At the end of a run: while the list page still has changes it was sent to store, runs the event
// loop (the page answers through it) until it has stored them all or BOUND has passed; then closes
// DELIVERY, whose journal keeps what is left for the next start, and waits for the journal until
// BOUND has passed, or kJournalEndsWithin if that is later.
void keepUnstoredChanges(ChangeDelivery &delivery, std::chrono::milliseconds bound);

} // namespace vellumine::listener
