#pragma once

#include <string_view>

namespace vellumine::host {

// Whether QUERY may be a statement that only reads, by its words: it starts with SELECT, WITH or
// VALUES and asks nothing of the connection's own state (changes(), last_insert_rowid(),
// total_changes(), which a reader would answer for itself). Whether it really only reads, and is a
// single statement, is for SQLite to say once it is prepared (SqlConnection::runRead).
bool mayOnlyRead(std::string_view query);

} // namespace vellumine::host
