#pragma once

#include <functional>

struct sqlite3;

namespace vellumine::host {

// Replaces LIKE (and like() with two or three arguments) on DB by a test that answers exactly as
// SQLite's own and that also stops, failing its statement with SQLITE_INTERRUPT, once STOPPED
// answers true. SQLite tests one value to its end whatever happens meanwhile: a near miss against a
// text of megabytes ("%-----x%" in a row of dashes) takes seconds, and neither sqlite3_interrupt nor
// a progress handler can end it sooner. STOPPED is asked now and then, on the statement's thread.
void installStoppableLike(sqlite3 *db, std::function<bool()> stopped);

} // namespace vellumine::host
