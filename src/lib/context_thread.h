#pragma once

#include "host/application_context.h"

namespace vellumine::lib {

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it.
// Ends the process with code 101 when the thread cannot start or the build fails.
host::ApplicationContext createContextOnThread(const host::FrontEndAssets &assets);

} // namespace vellumine::lib
