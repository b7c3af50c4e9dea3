#pragma once

#include <string>
#include <vector>

namespace vellumine::listener {

// The exact JSON array text of a file list: no blanks, only '"', '\\' and control characters
// escaped (\b \f \n \r \t, others as lower-case \u00XX); "/" and non-ASCII stand as themselves.
// The list window finds file rows again by this text, so its bytes must never vary.
std::string fileListJson(const std::vector<std::string> &paths);

} // namespace vellumine::listener
