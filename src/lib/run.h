#pragma once

#include <string>
#include <vector>

namespace vellumine::lib {

// Builds the application and runs its event loop; answers the process exit code. STARTNOTES are
// warnings from before the log existed (the environment file's refusals), logged once it does.
int run(int argc, char **argv, const std::vector<std::string> &startNotes = {});

} // namespace vellumine::lib
