#pragma once

#include <string>
#include <string_view>

namespace vellumine::utils {

// Appends TEXT as a JSON string in the program's one fixed form: '"' and '\\' escaped, the control
// characters as \b \f \n \r \t or lower-case \u00XX, everything else ("/" and non-ASCII included)
// as itself. Answers whose bytes others compare or parse exactly use it.
void appendJsonString(std::string &out, std::string_view text);

} // namespace vellumine::utils
