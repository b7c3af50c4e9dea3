#pragma once

#include <cstddef>
#include <string>

namespace vellumine::commands::web {

// The answer for a page without a title and for a status outside 200..299.
inline constexpr const char *kTitleNotFound = "NotFound";

// Reading a body stops here; a title that has not closed by then counts as missing.
inline constexpr std::size_t kTitleBodyCap = std::size_t(4) << 20;

// GETs URL with a client of its own and answers the page's title, trimmed, or "NotFound".
// Throws host::CommandError with the HTTP client's own description of a failed exchange.
// Blocks for up to 10 seconds: call it on a worker thread.
std::string fetchPageTitle(const std::string &url);
// The program ends: fetches under way give up within about a second, later ones at once.
void abandonTitleFetches();

} // namespace vellumine::commands::web
