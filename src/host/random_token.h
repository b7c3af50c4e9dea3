#pragma once

#include <string>

namespace vellumine::host {

// 128 random bits as 32 hex digits, from the system's source: a name nobody can guess.
std::string randomToken();

} // namespace vellumine::host
