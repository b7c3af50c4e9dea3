#pragma once

#include <string>
#include <vector>

namespace vellumine::platform {

// Keeps this process's environment as it is now, for the programs it starts: called once at the
// start, before the program sets anything in it for itself (its engine's flags).
void keepEnvironmentForChildren();

// The environment a started program gets, as NAME=VALUE entries: the one kept at the start, or
// this process's own where none was kept.
std::vector<std::string> environmentForChildren();

} // namespace vellumine::platform
