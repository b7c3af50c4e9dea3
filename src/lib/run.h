#pragma once

namespace vellumine::lib {

// Builds the application and runs its event loop; answers the process exit code.
int run(int argc, char **argv);

} // namespace vellumine::lib
